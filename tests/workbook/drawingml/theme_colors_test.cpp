// Theme colours of whole workbooks, as the grid receives them, against LibreOffice's reading of the
// same files (tests/fixtures/drawingml/make_themecolors.py wrote the expected colours).
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

#include "workbook/cells/excel_color.h"
#include "workbook/model/facade/xls_file.h"

using namespace workbook;

namespace {

// The colour resolution the grid import uses.
class TFileColors final : public IWorkbookColors {
 public:
  // Only a reference is kept, so the workbook must outlive this object. The test below therefore
  // builds a new one for each line, after a possible change of workbook.
  explicit TFileColors(const TXlsFile& xls) : xls_(xls) {}
  TUIColor GetPaletteColor(int32_t index) const override { return xls_.GetPaletteColor(index); }
  int32_t GetNearestPaletteIndex(TUIColor color) const override { return xls_.GetNearestPaletteIndex(color); }
  // Passes itself on as the colour source, so that a theme entry which needs the palette is
  // resolved against the same workbook.
  TUIColor GetThemeColor(TThemeColor theme) const override {
    return xls_.GetThemeColor(theme).ToUIColor(this);
  }
  int32_t GetCustomPaletteCount() const override { return xls_.GetCustomPaletteCount(); }

 private:
  const TXlsFile& xls_;
};

std::string Hex(TUIColor c) {
  char buf[8];
  std::snprintf(buf, sizeof buf, "%02X%02X%02X", c.R(), c.G(), c.B());
  return buf;
}

// Reads two digits per channel: for "4F81BD", i = 1 takes "81", which is 129.
int Channel(const std::string& hex, int i) { return std::stoi(hex.substr(size_t(i) * 2, 2), nullptr, 16); }

// The tolerance applies to each channel by itself, not to their sum. Strings that aren't six long,
// such as the "-" of an unfilled cell, must match exactly.
bool Near(const std::string& a, const std::string& b, int tolerance) {
  if (a.size() != 6 || b.size() != 6) return a == b;
  for (int i = 0; i < 3; ++i)
    if (std::abs(Channel(a, i) - Channel(b, i)) > tolerance) return false;
  return true;
}

// The expected list mixes two sources, and the file name's prefix alone decides which directory is
// searched.
std::string PathOf(const std::string& file) {
  if (file.rfind("50784", 0) == 0)
    return std::string(TESS_FIXTURES_DIR) + "/real/poi/test-data/spreadsheet/" + file;
  return std::string(TESS_SOURCE_DIR) + "/tests/fixtures/drawingml/" + file;
}

}  // namespace

TEST(ThemeColors, FillAndFontColoursMatchLibreOffice) {
  std::ifstream in(std::string(TESS_SOURCE_DIR) + "/tests/fixtures/drawingml/themecolors_expected.txt");
  ASSERT_TRUE(in);
  std::string line, openFile;
  std::unique_ptr<TXlsFile> xls;
  int checked = 0;
  while (std::getline(in, line)) {
    std::istringstream fields(line);
    std::string file, cell, fill, font;
    fields >> file >> cell >> fill >> font;
    // A workbook is opened only when the name changes, so lines of one file should stay together
    // in the list; scattered lines would still work but reopen it.
    if (file != openFile) {
      xls = std::make_unique<TXlsFile>();
      xls->Open(PathOf(file));
      openFile = file;
    }
    const TFileColors colors(*xls);
    // Handles a single column letter only: "B3" becomes column 2, row 3.
    const int32_t col = cell[0] - 'A' + 1, row = std::stoi(cell.substr(1));
    const TWbFormat f = xls->GetFormat(xls->GetCellFormat(row, col));
    // Rows 2 and 3 of the generated books carry tints: LibreOffice rounds them its own way.
    const int tolerance = row == 1 || file.rfind("50784", 0) == 0 ? 0 : 2;
    // An automatic font colour is compared as black, since the list holds a concrete colour for
    // each font.
    const std::string gotFont =
        Hex(f.Font.Color.IsAutomatic() ? TUIColor::FromRgb(0, 0, 0)
                                       : f.Font.Color.ToColorOr(&colors, TUIColor::FromUInt32(0xFF000000u)));
    EXPECT_TRUE(Near(gotFont, font, tolerance))
        << file << " " << cell << " font " << gotFont << " want " << font;
    // Only pattern 2 with an explicit foreground counts as filled; everything else is reported as
    // "-", which the list must hold as well.
    const bool filled = f.FillPattern.Pattern == 2 && !f.FillPattern.FgColor.IsAutomatic();
    const std::string gotFill = filled ? Hex(f.FillPattern.FgColor.ToColor(&colors)) : "-";
    EXPECT_TRUE(Near(gotFill, fill, tolerance))
        << file << " " << cell << " fill " << gotFill << " want " << fill;
    ++checked;
  }
  // Guards against a cut-off list, which would otherwise pass with fewer comparisons. Adjust it
  // when lines are added or removed.
  EXPECT_EQ(checked, 62);
}

// The package's theme part gives the colours whether or not workbookPr names a built-in theme.
TEST(ThemeColors, ThePackagesThemePartWinsOverANamedBuiltInTheme) {
  for (const char* file : {"themecolors_accent.xlsx", "themecolors_accent_version.xlsx"}) {
    TXlsFile xls;
    xls.Open(PathOf(file));
    const TFileColors colors(xls);
    // E1 is filled with accent1.
    const TWbFormat f = xls.GetFormat(xls.GetCellFormat(1, 5));
    EXPECT_EQ(Hex(f.FillPattern.FgColor.ToColor(&colors)), "123456") << file;
  }
}
