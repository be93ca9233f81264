#include "workbook/model/load_memory.h"

#include <utility>

#include "platform/rtl/memory.h"
#include "workbook/foundations/xls_adapter_errors.h"

namespace workbook {

TLoadMemoryGuard::TLoadMemoryGuard(int64_t limit, std::u16string fileName)
    : start_(rtl::ResidentMemoryBytes()), limit_(limit), fileName_(std::move(fileName)) {
  if (limit_ <= 0) limit_ = rtl::AvailableMemoryBytes() / 10 * 9;
}

void TLoadMemoryGuard::Check() const {
  if (limit_ <= 0) return;
  if (rtl::ResidentMemoryBytes() - start_ <= limit_) return;
  const int64_t megabytes = (limit_ + (int64_t{1} << 20) - 1) >> 20;
  RaiseXlsAdapterError(TXlsAdapterError::NotEnoughMemory, {fileName_, megabytes});
}

}  // namespace workbook
