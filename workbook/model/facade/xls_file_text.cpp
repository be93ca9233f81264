// The file object's text side: new empty workbooks, delimited and fixed-width text read into a sheet
// (stored, or handed to the cell-read event in virtual mode), and delimited text written from a range.
#include <algorithm>
#include <cmath>

#include "workbook/cells/date_serial.h"
#include "workbook/cells/formula_values.h"
#include "workbook/foundations/messages.h"
#include "workbook/foundations/sheet_limits.h"
#include "workbook/model/facade/xls_file.h"
#include "workbook/model/sheet.h"
#include "workbook/model/workbook_globals.h"

namespace workbook {

namespace {

// A new file holds at most this many sheets.
constexpr int32_t kMaxNewFileSheets = 65531;

bool StartsWith(const std::vector<uint8_t>& b, std::initializer_list<uint8_t> p) {
  // The length is compared first, because std::equal would otherwise read past the end of a short
  // input: three bytes cannot match a four-byte mark.
  if (b.size() < p.size()) return false;
  return std::equal(p.begin(), p.end(), b.begin());
}

}  // namespace

// Cuts the text at CR, LF or CR LF and returns the line without its break. "a\r\nb" gives "a" and
// "b"; "a\n" gives "a" and then false, so a break at the very end adds no empty line.
bool TStringTextReader::ReadLine(std::u16string& line) {
  line.clear();
  if (pos_ >= text_.size()) return false;
  const size_t end = text_.find_first_of(u"\r\n", pos_);
  if (end == std::u16string::npos) {
    // The last line has no break after it; moving pos_ to the end makes the next call return
    // false.
    line.assign(text_, pos_, std::u16string::npos);
    pos_ = text_.size();
    return true;
  }
  line.assign(text_, pos_, end - pos_);
  pos_ = end + 1;
  // A LF right after a CR belongs to the same break; without this step each CR LF would yield an
  // extra empty line.
  if (text_[end] == u'\r' && pos_ < text_.size() && text_[pos_] == u'\n') ++pos_;
  return true;
}

// ---- New files and the text open.

void TXlsFile::NewFile(int32_t sheetCount, TExcelFileFormat version) {
  // Checked before anything is opened, so a bad count leaves the current workbook in place.
  if (sheetCount < 1 || sheetCount > kMaxNewFileSheets)
    RaiseCoreError(TCoreError::ParameterOutOfRange,
                   {std::u16string(u"SheetCount"), sheetCount, int32_t{1}, kMaxNewFileSheets});
  // The template is read as any workbook, without the end-of-reading event and outside virtual mode.
  std::function<void()> endReading = std::move(OnEndReading);
  const bool virtualMode = VirtualMode;
  // A moved-from std::function is in an unspecified state, so the handler is cleared explicitly to
  // keep the event from firing while the template is read.
  OnEndReading = nullptr;
  VirtualMode = false;
  try {
    OpenBytes(GetEmptyWorkbookStream(version), TFileFormats::Xls);
    // The template holds one sheet; the others follow it as empty worksheets of the same version,
    // named "Sheet" and the first number not yet used.
    TWorkbook& book = *workbook_;
    TWorkbookGlobals& globals = *book.Globals;
    // Starts at 1 because the template already brings the first sheet: a count of 3 runs the loop
    // twice.
    for (int32_t k = 1; k < sheetCount; ++k) {
      // The globals' entry is inserted at the position the new sheet takes in book.Sheets a few
      // lines below, so both lists stay in the same order.
      globals.InsertBoundSheets(book.SheetCount(), 0, u"Sheet", 1);
      std::unique_ptr<TWorkSheet> sheet = TWorkSheet::CreateEmpty(&globals, 0, version);
      // The new sheet follows the workbook's window count, with at least one window.
      sheet->SetWindowCount(std::max(globals.WindowCount(), 1));
      book.Sheets.push_back(std::move(sheet));
    }
    // The count and the binding come after the loop, when the sheet list is complete.
    globals.SheetCount = book.SheetCount();
    book.BindSheets();
  } catch (...) {
    // A half-built workbook is dropped. The caller's handler and virtual mode are put back on this
    // path as on the normal one, so a failure does not change the settings.
    Reset();
    OnEndReading = std::move(endReading);
    VirtualMode = virtualMode;
    throw;
  }
  OnEndReading = std::move(endReading);
  VirtualMode = virtualMode;
}

void TXlsFile::OpenText(const std::vector<uint8_t>& bytes, const TTextOpenOptions& options) {
  // The import fills a new one-sheet workbook, so whatever was open is replaced before the text is
  // decoded. If the import fails, the file object is reset and not left half filled.
  NewFile(1, TExcelFileFormat::v2003);
  try {
    TTextEncoding encoding = options.Encoding ? *options.Encoding : TTextEncoding::Utf8();
    bool detect = options.DetectEncodingFromBom;
    size_t skip = 0;
    // The byte-order marks of UTF-32, which the decoder does not tell from UTF-16 ones.
    if (detect && StartsWith(bytes, {0xFF, 0xFE, 0x00, 0x00})) {
      // The UTF-32 mark FF FE 00 00 begins with the UTF-16 mark FF FE, so the longer one must be
      // tested first. Once it is found, its four bytes are skipped and detection is turned off, or
      // the decoder could choose again.
      encoding = TTextEncoding::Utf32LE();
      skip = 4;
      detect = false;
    } else if (detect && StartsWith(bytes, {0x00, 0x00, 0xFE, 0xFF})) {
      encoding = TTextEncoding::Utf32BE();
      skip = 4;
      detect = false;
    }
    // Without a UTF-32 mark, skip stays 0 and detect keeps the caller's choice, so the reader
    // itself looks for the other marks.
    TDecodingTextReader reader(bytes.data() + skip, bytes.size() - skip, encoding, detect);
    ImportText(reader, options.FirstRow, options.FirstCol, options.Delimiter, u'"', options.ColumnFormats,
               &options.DateFormats, options.FormulasFromText);
  } catch (...) {
    Reset();
    throw;
  }
  fileFormatWhenOpened_ = 1;
  recalcPending_ = false;
  // NewFile held this event back for the template; it is raised here once the text has been read,
  // and not at all when the import throws.
  if (OnEndReading) OnEndReading();
}

// ---- The importers.

struct TXlsFile::TTextImport {
  // The pointers here are borrowed from the importer's arguments, so the struct must not outlive
  // the import call.
  const std::vector<int32_t>* ColumnFormats = nullptr;
  const std::vector<std::u16string>* DateFormats = nullptr;
  // When false, text that begins with = or { is kept as plain text.
  bool FormulasFromText = false;
  int32_t FirstCol = 1;
  // Virtual mode: the active sheet's name alone, handed to every cell event.
  std::vector<std::u16string> SheetNames;
};

// Tells the importer whether to read at all. Outside virtual mode it does; in virtual mode the
// start event receives all sheet names, and the import goes on only if SheetToRead then names the
// active sheet.
bool TXlsFile::StartTextImport(TTextImport& import) {
  CheckOpen();
  if (!VirtualMode) return true;
  std::vector<std::u16string> all;
  for (int32_t i = 1; i <= SheetCount(); ++i) all.push_back(GetSheetName(i));
  TVirtualCellStartReadingEventArgs args = TVirtualCellStartReadingEventArgs::Create(all);
  if (OnVirtualCellStartReading) OnVirtualCellStartReading(args);
  // activeSheet_ is 0-based and GetSheetName takes 1-based numbers.
  const std::u16string active = GetSheetName(activeSheet_ + 1);
  if (args.SheetToRead != active) return false;
  import.SheetNames = {active};
  return true;
}

// Handles one field and returns whether the importer should go on. Stored fields return true; in
// virtual mode the event handler stops the import by leaving NextSheet empty.
bool TXlsFile::ImportField(TTextImport& import, int32_t row, int32_t col, const std::u16string& text,
                           int32_t kind) {
  // The text "=A1" becomes a formula only if FormulasFromText is set and the column is not of the
  // Text kind; otherwise it stays text.
  const bool formulaLike = !text.empty() && (text[0] == u'=' || text[0] == u'{');
  const bool asText =
      kind == static_cast<int32_t>(TColumnImportType::Text) || (formulaLike && !import.FormulasFromText);
  if (!VirtualMode) {
    if (asText)
      SetCellValueString(row, col, text, -1);
    else
      SetCellFromString(activeSheet_ + 1, row, col, TRichString::Create(text), -1, import.DateFormats);
    return true;
  }
  // Virtual mode calls no cell setter, so the position is checked here before the event sees it.
  CheckRow(row);
  CheckCol(col);
  int32_t xf = -1;
  TCellValue value;
  if (asText) {
    value = TCellValue::FromString(text);
  } else {
    value = ConvertString(TRichString::Create(text), xf, import.DateFormats);
    // The handler gets dates as serial numbers in the workbook's own date system: 1 January 2000
    // is 36526 counted from 1900 and 35064 counted from 1904.
    if (value.IsDateTime()) value = CellValueDateToNumber(value, CheckOpen().Globals->Dates1904);
  }
  TVirtualCellReadEventArgs args =
      TVirtualCellReadEventArgs::Create(TVirtualCellValue::Create(activeSheet_ + 1, row, col, value, xf),
                                        import.SheetNames[0], import.SheetNames);
  if (OnVirtualCellRead) OnVirtualCellRead(args);
  return !args.NextSheet.empty();
}

void TXlsFile::ImportText(ITextReader& reader, int32_t firstRow, int32_t firstCol, char16_t delimiter,
                          char16_t quote, const std::vector<int32_t>& columnFormats,
                          const std::vector<std::u16string>* dateFormats, bool formulasFromText) {
  TTextImport import;
  import.ColumnFormats = &columnFormats;
  import.DateFormats = dateFormats;
  import.FormulasFromText = formulasFromText;
  import.FirstCol = firstCol;
  if (!StartTextImport(import)) return;

  int32_t row = firstRow, col = firstCol;
  // ch holds the next character not yet handled. Each branch leaves it on the character that ended
  // its field, and the next turn of the loop uses that to move on by a column or a row.
  int32_t ch = reader.Read();
  std::u16string field;
  const auto isEnd = [&](int32_t c) { return c < 0 || c == delimiter || c == 10 || c == 13; };
  while (ch >= 0) {
    field.clear();
    if (ch == quote) {
      // A quoted field: a doubled quote is one quote; the first lone quote closes the field.
      bool afterQuote = false;
      // Delimiters and line breaks inside quotes are plain text here. The field "a""b" gives a"b:
      // the second quote sets afterQuote, the third adds one quote and clears it, and the last
      // closes the field.
      for (;;) {
        ch = reader.Read();
        // An unclosed quote runs to the end of the input, and what was gathered is still imported.
        if (ch < 0) break;
        if (afterQuote) {
          if (ch != quote) break;
          field += quote;
          afterQuote = false;
        } else if (ch == quote) {
          afterQuote = true;
        } else {
          field += static_cast<char16_t>(ch);
        }
      }
      // Characters between the closing quote and the end of the field belong to it.
      while (!isEnd(ch)) {
        // For example, "ab"cd followed by a delimiter is read as abcd.
        field += static_cast<char16_t>(ch);
        ch = reader.Read();
      }
    } else if (ch == delimiter) {
      // A delimiter only moves the column, so an empty field never reaches ImportField: in a,,b
      // the second column is left untouched and b lands in the third.
      ++col;
      ch = reader.Read();
      continue;
    } else if (ch == 10) {
      col = firstCol;
      ++row;
      ch = reader.Read();
      continue;
    } else if (ch == 13) {
      col = firstCol;
      ++row;
      ch = reader.Read();
      // A LF after the CR is swallowed, so CR LF moves down one row and not two.
      if (ch == 10) ch = reader.Read();
      continue;
    } else {
      while (!isEnd(ch)) {
        field += static_cast<char16_t>(ch);
        ch = reader.Read();
      }
    }
    // Formats are looked up by the field's place in its line. A skipped field keeps its sheet
    // column, which stays empty; ImportTextFixedWidth closes such gaps instead. Columns beyond the
    // format list get kind 0.
    const size_t position = static_cast<size_t>(col - firstCol);
    const int32_t kind = position < columnFormats.size() ? columnFormats[position] : 0;
    if (kind != static_cast<int32_t>(TColumnImportType::Skip) && !ImportField(import, row, col, field, kind))
      return;
  }
}

void TXlsFile::ImportTextFixedWidth(ITextReader& reader, int32_t firstRow, int32_t firstCol,
                                    const std::vector<int32_t>& columnWidths,
                                    const std::vector<int32_t>& columnFormats,
                                    const std::vector<std::u16string>* dateFormats, bool formulasFromText) {
  // A width of 0 would never move forward through the line, so the widths are checked before any
  // event or cell is touched.
  for (int32_t w : columnWidths)
    if (w < 1)
      RaiseCoreError(TCoreError::ParameterOutOfRange,
                     {std::u16string(u"ColumnWidths"), w, int32_t{1}, WbConsts::MaxColumnCount});
  TTextImport import;
  import.ColumnFormats = &columnFormats;
  import.DateFormats = dateFormats;
  import.FormulasFromText = formulasFromText;
  import.FirstCol = firstCol;
  if (!StartTextImport(import)) return;

  // Starts one row early because the loop counts up first; in this way an empty line still takes
  // up a row.
  int32_t row = firstRow - 1;
  std::u16string line;
  while (reader.ReadLine(line)) {
    ++row;
    int32_t col = firstCol;
    size_t p = 0;
    for (size_t i = 0; i < columnWidths.size() && p < line.size(); ++i) {
      // The last piece may be shorter than its width: "abcde" with widths 3 and 4 gives "abc" and
      // "de". Text beyond the last width is dropped.
      const size_t n = std::min(static_cast<size_t>(columnWidths[i]), line.size() - p);
      const std::u16string field = line.substr(p, n);
      p += n;
      const int32_t kind = i < columnFormats.size() ? columnFormats[i] : 0;
      // Leaves col as it is, so the next field moves up: with the second of three fields skipped,
      // the third lands in the second column. Formats still match, as they are looked up by i.
      if (kind == static_cast<int32_t>(TColumnImportType::Skip)) continue;
      if (!ImportField(import, row, col, field, kind)) return;
      ++col;
    }
  }
}

// ---- Export.

void TXlsFile::ExportText(ITextWriter& writer, const TXlsCellRange& range0, char16_t delimiter,
                          bool includeHidden, std::u16string_view lineEnd) const {
  const TSheet& s = Active();
  const int32_t sheet = activeSheet_ + 1;
  TXlsCellRange range = range0;
  // A null range means the used area, counted from the first cell of the active sheet.
  if (range.IsNull())
    range = TXlsCellRange::Create(1, 1, GetRowCountOnSheet(sheet), GetColCountOnSheet(sheet, false));
  std::u16string out;
  for (int32_t r = range.Top; r <= range.Bottom && r >= 1; ++r) {
    if (!includeHidden && s.GetRowHidden(r - 1)) continue;
    out.clear();
    // A flag is used instead of comparing c with range.Left, since the leftmost column may be
    // hidden and skipped.
    bool first = true;
    for (int32_t c = range.Left; c <= range.Right && c >= 1; ++c) {
      if (!includeHidden && s.Columns.GetColHidden(c - 1)) continue;
      if (!first) out += delimiter;
      first = false;
      const std::u16string text = GetStringFromCellOnSheet(sheet, r, c);
      // Quotes are added only where reading back would need them, for a delimiter, a quote or a
      // line break in the text; other texts go out as they are.
      if (text.find_first_of(std::u16string{delimiter, u'"', u'\r', u'\n'}) == std::u16string::npos) {
        out += text;
        continue;
      }
      out += u'"';
      for (char16_t ch : text) {
        // Quotes inside the text are doubled, which ImportText turns back into single ones.
        if (ch == u'"') out += u'"';
        out += ch;
      }
      out += u'"';
    }
    // Each row ends with lineEnd, the last one included, and goes out in a single Write.
    out += lineEnd;
    writer.Write(out);
  }
}

}  // namespace workbook

