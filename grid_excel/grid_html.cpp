/*
 * Renders a sheet grid as an HTML page with one table and writes it to a file, pictures going out
 * as separate files in an images folder beside it. ExportHtmlFile collects lines (an existing
 * page, a header file, the built table, a footer file) and BuildHtmlTable produces the table. For
 * each cell written, CommonCellPart works out spans, style and picture, and StyleClass turns the
 * style text into a class number shared by equal styles. The style block can be written only after
 * the whole table has been walked, so the rows are gathered first and joined behind it. Class
 * lists, picture counter and Report belong to the writer and start afresh with each table.
 */
#include "grid_excel/grid_html.h"

#include <cmath>
#include <string>

#include "platform/rtl/byte_reader.h"
#include "platform/rtl/errors.h"
#include "platform/rtl/files.h"
#include "platform/rtl/markup.h"
#include "platform/rtl/unicode.h"
#include "workbook/drawingml/image_data.h"

namespace grid_excel {

using sheetgrid::TCellStyle;
using sheetgrid::TTextAlign;
using sheetgrid::TUIColor;

namespace {

constexpr std::u16string_view kCrLf = u"\r\n";

std::u16string Num(long long v) { return rtl::Utf8ToUtf16(std::to_string(v)); }

// Takes the low 24 bits from the lowest hex digit upwards, filling the string from its end. An
// alpha byte is dropped: 0xFF1E90FF gives 1E90FF.
std::u16string Hex6(TUIColor color) {
  static const char16_t digits[] = u"0123456789ABCDEF";
  std::u16string s(6, u'0');
  for (int i = 0; i < 6; ++i) s[static_cast<size_t>(5 - i)] = digits[(color >> (4 * i)) & 0xF];
  return s;
}

char16_t LowerAsciiChar(char16_t c) { return c >= u'A' && c <= u'Z' ? static_cast<char16_t>(c + 32) : c; }

std::u16string LowerAsciiText(std::u16string_view text) {
  std::u16string s(text);
  for (char16_t& c : s) c = LowerAsciiChar(c);
  return s;
}

// Only text is folded to lower case, so lowerPrefix must already be lower case or it can never
// match.
bool StartsWithNoCase(std::u16string_view text, std::u16string_view lowerPrefix) {
  if (text.size() < lowerPrefix.size()) return false;
  for (size_t i = 0; i < lowerPrefix.size(); ++i)
    if (LowerAsciiChar(text[i]) != lowerPrefix[i]) return false;
  return true;
}

// Counts every control character as blank too, so tabs and line breaks are trimmed like spaces; a
// non-breaking space (U+00A0) is not blank.
bool IsBlank(char16_t c) { return c <= u' '; }

std::u16string Trimmed(std::u16string_view text) {
  size_t b = 0, e = text.size();
  while (b < e && IsBlank(text[b])) ++b;
  while (e > b && IsBlank(text[e - 1])) --e;
  return std::u16string(text.substr(b, e - b));
}

// CR LF, a lone CR and a lone LF each become "<br>".
std::u16string LineBreaksToBr(std::u16string_view text) {
  std::u16string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == u'\r' || text[i] == u'\n') {
      out += u"<br>";
      // Steps over the LF of a CR LF pair so that the pair gives one break, not two.
      if (text[i] == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n') ++i;
    } else {
      out += text[i];
    }
  }
  return out;
}

// A font name as a CSS value: characters that would end the declaration or the style block are left out.
std::u16string CssFamily(std::u16string_view name) {
  std::u16string out;
  for (char16_t c : name) {
    // The character is dropped without a replacement, so a name like A;B comes out as AB.
    if (c < u' ' || c == u'<' || c == u'>' || c == u'{' || c == u'}' || c == u';' || c == u'"' ||
        c == u'\\' || c == u'/')
      continue;
    out += c;
  }
  return out;
}

// The lines of a page that exists already: UTF-16 with its byte-order mark, else UTF-8. Empty when the
// file cannot be read.
std::vector<std::u16string> LoadExistingLines(const std::string& path) {
  std::vector<std::u16string> lines;
  try {
    const std::vector<uint8_t> bytes = rtl::ReadFileBytes(path);
    std::u16string text;
    // The bytes FF FE mark UTF-16 little-endian; reading starts behind them, and an odd last byte
    // is ignored.
    if (bytes.size() >= 2 && bytes[0] == 0xFF && bytes[1] == 0xFE) {
      for (size_t i = 2; i + 1 < bytes.size(); i += 2) text += rtl::LoadLE<char16_t>(&bytes[i]);
    } else {
      // A UTF-8 byte-order mark is skipped here, otherwise it would end up as a character in the
      // first line.
      size_t start = bytes.size() >= 3 && bytes[0] == 0xEF && bytes[1] == 0xBB && bytes[2] == 0xBF ? 3 : 0;
      text = rtl::Utf8ToUtf16(
          std::string_view(reinterpret_cast<const char*>(bytes.data()) + start, bytes.size() - start));
    }
    std::u16string line;
    for (size_t i = 0; i < text.size(); ++i) {
      if (text[i] == u'\r' || text[i] == u'\n') {
        lines.push_back(line);
        line.clear();
        if (text[i] == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n') ++i;
      } else {
        line += text[i];
      }
    }
    // Text after the last line break counts as a line, but a file ending in a break gives no extra
    // empty one. Appending repeatedly therefore adds no blank lines between the parts.
    if (!line.empty()) lines.push_back(line);
  } catch (const std::exception&) {
    // Lines gathered before a failure are dropped, so the caller gets the whole page or nothing.
    // Appending to a file that does not exist thus simply starts a new page.
    lines.clear();
  }
  return lines;
}

// A cell picture as the page keeps it: PNG where the platform graphics decode it; otherwise its own
// bytes under the extension of its kind, and the kind named for the report (empty when it is PNG).
// An extension left empty: a kind not known, which is not written.
struct TPagePicture {
  std::vector<uint8_t> Bytes;
  std::u16string Extension;
  std::u16string Kind;
};

// Tries in order: PNG bytes unchanged, a conversion to PNG, then the original bytes with the
// extension of the detected kind. Conversion is attempted for an unknown kind as well, and only if
// that fails too does the result come back empty.
TPagePicture PagePicture(const std::vector<uint8_t>& bytes) {
  using workbook::TXlsImgType;
  const TXlsImgType type = workbook::GetImageType(bytes);
  if (type == TXlsImgType::Png) return {bytes, u".png", {}};
  try {
    TXlsImgType written = TXlsImgType::Unknown;
    workbook::TBytes png = workbook::ReencodeImage(bytes, written);
    // The result counts only when the encoder reports PNG and returned bytes; any other outcome
    // falls through to the switch, which keeps the original.
    if (written == TXlsImgType::Png && !png.empty()) return {std::move(png), u".png", {}};
  } catch (const std::exception&) {
    // Not decoded here (a metafile, or no platform graphics): kept as it is below.
  }
  switch (type) {
    case TXlsImgType::Emf:
      return {bytes, u".emf", u"an enhanced metafile (EMF)"};
    case TXlsImgType::Wmf:
      return {bytes, u".wmf", u"a Windows metafile (WMF)"};
    case TXlsImgType::Jpeg:
      return {bytes, u".jpg", u"a JPEG picture"};
    case TXlsImgType::Bmp:
      return {bytes, u".bmp", u"a bitmap (BMP)"};
    case TXlsImgType::Gif:
      return {bytes, u".gif", u"a GIF picture"};
    case TXlsImgType::Tiff:
      return {bytes, u".tif", u"a TIFF picture"};
    case TXlsImgType::Pict:
      return {bytes, u".pct", u"a PICT picture"};
    case TXlsImgType::Svg:
      return {bytes, u".svg", u"an SVG drawing"};
    case TXlsImgType::Png:
    case TXlsImgType::Unknown:
      break;
  }
  return {};
}

// One cell of the table: its class, spans and width, then its picture and text.
std::u16string CellTag(int classIndex, const std::u16string& spans, const std::u16string& width,
                       const std::u16string& image, const std::u16string& text) {
  // Spans and width bring their own leading space, and image and text must already be finished
  // markup, since nothing is escaped here.
  std::u16string tag = u"<TD class=\"c";
  tag.append(Num(classIndex)).append(u"\"").append(spans).append(width).append(u">");
  tag.append(image).append(text).append(u"</td>");
  return tag;
}

}  // namespace

// Markup characters become entities whatever allChars says. With allChars, everything from 0x80 up
// also becomes a decimal character reference, so U+00E9 is written with the number 233 and the
// result is pure ASCII.
std::u16string HtmlEscape(std::u16string_view text, bool allChars) {
  std::u16string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    const char16_t c = text[i];
    if (const std::string_view entity = rtl::MarkupEntity(c); !entity.empty()) {
      out.append(entity.begin(), entity.end());
      continue;
    }
    if (!allChars || c < 0x80) {
      out += c;
      continue;
    }
    uint32_t code = c;
    if (c >= 0xD800 && c <= 0xDBFF) {
      // A surrogate pair is one character; a lone surrogate keeps its own number.
      size_t next = i;
      const char32_t cp = rtl::ReadCodePoint(text, next);
      // A valid pair is written as one number: D83D DE00 gives 128512. The index moves to the
      // second half, and the loop's own increment then passes it. For a lone surrogate the reader
      // returns FFFD, so code and index stay as they were.
      if (cp != 0xFFFD) code = cp, i = next - 1;
    }
    out += u"&#" + Num(code) + u";";
  }
  return out;
}

