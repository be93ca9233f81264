// Formats copied into another workbook look there as they did in their own: the cell style they are
// built on comes along, and colours of the palette or the theme that the two workbooks give
// differently arrive as the colours they showed.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>

#include "platform/rtl/unicode.h"
#include "workbook/cells/cell_value.h"
#include "workbook/model/facade/xls_file.h"
#include "workbook/model/facade/xls_file_internals.h"
#include "workbook/model/sheet.h"
#include "workbook/model/workbook_globals.h"

namespace workbook {
namespace {

constexpr uint32_t kPaletteTen = 0xFF123456, kRed = 0xFFFF0000;

// The source: palette entry 10 and the first accent colour of the theme changed, a cell style "Mine"
// (italic) and a format built on it, with its font in palette colour 10, a solid fill of the first
// accent colour and a thin border of it. A1 and column C have that format.
struct TBooks {
  TBooks() {
    source.NewFile();
    source.SetPaletteColor(10, TUIColor::FromUInt32(kPaletteTen));
    source.SetThemeColor(4, TDrawingColor::FromUIColor(TUIColor::FromUInt32(kRed)));
    TWbFormat style = source.GetStyle(u"Normal", false);
    style.Font.Style |= TWbFontStyle::Italic;
    source.SetStyle(u"Mine", style);
    TWbFormat f = source.GetStyle(u"Mine", true);
    f.Font.Color = TExcelColor::FromIndex(10);
    f.FillPattern.Pattern = 2;
    f.FillPattern.FgColor = TExcelColor::FromTheme(4);
    f.Borders.Left.Style = 1;
    f.Borders.Left.Color = TExcelColor::FromTheme(4);
    xf = source.AddFormat(f);
    source.SetCellValue(1, 1, TCellValue::FromNumber(7), xf);
    source.SetColFormat(3, xf, false);
    dest.NewFile();
  }

  // What the destination's format shows: its parent style, whether that style is italic there, and
  // the colours of the font, the fill and the left border.
  std::string Look(int32_t destXF) const {
    const TWbFormat f = dest.GetFormat(destXF);
    const IWorkbookColors* colors = &TXlsFileInternals::Workbook(dest).Globals->Styles;
    const auto hex = [&](const TExcelColor& c) {
      char text[16];
      std::snprintf(text, sizeof text, "%06X", c.ToColor(colors).ToArgb() & 0xFFFFFF);
      return std::string(text);
    };
    const TWbFormat style = dest.GetStyle(f.ParentStyleName(), false);
    const bool italic = !style.IsNull() && (style.Font.Style & TWbFontStyle::Italic) != 0;
    return rtl::Utf16ToUtf8(f.ParentStyleName()) + (italic ? " italic" : " upright") + " font " +
           hex(f.Font.Color) + " fill " + hex(f.FillPattern.FgColor) + " border " + hex(f.Borders.Left.Color);
  }

  TXlsFile source, dest;
  int32_t xf = 0;
};

TEST(FormatCopy, EveryRoadKeepsTheLook) {
  const std::string expected = "Mine italic font 123456 fill FF0000 border FF0000";
  struct TRoad {
    const char* What;
    std::function<int32_t(TBooks&)> Copy;  // the destination's XF afterwards
  } const roads[] = {
      {"a cell copied by the cell store",
       [](TBooks& t) {
         TCellList& cells = TXlsFileInternals::Workbook(t.dest).Sheet(0).Cells;
         cells.CopyCell(TXlsFileInternals::Workbook(t.source).Sheet(0).Cells, 0, 0, 4, 4, 0);
         return cells.GetCellXF(4, 4);
       }},
      {"a cell's format copied by the cell store",
       [](TBooks& t) {
         TCellList& cells = TXlsFileInternals::Workbook(t.dest).Sheet(0).Cells;
         cells.CopyCellFormat(TXlsFileInternals::Workbook(t.source).Sheet(0).Cells, 0, 0, 4, 4);
         return cells.GetCellXF(4, 4);
       }},
      {"a range copied from the other workbook",
       [](TBooks& t) {
         t.dest.InsertAndCopyRange(TXlsCellRange::Create(1, 1, 1, 1), 5, 5, 1, 0, 0, &t.source, 1);
         return t.dest.GetCellFormat(5, 5);
       }},
      {"whole columns copied from the other workbook",
       [](TBooks& t) {
         t.dest.InsertAndCopyRange(TXlsCellRange::Create(1, 3, 1, 3), 1, 2, 1, 3, 0, &t.source, 1);
         return t.dest.GetColFormat(2);
       }},
  };
  for (const TRoad& road : roads) {
    SCOPED_TRACE(road.What);
    TBooks books;
    EXPECT_EQ(books.Look(road.Copy(books)), expected);
  }
}

// Palette colours of a fill (pattern and background) and of every border side, where the source's
// palette gives them otherwise than the destination's, arrive as the colours they showed.
TEST(FormatCopy, PaletteColoursOfFillsAndBordersArriveAsTheyShowed) {
  const uint32_t colours[] = {0xFF102030, 0xFF405060, 0xFF708090, 0xFFA0B0C0,
                              0xFFC0D0E0, 0xFF112233, 0xFF445566};
  TXlsFile source, dest;
  source.NewFile();
  dest.NewFile();
  for (int32_t i = 0; i < 7; ++i) source.SetPaletteColor(20 + i, TUIColor::FromUInt32(colours[i]));
  TWbFormat f = source.GetFormat(0);
  f.FillPattern.Pattern = 3;
  f.FillPattern.FgColor = TExcelColor::FromIndex(20);
  f.FillPattern.BgColor = TExcelColor::FromIndex(21);
  TWbOneBorder* sides[] = {&f.Borders.Left, &f.Borders.Right, &f.Borders.Top, &f.Borders.Bottom,
                           &f.Borders.Diagonal};
  for (int32_t i = 0; i < 5; ++i) {
    sides[i]->Style = 1;
    sides[i]->Color = TExcelColor::FromIndex(22 + i);
  }
  f.Borders.DiagonalStyle = TWbDiagonalBorder::DiagUp;
  source.SetCellValue(1, 1, TCellValue::FromNumber(1), source.AddFormat(f));
  dest.InsertAndCopyRange(TXlsCellRange::Create(1, 1, 1, 1), 2, 2, 1, 0, 0, &source, 1);
  const TWbFormat copied = dest.GetFormat(dest.GetCellFormat(2, 2));
  const IWorkbookColors* colors = &TXlsFileInternals::Workbook(dest).Globals->Styles;
  const TExcelColor* got[] = {&copied.FillPattern.FgColor,   &copied.FillPattern.BgColor,
                              &copied.Borders.Left.Color,    &copied.Borders.Right.Color,
                              &copied.Borders.Top.Color,     &copied.Borders.Bottom.Color,
                              &copied.Borders.Diagonal.Color};
  const char* names[] = {"fill pattern", "fill background", "left", "right", "top", "bottom", "diagonal"};
  for (int32_t i = 0; i < 7; ++i) {
    SCOPED_TRACE(names[i]);
    EXPECT_EQ(got[i]->ToColor(colors).ToArgb(), colours[i]);
  }
}

}  // namespace
}  // namespace workbook
