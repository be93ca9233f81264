// Resolved formats against python3-xlrd's reading of the same BIFF8 files (committed dumps made by
// tests/fixtures/styles/make_formats.py and make_real_oracle.py).
#include <gtest/gtest.h>
#include <zlib.h>

#include <fstream>
#include <map>
#include <set>
#include <sstream>

#include "tests/workbook/styles/biff_walk.h"

using namespace workbook;
using namespace styles_test;

namespace {

const std::string kFixtures = std::string(TESS_SOURCE_DIR) + "/tests/fixtures/styles/";

// Field positions of a dump line after its key columns.
enum Field {
  FName,
  FHeight,
  FBold,
  FItalic,
  FUnderline,
  FStrike,
  FEscapement,
  FColour,
  FPattern,
  FPatternColour,
  FBackColour,
  FLeft,
  FRight,
  FTop,
  FBottom,
  FDiagonal,
  FHor,
  FVert,
  FRotation,
  FWrap,
  FIndent,
  FShrink,
  FLocked,
  FHidden,
  FFormat,
  FIsStyle,
  FParent,
  FieldCount
};

// Built-in number formats whose text this engine and xlrd spell differently (no FORMAT record in the
// file): the engine keeps the empty text for General and the user's regional short date for 14 and 22;
// its currency and accounting formats 5-8 and 41-44 quote the currency symbol and escape the
// parentheses of the negative section (the same shown text; the dump writes a backslash doubled).
bool BuiltinTextDiffers(const std::string& ours, const std::string& theirs) {
  static const std::set<std::pair<std::string, std::string>> known = {
      {"", "General"},
      {"m/d/yyyy", "m/d/yy"},
      {"m/d/yyyy h:mm", "m/d/yy h:mm"},
      {"_(* #,##0_);_(* \\\\(#,##0\\\\);_(* \"-\"_);_(@_)", "_(* #,##0_);_(* (#,##0);_(* \"-\"_);_(@_)"},
      {"_(\"$\"* #,##0_);_(\"$\"* \\\\(#,##0\\\\);_(\"$\"* \"-\"_);_(@_)",
       "_($* #,##0_);_($* (#,##0);_($* \"-\"_);_(@_)"},
      {"_(* #,##0.00_);_(* \\\\(#,##0.00\\\\);_(* \"-\"??_);_(@_)",
       "_(* #,##0.00_);_(* (#,##0.00);_(* \"-\"??_);_(@_)"},
      {"_(\"$\"* #,##0.00_);_(\"$\"* \\\\(#,##0.00\\\\);_(\"$\"* \"-\"??_);_(@_)",
       "_($* #,##0.00_);_($* (#,##0.00);_($* \"-\"??_);_(@_)"},
      {"\"$\"#,##0_);(\"$\"#,##0)", "$#,##0_);($#,##0)"},
      {"\"$\"#,##0_);[Red](\"$\"#,##0)", "$#,##0_);[Red]($#,##0)"},
      {"\"$\"#,##0.00_);(\"$\"#,##0.00)", "$#,##0.00_);($#,##0.00)"},
      {"\"$\"#,##0.00_);[Red](\"$\"#,##0.00)", "$#,##0.00_);[Red]($#,##0.00)"}};
  return known.count({ours, theirs}) > 0;
}

// The palette colours that XF extensions replaced, by field (empty when none was replaced).
struct Replaced {
  std::map<int, std::string> Colours;
};

std::string Hex(uint32_t argb) {
  char buf[8];
  snprintf(buf, sizeof buf, "%06X", argb & 0xFFFFFF);
  return buf;
}

// An XF's caches of replaced palette colours, keyed by the dump field they belong to.
Replaced ReplacedColours(const TWorkbookStyles& styles, const TXFRecord& xf) {
  Replaced r;
  const TFontRecord* font =
      styles.Fonts.Count() ? styles.Fonts.GetItem(xf.FontListIndex(styles.Fonts)) : nullptr;
  if (font && font->ColorCache.Filled) r.Colours[FColour] = Hex(font->ColorCache.Argb);
  const std::pair<int, TXFColorSlot> slots[] = {
      {FPatternColour, XfcFillFg}, {FBackColour, XfcFillBg}, {FLeft, XfcLeft},
      {FRight, XfcRight},          {FTop, XfcTop},           {FBottom, XfcBottom},
      {FDiagonal, XfcDiagonal}};
  for (const auto& [field, slot] : slots)
    if (xf.ColorCaches[slot].Filled) r.Colours[field] = Hex(xf.ColorCaches[slot].Argb);
  return r;
}

// Compares one line; returns the names of the fields that differ outside the listed reasons.
std::vector<std::string> Compare(const std::vector<std::string>& ours, const std::vector<std::string>& theirs,
                                 bool formatHasRecord, const Replaced& replaced = Replaced()) {
  static const char* names[FieldCount] = {
      "name",   "height",   "weight",        "italic",     "underline", "strike", "escapement",
      "colour", "pattern",  "patternColour", "backColour", "left",      "right",  "top",
      "bottom", "diagonal", "hor",           "vert",       "rotation",  "wrap",   "indent",
      "shrink", "locked",   "hidden",        "format",     "isStyle",   "parent"};
  std::vector<std::string> diffs;
  for (int i = 0; i < FieldCount; ++i) {
    const std::string& a = ours[static_cast<size_t>(i)];
    const std::string& b = theirs[static_cast<size_t>(i)];
    if (a == b) continue;
    // The dump gives the weight; the engine reads bold from exactly 700.
    if (i == FBold && a == (b == "700" ? "1" : "0")) continue;
    // An XF extension (guarded by a matching XF checksum) replaced the palette colour that xlrd shows:
    // the engine shows the extension's colour and remembers the palette colour it replaced.
    auto rep = replaced.Colours.find(i);
    if (rep != replaced.Colours.end() && b.size() >= 6 && b.substr(b.size() - 6) == rep->second) continue;
    if (i == FFormat && !formatHasRecord && BuiltinTextDiffers(a, b)) continue;
    // A format index above the built-in table with no FORMAT record: General here, nothing in xlrd.
    if (i == FFormat && !formatHasRecord && a.empty() && b == "None") continue;
    // Fills that cannot show a colour share one list entry: no fill shows neither colour, a solid
    // fill no background, so the entry may hold another XF's invisible colour.
    if ((i == FPatternColour || i == FBackColour) && theirs[FPattern] == "0" && ours[FPattern] == "0")
      continue;
    if (i == FBackColour && theirs[FPattern] == "1" && ours[FPattern] == "1") continue;
    if (i == FParent) {
      // xlrd lists every style name of the parent XF; the engine names the one added last.
      bool found = false;
      for (const std::string& n : Split(b, '|')) found = found || n == a;
      if (found) continue;
    }
    diffs.push_back(std::string(names[i]) + ": ours '" + a + "' xlrd '" + b + "'");
  }
  return diffs;
}

bool FormatHasRecord(const TWorkbookStyles& styles, int32_t xfNumber, const TBiff8XFMap& map) {
  bool isStyle = false;
  const int32_t index = map.GetXF(xfNumber, isStyle);
  const TXFRecordList& list = isStyle ? styles.StyleXFs : styles.CellXFs;
  if (index >= list.Count()) return false;
  const int32_t fmt = list.GetItem(index)->FormatIndex;
  return fmt < styles.Formats.GetSlotCount() && styles.Formats.GetRecord(fmt) != nullptr;
}

}  // namespace