// Copies every option except ColumnWidths. The target's own widths are moved aside before the copy
// and put back after it, so they survive.
void TSheetGridHTMLExportOptions::Assign(const TSheetGridHTMLExportOptions& source) {
  if (&source == this) return;
  std::vector<int> widths = std::move(ColumnWidths);
  *this = source;
  ColumnWidths = std::move(widths);
}

// Works on a writer of its own that ends with the call, and its Report with it. The options are
// copied whole here, ColumnWidths included, unlike in Assign.
void SaveToHTML(const sheetgrid::TSheetGridData& grid, const TSheetGridHTMLExportOptions& options,
                const std::u16string& FileName, bool Show, bool Unicode) {
  TSheetGridHTMLWriter writer(grid);
  writer.HTMLExport = options;
  writer.SaveToHTML(FileName, Show, Unicode);
}

void TSheetGridHTMLWriter::SaveToHTML(const std::u16string& FileName, bool Show, bool Unicode) {
  ExportHtmlFile(FileName, false, Show, Unicode);
}

// The file is always written anew: with Append its old lines are read first and go out again ahead
// of the new ones. Pictures are saved while the table is built, so they are on disk before the
// page is.
void TSheetGridHTMLWriter::ExportHtmlFile(const std::u16string& FileName, bool Append, bool Show,
                                          bool Unicode) {
  const std::string path = rtl::Utf16ToUtf8(FileName);
  std::vector<std::u16string> lines;
  if (Append) lines = LoadExistingLines(path);
  if (!HTMLExport.HeaderFile.empty()) {
    for (auto& l : rtl::ReadTextLines(rtl::Utf16ToUtf8(HTMLExport.HeaderFile))) lines.push_back(std::move(l));
  }
  std::u16string folder = FileName;
  // Backslashes are turned round so that one search finds the last separator of either form.
  // C:\out\page.htm gives the folder C:/out/, and a bare file name gives an empty folder, which
  // makes the images path relative.
  for (char16_t& c : folder)
    if (c == u'\\') c = u'/';
  const size_t slash = folder.rfind(u'/');
  folder = slash == std::u16string::npos ? std::u16string() : folder.substr(0, slash + 1);
  lines.push_back(BuildHtmlTable(folder));
  if (!HTMLExport.FooterFile.empty()) {
    for (auto& l : rtl::ReadTextLines(rtl::Utf16ToUtf8(HTMLExport.FooterFile))) lines.push_back(std::move(l));
  }
  std::u16string text;
  for (const auto& l : lines) {
    text += l;
    text += kCrLf;
  }
  if (Unicode)
    rtl::WriteUtf16LeFile(path, text);
  else
    rtl::WriteAsciiFile(path, text);
  // Either the argument or the option asks for the page to be opened; without a ShellOpen handler
  // nothing happens.
  if ((Show || HTMLExport.Show) && ShellOpen) ShellOpen(FileName);
}

