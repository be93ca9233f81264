#include "workbook/model/kept_record_queries.h"

#include "platform/rtl/byte_reader.h"

namespace workbook {

namespace {

bool Has(const std::vector<uint8_t>& b, size_t offset, size_t count) {
  return rtl::BytesFit(b.size(), static_cast<int64_t>(offset), count);
}
// The value at offset, 0 past the end of the body.
template <rtl::LittleEndianValue T>
T Or0(const std::vector<uint8_t>& b, size_t offset) {
  return rtl::ReadLEOr<T>(b, static_cast<int64_t>(offset));
}
uint16_t W(const std::vector<uint8_t>& b, size_t offset) { return Or0<uint16_t>(b, offset); }
uint32_t U(const std::vector<uint8_t>& b, size_t offset) { return Or0<uint32_t>(b, offset); }

}  // namespace

bool AutoFilter12IsOutsideTable(const std::vector<uint8_t>& body) {
  return Has(body, 40, 4) && U(body, 40) == 0xFFFFFFFFu;
}

TGuid AutoFilter12ViewGuid(const std::vector<uint8_t>& body) {
  TGuid g;
  if (!Has(body, 44, 16)) return g;
  g.Data1 = U(body, 44);
  g.Data2 = W(body, 48);
  g.Data3 = W(body, 50);
  for (size_t i = 0; i < 8; ++i) g.Data4[i] = body[52 + i];
  return g;
}

}  // namespace workbook
