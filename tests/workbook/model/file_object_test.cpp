// The file object's open settings and what it records of an open: the format and the name of the file
// opened, opening from a stream's position, the error actions and recovery mode, and rows written
// in the default-height form read through the interface.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "platform/rtl/unicode.h"
#include "tests/workbook/foundations/xls_error_of.h"
#include "workbook/foundations/streams.h"
#include "workbook/model/facade/xls_file.h"

namespace workbook {
namespace {

std::string Source(const std::string& path) { return std::string(TESS_SOURCE_DIR) + "/" + path; }
std::string FileObjectReal(const std::string& path) {
  return std::string(TESS_FIXTURES_DIR) + "/real/" + path;
}

std::vector<uint8_t> Bytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

TEST(FileObject, FormatRecordedAfterEveryKindOfOpen) {
  struct TCase {
    std::string Path;
    int32_t Format;
  };
  const TCase cases[] = {
      {Source("tests/fixtures/workbook/sheet_ops.xls"), 1},
      {Source("tests/fixtures/workbook/sheet_ops.xlsx"), 4},
      {FileObjectReal("calamine/tests/vba.xlsm"), 5},
      {Source("tests/fixtures/old_xls/v1.pxl"), 3},
  };
  for (const TCase& c : cases) {
    TXlsFile xls;
    xls.RecoveryMode = true;
    xls.Open(c.Path);
    EXPECT_EQ(xls.GetFileFormatWhenOpened(), c.Format) << c.Path;
    EXPECT_EQ(xls.GetActiveFileName(), rtl::Utf8ToUtf16(c.Path));
  }
  // Read from bytes there is no file name; a failed open leaves none either.
  TXlsFile xls;
  xls.OpenBytes(Bytes(cases[0].Path));
  EXPECT_EQ(xls.GetActiveFileName(), u"");
  xls.Open(cases[1].Path);
  EXPECT_EQ(XlsErrorOf([&] { xls.OpenBytes({1, 2, 3, 4}); }), 65);
  EXPECT_EQ(xls.GetActiveFileName(), u"");
}

TEST(FileObject, OpensFromTheStreamsPosition) {
  std::vector<uint8_t> bytes(100, 0x55);
  const std::vector<uint8_t> book = Bytes(Source("tests/fixtures/workbook/sheet_ops.xlsx"));
  bytes.insert(bytes.end(), book.begin(), book.end());
  TMemoryStream stream(bytes);
  TXlsFile xls;
  stream.SetPosition(100);
  xls.OpenStream(stream);
  EXPECT_EQ(xls.GetSheetCount(), 4);
  // At the end: error 85; an empty stream: 84.
  EXPECT_EQ(XlsErrorOf([&] { xls.OpenStream(stream); }), 85);
  TMemoryStream empty;
  EXPECT_EQ(XlsErrorOf([&] { xls.OpenStream(empty); }), 84);
}

TEST(FileObject, RowsInTheDefaultHeightForm) {
  // Row 2's height word is 0x8000 without the custom-height bit: the default height, not 0.
  TXlsFile xls;
  xls.Open(Source("tests/fixtures/workbook/default_height_rows.xls"));
  EXPECT_EQ(xls.GetRowHeight(1), 255);
  EXPECT_EQ(xls.GetRowHeight(2), 285);
  EXPECT_EQ(xls.GetRowHeight(3), 0);
  EXPECT_FALSE(xls.GetRowHidden(2));
}

// A copy that shares the workbook reads it with the caller's settings and events.
TEST(FileObject, ASharingCopyTakesTheCallersSettings) {
  TXlsFile xls;
  xls.RecoveryMode = true;
  xls.ErrorActions = 0;
  xls.SheetCopyOption = true;
  xls.SetOmitRangeNameFormulas(true);
  int32_t ended = 0;
  xls.OnEndReading = [&] { ++ended; };
  xls.Open(std::string(TESS_SOURCE_DIR) + "/tests/fixtures/workbook/sheet_ops.xls");
  const std::unique_ptr<TXlsFile> copy = xls.CloneSharingData();
  EXPECT_TRUE(copy->RecoveryMode);
  EXPECT_EQ(copy->ErrorActions, 0);
  EXPECT_TRUE(copy->SheetCopyOption);
  EXPECT_TRUE(copy->GetOmitRangeNameFormulas());
  ASSERT_TRUE(copy->OnEndReading);
  copy->OnEndReading();
  EXPECT_EQ(ended, 2);
}

}  // namespace
}  // namespace workbook
