// Feeds arbitrary bytes to the binary formula reader and, as UTF-16 text, to the formula text
// parser; both must end in a token list or an engine error, and what they read must be writable.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "tests/workbook/formulas/test_workbook.h"
#include "workbook/formulas/biff8_formula.h"
#include "workbook/formulas/formula_writer.h"
#include "workbook/formulas/text_to_tokens.h"
#include "workbook/foundations/exceptions.h"

using namespace workbook;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  test::FakeWorkbook wb;
  wb.Tolerant = true;
  wb.AcceptUnknown = true;
  wb.AddTable(u"Table1", 1, 1, 1, 4, {u"A", u"B"});
  TBiff8FormulaInput in;
  in.Data = data;
  in.DataSize = size;
  in.Length = size > 0 ? data[0] : 0;
  in.Start = size > 0 ? 1 : 0;
  if (in.Length > size - in.Start) in.Length = size - in.Start;
  in.RelativeMode = size > 1 && (data[1] & 1);
  try {
    std::unique_ptr<TParsedTokenList> tokens = ParseBiff8Formula(wb, in);
    if (tokens) TFormulaConvertInternalToText::FormulaToText(*tokens, 3, 3, &wb, nullptr);
  } catch (const rtl::Exception&) {
  }
  std::u16string text = u"=";
  for (size_t i = 0; i + 1 < size; i += 2) text += static_cast<char16_t>(data[i] | (data[i + 1] << 8));
  try {
    auto converter =
        TFormulaConvertTextToInternal::CreateForReader(&wb, 1, text, true, size > 2 && (data[2] & 1));
    if (size > 3 && (data[3] & 1)) converter->SetPendingStructRefs(nullptr);
    converter->Parse();
    std::unique_ptr<TParsedTokenList> tokens(converter->ExtractTokens());
    TFormulaConvertInternalToText::FormulaToText(*tokens, 0, 0, &wb, nullptr);
  } catch (const rtl::Exception&) {
  }
  return 0;
}
