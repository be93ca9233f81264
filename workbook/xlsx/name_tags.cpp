/*
 * Turns UTF-16 element names and attribute words into small integer tags, so that a reader can
 * switch on integers instead of comparing strings. Each lookup function owns one table, built on
 * its first call, and passes the name to it. The table hashes the name with HashName, compares the
 * text and gives the tag, or 0 when the name is not listed.
 */
#include "workbook/xlsx/name_tags.h"

namespace workbook {

namespace {
inline uint32_t Rotl(uint32_t x, int r) { return (x << r) | (x >> (32 - r)); }
}  // namespace

uint32_t HashName(std::u16string_view name) {
  const uint32_t c1 = 0xcc9e2d51, c2 = 0x1b873593;
  uint32_t h = 0;
  const size_t n = name.size();
  size_t i = 0;
  // Two UTF-16 units make one 32-bit block, the first in the low half: "sz" takes one round and
  // "name" takes two.
  for (; i + 1 < n; i += 2) {
    uint32_t k = static_cast<uint32_t>(name[i]) | (static_cast<uint32_t>(name[i + 1]) << 16);
    k *= c1;
    k = Rotl(k, 15);
    k *= c2;
    h ^= k;
    h = Rotl(h, 13);
    h = h * 5 + 0xe6546b64;
  }
  // An odd last unit is mixed in without the rotate and add of a full round; "b" is hashed by this
  // step alone.
  if (i < n) {
    uint32_t k = static_cast<uint32_t>(name[i]);
    k *= c1;
    k = Rotl(k, 15);
    k *= c2;
    h ^= k;
  }
  // The length counts bytes, not units, so "sz" mixes in 4.
  h ^= static_cast<uint32_t>(n * 2);
  h ^= h >> 16;
  h *= 0x85ebca6b;
  h ^= h >> 13;
  h *= 0xc2b2ae35;
  h ^= h >> 16;
  return h;
}

TTagSwitch::TTagSwitch(std::initializer_list<std::pair<std::u16string_view, int32_t>> entries) {
  // The keys are views, so the text must outlive the switch, as string literals do. On a repeated
  // name emplace keeps the first tag.
  for (const auto& e : entries) map_.emplace(e.first, e.second);
}

int32_t TTagSwitch::operator()(std::u16string_view name) const {
  auto it = map_.find(name);
  // 0 means unknown, so no entry may use 0 as its tag.
  return it == map_.end() ? 0 : it->second;
}

int32_t McElementTag(std::u16string_view name) {
  static const TTagSwitch s{
      {u"http://schemas.openxmlformats.org/markup-compatibility/2006:Choice", TXlsxTag::McChoice},
      {u"http://schemas.openxmlformats.org/markup-compatibility/2006:Fallback", TXlsxTag::McFallback}};
  return s(name);
}

int32_t FontElementTag(std::u16string_view name) {
  using namespace TXlsxTag;
  // The tag for "name" is written with its namespace because the parameter of the same name hides
  // it here.
  static const TTagSwitch s{{u"b", b},
                            {u"charset", charset},
                            {u"color", color},
                            {u"condense", condense},
                            {u"extend", extend},
                            {u"family", family},
                            {u"i", i},
                            {u"name", TXlsxTag::name},
                            {u"outline", outline},
                            {u"rFont", rFont},
                            {u"scheme", scheme},
                            {u"shadow", shadow},
                            {u"strike", strike},
                            {u"sz", sz},
                            {u"u", u},
                            {u"vertAlign", vertAlign},
                            {u"double", double_},
                            {u"doubleAccounting", doubleAccounting},
                            {u"none", none},
                            {u"singleAccounting", singleAccounting},
                            {u"subscript", subscript},
                            {u"superscript", superscript}};
  return s(name);
}

int32_t FontSchemeTag(std::u16string_view name) {
  static const TTagSwitch s{{u"major", TXlsxTag::major}, {u"minor", TXlsxTag::minor}};
  return s(name);
}

}  // namespace workbook
