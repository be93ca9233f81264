// The built-in new-workbook template: an empty Excel 97-2003 workbook with one sheet "Sheet1".
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

namespace xls_compact {

// Name under which the template is looked up as a program resource.
inline constexpr std::string_view kNewWorkbookTemplateName = "ZURUVURUDIRODIZO";

// The template's bytes (a 13,824-byte compound file), embedded at build time.
std::span<const uint8_t> NewWorkbookTemplate();

// Program resources by name; none for an unknown name.
inline std::optional<std::span<const uint8_t>> FindResource(std::string_view name) {
  if (name == kNewWorkbookTemplateName) return NewWorkbookTemplate();
  return std::nullopt;
}

}  // namespace xls_compact
