/*
 * Turns given names into plain file names and builds paths in a folder from them. Both
 * SafeBaseName overloads keep what follows the last slash or backslash, drop control characters,
 * trim dots and blanks at both ends and limit the length. SafePathInFolder and FreePathInFolder
 * use the narrow one and return an empty string when nothing of the name is left.
 * RelativeNameStaysInside changes nothing and judges a name with folders by its parts alone,
 * without looking at the disk.
 */
#include "platform/rtl/safe_file_name.h"

#include <filesystem>
#include <system_error>
#include <vector>

namespace rtl {

namespace {

constexpr size_t kMaxNameBytes = 200;

bool IsTrimmed(char c) { return c == '.' || c == ' ' || c == '\t'; }

}  // namespace

std::string SafeBaseName(std::string_view name) {
  const size_t slash = name.find_last_of("/\\");
  if (slash != std::string_view::npos) name.remove_prefix(slash + 1);
  std::string out;
  out.reserve(name.size());
  for (char c : name) {
    const auto u = static_cast<unsigned char>(c);
    if (u < 0x20 || u == 0x7F) continue;
    out.push_back(c);
  }
  // Trimming comes after the control characters are gone, as dropping one can bring dots to an
  // end; ".." comes out empty.
  size_t first = 0;
  while (first < out.size() && IsTrimmed(out[first])) ++first;
  size_t last = out.size();
  while (last > first && IsTrimmed(out[last - 1])) --last;
  out = out.substr(first, last - first);
  if (out.size() > kMaxNameBytes) {
    // With a three-byte character at bytes 199 to 201, byte 200 is a continuation byte, so the cut
    // moves to 199 and the whole character goes.
    size_t cut = kMaxNameBytes;
    // Never cut inside a UTF-8 sequence: step back over continuation bytes.
    while (cut > 0 && (static_cast<unsigned char>(out[cut]) & 0xC0) == 0x80) --cut;
    out.resize(cut);
    while (!out.empty() && IsTrimmed(out.back())) out.pop_back();
  }
  return out;
}

std::u16string SafeBaseName(std::u16string_view name) {
  const size_t slash = name.find_last_of(u"/\\");
  if (slash != std::u16string_view::npos) name.remove_prefix(slash + 1);
  std::u16string out;
  out.reserve(name.size());
  for (char16_t c : name) {
    if (c < 0x20 || c == 0x7F) continue;
    out.push_back(c);
  }
  auto trimmed = [](char16_t c) { return c == u'.' || c == u' ' || c == u'\t'; };
  size_t first = 0;
  while (first < out.size() && trimmed(out[first])) ++first;
  size_t last = out.size();
  while (last > first && trimmed(out[last - 1])) --last;
  out = out.substr(first, last - first);
  constexpr size_t kMaxUnits = 200, kMaxKeptExtension = 16;
  if (out.size() > kMaxUnits) {
    const size_t dot = out.rfind(u'.');
    const size_t extLength = dot == std::u16string::npos || dot == 0 ? 0 : out.size() - dot;
    if (extLength > 0 && extLength <= kMaxKeptExtension) {
      // The extension length includes the dot: 250 units ending in ".xlsx" keep the first 195 and
      // these 5.
      out = out.substr(0, kMaxUnits - extLength) + out.substr(dot);
    } else {
      out.resize(kMaxUnits);
    }
    // A cut must not leave half of a surrogate pair behind.
    for (size_t i = 0; i < out.size(); ++i) {
      const bool high = out[i] >= 0xD800 && out[i] <= 0xDBFF;
      const bool lowNext = i + 1 < out.size() && out[i + 1] >= 0xDC00 && out[i + 1] <= 0xDFFF;
      if (high && !lowNext) out[i] = u'_';
      if (high && lowNext) {
        ++i;
      } else if (out[i] >= 0xDC00 && out[i] <= 0xDFFF) {
        out[i] = u'_';
      }
    }
  }
  return out;
}

std::u16string NumberedFileName(std::u16string_view baseName, int n) {
  if (n <= 0) return std::u16string(baseName);
  const size_t dot = baseName.find_last_of(u'.');
  // A dot in first place starts no extension: ".cfg" with 1 becomes ".cfg (1)", but "a.txt"
  // becomes "a (1).txt".
  const bool hasExt = dot != std::u16string_view::npos && dot > 0;
  std::u16string out(baseName.substr(0, hasExt ? dot : baseName.size()));
  out += u" (";
  for (char c : std::to_string(n)) out.push_back(static_cast<char16_t>(c));
  out += u")";
  if (hasExt) out += baseName.substr(dot);
  return out;
}

std::string SafePathInFolder(const std::string& folder, std::string_view name) {
  const std::string base = SafeBaseName(name);
  if (base.empty()) return {};
  return folder + "/" + base;
}

bool RelativeNameStaysInside(std::string_view name) {
  if (name.empty()) return false;
  if (name.front() == '/' || name.front() == '\\') return false;
  if (name.size() >= 2 && name[1] == ':') return false;
  if (name.find('\0') != std::string_view::npos) return false;
  int depth = 0;
  size_t start = 0;
  while (start <= name.size()) {
    size_t end = name.find_first_of("/\\", start);
    if (end == std::string_view::npos) end = name.size();
    const std::string_view part = name.substr(start, end - start);
    if (part == "..") {
      // The depth is checked at each step up, not just at the end: "a/../../b" drops to -1 on the
      // way and is refused.
      if (--depth < 0) return false;
    } else if (!part.empty() && part != ".") {
      ++depth;
    }
    start = end + 1;
  }
  // Depth 0 means the folder itself, as for "a/.." or ".", and is refused too.
  return depth > 0;
}

std::string FreePathInFolder(const std::string& folder, std::string_view name) {
  const std::string base = SafeBaseName(name);
  if (base.empty()) return {};
  std::error_code ec;
  std::string candidate = folder + "/" + base;
  // symlink_status doesn't follow a link, so a link whose target is gone still counts as taken.
  if (!std::filesystem::exists(std::filesystem::symlink_status(candidate, ec))) return candidate;
  const size_t dot = base.find_last_of('.');
  const std::string stem = dot == std::string::npos || dot == 0 ? base : base.substr(0, dot);
  const std::string ext = dot == std::string::npos || dot == 0 ? std::string() : base.substr(dot);
  // The plain name counts as the first, so numbering starts at 2; after 9999 the empty string
  // tells that no free name was found.
  for (int n = 2; n < 10000; ++n) {
    candidate = folder;
    candidate.append("/").append(stem).append(" (").append(std::to_string(n)).append(")").append(ext);
    if (!std::filesystem::exists(std::filesystem::symlink_status(candidate, ec))) return candidate;
  }
  return {};
}

}  // namespace rtl
