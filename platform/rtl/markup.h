// The entities of XML and HTML text: the one table of the markup characters that every writer of
// markup (the engine's XML, the HTML of headers and exports, the data packets) escapes through.
#pragma once

#include <string>
#include <string_view>

namespace rtl {

// The entity that stands for a markup character ("&amp;", "&lt;", "&gt;", "&quot;" for & < > "), or an
// empty view for any other character; with quotes false, '"' stays as it is (element text may keep it).
constexpr std::string_view MarkupEntity(char32_t c, bool quotes = true) {
  switch (c) {
    case U'&':
      return "&amp;";
    case U'<':
      return "&lt;";
    case U'>':
      return "&gt;";
    case U'"':
      return quotes ? "&quot;" : "";
    default:
      return {};
  }
}

// Appends text with its markup characters written as entities.
inline void AppendMarkupEscaped(std::u16string& out, std::u16string_view text, bool quotes = true) {
  for (const char16_t c : text) {
    const std::string_view entity = MarkupEntity(c, quotes);
    if (entity.empty())
      out += c;
    else
      out.append(entity.begin(), entity.end());
  }
}

}  // namespace rtl
