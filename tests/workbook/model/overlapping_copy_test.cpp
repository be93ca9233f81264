// Copies within a sheet whose destination covers their own source: every copy reads the source as it
// stood before the copy began, and a cell copied onto itself stays as it was.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/rtl/format_settings.h"
#include "platform/rtl/unicode.h"
#include "tests/workbook/cells/fixed_font_measuring.h"
#include "tests/workbook/model/cell_range_of.h"
#include "workbook/cells/cell_address.h"
#include "workbook/cells/cell_value.h"
#include "workbook/cells/sst.h"
#include "workbook/drawingml/hyperlink.h"
#include "workbook/model/facade/xls_file.h"
#include "workbook/model/facade/xls_file_internals.h"
#include "workbook/model/sheet.h"

namespace workbook {
namespace {

constexpr int32_t kCols = 16384;

using model_test::R;

// A cell as the test reads it: the formula text, else the shown text; "-" for no cell.
std::string OverlappingCopyAt(TXlsFile& xls, int32_t row, int32_t col) {
  int32_t xf = -1;
  const TCellValue v = xls.GetCellValueWithXF(row, col, xf);
  if (v.IsFormula()) return rtl::Utf16ToUtf8(v.AsFormula().Text);
  if (!v.HasValue()) return "-";
  return rtl::Utf16ToUtf8(xls.GetStringFromCellOnSheet(xls.GetActiveSheet(), row, col));
}

std::string OverlappingCopyCells(TXlsFile& xls, const std::vector<std::pair<int32_t, int32_t>>& places) {
  std::string out;
  for (const auto& [r, c] : places) out += (out.empty() ? "" : " ") + OverlappingCopyAt(xls, r, c);
  return out;
}

// The value of kind `kind` numbered n, written at (row, col): a number, a shared string or a formula
// reading a cell three columns to its right.
void Put(TXlsFile& xls, const std::string& kind, int32_t row, int32_t col, int32_t n) {
  if (kind == "number") {
    xls.SetCellValue(row, col, TCellValue::FromNumber(n / 10.0));
  } else if (kind == "string") {
    xls.SetCellValueString(row, col, rtl::Utf8ToUtf16("s" + std::to_string(n)));
  } else {
    const std::string text =
        "=" + rtl::Utf16ToUtf8(TCellAddress::Create(row, col + 3).ToA1Text()) + "*" + std::to_string(n);
    xls.SetCellValue(row, col,
                     TCellValue::FromFormula(
                         TFormula::Create(rtl::Utf8ToUtf16(text), {}, TFormulaSpan::CreateSingleCell())));
  }
}

struct TOverlapCase {
  const char* What;
  std::vector<std::pair<int32_t, int32_t>> Sources;  // filled with values 1, 2, ...
  TXlsCellRange Range;
  int32_t DestRow, DestCol, Count, InsertMode;
  std::vector<std::pair<int32_t, int32_t>> Read;
  // Per kind: what the cells read afterwards.
  const char *Number, *String, *Formula;
};

TEST(OverlappingCopies, ReadTheSourceAsItWas) {
  rtl::SetUserFormatSettings(rtl::TFormatSettings::EnUS());
  const TOverlapCase cases[] = {
      {"onto itself",
       {{1, 1}, {2, 1}, {3, 1}},
       R(1, 1, 3, 1),
       1,
       1,
       1,
       0,
       {{1, 1}, {2, 1}, {3, 1}},
       "0.1 0.2 0.3",
       "s1 s2 s3",
       "=D1*1 =D2*2 =D3*3"},
      {"shifted down one row",
       {{1, 1}, {2, 1}},
       R(1, 1, 2, 1),
       2,
       1,
       1,
       0,
       {{1, 1}, {2, 1}, {3, 1}},
       "0.1 0.1 0.2",
       "s1 s1 s2",
       "=D1*1 =D2*1 =D3*2"},
      {"two copies shifted down one row",
       {{1, 1}, {2, 1}},
       R(1, 1, 2, 1),
       2,
       1,
       2,
       0,
       {{1, 1}, {2, 1}, {3, 1}, {4, 1}, {5, 1}},
       "0.1 0.1 0.2 0.1 0.2",
       "s1 s1 s2 s1 s2",
       "=D1*1 =D2*1 =D3*2 =D4*1 =D5*2"},
      {"shifted right one column",
       {{1, 1}, {1, 2}},
       R(1, 1, 1, 2),
       1,
       2,
       1,
       1,
       {{1, 1}, {1, 2}, {1, 3}},
       "0.1 0.1 0.2",
       "s1 s1 s2",
       "=D1*1 =E1*1 =F1*2"},
      {"the whole row onto itself, the second copy past the sheet's end",
       {{1, 5}},
       R(1, 1, 1, kCols),
       1,
       1,
       2,
       1,
       {{1, 4}, {1, 5}, {1, 6}},
       "- 0.1 -",
       "- s1 -",
       "- =H1*1 -"},
  };
  for (const TOverlapCase& c : cases) {
    for (const std::string kind : {"number", "string", "formula"}) {
      SCOPED_TRACE(std::string(c.What) + ", " + kind);
      TXlsFile xls;
      xls.NewFile();
      for (size_t i = 0; i < c.Sources.size(); ++i)
        Put(xls, kind, c.Sources[i].first, c.Sources[i].second, static_cast<int32_t>(i) + 1);
      xls.InsertAndCopyRange(c.Range, c.DestRow, c.DestCol, c.Count, c.InsertMode);
      EXPECT_EQ(OverlappingCopyCells(xls, c.Read), kind == "number"   ? c.Number
                                                   : kind == "string" ? c.String
                                                                      : c.Formula);
    }
  }
}

// A shared string copied onto itself keeps its one reference.
TEST(OverlappingCopies, SharedStringOntoItselfKeepsItsReference) {
  TXlsFile xls;
  xls.NewFile();
  xls.SetCellValueString(1, 1, u"alone");
  TSST& sst = TXlsFileInternals::Workbook(xls).Globals->GetSST();
  const int32_t strings = sst.Count();
  xls.InsertAndCopyRange(R(1, 1, 1, 1), 1, 1, 1, 0);
  ASSERT_EQ(sst.Count(), strings);
  TSSTEntry* entry = TXlsFileInternals::Workbook(xls).Sheet(0).Cells.GetCell(0, 0).SSTEntry();
  ASSERT_NE(entry, nullptr);
  EXPECT_EQ(entry->RefCount, 1);
}

// What a sheet holds besides its cells, for the copies below: the places (1-based) of its notes, its
// hyperlinks' first cells and its pictures' first cells, from row 100 on.
std::vector<std::pair<int32_t, int32_t>> Places(TXlsFile& xls, const std::string& kind) {
  std::vector<std::pair<int32_t, int32_t>> out;
  if (kind == "note") {
    for (int32_t r = 100; r <= xls.GetCommentRowCount(); ++r)
      for (int32_t i = 1; i <= xls.GetCommentCountInRow(r); ++i) out.emplace_back(r, xls.GetCommentCol(r, i));
  } else if (kind == "hyperlink") {
    for (int32_t i = 1; i <= xls.GetHyperLinkCount(); ++i) {
      const TXlsCellRange r = xls.GetHyperLinkCellRange(i);
      if (r.Top >= 100) out.emplace_back(r.Top, r.Left);
    }
  } else {
    for (int32_t i = 1; i <= xls.GetImageCount(); ++i) {
      const IImageProperties p = xls.GetImageProperties(i);
      if (p->Anchor.Row1 >= 100) out.emplace_back(p->Anchor.Row1, p->Anchor.Col1);
    }
  }
  return out;
}

// Notes, hyperlinks and pictures of a range copied within its sheet come with the copy, each once, also
// where the copy covers its own source (the range is taken as it stood before the copy began). T200:U201
// is copied on the sheets of tests/fixtures/workbook/drawing.* (an .xls drawing and an xlsx one); the thing
// stands in U201.
TEST(OverlappingCopies, NotesLinksAndPicturesComeOnce) {
  struct TCase {
    const char* What;
    int32_t DestRow, DestCol;
    std::vector<std::pair<int32_t, int32_t>> Expected;
  };
  const TCase cases[] = {
      {"onto itself", 200, 20, {{201, 21}}},
      {"overlapping down 1", 201, 20, {{202, 21}}},
      {"overlapping right 1", 200, 21, {{201, 22}}},
      // The block does not cover the thing: it stays, and the copy comes below it.
      {"beside", 202, 20, {{201, 21}, {203, 21}}},
  };
  const tess_test::TFixedMeasuringInstalled measuring;  // the notes' boxes
  const std::string fixtures = std::string(TESS_SOURCE_DIR) + "/tests/fixtures/workbook/";
  std::vector<uint8_t> png;
  {
    TXlsFile pictures;
    pictures.Open(fixtures + "drawing.xls");
    int32_t type = 9;
    pictures.GetImageData(1, u"", type, png);
  }
  ASSERT_FALSE(png.empty());
  for (const char* file : {"drawing.xls", "drawing.xlsx"}) {
    for (const std::string kind : {"note", "hyperlink", "picture"}) {
      for (const TCase& c : cases) {
        SCOPED_TRACE(std::string(c.What) + ", " + kind + ", " + file);
        TXlsFile xls;
        xls.Open(fixtures + file);
        xls.SetActiveSheet(1);
        xls.SetCellValueString(200, 20, u"top");
        if (kind == "note") {
          xls.SetComment(201, 21, TRichString::Create(u"a note"), u"");
        } else if (kind == "hyperlink") {
          xls.AddHyperLink(R(201, 21, 201, 21),
                           THyperLink::Create(THyperLinkType::Url, u"https://example.com/", u"", u"", u""));
        } else {
          const TClientAnchor at =
              TClientAnchor::Create(TWbAnchorType::MoveAndResize, 201, 10, 21, 10, 201, 100, 21, 300);
          xls.AddImage(png, 3, TImageProperties::CreateImageProperties(at, u"", u"picture"));
        }
        ASSERT_EQ(Places(xls, kind), (std::vector<std::pair<int32_t, int32_t>>{{201, 21}}));
        xls.InsertAndCopyRange(R(200, 20, 201, 21), c.DestRow, c.DestCol, 1, 0);
        EXPECT_EQ(Places(xls, kind), c.Expected);
      }
    }
  }
}

// A note and pictures together: the note's copies add comment boxes to the drawing while the copy is
// made, and the pictures the block covers still go, not others in their place. Pictures stand in T200
// and U201 (with the note); the one in T200 lies outside the block when it overlaps.
TEST(OverlappingCopies, NoteAndPicturesTogetherComeOnce) {
  using TPlaces = std::vector<std::pair<int32_t, int32_t>>;
  struct TCase {
    const char* What;
    int32_t DestRow, DestCol;
    TPlaces Notes, Pictures;
  };
  const TCase cases[] = {
      {"onto itself", 200, 20, {{201, 21}}, {{200, 20}, {201, 21}}},
      {"overlapping down 1", 201, 20, {{202, 21}}, {{200, 20}, {201, 20}, {202, 21}}},
      {"overlapping right 1", 200, 21, {{201, 22}}, {{200, 20}, {200, 21}, {201, 22}}},
  };
  const tess_test::TFixedMeasuringInstalled measuring;
  const std::string fixtures = std::string(TESS_SOURCE_DIR) + "/tests/fixtures/workbook/";
  std::vector<uint8_t> png;
  {
    TXlsFile pictures;
    pictures.Open(fixtures + "drawing.xls");
    int32_t type = 9;
    pictures.GetImageData(1, u"", type, png);
  }
  ASSERT_FALSE(png.empty());
  auto sorted = [](TPlaces p) {
    std::sort(p.begin(), p.end());
    return p;
  };
  for (const char* file : {"drawing.xls", "drawing.xlsx"}) {
    for (const TCase& c : cases) {
      SCOPED_TRACE(std::string(c.What) + ", " + file);
      TXlsFile xls;
      xls.Open(fixtures + file);
      xls.SetActiveSheet(1);
      xls.SetCellValueString(200, 20, u"top");
      xls.SetComment(201, 21, TRichString::Create(u"a note"), u"");
      for (const auto& [row, col] : TPlaces{{201, 21}, {200, 20}}) {
        const TClientAnchor at =
            TClientAnchor::Create(TWbAnchorType::MoveAndResize, row, 10, col, 10, row, 100, col, 300);
        xls.AddImage(png, 3, TImageProperties::CreateImageProperties(at, u"", u"picture"));
      }
      ASSERT_EQ(sorted(Places(xls, "picture")), (TPlaces{{200, 20}, {201, 21}}));
      xls.InsertAndCopyRange(R(200, 20, 201, 21), c.DestRow, c.DestCol, 1, 0);
      EXPECT_EQ(Places(xls, "note"), c.Notes);
      EXPECT_EQ(sorted(Places(xls, "picture")), c.Pictures);
    }
  }
}

}  // namespace
}  // namespace workbook
