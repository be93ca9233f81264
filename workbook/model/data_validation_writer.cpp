#include "workbook/model/data_validation_writer.h"

#include <algorithm>

#include "workbook/cells/record_loader.h"
#include "workbook/formulas/biff8_formula_writer.h"
#include "workbook/formulas/token_list.h"
#include "workbook/formulas/token_operations.h"
#include "workbook/foundations/byte_utils.h"
#include "workbook/foundations/xls_adapter_errors.h"

namespace workbook {

namespace {
using record_bytes::Put16;
using record_bytes::Put32;

constexpr size_t kMaxRangesPerRecord = 432;

// A BIFF8 unicode string with a 16-bit count; an empty text is stored as one U+0000. Texts are cut to
// the 255 characters a box holds, so that the record stays within one record's size.
void PutString(std::vector<uint8_t>& d, const std::u16string& text) {
  const std::u16string s = text.empty() ? std::u16string(1, u'\0') : text.substr(0, 255);
  const bool wide = std::any_of(s.begin(), s.end(), [](char16_t c) { return c > 0xFF; });
  Put16(d, static_cast<uint32_t>(s.size()));
  d.push_back(wide ? 1 : 0);
  for (const char16_t c : s) {
    if (wide)
      Put16(d, c);
    else
      d.push_back(static_cast<uint8_t>(c));
  }
}

// The expression of a rule formula at the validation's first cell: the bytes it was read from, else
// its tokens with the relative references made plain at that cell.
std::vector<uint8_t> FormulaBytes(const TRuleFormula& formula, int32_t row, int32_t col) {
  if (!formula.Present) return {};
  if (!formula.Tokens.empty()) return formula.Tokens;
  if (!formula.Parsed) return {};
  std::unique_ptr<TParsedTokenList> tokens = formula.Parsed->Clone(false, nullptr);
  AnchorRelativeRefs(*tokens, row, col, FileFormatKindBiff8);
  TBiff8FormulaBytes out;
  int32_t failed = 0;
  if (!EncodeBiff8Formula(*tokens, out, failed) || out.Tokens.empty())
    RaiseXlsAdapterError(TXlsAdapterError::BadConditionalFormatToken, {failed < 0 ? 0 : failed});
  if (!out.Extra.empty()) RaiseXlsAdapterError(TXlsAdapterError::BadConditionalFormatToken, {0x20});
  return std::move(out.Tokens);
}

void PutFormula(std::vector<uint8_t>& d, const std::vector<uint8_t>& bytes) {
  Put16(d, static_cast<uint32_t>(bytes.size()));
  Put16(d, 0);
  d.insert(d.end(), bytes.begin(), bytes.end());
}

bool Inside(const TXlsCellRange& area, const TXlsCellRange* range) {
  return !range || (area.Top >= range->Top && area.Bottom <= range->Bottom && area.Left >= range->Left &&
                    area.Right <= range->Right);
}

}  // namespace

TDataValidationRecords Biff8DataValidationRecords(const TDataValidationList& list,
                                                  const TXlsCellRange* range) {
  TDataValidationRecords out;
  for (int32_t i = 0; i < list.Count(); ++i) {
    const TDataValidation& v = list.Item(i);
    std::vector<TXlsCellRange> areas;
    for (const TXlsCellRange& a : v.Ranges)
      if (Inside(a, range)) areas.push_back(a);
    if (areas.empty()) continue;
    const TDataValidationRule& r = v.Rule;
    const int32_t row = areas[0].Top, col = areas[0].Left;
    uint32_t flags = static_cast<uint32_t>(r.ValidationType) & 0x0F;
    flags |= (static_cast<uint32_t>(r.ErrorIcon) & 0x07) << 4;
    if (r.ExplicitList) flags |= 0x80;
    if (r.IgnoreEmptyCells) flags |= 0x100;
    if (!r.InCellDropDown) flags |= 0x200;
    flags |= (static_cast<uint32_t>(r.ImeMode) & 0x1F) << 11;
    if (r.DisplayInputBox) flags |= 0x40000;
    if (r.DisplayErrorBox) flags |= 0x80000;
    flags |= (static_cast<uint32_t>(r.Condition) & 0x0F) << 20;
    std::vector<uint8_t> head;
    Put32(head, flags);
    PutString(head, r.InputBoxCaption);
    PutString(head, r.ErrorBoxCaption);
    PutString(head, r.InputBoxText);
    PutString(head, r.ErrorBoxText);
    PutFormula(head, FormulaBytes(r.FirstFormula, row, col));
    PutFormula(head, FormulaBytes(r.SecondFormula, row, col));
    for (size_t start = 0; start < areas.size(); start += kMaxRangesPerRecord) {
      const size_t n = std::min(kMaxRangesPerRecord, areas.size() - start);
      std::vector<uint8_t> dv = head;
      Put16(dv, static_cast<uint32_t>(n));
      for (size_t k = start; k < start + n; ++k) {
        Put16(dv, static_cast<uint32_t>(areas[k].Top));
        Put16(dv, static_cast<uint32_t>(areas[k].Bottom));
        Put16(dv, static_cast<uint32_t>(areas[k].Left));
        Put16(dv, static_cast<uint32_t>(areas[k].Right));
      }
      out.DV.push_back(std::move(dv));
    }
  }
  if (out.DV.empty()) return out;
  out.DVal =
      list.HasHeader() && list.Header().size() >= 14 ? list.Header() : TDataValidationList::DefaultHeader();
  out.DVal.resize(14);
  Put32(out.DVal, static_cast<uint32_t>(out.DV.size()));
  return out;
}

}  // namespace workbook
