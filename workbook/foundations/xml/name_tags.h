// Element names and enumerated attribute words as small integer tags. A name has one tag wherever it
// is known (the one list of name_tag_list.h gives every name its tag); each reading context has its
// own switch, which knows only the names of its context and gives 0 for any other.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>

#include "workbook/foundations/xml/name_tag_list.h"

namespace workbook {

// MurmurHash3 (x86, 32 bits, seed 0) of the name's UTF-16 little-endian bytes.
uint32_t HashName(std::u16string_view name);

namespace TXlsxTag {
#define TESS_FIXED_TAG(id, text, value) inline constexpr int32_t id = value;
TESS_FIXED_NAME_TAGS(TESS_FIXED_TAG)
#undef TESS_FIXED_TAG

// The names numbered after the fixed ones: FirstNumbered + their place in the list.
inline constexpr int32_t FirstNumbered = 1444;
namespace numbering {
enum TPlace : int32_t {
#define TESS_PLACE(id, text) id,
  TESS_NAME_TAGS(TESS_PLACE)
#undef TESS_PLACE
      NumberedCount
};
}  // namespace numbering
#define TESS_NUMBERED_TAG(id, text) inline constexpr int32_t id = FirstNumbered + numbering::id;
TESS_NAME_TAGS(TESS_NUMBERED_TAG)
#undef TESS_NUMBERED_TAG
inline constexpr int32_t LastTag = FirstNumbered + numbering::NumberedCount - 1;
}  // namespace TXlsxTag

// The name of a tag (empty for a number no name has).
std::u16string_view TagName(int32_t tag);

// One reading context's switch over the tags it lists: the hash finds the entry and the text is
// compared, so two names that share a hash never share a tag.
class TTagSwitch {
 public:
  TTagSwitch(std::initializer_list<int32_t> tags)
      : TTagSwitch(std::span<const int32_t>(tags.begin(), tags.size())) {}
  explicit TTagSwitch(std::span<const int32_t> tags);
  int32_t operator()(std::u16string_view name) const {
    auto it = map_.find(name);
    return it == map_.end() ? 0 : it->second;
  }

 private:
  struct THash {
    size_t operator()(std::u16string_view s) const { return HashName(s); }
  };
  std::unordered_map<std::u16string_view, int32_t, THash> map_;
};

// The tag of an element of the namespace and local name in a part whose default namespace is
// defaultNamespace: its local name's tag in that namespace, else the tag of namespace ":" local name
// (scratch holds that name).
inline int32_t ElementTagOf(const TTagSwitch& tags, std::u16string_view ns,
                            std::u16string_view defaultNamespace, std::u16string_view local,
                            std::u16string& scratch) {
  if (ns == defaultNamespace) return tags(local);
  scratch.assign(ns);
  scratch += u':';
  scratch += local;
  return tags(scratch);
}

// The markup-compatibility namespace, ":" and Choice or Fallback.
int32_t McElementTag(std::u16string_view name);
// The children of a font element and the underline and vertical-alignment words.
int32_t FontElementTag(std::u16string_view name);
const TTagSwitch& FontElementSwitch();
// "major" and "minor".
int32_t FontSchemeTag(std::u16string_view name);

inline constexpr char16_t MarkupCompatibilityNamespace[] = TESS_NS_MC;

}  // namespace workbook
