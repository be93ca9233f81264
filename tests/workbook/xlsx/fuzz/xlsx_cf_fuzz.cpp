// Fuzz target: the conditional-format reader of sheet parts over arbitrary XML, as an ordinary or x14
// conditionalFormatting element (first byte) and as an extension list; a format that cannot be read
// must be left out, never crash or leak.
#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/rtl/unicode.h"
#include "tests/workbook/formulas/test_workbook.h"
#include "workbook/styles/dxf_record.h"
#include "workbook/xlsx/xlsx_cf_reader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace workbook;
  if (size < 1 || size > 65536) return 0;
  const std::u16string xml =
      rtl::Utf8ToUtf16PerByte(std::string_view(reinterpret_cast<const char*>(data) + 1, size - 1));
  test::FakeWorkbook book;
  TDXFRecordList dxfs;
  TXlsxCfReader reader(book, 1, dxfs);
  if (data[0] & 1)
    reader.ReadExtensionListXml(xml);
  else
    reader.ReadConditionalFormattingXml(xml, (data[0] & 2) != 0);
  TConditionalFormatDXFList sheet;
  reader.MoveInto(sheet);
  for (int32_t i = 0; i < sheet.Count(); ++i)
    for (const auto& rule : sheet.GetItem(i).Rules) RuleFormulaText(rule.Formula1, book, 0, 0);
  return 0;
}