namespace workbook {

namespace {

// Where a text stands in its column: left, centred or right.
enum class TFixedPlace { Left, Center, Right };

// What one cell shows in a fixed-width line.
struct TFixedCell {
  std::u16string Text;
  TFixedPlace Place = TFixedPlace::Left;
  // Set for numbers and dates; such a value, when right-aligned and too wide, is shown as # signs
  // instead of being cut.
  bool Number = false;
};

// The text padded with blanks to width: left, right or centred (the odd blank goes right).
std::u16string Placed(const std::u16string& text, size_t width, TFixedPlace place) {
  // The text must not be longer than width, or this unsigned difference would wrap; callers cut or
  // replace it first. Four characters centred in seven leave three blanks, one before and two
  // after.
  const size_t blanks = width - text.size();
  const size_t before = place == TFixedPlace::Right ? blanks : place == TFixedPlace::Center ? blanks / 2 : 0;
  return std::u16string(before, u' ') + text + std::u16string(blanks - before, u' ');
}

}  // namespace

void TXlsFile::ExportTextFixedWidth(ITextWriter& writer, const TXlsCellRange& range0,
                                    const std::vector<int32_t>& columnWidths, double charactersPerUnit,
                                    bool includeHidden, bool useFormats, std::u16string_view lineEnd) const {
  const TSheet& s = Active();
  // A width of 0 is allowed and gives that column no room; only negative widths raise.
  for (int32_t w : columnWidths)
    if (w < 0)
      RaiseCoreError(TCoreError::ParameterOutOfRange,
                     {std::u16string(u"ColumnWidths"), w, int32_t{0}, WbConsts::MaxColumnCount});
  const int32_t sheet = activeSheet_ + 1;
  TXlsCellRange range = range0;
  if (range.IsNull())
    range = TXlsCellRange::Create(1, 1, GetRowCountOnSheet(sheet), GetColCountOnSheet(sheet, false));
  std::vector<int32_t> rows, cols;
  for (int32_t r = std::max(range.Top, 1); r <= range.Bottom; ++r)
    if (includeHidden || !s.GetRowHidden(r - 1)) rows.push_back(r);
  for (int32_t c = std::max(range.Left, 1); c <= range.Right; ++c)
    if (includeHidden || !s.Columns.GetColHidden(c - 1)) cols.push_back(c);
  if (cols.empty()) {
    // With no column to show, each row still produces its line end, so the number of lines stays
    // right.
    for (size_t i = 0; i < rows.size(); ++i) writer.Write(lineEnd);
    return;
  }

  const auto cellAt = [&](int32_t row, int32_t col) {
    TFixedCell cell;
    cell.Text = GetStringFromCellOnSheet(sheet, row, col);
    if (!useFormats) return cell;
    int32_t xf = 0;
    TCellValue value = GetCellValueOnSheet(sheet, row, col, xf);
    // A formula is placed by its result, so one that yields a number goes right like a typed
    // number.
    if (value.IsFormula()) value = TCellValue::FromFormulaValue(value.RawResult());
    cell.Number = value.IsNumber() || value.IsDateTime();
    switch (GetCellVisibleFormatDef(row, col).HAlignment) {
      case THWbAlignment::General:
        cell.Place = cell.Number                            ? TFixedPlace::Right
                     : value.IsBoolean() || value.IsError() ? TFixedPlace::Center
                                                            : TFixedPlace::Left;
        break;
      case THWbAlignment::Right:
        cell.Place = TFixedPlace::Right;
        break;
      case THWbAlignment::Center:
      case THWbAlignment::CenterAcrossSelection:
        cell.Place = TFixedPlace::Center;
        break;
      default:
        cell.Place = TFixedPlace::Left;
    }
    return cell;
  };

  // The widths of the columns written.
  std::vector<size_t> widths(cols.size(), 0);
  // Kept at 1 or more because it is the divisor below.
  const double firstWidth = std::max(1, GetColWidth(cols[0], false));
  for (size_t k = 0; k < cols.size(); ++k) {
    if (k < columnWidths.size()) {
      // Widths are matched to the columns written, so a hidden column that is left out uses none
      // up.
      widths[k] = static_cast<size_t>(columnWidths[k]);
    } else if (charactersPerUnit > 0) {
      // The first column written gets charactersPerUnit characters and the others scale with it:
      // at 10 per unit, a column one and a half times as wide gets 15.
      const double chars = charactersPerUnit * GetColWidth(cols[k], false) / firstWidth;
      widths[k] = static_cast<size_t>(std::clamp(std::round(chars), 0.0, 32767.0));
    } else {
      // With neither a given width nor a scale, the column is as wide as its longest text in the
      // rows written.
      for (int32_t r : rows)
        widths[k] = std::max(widths[k], GetStringFromCellOnSheet(sheet, r, cols[k]).size());
    }
  }

  std::u16string line;
  for (int32_t row : rows) {
    line.clear();
    // k moves on by span at the end of each turn, because a merged range or overflowing text can
    // use up several columns.
    for (size_t k = 0; k < cols.size();) {
      size_t span = 1;
      size_t width = widths[k];
      TFixedCell cell;
      bool merged = false;
      if (useFormats) {
        const TXlsCellRange m = CellMergedBounds(row, cols[k]);
        merged = m.Bottom > m.Top || m.Right > m.Left;
        if (merged) {
          // The merged range spans its columns written from here on; only its first row shows its text.
          while (k + span < cols.size() && cols[k + span] <= m.Right) width += widths[k + span++];
          // The text is taken from the range's top left cell even if that column is hidden and the
          // range starts here further right. Lower rows keep the empty cell and come out as
          // blanks.
          if (row == m.Top) cell = cellAt(m.Top, m.Left);
        }
      }
      if (!merged) cell = cellAt(row, cols[k]);
      std::u16string text = std::move(cell.Text);
      if (!useFormats) {
        // Without formats, text is simply cut to its column, with no # signs and no overflow.
        if (text.size() > width) text.resize(width);
        line += Placed(text, width, TFixedPlace::Left);
        k += span;
        continue;
      }
      if (text.size() > width) {
        if (cell.Place == TFixedPlace::Right) {
          // With a width of 3, the number 1234 becomes ### since a cut number would mislead, while
          // right-aligned text "abcde" keeps its end, "cde".
          text = cell.Number ? std::u16string(width, u'#') : text.substr(text.size() - width);
        } else {
          // The rest runs on over the empty cells after it.
          while (text.size() > width && k + span < cols.size()) {
            // Overflow stops at the first merged or filled cell. A text of 12 characters over
            // three columns of width 5, the last two empty, takes all three: the width grows to
            // 10, then 15.
            const int32_t next = cols[k + span];
            const TXlsCellRange m = CellMergedBounds(row, next);
            if (m.Bottom > m.Top || m.Right > m.Left || !GetStringFromCellOnSheet(sheet, row, next).empty())
              break;
            width += widths[k + span++];
          }
          if (text.size() > width) text.resize(width);
          // Text that overflowed or was cut starts at the left edge, even if the cell was centred.
          cell.Place = TFixedPlace::Left;
        }
      }
      line += Placed(text, width, cell.Place);
      k += span;
    }
    line += lineEnd;
    writer.Write(line);
  }
}

}  // namespace workbook
