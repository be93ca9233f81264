// One set of pictures inserted into a workbook (xlsxwriter, saved as .xls by LibreOffice; see
// tests/fixtures/biff8/make_pictures.py): the drawing group holds one picture per distinct file, each
// written back equal to the file inserted (the bitmap LibreOffice re-encodes as PNG: equal pixels,
// compared by python3-pil), and each sheet's shapes show theirs at the cells they were put at.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <string>

#include "tests/support/file_bytes.h"
#include "tests/support/shell.h"
#include "tests/support/temp_dir.h"
#include "workbook/biff8/drawing/escher_drawing_group.h"
#include "workbook/biff8/drawing/escher_picture_store.h"
#include "workbook/biff8/drawing/escher_sheet_drawing.h"
#include "workbook/foundations/streams.h"
#include "workbook/model/biff8_load/biff8_reader.h"
#include "workbook/model/sheet.h"
#include "workbook/model/workbook_globals.h"

using namespace workbook;

namespace {

std::string InsertedPicturesFixture(const char* name) { return std::string(PICTURE_FIXTURES) + "/" + name; }

TBytes Written(const TEscherBSERecord& bse, TXlsImgType& type) {
  TMemoryStream s;
  bse.SaveGraphicToStream(&s, type);
  return s.Bytes();
}

}  // namespace

TEST(InsertedPictures, EachDistinctPictureOnceAndEqualToItsFile) {
  std::unique_ptr<TWorkbook> book =
      LoadXlsBytes(tess_test::ReadFileBytes(InsertedPicturesFixture("pictures.xls")));
  ASSERT_NE(book->Globals->DrawingGroups, nullptr);
  const TDrawingGroup& group = book->Globals->DrawingGroups->Sheets;
  // Five insertions, four files: the second sheet's PNG shares the first one's record.
  ASSERT_EQ(group.PictureCount(), 4);
  struct Row {
    const char* file;
    TXlsImgType type;
    bool sameBytes;  // false: re-encoded by the writer, pixels compared
  };
  const Row rows[] = {{"small.png", TXlsImgType::Png, true},
                      {"big.jpg", TXlsImgType::Jpeg, true},
                      {"colour.bmp", TXlsImgType::Png, false},
                      {"shape.emf", TXlsImgType::Emf, true}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.file);
    const TBytes source = tess_test::ReadFileBytes(InsertedPicturesFixture(row.file));
    int32_t matches = 0;
    for (int32_t i = 0; i < group.PictureCount(); ++i) {
      TXlsImgType type;
      const TBytes bytes = Written(*group.Picture(i), type);
      if (type != row.type) continue;
      if (row.sameBytes) {
        matches += bytes == source;
        continue;
      }
      const std::string path =
          tess_test::ProcessTempDir().string() + "/inserted_picture_" + std::to_string(i) + ".png";
      std::ofstream(path, std::ios::binary)
          .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
      const std::string same = tess_test::RunAndRead(
          "/usr/bin/python3 -c " +
          tess_test::ShellQuote(
              "import sys\nfrom PIL import Image\n"
              "a, b = (Image.open(p).convert('RGB') for p in sys.argv[1:3])\n"
              "print('same' if a.size == b.size and a.tobytes() == b.tobytes() else 'differ')") +
          " " + tess_test::ShellQuote(path) + " " + tess_test::ShellQuote(InsertedPicturesFixture(row.file)));
      std::remove(path.c_str());
      matches += same.rfind("same", 0) == 0;
    }
    EXPECT_EQ(matches, 1);
  }
}

TEST(InsertedPictures, SheetShapesShowTheirPicturesAtTheirCells) {
  std::unique_ptr<TWorkbook> book =
      LoadXlsBytes(tess_test::ReadFileBytes(InsertedPicturesFixture("pictures.xls")));
  TDrawingGroup& group = book->Globals->DrawingGroups->Sheets;
  ASSERT_EQ(book->Sheets.size(), 2u);
  TEscherSheetDrawing one, two;
  one.LoadFromRecords(group, book->Sheets[0]->Drawing.Records, false, false);
  two.LoadFromRecords(group, book->Sheets[1]->Drawing.Records, false, false);
  ASSERT_EQ(one.GetImageCount(), 4);
  ASSERT_EQ(two.GetImageCount(), 1);
  const TBytes png = tess_test::ReadFileBytes(InsertedPicturesFixture("small.png"));
  TMemoryStream s;
  TXlsImgType type;
  two.GetImage(0, s, type);
  EXPECT_EQ(s.Bytes(), png);
  EXPECT_EQ(type, TXlsImgType::Png);
  // C3 on the second sheet, B2 and E2 on the first (0-based cells).
  EXPECT_EQ(two.GetImageAnchor(0).Col1, 2);
  EXPECT_EQ(two.GetImageAnchor(0).Row1, 2);
  int32_t atB2 = 0, atE2 = 0;
  for (int32_t i = 0; i < one.GetImageCount(); ++i) {
    const TClientAnchor a = one.GetImageAnchor(i);
    atB2 += a.Col1 == 1 && a.Row1 == 1;
    atE2 += a.Col1 == 4 && a.Row1 == 1;
  }
  EXPECT_EQ(atB2, 1);
  EXPECT_EQ(atE2, 1);
  // The shared PNG counts both shapes.
  for (int32_t i = 0; i < group.PictureCount(); ++i)
    if (Written(*group.Picture(i), type) == png) {
      EXPECT_EQ(group.Picture(i)->GetReferences(), 2);
    }
}
