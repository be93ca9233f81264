// libFuzzer target of the workbook engine's OLE2 reader and container copy:
// any input must end in the engine's errors (rtl::Exception and below), never in a crash, a hang or
// another exception.
#include <cstddef>
#include <cstdint>

#include "platform/rtl/errors.h"
#include "workbook/foundations/ole2/ole2_file.h"

using namespace workbook;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  try {
    TReadOnlyMemoryStream in(data, size);
    auto ole = TOle2File::CreateTolerant(in, true);
    if (ole->NotOle2()) return 0;
    int64_t budget = 64 << 20;  // bytes read per input
    for (const auto& e : ole->ListEntries()) {
      if (e.Type != 2) continue;
      try {
        if (!ole->TrySelectStream(ole->PathOf(e), true)) continue;
        const int64_t len = ole->GetLength();
        const int64_t take = len < budget ? len : budget;
        budget -= take;
        if (take > 0) {
          ole->ReadBytes(take / 2);
          ole->SeekForward(ole->GetPosition() + (take - take / 2));
        }
        ole->IsEndAfter(1);
        ole->Read(nullptr, 1);  // one past the end when all was read
      } catch (const rtl::Exception&) {
      }
    }
    try {
      if (ole->TrySelectWorkbookStream())
        ole->ReadBytes(ole->GetLength() < (1 << 20) ? ole->GetLength() : (1 << 20));
    } catch (const rtl::Exception&) {
    }
    TMemoryStream out;
    ole->PrepareForWrite(out, u"Workbook");
    ole->Close();
  } catch (const rtl::Exception&) {
  }
  return 0;
}
