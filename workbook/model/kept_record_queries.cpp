/*
 * Answers which autofilter an AUTOFILTER12 record body belongs to, reading fixed offsets after a
 * test of the body's length.
 */
#include "workbook/model/kept_record_queries.h"

#include "platform/rtl/byte_reader.h"

namespace workbook {

namespace {

bool Has(const std::vector<uint8_t>& b, size_t offset, size_t count) {
  return rtl::BytesFit(b.size(), static_cast<int64_t>(offset), count);
}

}  // namespace

// A body under 44 bytes gives false.
bool AutoFilter12IsOutsideTable(const std::vector<uint8_t>& body) {
  return Has(body, 40, 4) && rtl::ReadLEOr<uint32_t>(body, 40) == 0xFFFFFFFFu;
}

TGuid AutoFilter12ViewGuid(const std::vector<uint8_t>& body) {
  TGuid g;
  // Needs 60 bytes; a shorter body gives the default TGuid.
  if (!Has(body, 44, 16)) return g;
  g.Data1 = rtl::ReadLEOr<uint32_t>(body, 44);
  g.Data2 = rtl::ReadLEOr<uint16_t>(body, 48);
  g.Data3 = rtl::ReadLEOr<uint16_t>(body, 50);
  for (size_t i = 0; i < 8; ++i) g.Data4[i] = body[52 + i];
  return g;
}

}  // namespace workbook
