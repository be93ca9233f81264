// Records a save keeps from the file it read: the sheet ids (TABID, renumbered when the sheets change)
// and the id of the application that last calculated the workbook (RECALCID).
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "platform/rtl/files.h"
#include "tests/support/biff_records.h"
#include "xls_compact/ole2_file.h"
#include "xls_compact/vocabulary/record_ids.h"
#include "xls_compact/workbook.h"

namespace xls_compact {
namespace {

using Bytes = std::vector<uint8_t>;

// The bodies of the workbook globals' records of the given ids, as hex text.
std::map<unsigned, std::string> GlobalRecords(const Bytes& file) {
  TReadOnlyMemoryStream in(file.data(), file.size());
  TOle2File ole(&in);
  ole.SelectStream(u"Workbook");
  Bytes s(static_cast<size_t>(ole.Length()));
  if (!s.empty()) ole.ReadMem(s.data(), static_cast<uint32_t>(s.size()));
  std::map<unsigned, std::string> found;
  for (const tess_test::BiffRecord& r : tess_test::BiffRecords(s)) {
    if (r.Id == RecordId::Eof) break;  // the end of the globals
    if (r.Id == RecordId::TabId || r.Id == 0x01C1) {
      static const char* hex = "0123456789abcdef";
      std::string text;
      for (const uint8_t b : r.Body) {
        text += hex[b >> 4];
        text += hex[b & 15];
      }
      found[r.Id] = text;
    }
  }
  return found;
}

TEST(KeptRecords, SaveKeepsTabIdAndRecalcId) {
  const std::string file = std::string(TESS_FIXTURES_DIR) + "/real/xlrd/tests/samples/profiles.xls";
  const Bytes original = rtl::ReadFileBytes(file);
  const std::map<unsigned, std::string> want = GlobalRecords(original);
  ASSERT_EQ(want.size(), 2u);
  struct TCase {
    const char* Name;
    int Delete;  // sheets deleted before the save
    const char* TabIds;
  };
  const TCase cases[] = {
      {"plain save", 0, "01000200030004000500"},
      {"two sheets fewer", 2, "010002000300"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    TWorkbook wb;
    wb.LoadFromBytes(original);
    if (c.Delete) wb.DeleteSheets(1, c.Delete);
    const std::map<unsigned, std::string> got = GlobalRecords(wb.SaveToBytes());
    ASSERT_EQ(got.count(0x013D), 1u);
    EXPECT_EQ(got.at(0x013D), c.TabIds);
    ASSERT_EQ(got.count(0x01C1), 1u);
    EXPECT_EQ(got.at(0x01C1), want.at(0x01C1));
  }
}

}  // namespace
}  // namespace xls_compact
