// Fuzzes the compound file reader: open, list, read every entry, then rewrite "Workbook" and read the
// result back. Engine errors are expected; anything else (a crash, a sanitizer report, another exception
// type) is a finding.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/rtl/errors.h"
#include "xls_compact/ole2_file.h"

using namespace xls_compact;

static void ReadEverything(TOle2File& f) {
  std::vector<TOle2EntryInfo> entries = f.ReadDirectory();
  std::vector<uint8_t> buf(4096);
  size_t budget = 64u << 20;  // keep one input's work bounded
  for (const TOle2EntryInfo& e : entries) {
    if (e.Type != STGTY_STREAM) continue;
    try {
      f.SelectEntry(e.Index);
      while (!f.NextEof(0) && budget > 0) {
        uint64_t left = f.Length() - static_cast<uint64_t>(f.CurrentStreamPos());
        uint32_t n = static_cast<uint32_t>(left < buf.size() ? left : buf.size());
        f.ReadMem(buf.data(), n);
        budget -= n < budget ? n : budget;
      }
    } catch (const rtl::Exception&) {
    }
  }
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  TReadOnlyMemoryStream in(data, size);
  try {
    TOle2File f(&in);
    ReadEverything(f);
    TMemoryStream out;
    f.PrepareForWrite(&out, u"Workbook");
    const uint8_t bytes[] = {9, 8, 16, 0, 0, 6, 5, 0};
    f.WriteMem(bytes, sizeof bytes);
    f.FinishWrite();
    out.SetPosition(0);
    TOle2File g(&out);
    ReadEverything(g);
  } catch (const rtl::Exception&) {
  }
  return 0;
}
