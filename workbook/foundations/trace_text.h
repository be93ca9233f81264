// The texts of error-trace entries: a message and what it is about, joined by one separator.
#pragma once

#include <string>
#include <string_view>

#include "workbook/foundations/xls_adapter_errors.h"

namespace workbook {

// "<message>: <detail>": blanks and a full stop ending the message go first.
inline std::u16string MessageWithDetail(std::u16string message, std::u16string_view detail) {
  while (!message.empty() && message.back() == u' ') message.pop_back();
  if (!message.empty() && message.back() == u'.') message.pop_back();
  message += u": ";
  message += detail;
  return message;
}

// The same with the file-format message of the code, as stored.
inline std::u16string XlsAdapterMessageWithDetail(TXlsAdapterError code, std::u16string_view detail) {
  return MessageWithDetail(FormatXlsAdapterMessage(code), detail);
}

}  // namespace workbook
