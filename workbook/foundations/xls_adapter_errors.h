// File-format errors: the adapter exception with its code and the table of 114 messages.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>

#include "workbook/foundations/exceptions.h"
#include "workbook/foundations/messages.h"

namespace workbook {

class EVadiDazXlsAdapterException : public EVadiDazException {
 public:
  EVadiDazXlsAdapterException(const std::u16string& message, int32_t code)
      : EVadiDazException(message), code_(code) {}
  int32_t ErrorCode() const { return code_; }

 private:
  int32_t code_;
};

inline constexpr int32_t XlsAdapterMessageCount = 114;

// The message of the code (0 to 113; another code gives the empty text); with no arguments the
// text as stored, otherwise filled by StrFormat.
std::u16string FormatXlsAdapterMessage(int32_t code, TFormatArgs args);
std::u16string FormatXlsAdapterMessage(int32_t code, std::initializer_list<TFormatArg> args = {});

[[noreturn]] void RaiseXlsAdapterError(int32_t code, TFormatArgs args);
[[noreturn]] void RaiseXlsAdapterError(int32_t code, std::initializer_list<TFormatArg> args = {});

}  // namespace workbook
