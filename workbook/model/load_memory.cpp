#include "workbook/model/load_memory.h"

#include <algorithm>
#include <utility>

#include "workbook/foundations/xls_adapter_errors.h"

namespace workbook {

TLoadMemoryGuard::TLoadMemoryGuard(int64_t limit, std::u16string fileName)
    : chosen_(limit > 0 || rtl::LoadMemoryLimit() > 0),
      watch_(rtl::ResolveLoadMemoryLimit(limit)),
      fileName_(std::move(fileName)) {}

void TLoadMemoryGuard::Check() const {
  if (!watch_.Exceeded()) return;
  RaiseXlsAdapterError(TXlsAdapterError::NotEnoughMemory, {fileName_, watch_.LimitMegabytes()});
}

int64_t TLoadMemoryGuard::PartInflateLimit() const {
  if (Limit() <= 0) return MaxPartInflate;
  // A part of a few tens of megabytes is always read: the load's memory is watched meanwhile.
  const int64_t limit = std::max(Limit(), MinPartInflate);
  return chosen_ ? limit : std::min(limit, MaxPartInflate);
}

}  // namespace workbook
