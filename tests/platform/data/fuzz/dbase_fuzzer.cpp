// libFuzzer target: the dBase reader over arbitrary table bytes, with the same bytes as a FoxPro memo
// file, reading every value of every record.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/data/dbase_reader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<uint8_t> bytes(data, data + size);
  for (auto memo : {dbase::MemoFormat::None, dbase::MemoFormat::FoxPro, dbase::MemoFormat::DBase4}) {
    try {
      auto t = dbase::DbfTable::FromBytes(bytes, bytes, memo);
      for (size_t r = 0; r < t.RecordCount() && r < 1000; ++r) {
        for (size_t f = 0; f < t.Fields().size(); ++f) {
          try {
            (void)t.GetValue(r, f);
          } catch (const dbase::DbfError&) {
          }
        }
      }
    } catch (const dbase::DbfError&) {
    }
  }
  return 0;
}
