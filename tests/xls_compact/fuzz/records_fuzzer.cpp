// Fuzzes the record layer with raw workbook streams: every record read, its fields asked, cells and
// shared strings stored and saved. Engine errors are expected; anything else is a finding.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/rtl/errors.h"
#include "tests/xls_compact/records_exercise.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 4) return 0;
  try {
    xls_compact::ExerciseWorkbookStream(std::vector<uint8_t>(data, data + size));
  } catch (const rtl::Exception&) {
  }
  return 0;
}
