// Whether an error-trace text puts its detail after the engine's message with one separator, for the
// tests of loads that trace what they repaired.
#pragma once

#include <cstdint>
#include <string>

#include "workbook/foundations/xls_adapter_errors.h"

namespace workbook {

// True when the text starts with a file-format message of the table (as stored, or without the full
// stop that ends it) and goes on after it with nothing, or with ": " and a detail. A text that starts
// with no such message is false.
inline bool DetailFollowsOneSeparator(const std::u16string& text) {
  size_t longest = 0;
  for (int32_t code = 0; code < XlsAdapterMessageCount; ++code) {
    std::u16string message = FormatXlsAdapterMessage(static_cast<TXlsAdapterError>(code));
    if (message.find(u'{') != std::u16string::npos) continue;
    while (!message.empty() && (message.back() == u' ' || message.back() == u'.')) message.pop_back();
    if (message.size() > longest && text.compare(0, message.size(), message) == 0) longest = message.size();
  }
  if (longest == 0) return false;
  const std::u16string rest = text.substr(longest);
  if (rest.empty() || rest == u".") return true;
  return rest.size() > 2 && rest.compare(0, 2, u": ") == 0 && rest[2] != u' ';
}

}  // namespace workbook