// Returns the index of an equal style or adds a new one. Comparison ignores ASCII case through
// styleKeys_, while styles_ keeps the first spelling for the page. Both lists must grow together,
// because the index is the class number in the cell tags and in the style block.
int TSheetGridHTMLWriter::StyleClass(const std::u16string& style) {
  const std::u16string key = LowerAsciiText(style);
  for (size_t i = 0; i < styleKeys_.size(); ++i)
    if (styleKeys_[i] == key) return static_cast<int>(i);
  styles_.push_back(style);
  styleKeys_.push_back(key);
  return static_cast<int>(styles_.size() - 1);
}

// Gives the parts that header and body cells have in common. It also has side effects: it may add
// a style class, write a picture file and add a line to Report, so call it once per cell written.
TSheetGridHTMLWriter::TCellOutput TSheetGridHTMLWriter::CommonCellPart(int col, int row,
                                                                       const std::u16string& pageFolder) {
  TCellOutput out;
  const sheetgrid::TMergeInfo merge = grid_.MergeInfo(col, row);
  if (merge.ColSpan > 1) out.Spans += u" COLSPAN=\"" + Num(merge.ColSpan) + u"\"";
  if (merge.RowSpan > 1) out.Spans += u" ROWSPAN=\"" + Num(merge.RowSpan) + u"\"";

  const TCellStyle& s = grid_.Style(col, row);
  // The declarations are always added in the same order, so cells that look alike yield the same
  // text and share one class.
  std::vector<std::u16string> items;
  if (HTMLExport.SaveColors) {
    if (s.Color != sheetgrid::kNoColor) items.push_back(u"background-color: #" + Hex6(s.Color));
    items.push_back(u"color: #" + Hex6(s.FontColor));
  }
  const double size = s.FontSize > 0 ? s.FontSize : FontSize;
  // With the default rounding mode, nearbyint takes halves to the even number, so 10.5 becomes 10
  // and 11.5 becomes 12; llround alone would give 11 for the first.
  items.push_back(u"font-size:" + Num(std::llround(std::nearbyint(size))) + u"pt");
  if (s.FontStyle & sheetgrid::fsItalic) items.push_back(u"font-style: italic");
  if (s.FontStyle & sheetgrid::fsBold) items.push_back(u"font-weight: bold");
  items.push_back(u"font-family: " + CssFamily(s.FontName.empty() ? FontName : s.FontName));
  // Leading alignment gets no declaration and is left to the browser's default.
  if (s.HorzAlignment == TTextAlign::Center) items.push_back(u"text-align: center");
  if (s.HorzAlignment == TTextAlign::Trailing) items.push_back(u"text-align: right");
  switch (s.VertAlignment) {
    case TTextAlign::Center:
      items.push_back(u"vertical-align: middle");
      break;
    case TTextAlign::Leading:
      items.push_back(u"vertical-align: top");
      break;
    case TTextAlign::Trailing:
      items.push_back(u"vertical-align: bottom");
      break;
  }
  std::u16string style;
  for (size_t i = 0; i < items.size(); ++i) {
    if (i) style += u';';
    style += items[i];
  }
  out.ClassIndex = StyleClass(style);

  if (HTMLExport.ExportImages) {
    const sheetgrid::TCellPicture* picture = grid_.Bitmap(col, row);
    if (picture && !picture->Bytes.empty()) {
      const std::u16string imageFolder = pageFolder + u"images";
      // The folder is checked and made at the first picture only, so a page without pictures
      // creates none. Failing to make it ends the export with an exception.
      if (!pictureFolderReady_) {
        if (!rtl::DirectoryExists(rtl::Utf16ToUtf8(imageFolder)) &&
            !rtl::ForceDirectories(rtl::Utf16ToUtf8(imageFolder)))
          throw rtl::Exception("Cannot create " + rtl::Utf16ToUtf8(imageFolder));
        pictureFolderReady_ = true;
      }
      const TPagePicture page = PagePicture(picture->Bytes);
      const std::u16string where = u"The picture in row " + Num(row) + u", column " + Num(col);
      if (page.Extension.empty()) {
        Report.push_back(where + u" is of a kind this program does not know; it is not on the page.");
      } else {
        const std::u16string name = u"images/img" + Num(pictureCounter_) + page.Extension;
        const std::u16string path = pageFolder + name;
        rtl::WriteFileAtomic(rtl::Utf16ToUtf8(path), page.Bytes);
        // Raised only after the file is written, so a picture of unknown kind uses up no number
        // and the names run img1, img2 and so on without gaps.
        ++pictureCounter_;
        out.Image = u"<img src= \"file://" + HtmlEscape(path) + u"\">";
        if (!page.Kind.empty())
          Report.push_back(where + u" is " + page.Kind + u", which cannot be converted to PNG here; it is " +
                           u"saved as it is, as " + name + u", which a browser may not show.");
      }
    }
  }
  return out;
}

