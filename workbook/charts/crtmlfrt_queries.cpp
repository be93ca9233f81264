/*
 * Answers single questions about a chart record body by reading little-endian fields at fixed
 * offsets. Three of the queries look only at the first token, whose tag lies at 22 and whose value
 * starts at 24. CrtMlFrtPlotEmptyCells instead walks the chain token by token until it meets the
 * one it wants.
 */
#include "workbook/charts/crtmlfrt_queries.h"

#include "platform/rtl/byte_reader.h"
#include "workbook/charts/chart_style.h"

namespace workbook {

namespace {

bool Has(const std::vector<uint8_t>& b, size_t offset, size_t count) {
  return rtl::BytesFit(b.size(), static_cast<int64_t>(offset), count);
}

}  // namespace

uint32_t CrtMlFrtChainSize(const std::vector<uint8_t>& body) { return rtl::ReadLEOr<uint32_t>(body, 12); }
int32_t CrtMlFrtChainKind(const std::vector<uint8_t>& body) { return rtl::ReadLEOr<uint16_t>(body, 18); }

int32_t CrtMlFrtChartStyle(const std::vector<uint8_t>& body, int32_t defaultStyle) {
  if (body.size() < 29 || CrtMlFrtChainKind(body) != 2 || rtl::ReadLEOr<uint16_t>(body, 22) != 3)
    return defaultStyle;
  // A stored 5 is passed on as 105.
  return NormalizeChartStyle(static_cast<int32_t>(rtl::ReadLEOr<uint16_t>(body, 24)) + 100);
}

int32_t CrtMlFrtTag34Value(const std::vector<uint8_t>& body, int32_t defaultValue) {
  if (body.size() != 30 || CrtMlFrtChainKind(body) != 19 || rtl::ReadLEOr<uint16_t>(body, 22) != 34)
    return defaultValue;
  static constexpr int32_t kMap[] = {0, 2, 1, 3, 4, 5, 6, 7, 8, 9};
  const int32_t v = rtl::ReadLEOr<uint16_t>(body, 24);
  // The range test guards the table index: 36 gives index 1 and so 2, while 45 gives the default.
  return v >= 35 && v <= 44 ? kMap[v - 35] : defaultValue;
}

std::optional<bool> CrtMlFrtTag46Flag(const std::vector<uint8_t>& body) {
  const uint32_t size = CrtMlFrtChainSize(body);
  if (CrtMlFrtChainKind(body) != 4 || size <= 4 || size > body.size() || body.size() <= 23 ||
      rtl::ReadLEOr<uint16_t>(body, 22) != 46)
    return std::nullopt;
  if (body.size() <= 25) return std::nullopt;
  return body[24] == 1;
}

std::optional<int32_t> CrtMlFrtPlotEmptyCells(const std::vector<uint8_t>& body) {
  const uint32_t size = CrtMlFrtChainSize(body);
  if (CrtMlFrtChainKind(body) != 5 || size > body.size()) return std::nullopt;
  // The chain size counts the four bytes before the first token at 20, so a size of 4 means no
  // tokens.
  uint64_t consumed = 4;
  size_t p = 20;
  while (consumed < size) {
    if (!Has(body, p, 4)) return std::nullopt;
    const uint16_t tag = rtl::ReadLEOr<uint16_t>(body, p + 2);
    size_t step = 0;
    switch (tag) {
      case 89:
        step = 4;
        break;
      case 53:
      case 54:
        step = 8;
        break;
      case 91:
        step = 6;
        break;
      case 30:
      case 32:
        if (!Has(body, p, 8)) return std::nullopt;
        step = 8 + rtl::ReadLEOr<uint16_t>(body, p + 4);
        break;
      case 100:
        if (!Has(body, p, 8)) return std::nullopt;
        // The length counts two-byte units here but bytes for tags 30 and 32: a length of 10 steps
        // 28 here, 18 there.
        step = 8 + 2 * static_cast<size_t>(rtl::ReadLEOr<uint16_t>(body, p + 4));
        break;
      case 102: {
        if (!Has(body, p, 6)) return std::nullopt;
        const uint16_t v = rtl::ReadLEOr<uint16_t>(body, p + 4);
        if (v == 103) return 0;
        if (v == 105) return 2;
        step = 6;
        break;
      }
      default:
        // A token of unknown length cannot be stepped over, so the walk ends.
        return std::nullopt;
    }
    consumed += step;
    p += step;
  }
  return std::nullopt;
}

}  // namespace workbook
