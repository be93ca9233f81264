// Allow-edit ranges in BIFF8: the shared-feature record FEAT of the enhanced-protection kind, read into
// and written from a TProtectedRange.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "workbook/foundations/biff8_record_ids.h"
#include "workbook/model/protection.h"

namespace workbook {

inline constexpr int32_t FeatRecordId = Biff8Id::Feat;

// True for a FEAT body whose repeated id is FEAT and whose feature kind is enhanced protection (2).
bool IsProtectionFeatRecord(const std::vector<uint8_t>& data);
// Fills the range from a protection FEAT body: an empty text, or why the body cannot be read (it is then
// short for its range count, title or security descriptor, or names no cells). Last rows and columns
// at the BIFF8 limits become the sheet's last row and column. The descriptor (flag bit 0) follows the
// title with its 32-bit size.
std::u16string ReadProtectionFeat(TProtectedRange& range, const std::vector<uint8_t>& data);
// The whole record's size, its 4-byte header included.
int32_t ProtectionFeatSize(const TProtectedRange& range);
// The FEAT body of a range (TXlsAdapterError::TooManyRows / TooManyColumns for cells past BIFF8's).
std::vector<uint8_t> WriteProtectionFeat(const TProtectedRange& range);

}  // namespace workbook