// Returns a finished link or an empty string, which tells the caller to keep its own text. It
// takes the raw cell text and escapes it itself; passing escaped text would escape it twice. Text
// containing a closing tag is never linked.
std::u16string TSheetGridHTMLWriter::LinkOf(const std::u16string& text) const {
  if (!URLShow || text.find(u"</") != std::u16string::npos) return {};
  const std::u16string target = Trimmed(text);
  // Only whole addresses of the web and of mail become links.
  for (char16_t c : target)
    if (IsBlank(c) || c == u'"' || c == u'<' || c == u'>' || c == u'\'') return {};
  std::u16string content;
  if (text.find(u"mailto:") != std::u16string::npos && StartsWithNoCase(target, u"mailto:")) {
    // Without URLFull the seven characters of the mailto: prefix are left out of the shown text;
    // the link target keeps them.
    content = URLFull ? target : target.substr(7);
  } else if (text.find(u"://") != std::u16string::npos &&
             (StartsWithNoCase(target, u"http://") || StartsWithNoCase(target, u"https://"))) {
    content = URLFull ? target : target.substr(target.find(u"://") + 3, 255);
  } else {
    return {};
  }
  return u"<a href=\"" + HtmlEscape(target) + u"\">" + HtmlEscape(content) + u"</a>";
}

