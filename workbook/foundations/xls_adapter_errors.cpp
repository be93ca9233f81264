#include "workbook/foundations/xls_adapter_errors.h"

#include <iterator>

namespace workbook {

namespace {

const char16_t* const kAdapterMessages[] = {
#define TESS_XLS_ADAPTER_MESSAGE(name, code, text) text,
#include "workbook/foundations/xls_adapter_messages.inc"
#undef TESS_XLS_ADAPTER_MESSAGE
};
static_assert(std::size(kAdapterMessages) == XlsAdapterMessageCount);

}  // namespace

std::u16string FormatXlsAdapterMessage(TXlsAdapterError code, TFormatArgs args) {
  const auto i = static_cast<int32_t>(code);
  if (i < 0 || i >= XlsAdapterMessageCount) return std::u16string();
  std::u16string text = LoadResStringLocked(kAdapterMessages[i]);
  if (args.empty()) return text;
  return StrFormat(text, args);
}

std::u16string FormatXlsAdapterMessage(TXlsAdapterError code, std::initializer_list<TFormatArg> args) {
  return FormatXlsAdapterMessage(code, TFormatArgs(args.begin(), args.size()));
}

void RaiseXlsAdapterError(TXlsAdapterError code, TFormatArgs args) {
  throw EVadiDazXlsAdapterException(FormatXlsAdapterMessage(code, args), static_cast<int32_t>(code));
}

void RaiseXlsAdapterError(TXlsAdapterError code, std::initializer_list<TFormatArg> args) {
  RaiseXlsAdapterError(code, TFormatArgs(args.begin(), args.size()));
}

}  // namespace workbook
