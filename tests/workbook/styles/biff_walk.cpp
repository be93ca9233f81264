/*
 * Turns the workbook stream of an xls file into a list of records, loads the styles from it and
 * notes which format index each cell uses, for tests that compare formats as text. ReadRecords
 * comes first and attaches continuation data to the record it continues; LoadBook then feeds the
 * global records to the styles loader and walks the sheets for the cells. LoadBook takes the
 * record bytes as they are, so IsEncrypted lets a caller tell beforehand that they are not plain.
 * FormatFields writes one format as a tab-separated line, which Split can take apart again.
 */
#include "tests/workbook/styles/biff_walk.h"

#include <algorithm>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "workbook/foundations/ole2/ole2_file.h"
#include "workbook/foundations/streams.h"

namespace styles_test {

using namespace workbook;

std::string Utf8(const std::u16string& s) {
  std::string out;
  for (size_t i = 0; i < s.size(); ++i) {
    uint32_t c = s[i];
    // A surrogate pair becomes one code point and the extra increment consumes its second half:
    // D83D DE00 gives 0x10000 + 0xF400 + 0x200 = 0x1F600. A high surrogate that ends the text has
    // no partner and goes out as three bytes.
    if (c >= 0xD800 && c < 0xDC00 && i + 1 < s.size()) c = 0x10000 + ((c - 0xD800) << 10) + (s[++i] - 0xDC00);
    if (c < 0x80) {
      out += char(c);
    } else if (c < 0x800) {
      out += char(0xC0 | (c >> 6));
      out += char(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
      out += char(0xE0 | (c >> 12));
      out += char(0x80 | ((c >> 6) & 0x3F));
      out += char(0x80 | (c & 0x3F));
    } else {
      out += char(0xF0 | (c >> 18));
      out += char(0x80 | ((c >> 12) & 0x3F));
      out += char(0x80 | ((c >> 6) & 0x3F));
      out += char(0x80 | (c & 0x3F));
    }
  }
  return out;
}

std::vector<std::string> Split(const std::string& line, char sep) {
  std::vector<std::string> parts;
  std::string cur;
  for (char c : line) {
    if (c == sep) {
      parts.push_back(cur);
      cur.clear();
    } else {
      cur += c;
    }
  }
  // The last part is added even when empty, so n separators always give n + 1 parts and positions
  // stay fixed; an empty line gives one empty part.
  parts.push_back(cur);
  return parts;
}

// Throws when the file has no workbook stream. A record whose stated size runs past the end of the
// data is dropped and ends the list.
std::vector<Record> ReadRecords(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  TReadOnlyMemoryStream stream(bytes.data(), bytes.size());
  auto ole = TOle2File::CreateOnStream(stream);
  if (!ole->TrySelectWorkbookStream()) throw std::runtime_error("no workbook stream");
  const int64_t length = ole->GetLength();
  TBytes data = ole->ReadBytes(length);
  std::vector<Record> records;
  size_t p = 0;
  while (p + 4 <= data.size()) {
    Record r;
    r.Id = static_cast<uint16_t>(data[p] | (data[p + 1] << 8));
    const size_t size = static_cast<size_t>(data[p + 2] | (data[p + 3] << 8));
    p += 4;
    if (p + size > data.size()) break;
    r.Data.assign(data.begin() + p, data.begin() + p + size);
    p += size;
    // Continuation data goes to the last real record, so several in a row gather there in file
    // order. Their own ids are not kept; LoadBook works them out again from the record they
    // follow.
    if ((r.Id == 0x003C || r.Id == 0x087F) && !records.empty()) {
      records.back().Continues.push_back(std::move(r.Data));
      continue;
    }
    // An empty record with id 0 is taken as padding after the last real record.
    if (r.Id == 0 && size == 0) break;
    records.push_back(std::move(r));
  }
  return records;
}

bool IsEncrypted(const std::vector<Record>& records) {
  for (const Record& r : records) {
    if (r.Id == 0x002F) return true;
    // The mark is looked for only up to the first end record, that is, among the globals.
    if (r.Id == 0x000A) break;
  }
  return false;
}

std::unique_ptr<LoadedBook> LoadBook(const std::vector<Record>& records) {
  auto book = std::make_unique<LoadedBook>();
  book->Loader = std::make_unique<TBiff8StylesLoader>(book->Styles);
  size_t i = 0;
  for (; i < records.size(); ++i) {
    const Record& r = records[i];
    if (r.Id == 0x000A) break;
    TChainBuilder links;
    // Continuations of the theme record carry a different id from all others, so the id dropped in
    // ReadRecords is restored from the owner.
    for (const auto& c : r.Continues)
      links.Append(MakeRecord<TContinueRecord>(c, r.Id == TThemeRecord::ThemeId ? 0x087F : 0x003C));
    TContinueChain chain = links.Take();
    book->Loader->LoadRecord(r.Id, r.Data, chain);
  }
  book->Loader->Finish();
  int sheet = -1, depth = 0;
  // Starts after the end record that stopped the first loop. Depth counts open substreams: one
  // opened at depth 0 is the next sheet, numbered from 0, while one nested inside a sheet neither
  // counts as a sheet nor adds cells.
  for (++i; i < records.size(); ++i) {
    const Record& r = records[i];
    auto word = [&r](size_t o) { return o + 1 < r.Data.size() ? int(r.Data[o] | (r.Data[o + 1] << 8)) : -1; };
    if (r.Id == 0x0809) {
      if (depth == 0) ++sheet;
      ++depth;
      continue;
    }
    if (r.Id == 0x000A) {
      // Held at 0, since a surplus end record would otherwise make the next sheet start at a depth
      // other than 0 and go uncounted.
      depth = std::max(0, depth - 1);
      continue;
    }
    if (depth != 1) continue;
    switch (r.Id) {
      case 0x0201:
      case 0x0203:
      case 0x0204:
      case 0x0205:
      case 0x027E:
      case 0x00FD:
      case 0x0006:
        // These records all begin with row, column and format index, two bytes each.
        if (r.Data.size() >= 6) book->CellXF[{sheet, word(0), word(2)}] = word(4);
        break;
      case 0x00BD:  // MULRK
        // Six bytes per cell follow the row and first column, the format index leading each; the
        // final two bytes are no cell. With 18 bytes of data the limit is 16, so k = 0 and k = 1
        // pass and k = 2, needing 22, stops.
        for (size_t k = 0, c = size_t(word(2)); 4 + k * 6 + 6 <= r.Data.size() - 2; ++k, ++c)
          book->CellXF[{sheet, word(0), int(c)}] = word(4 + k * 6);
        break;
      case 0x00BE:  // MULBLANK
        // Same layout with two bytes per cell: 12 bytes of data hold three cells.
        for (size_t k = 0, c = size_t(word(2)); 4 + k * 2 + 2 <= r.Data.size() - 2; ++k, ++c)
          book->CellXF[{sheet, word(0), int(c)}] = word(4 + k * 2);
        break;
      default:
        break;
    }
  }
  return book;
}

namespace {
// The styles are needed to resolve a colour to RGB; an automatic one is written as a word, so it
// stays distinct from an equal fixed colour.
std::string Colour(const TExcelColor& c, const TWorkbookStyles& styles) {
  if (c.IsAutomatic()) return "auto";
  const TUIColor ui = c.ToColor(&styles);
  char buf[8];
  snprintf(buf, sizeof buf, "%02X%02X%02X", ui.R(), ui.G(), ui.B());
  return buf;
}

std::string Side(const TWbOneBorder& s, const TWorkbookStyles& styles) {
  return std::to_string(s.Style) + "/" + Colour(s.Color, styles);
}

// Tabs and line breaks inside a name would shift the fields of the line. Doubling the backslash
// keeps a written backslash and t distinct from an escaped tab.
std::string Clean(const std::string& s) {
  std::string out;
  for (char c : s) {
    if (c == '\\')
      out += "\\\\";
    else if (c == '\t')
      out += "\\t";
    else if (c == '\n')
      out += "\\n";
    else if (c == '\r')
      out += "\\r";
    else
      out += c;
  }
  return out;
}
}  // namespace

// The fields are told apart by position alone, so their order and number are part of the format.
// The table turns the underline kind into the number printed, in decimal: the fourth kind comes
// out as 33. The pattern is printed one lower than stored, and the diagonal border puts bit 1 and
// bit 0 of its style before the side, so a style of 2 starts with 1/0/.
std::string FormatFields(const TWbFormat& f, const TWorkbookStyles& styles) {
  static const int underline[5] = {0, 1, 2, 0x21, 0x22};
  const TWbFont& font = f.Font;
  std::vector<std::string> v = {Clean(Utf8(font.Name)),
                                std::to_string(font.Size20),
                                std::to_string((font.Style & TWbFontStyle::Bold) ? 1 : 0),
                                std::to_string((font.Style & TWbFontStyle::Italic) ? 1 : 0),
                                std::to_string(underline[static_cast<int>(font.Underline)]),
                                std::to_string((font.Style & TWbFontStyle::StrikeOut) ? 1 : 0),
                                std::to_string((font.Style & TWbFontStyle::Superscript) ? 1
                                               : (font.Style & TWbFontStyle::Subscript) ? 2
                                                                                        : 0),
                                Colour(font.Color, styles),
                                std::to_string(f.FillPattern.Pattern - 1),
                                Colour(f.FillPattern.FgColor, styles),
                                Colour(f.FillPattern.BgColor, styles),
                                Side(f.Borders.Left, styles),
                                Side(f.Borders.Right, styles),
                                Side(f.Borders.Top, styles),
                                Side(f.Borders.Bottom, styles),
                                std::to_string((static_cast<int>(f.Borders.DiagonalStyle) >> 1) & 1) + "/" +
                                    std::to_string(static_cast<int>(f.Borders.DiagonalStyle) & 1) + "/" +
                                    Side(f.Borders.Diagonal, styles),
                                std::to_string(static_cast<int>(f.HAlignment)),
                                std::to_string(static_cast<int>(f.VAlignment)),
                                std::to_string(f.Rotation),
                                std::to_string(f.WrapText ? 1 : 0),
                                std::to_string(f.Indent),
                                std::to_string(f.ShrinkToFit ? 1 : 0),
                                std::to_string(f.Locked ? 1 : 0),
                                std::to_string(f.Hidden ? 1 : 0),
                                Clean(Utf8(f.Format)),
                                std::to_string(f.IsStyle ? 1 : 0),
                                Clean(Utf8(f.ParentStyle))};
  std::string out;
  for (size_t i = 0; i < v.size(); ++i) out += (i ? "\t" : "") + v[i];
  return out;
}

}  // namespace styles_test
