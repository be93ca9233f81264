// Element names and enumerated attribute words as small integer tags. A name has one tag wherever it
// is known; each reading context has its own switch, which gives 0 for the names it does not know.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>

namespace workbook {

// MurmurHash3 (x86, 32 bits, seed 0) of the name's UTF-16 little-endian bytes.
uint32_t HashName(std::u16string_view name);

namespace TXlsxTag {
inline constexpr int32_t b = 108, charset = 195, color = 226, condense = 235, extend = 452, extLst = 458,
                         family = 461, i = 648, name = 877, outline = 941, rFont = 1055, scheme = 1084,
                         shadow = 1109, strike = 1225, sz = 1242, u = 1320, vertAlign = 1386;
inline constexpr int32_t double_ = 409, doubleAccounting = 410, none = 892, singleAccounting = 1164;
inline constexpr int32_t subscript = 1230, superscript = 1232, major = 800, minor = 851;
inline constexpr int32_t McChoice = 631, McFallback = 632;
}  // namespace TXlsxTag

// One reading context's switch: the hash finds the entry and the text is compared, so two names that
// share a hash never share a tag.
class TTagSwitch {
 public:
  TTagSwitch(std::initializer_list<std::pair<std::u16string_view, int32_t>> entries);
  int32_t operator()(std::u16string_view name) const;

 private:
  struct THash {
    size_t operator()(std::u16string_view s) const { return HashName(s); }
  };
  std::unordered_map<std::u16string_view, int32_t, THash> map_;
};

// The markup-compatibility namespace, ":" and Choice or Fallback.
int32_t McElementTag(std::u16string_view name);
// The children of a font element and the underline and vertical-alignment words.
int32_t FontElementTag(std::u16string_view name);
// "major" and "minor".
int32_t FontSchemeTag(std::u16string_view name);

inline constexpr char16_t MarkupCompatibilityNamespace[] =
    u"http://schemas.openxmlformats.org/markup-compatibility/2006";

}  // namespace workbook
