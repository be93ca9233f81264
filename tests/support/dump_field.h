#pragma once

#include <string>
#include <string_view>

namespace tess_test {

// One field of a dump line: backslash, tab, line feed and carriage return escaped, so that a line
// always splits back into the fields it was made of.
inline std::string EscapeDumpField(std::string_view utf8) {
  std::string out;
  out.reserve(utf8.size());
  for (char c : utf8) {
    switch (c) {
      case '\\':
        out += "\\\\";
        break;
      case '\t':
        out += "\\t";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      default:
        out += c;
    }
  }
  return out;
}

}  // namespace tess_test
