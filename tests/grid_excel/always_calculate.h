// Reading back what an .xls save wrote: the Workbook stream of a file, and the always-calculate flag of
// every FORMULA record in it, in file order (the mark that asks a spreadsheet to calculate the formula
// again when it opens the file).
#pragma once

#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "tests/support/biff_records.h"
#include "xls_compact/ole2_file.h"
#include "xls_compact/vocabulary/record_ids.h"

namespace grid_excel {

inline std::vector<uint8_t> WorkbookStreamOf(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  const std::vector<uint8_t> file((std::istreambuf_iterator<char>(in)), {});
  xls_compact::TReadOnlyMemoryStream mem(file.data(), file.size());
  xls_compact::TOle2File ole(&mem);
  ole.SelectStream(u"Workbook");
  std::vector<uint8_t> s(static_cast<size_t>(ole.Length()));
  if (!s.empty()) ole.ReadMem(s.data(), static_cast<uint32_t>(s.size()));
  return s;
}

inline std::vector<bool> AlwaysCalculateFlags(const std::string& path) {
  const std::vector<uint8_t> s = WorkbookStreamOf(path);
  std::vector<bool> flags;
  for (const tess_test::BiffRecord& r : tess_test::BiffRecords(s))
    if (r.Id == xls_compact::RecordId::Formula && r.Body.size() >= 20)
      flags.push_back((r.Body[14] & 0x02) != 0);
  return flags;
}

}  // namespace grid_excel
