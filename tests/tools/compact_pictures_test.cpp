// One set of pictures put into a workbook through the compact engine's picture calls (the bitmap
// formats it takes; it refuses metafiles) and read back by the workbook engine: the drawing group keeps
// each distinct picture once, the picture used on two sheets counts both uses, and every stored picture
// is written out equal to the file inserted.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "tests/support/file_bytes.h"
#include "workbook/biff8/drawing/escher_drawing_group.h"
#include "workbook/biff8/drawing/escher_picture_store.h"
#include "workbook/foundations/streams.h"
#include "workbook/model/biff8_load/biff8_reader.h"
#include "workbook/model/workbook_globals.h"
#include "xls_compact/workbook.h"

namespace {

std::string Fixture(const char* name) {
  return std::string(TESS_SOURCE_DIR) + "/tests/fixtures/biff8/pictures/" + name;
}

xls_compact::TImageProperties Cells(int col1, int row1, int col2, int row2) {
  xls_compact::TImageProperties p;
  p.Col1 = col1, p.Row1 = row1, p.Col2 = col2, p.Row2 = row2;
  return p;
}

struct Inserted {
  const char* file;
  xls_compact::TXlsImgTypes madeAs;
  workbook::TXlsImgType readAs;
};

const Inserted kPictures[] = {
    {"small.png", xls_compact::xli_Png, workbook::TXlsImgType::Png},
    {"big.jpg", xls_compact::xli_Jpeg, workbook::TXlsImgType::Jpeg},
    {"colour.bmp", xls_compact::xli_Bmp, workbook::TXlsImgType::Bmp},
};

std::vector<uint8_t> MakeBook() {
  xls_compact::TWorkbook made;
  made.NewFile();
  made.InsertSheets(-1, 1, 1);
  int row = 1;
  for (const Inserted& p : kPictures) {
    made.WorkSheet(0)->AddImage(tess_test::ReadFileBytes(Fixture(p.file)), p.madeAs,
                                Cells(1, row, 3, row + 4), xls_compact::at_MoveAndResize);
    row += 6;
  }
  made.WorkSheet(1)->AddImage(tess_test::ReadFileBytes(Fixture("small.png")), xls_compact::xli_Png,
                              Cells(2, 2, 4, 6), xls_compact::at_MoveAndResize);
  return made.SaveToBytes();
}

}  // namespace

TEST(CompactPictures, TheWorkbookEngineReadsEachDistinctPictureOnceAndEqualToItsFile) {
  std::unique_ptr<workbook::TWorkbook> book = workbook::LoadXlsBytes(MakeBook());
  ASSERT_NE(book->Globals->DrawingGroups, nullptr);
  const workbook::TDrawingGroup& group = book->Globals->DrawingGroups->Sheets;
  // Four insertions of three files: the second sheet's PNG shares the first one's record.
  ASSERT_EQ(group.PictureCount(), 3);
  for (const Inserted& p : kPictures) {
    SCOPED_TRACE(p.file);
    const std::vector<uint8_t> source = tess_test::ReadFileBytes(Fixture(p.file));
    int found = 0;
    for (int32_t i = 0; i < group.PictureCount(); ++i) {
      workbook::TMemoryStream out;
      workbook::TXlsImgType type;
      group.Picture(i)->SaveGraphicToStream(&out, type);
      if (out.Bytes() != source) continue;
      ++found;
      EXPECT_EQ(type, p.readAs);
      EXPECT_EQ(group.Picture(i)->GetReferences(), p.madeAs == xls_compact::xli_Png ? 2 : 1);
    }
    EXPECT_EQ(found, 1);
  }
}
