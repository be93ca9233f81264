// Feeds a sequence of conditional-format records (1-byte id selector, 2-byte size, body) to the sheet
// loader on its tolerant road, files the result in a sheet list, looks rules up and writes every
// formula's text.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/rtl/errors.h"
#include "tests/workbook/formulas/test_workbook.h"
#include "workbook/styles/cf_records.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const uint16_t ids[] = {0x01B0, 0x0879, 0x01B1, 0x087A, 0x087B};
  workbook::TFormatRecordList formats;
  workbook::TDXFRecordList dxfs;
  workbook::TConditionalFormatDXFList list;
  workbook::test::FakeWorkbook texts;
  try {
    workbook::TBiff8CondFmtLoader loader(formats);
    size_t p = 0;
    while (p + 3 <= size) {
      const uint16_t id = ids[data[p] % (sizeof ids / sizeof ids[0])];
      const size_t n = static_cast<size_t>(data[p + 1] | (data[p + 2] << 8)) % 400;
      p += 3;
      if (p + n > size) break;
      loader.LoadRecordTolerant(id, std::vector<uint8_t>(data + p, data + p + n));
      p += n;
    }
    loader.FinishInto(dxfs, list);
    for (int32_t i = 0; i < list.Count(); ++i) {
      const workbook::TConditionalFormatDXF& f = list.GetItem(i);
      for (const auto& rule : f.Rules) {
        try {
          (void)workbook::RuleFormulaText(rule.Formula1, texts, f.Bounds.FirstRow, f.Bounds.FirstCol);
          (void)workbook::RuleFormulaText(rule.Formula2, texts, f.Bounds.FirstRow, f.Bounds.FirstCol);
          (void)rule.GetTextRuleText(texts, 0, 0);
        } catch (const rtl::Exception&) {
        }
      }
    }
    (void)list.FindRulesForCell(0, 0);
    (void)list.FindRulesForCell(5, 3);
  } catch (const rtl::Exception&) {
  }
  return 0;
}
