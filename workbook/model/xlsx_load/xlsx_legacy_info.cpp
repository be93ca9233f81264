/*
 * Appends shapes to a list and maps id numbers to list positions.
 */
#include "workbook/model/xlsx_load/xlsx_legacy_info.h"

namespace workbook {

void TObjPropLoader::Add(TVmlShape shape) {
  // Read before the shape is moved from.
  const int64_t id = LegacyShapeIdNumber(shape.LegacyIdText);
  shapes_.push_back({std::move(shape), false});
  // A negative id stays unindexed, so IndexOf(-1) gives -1.
  if (id >= 0) byId_[id] = static_cast<int32_t>(shapes_.size() - 1);
}

int32_t TObjPropLoader::IndexOf(int64_t legacyId) const {
  auto it = byId_.find(legacyId);
  return it == byId_.end() ? -1 : it->second;
}

}  // namespace workbook
