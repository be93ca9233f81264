// Feeds arbitrary bytes to the packet readers (binary and XML). Whatever reads must also write, and
// what is written must read back: a failure there is a fault of the writer.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/cds/client_dataset.h"
#include "platform/rtl/errors.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  cds::TClientDataSet ds;
  try {
    ds.LoadFromBytes(data, size, "fuzz.cds");
  } catch (const rtl::Exception&) {
    return 0;
  }
  try {
    for (ds.First(); !ds.Eof(); ds.Next())
      for (int i = 0; i < ds.FieldCount(); ++i) (void)ds.Fields(i).AsString();
    for (bool xml : {false, true}) {
      std::vector<uint8_t> out = ds.SaveToBytes(xml);
      cds::TClientDataSet again;
      again.LoadFromBytes(out.data(), out.size(), "again");
      if (again.RecordCount() != ds.RecordCount() || again.FieldCount() != ds.FieldCount()) __builtin_trap();
    }
  } catch (const rtl::Exception&) {
    __builtin_trap();
  }
  return 0;
}
