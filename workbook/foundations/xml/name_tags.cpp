/*
 * Maps XML names to small integer tags and back. TagName reads the text of a tag from two tables
 * generated from the shared name list, and TTagSwitch uses it to turn a list of tags into a map
 * keyed by name and hashed by HashName. The lookup functions each hold such a switch as a local
 * static, built on the first call and kept for later ones.
 */
#include "workbook/foundations/xml/name_tags.h"

namespace workbook {

namespace {
inline uint32_t Rotl(uint32_t x, int r) { return (x << r) | (x >> (32 - r)); }
}  // namespace

uint32_t HashName(std::u16string_view name) {
  const uint32_t c1 = 0xcc9e2d51, c2 = 0x1b873593;
  uint32_t h = 0;
  const size_t n = name.size();
  size_t i = 0;
  // Two UTF-16 units make one 32-bit block, the first in the low half. Writing i + 1 < n keeps an
  // empty name from wrapping an unsigned n - 1.
  for (; i + 1 < n; i += 2) {
    uint32_t k = static_cast<uint32_t>(name[i]) | (static_cast<uint32_t>(name[i + 1]) << 16);
    k *= c1;
    k = Rotl(k, 15);
    k *= c2;
    h ^= k;
    h = Rotl(h, 13);
    h = h * 5 + 0xe6546b64;
  }
  // An odd length leaves one unit, which is mixed in without the rotation of h.
  if (i < n) {
    uint32_t k = static_cast<uint32_t>(name[i]);
    k *= c1;
    k = Rotl(k, 15);
    k *= c2;
    h ^= k;
  }
  // The length counts bytes: 3 units give 6.
  h ^= static_cast<uint32_t>(n * 2);
  h ^= h >> 16;
  h *= 0x85ebca6b;
  h ^= h >> 13;
  h *= 0xc2b2ae35;
  h ^= h >> 16;
  return h;
}

std::u16string_view TagName(int32_t tag) {
  struct TFixed {
    int32_t Tag;
    std::u16string_view Name;
  };
  static constexpr TFixed kFixed[] = {
#define TESS_FIXED_ENTRY(id, text, value) {value, text},
      TESS_FIXED_NAME_TAGS(TESS_FIXED_ENTRY)
#undef TESS_FIXED_ENTRY
  };
  static constexpr std::u16string_view kNumbered[] = {
#define TESS_NUMBERED_ENTRY(id, text) std::u16string_view(text),
      TESS_NAME_TAGS(TESS_NUMBERED_ENTRY)
#undef TESS_NUMBERED_ENTRY
  };
  // Tag 1444 is index 0, the first numbered name; the tags and this table come from the same list,
  // so their order agrees.
  if (tag >= TXlsxTag::FirstNumbered && tag <= TXlsxTag::LastTag)
    return kNumbered[static_cast<size_t>(tag - TXlsxTag::FirstNumbered)];
  for (const TFixed& f : kFixed)
    if (f.Tag == tag) return f.Name;
  return {};
}

TTagSwitch::TTagSwitch(std::span<const int32_t> tags) {
  map_.reserve(tags.size());
  // The keys are views of TagName's static text, so the map owns no strings. If a name came twice,
  // emplace would keep the first tag.
  for (const int32_t tag : tags) map_.emplace(TagName(tag), tag);
}

int32_t McElementTag(std::u16string_view name) {
  static const TTagSwitch s{TXlsxTag::McChoice, TXlsxTag::McFallback};
  return s(name);
}

const TTagSwitch& FontElementSwitch() {
  using namespace TXlsxTag;
  static const TTagSwitch s{b,
                            charset,
                            color,
                            condense,
                            extend,
                            family,
                            i,
                            TXlsxTag::name,
                            outline,
                            rFont,
                            scheme,
                            shadow,
                            strike,
                            sz,
                            u,
                            vertAlign,
                            double_,
                            doubleAccounting,
                            none,
                            single,
                            singleAccounting,
                            subscript,
                            superscript};
  return s;
}

int32_t FontElementTag(std::u16string_view name) { return FontElementSwitch()(name); }

int32_t FontSchemeTag(std::u16string_view name) {
  static const TTagSwitch s{TXlsxTag::major, TXlsxTag::minor};
  return s(name);
}

}  // namespace workbook
