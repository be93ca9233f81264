// Fuzz target: the OLE property-set reader over an arbitrary stream in a compound file: both sections,
// both flags, every value's text and custom-property value.
#include <cstddef>
#include <cstdint>

#include "platform/rtl/errors.h"
#include "tests/support/compound_file_builder.h"
#include "workbook/foundations/ole2/ole2_properties.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace workbook;
  const std::u16string name = u"\u0005SummaryInformation";
  TMemoryStream memory(cfbtest::BuildCompoundFile({{name, TBytes(data, data + size)}}).Data);
  try {
    auto file = TOle2File::CreateOnStream(memory);
    for (int section = 0; section < 2; ++section) {
      for (bool flag : {false, true}) {
        try {
          file->SelectStream(name);
          TOle2Properties p;
          p.Load(*file, flag, section);
          for (uint32_t id : p.Properties().Keys()) {
            p.GetPropertyText(id);
            TCustomPropertyKind kind;
            std::u16string text;
            TOle2Properties::ToCustomPropertyValue(p.Properties().GetValue(id), kind, text);
          }
        } catch (const rtl::Exception&) {
        }
      }
    }
  } catch (const rtl::Exception&) {
  }
  return 0;
}
