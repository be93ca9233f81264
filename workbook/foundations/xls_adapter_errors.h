// File-format errors: the adapter exception with its code and the table of its messages.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>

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

// The file-format messages by name; xls_adapter_messages.inc is the one table of their names, codes
// and texts.
enum class TXlsAdapterError : int32_t {
#define TESS_XLS_ADAPTER_MESSAGE(name, code, text) name = code,
#include "workbook/foundations/xls_adapter_messages.inc"
#undef TESS_XLS_ADAPTER_MESSAGE
};

inline constexpr int32_t XlsAdapterMessageCount = ConsecutiveCodeCount({
#define TESS_XLS_ADAPTER_MESSAGE(name, code, text) code,
#include "workbook/foundations/xls_adapter_messages.inc"
#undef TESS_XLS_ADAPTER_MESSAGE
});
static_assert(XlsAdapterMessageCount > 0, "file-format message codes run from 0 without a gap");

// The message of the code (a code outside the table gives the empty text); with no arguments the
// text as stored, otherwise filled by StrFormat.
std::u16string FormatXlsAdapterMessage(TXlsAdapterError code, TFormatArgs args);
std::u16string FormatXlsAdapterMessage(TXlsAdapterError code, std::initializer_list<TFormatArg> args = {});

[[noreturn]] void RaiseXlsAdapterError(TXlsAdapterError code, TFormatArgs args);
[[noreturn]] void RaiseXlsAdapterError(TXlsAdapterError code, std::initializer_list<TFormatArg> args = {});

// A failure below the engine (a range, conversion or XML error of the platform's layers) met while a
// file was read, raised as the engine's own error of a file it cannot read: ErrorReadingRecords, its
// text followed by the file's name, the part being read (empty: the file as a whole) and what failed.
// Catching EVadiDazException thus catches every failure of an open.
[[noreturn]] void RaiseFileReadFailure(std::u16string_view fileName, std::u16string_view partName,
                                       std::string_view failure);
// In a catch block of a read: the engine's errors again of their kind and code, the file's and part's names
// after their text (unless it names the file); a cancel (rtl::EAbort) and memory exhaustion as they are; a
// failure of the layers below the engine is raised again by RaiseFileReadFailure.
[[noreturn]] void RethrowAsFileReadFailure(std::u16string_view fileName, std::u16string_view partName);

}  // namespace workbook