TEST(StylesOracle, EveryCellOfFormatsXlsMatchesXlrd) {
  auto records = ReadRecords(kFixtures + "formats.xls");
  auto book = LoadBook(records);
  std::ifstream in(kFixtures + "formats_xlrd.tsv");
  std::string line;
  int lines = 0;
  while (std::getline(in, line)) {
    auto parts = Split(line, '\t');
    ASSERT_EQ(parts.size(), size_t(3 + FieldCount)) << line;
    const int sheet = std::stoi(parts[0]), row = std::stoi(parts[1]), col = std::stoi(parts[2]);
    auto it = book->CellXF.find({sheet, row, col});
    ASSERT_NE(it, book->CellXF.end()) << line;
    const int32_t xf = book->Loader->XFMap().GetCellXF(it->second);
    const TWbFormat f = book->Styles.GetCellFormat(xf);
    auto ours = Split(FormatFields(f, book->Styles), '\t');
    std::vector<std::string> theirs(parts.begin() + 3, parts.end());
    auto diffs = Compare(ours, theirs, FormatHasRecord(book->Styles, it->second, book->Loader->XFMap()));
    for (const auto& d : diffs)
      ADD_FAILURE() << "sheet " << sheet << " R" << row + 1 << "C" << col + 1 << " " << d;
    ++lines;
  }
  EXPECT_GT(lines, 90);
}

TEST(StylesOracle, EveryXFOfTheRealBiff8FilesMatchesXlrd) {
  gzFile gz = gzopen((kFixtures + "real_xfs.tsv.gz").c_str(), "rb");
  ASSERT_NE(gz, nullptr);
  std::string text;
  char buffer[65536];
  int n;
  while ((n = gzread(gz, buffer, sizeof buffer)) > 0) text.append(buffer, static_cast<size_t>(n));
  gzclose(gz);
  std::map<std::string, std::vector<std::vector<std::string>>> byFile;
  std::istringstream lines(text);
  std::string line;
  while (std::getline(lines, line)) {
    auto parts = Split(line, '\t');
    ASSERT_EQ(parts.size(), size_t(2 + FieldCount)) << line;
    byFile[parts[0]].push_back(parts);
  }
  ASSERT_GT(byFile.size(), 100u);
  int compared = 0;
  for (const auto& [file, rows] : byFile) {
    auto records = ReadRecords(std::string(TESS_FIXTURES_DIR) + "/real/" + file);
    auto book = LoadBook(records);
    const TBiff8XFMap& map = book->Loader->XFMap();
    for (const auto& parts : rows) {
      const int32_t number = std::stoi(parts[1]);
      bool isStyle = false;
      const int32_t index = map.GetXF(number, isStyle);
      const TWbFormat f = isStyle ? book->Styles.GetStyleFormat(index) : book->Styles.GetCellFormat(index);
      auto ours = Split(FormatFields(f, book->Styles), '\t');
      std::vector<std::string> theirs(parts.begin() + 2, parts.end());
      const TXFRecordList& list = isStyle ? book->Styles.StyleXFs : book->Styles.CellXFs;
      const Replaced replaced = ReplacedColours(book->Styles, *list.GetItem(index));
      for (const auto& d : Compare(ours, theirs, FormatHasRecord(book->Styles, number, map), replaced))
        ADD_FAILURE() << file << " XF " << number << " " << d;
      ++compared;
    }
  }
  EXPECT_GT(compared, 8000);
}