std::u16string TSheetGridHTMLWriter::BuildHtmlTable(const std::u16string& pageFolder) {
  const TSheetGridHTMLExportOptions& o = HTMLExport;
  // These must be reset before the first cell: left-over styles would reappear in the new style
  // block, and the picture folder may differ from the last one.
  styles_.clear();
  styleKeys_.clear();
  Report.clear();
  pictureCounter_ = 1;
  pictureFolderReady_ = false;

  std::u16string prefix;
  if (o.XHTML) {
    prefix += u"<?xml version=\"1.0\" encoding=\"utf-8\"?>\r\n";
    prefix += u"<!DOCTYPE html PUBLIC \"-//W3C//DTD XHTML 1.0 Strict//EN\"\r\n";
    prefix += u"  \"http://www.w3.org/TR/xhtml1/DTD/xhtml1-strict.dtd\">\r\n";
    prefix += u"<HTML xmlns=\"http://www.w3.org/1999/xhtml\" xml:lang=\"en\" lang=\"en\">\r\n";
  }
  if (!o.PrefixTag.empty()) prefix += o.PrefixTag + std::u16string(kCrLf);

  std::vector<std::u16string> table;
  std::u16string first = u"<TABLE BORDER=\"" + Num(o.BorderSize) + u"\" CELLSPACING=\"" + Num(o.CellSpacing) +
                         u"\" CELLPADDING=\"" + Num(o.CellPadding) + u"\" ";
  if (!o.Summary.empty()) first += u"SUMMARY=\"" + HtmlEscape(o.Summary) + u"\" ";
  if (!o.TableStyle.empty()) first += u" " + o.TableStyle + u" ";
  first += u" WIDTH=\"" + Num(o.Width) + u"%\">";
  table.push_back(first);

  const int firstCol = IOOffsetCol < 0 ? 0 : IOOffsetCol;
  int firstRow = IOOffsetRow < 0 ? 0 : IOOffsetRow;
  const int colCount = grid_.TotalColCount();
  // A header row needs a fixed row, a starting row within the fixed ones and at least one row in
  // the grid.
  const bool header = grid_.FixedRows() > 0 && firstRow < grid_.FixedRows() && grid_.RowCount() > 0;
  // An index outside ColumnWidths gives an empty string, and the cell then gets no width
  // attribute.
  auto columnWidth = [&](int index) -> std::u16string {
    if (index < 0 || index >= static_cast<int>(o.ColumnWidths.size())) return {};
    return Num(o.ColumnWidths[static_cast<size_t>(index)]);
  };
  if (header) {
    table.push_back(u"<TR>");
    for (int x = firstCol; x < colCount; ++x) {
      // Cells covered by a merge are skipped, because the spans of their base cell already fill
      // that place; writing them would push the row's later cells to the right.
      if (grid_.IsHiddenColumn(x) || !grid_.IsBaseCell(x, 0)) continue;
      const TCellOutput cell = CommonCellPart(x, 0, pageFolder);
      const std::u16string& raw = grid_.Cells(x, 0);
      // Escaping comes first, since the br tags put in afterwards would otherwise be escaped
      // themselves.
      std::u16string text = LineBreaksToBr(HtmlEscape(raw));
      if (std::u16string link = LinkOf(raw); !link.empty()) text = link;
      if (raw.empty()) text = u"&nbsp;";
      std::u16string width;
      if (std::u16string w = columnWidth(x); !w.empty()) width = u" WIDTH=" + w;
      table.push_back(CellTag(cell.ClassIndex, cell.Spans, width, cell.Image, text));
    }
    table.push_back(u"</TR>");
    // Row 0 is done, so the body starts at 1; further fixed rows go out there as ordinary rows.
    firstRow = 1;
  }

  if (ExportNotification) ExportNotification(esExportStart, firstRow);
  for (int y = firstRow; y < grid_.RowCount(); ++y) {
    if (ExportNotification) ExportNotification(esExportNextRow, y);
    table.push_back(u"<TR>");
    for (int x = firstCol; x < colCount; ++x) {
      if (grid_.IsHiddenColumn(x) || !grid_.IsBaseCell(x, y)) continue;
      const TCellOutput cell = CommonCellPart(x, y, pageFolder);
      const std::u16string& raw = grid_.Cells(x, y);
      std::u16string text = HtmlEscape(raw, o.ConvertSpecialChars);
      // Spaces are replaced after escaping so that the inserted entities stay intact, and before a
      // link can take the place of the text, so the spaces inside its tag are untouched.
      if (o.NonBreakingText) {
        std::u16string spaced;
        for (char16_t c : text) {
          if (c == u' ')
            spaced += u"&nbsp;";
          else
            spaced += c;
        }
        text = std::move(spaced);
      }
      text = LineBreaksToBr(text);
      if (std::u16string link = LinkOf(raw); !link.empty()) text = link;
      // A body cell of nothing but blanks is filled as well, while a header cell is filled only
      // when it is really empty.
      if (Trimmed(raw).empty()) text = u"&nbsp;";
      std::u16string width;
      // With a header row its cells already carry the widths, so body cells set them only when
      // there is none.
      if (!header) {
        if (std::u16string w = columnWidth(x - firstCol); !w.empty()) width = u" width=" + w;
      }
      table.push_back(CellTag(cell.ClassIndex, cell.Spans, width, cell.Image, text));
    }
    table.push_back(u"</TR>");
  }
  // The row is -1 here because the message concerns no single row.
  if (ExportNotification) ExportNotification(esExportDone, -1);
  table.push_back(u"</TABLE>");
  if (!o.SuffixTag.empty()) table.push_back(o.SuffixTag);
  if (o.XHTML) table.push_back(u"</HTML>");

  std::u16string page = prefix;
  page += u"<style>\r\n";
  // The loop index is the number StyleClass handed out, so the order of styles_ must not change
  // before this point.
  for (size_t i = 0; i < styles_.size(); ++i)
    page += u".c" + Num(static_cast<long long>(i)) + u" {" + styles_[i] + u"}\r\n";
  page += u"</style>\r\n";
  for (size_t i = 0; i < table.size(); ++i) {
    // Line ends go between the parts only; ExportHtmlFile adds the one after the last.
    if (i) page += kCrLf;
    page += table[i];
  }
  return page;
}

}  // namespace grid_excel
