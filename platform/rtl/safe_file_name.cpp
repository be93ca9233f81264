#include "platform/rtl/safe_file_name.h"

namespace rtl {

namespace {

constexpr size_t kMaxBaseName = 200;
constexpr size_t kMaxKeptExtension = 16;

bool IsBlankOrDot(char16_t c) { return c == u' ' || c == u'.' || c == u'\t'; }

// Position of the extension's dot, or npos when the name has none (a leading dot is no extension).
size_t ExtensionDot(std::u16string_view name) {
  const size_t dot = name.rfind(u'.');
  return dot == std::u16string_view::npos || dot == 0 ? std::u16string_view::npos : dot;
}

}  // namespace

std::u16string SafeBaseName(std::u16string_view name) {
  const size_t slash = name.find_last_of(u"/\\");
  if (slash != std::u16string_view::npos) name.remove_prefix(slash + 1);
  std::u16string out;
  out.reserve(name.size());
  for (char16_t c : name) {
    if (c < 0x20 || c == 0x7F) continue;
    out.push_back(c);
  }
  size_t first = 0;
  while (first < out.size() && IsBlankOrDot(out[first])) ++first;
  size_t last = out.size();
  while (last > first && IsBlankOrDot(out[last - 1])) --last;
  out = out.substr(first, last - first);
  if (out.size() > kMaxBaseName) {
    const size_t dot = ExtensionDot(out);
    const size_t extLength = dot == std::u16string::npos ? 0 : out.size() - dot;
    if (extLength > 0 && extLength <= kMaxKeptExtension) {
      out = out.substr(0, kMaxBaseName - extLength) + out.substr(dot);
    } else {
      out.resize(kMaxBaseName);
    }
    // A cut must not leave half of a surrogate pair behind the stem.
    for (size_t i = 0; i < out.size(); ++i) {
      const bool high = out[i] >= 0xD800 && out[i] <= 0xDBFF;
      const bool lowNext = i + 1 < out.size() && out[i + 1] >= 0xDC00 && out[i + 1] <= 0xDFFF;
      if (high && !lowNext) out[i] = u'_';
      if (high && lowNext)
        ++i;
      else if (out[i] >= 0xDC00 && out[i] <= 0xDFFF)
        out[i] = u'_';
    }
  }
  return out;
}

std::u16string NumberedFileName(std::u16string_view baseName, int n) {
  if (n <= 0) return std::u16string(baseName);
  std::u16string number = u" (";
  for (char c : std::to_string(n)) number.push_back(static_cast<char16_t>(c));
  number.push_back(u')');
  const size_t dot = ExtensionDot(baseName);
  if (dot == std::u16string_view::npos) return std::u16string(baseName) + number;
  return std::u16string(baseName.substr(0, dot)) + number + std::u16string(baseName.substr(dot));
}

}  // namespace rtl
