// Fuzz target: the connections part reader over arbitrary XML; what it reads is written and read again.
// A text that cannot be read raises the engine's errors, never crashes or leaks.
#include <cstddef>
#include <cstdint>
#include <exception>
#include <string>

#include "platform/rtl/unicode.h"
#include "workbook/model/data_connections.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace workbook;
  if (size > 65536) return 0;
  const std::u16string xml =
      rtl::Utf8ToUtf16PerByte(std::string_view(reinterpret_cast<const char*>(data), size));
  std::shared_ptr<IDataConnections> first;
  try {
    first = ReadDataConnections(xml, false);
  } catch (const std::exception&) {
    return 0;
  }
  const std::u16string text = WriteDataConnections(first.get(), false);
  try {
    std::shared_ptr<IDataConnections> again = ReadDataConnections(text, false);
    if (first && again) (void)first->Equals(*again);
  } catch (const std::exception&) {
  }
  return 0;
}
