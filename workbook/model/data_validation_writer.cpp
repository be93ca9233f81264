/*
 * Turns data validations into BIFF8 DV record bodies and the DVAL body that counts them.
 * Biff8DataValidationRecords wraps each validation in a TDataValidationAreas, which builds the
 * fixed part once from the rule and repeats it in front of each run of areas, while TRecordBodies
 * takes the place of a stream and collects the bytes. The size methods build the same body as the
 * save methods. LoadFromRecord reads back only the areas, stepping over the layout that Body
 * writes, so the two must change together.
 */
#include "workbook/model/data_validation_writer.h"

#include <algorithm>
#include <memory>
#include <utility>

#include "platform/rtl/byte_reader.h"
#include "workbook/cells/record_loader.h"
#include "workbook/formulas/biff8_formula_writer.h"
#include "workbook/formulas/token_list.h"
#include "workbook/formulas/token_operations.h"
#include "workbook/foundations/biff8_record_ids.h"
#include "workbook/foundations/byte_utils.h"
#include "workbook/foundations/sheet_limits.h"
#include "workbook/foundations/xls_adapter_errors.h"

namespace workbook {

namespace {
using record_bytes::Put16;
using record_bytes::Put32;

// A BIFF8 unicode string with a 16-bit count; an empty text is stored as one U+0000. Texts are cut to
// the 255 characters a box holds, so that the record stays within one record's size.
void PutString(std::vector<uint8_t>& d, const std::u16string& text) {
  const std::u16string s = text.empty() ? std::u16string(1, u'\0') : text.substr(0, 255);
  // One character above 0xFF makes the whole string two bytes a character. The count stays in
  // characters, so a reader needs the option byte to know the length in bytes.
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
  // Stored bytes are used as they are, whatever row and col say; only parsed tokens are anchored
  // at the cell.
  if (!formula.Tokens.empty()) return formula.Tokens;
  if (!formula.Parsed) return {};
  // Anchoring works on the list it is given, so a copy is taken and the rule's own tokens stay fit
  // for other cells.
  std::unique_ptr<TParsedTokenList> tokens = formula.Parsed->Clone(false, nullptr);
  AnchorRelativeRefs(*tokens, row, col, FileFormatKindBiff8);
  TBiff8FormulaBytes out;
  int32_t failed = 0;
  if (!EncodeBiff8Formula(*tokens, out, failed) || out.Tokens.empty())
    RaiseXlsAdapterError(TXlsAdapterError::BadConditionalFormatToken, {failed < 0 ? 0 : failed});
  // PutFormula stores only a size, a word and the expression. Extra data would have no place in
  // the record, so it raises instead of being lost.
  if (!out.Extra.empty()) RaiseXlsAdapterError(TXlsAdapterError::BadConditionalFormatToken, {0x20});
  // Tokens is a member of a local, which a plain return would copy.
  return std::move(out.Tokens);
}

// An absent formula still takes four bytes, a zero size and the zero word, because LoadFromRecord
// steps over two formulas in every record.
void PutFormula(std::vector<uint8_t>& d, const std::vector<uint8_t>& bytes) {
  Put16(d, static_cast<uint32_t>(bytes.size()));
  Put16(d, 0);
  d.insert(d.end(), bytes.begin(), bytes.end());
}

}  // namespace

namespace {

// Each record written is kept as its body.
class TRecordBodies final : public IRecordWriter {
 public:
  void WriteHeader(int32_t /*id*/, int32_t /*size*/) override { Bodies.emplace_back(); }
  void WriteBytes(const uint8_t* data, size_t count) override {
    // Bytes that come before a header open a body of their own, since back() needs a vector that
    // is not empty.
    if (Bodies.empty()) Bodies.emplace_back();
    Bodies.back().insert(Bodies.back().end(), data, data + count);
  }
  std::vector<std::vector<uint8_t>> Bodies;
};

}  // namespace

TDataValidationAreas::TDataValidationAreas(const TDataValidation& validation) : rule_(validation.Rule) {
  Ranges = TRangeValuesList::CreateFromRanges(MaxRangesPerRecord, true, true, true, true, validation.Ranges,
                                              false);
}

// Only the rule goes into the new entry; the areas of this one are not passed on.
std::unique_ptr<TRangeEntry> TDataValidationAreas::Clone() const {
  TDataValidation v;
  v.Rule = rule_;
  return std::make_unique<TDataValidationAreas>(v);
}

void TDataValidationAreas::LoadFromRecord(TxBaseRecord* record) {
  if (record == nullptr) RaiseXlsAdapterError(TXlsAdapterError::ErrorReadingRecord);
  const std::vector<uint8_t>& d = record->Data;
  // The flags, four strings (16-bit count, option byte, characters) and two formulas (16-bit size,
  // kept word, expression), then the range list.
  size_t at = 4;
  // Each string takes three bytes plus its characters: 5 characters make 8 bytes narrow and 13
  // wide. A count that runs past the end is caught by the size check of the next string or
  // formula.
  for (int32_t i = 0; i < 4; ++i) {
    if (d.size() < at + 3) RaiseXlsAdapterError(TXlsAdapterError::ErrorReadingRecord);
    const size_t count = rtl::LoadLE<uint16_t>(d.data() + at);
    at += 3 + count * ((d[at + 2] & 1) != 0 ? 2 : 1);
  }
  for (int32_t i = 0; i < 2; ++i) {
    if (d.size() < at + 4) RaiseXlsAdapterError(TXlsAdapterError::ErrorReadingRecord);
    at += 4 + rtl::LoadLE<uint16_t>(d.data() + at);
  }
  Ranges->Clear();
  Ranges->LoadFromRecord(record, static_cast<int64_t>(at));
}

std::vector<uint8_t> TDataValidationAreas::Body(int32_t row, int32_t col) const {
  const TDataValidationRule& r = rule_;
  // Values are masked before the shift so that they cannot spill into a neighbouring field. Type 3
  // with icon 1 starts as 0x03 | 0x10 = 0x13.
  uint32_t flags = static_cast<uint32_t>(r.ValidationType) & 0x0F;
  flags |= (static_cast<uint32_t>(r.ErrorIcon) & 0x07) << 4;
  if (r.ExplicitList) flags |= 0x80;
  if (r.IgnoreEmptyCells) flags |= 0x100;
  // This bit is inverted: set means no drop-down.
  if (!r.InCellDropDown) flags |= 0x200;
  flags |= (static_cast<uint32_t>(r.ImeMode) & 0x1F) << 11;
  if (r.DisplayInputBox) flags |= 0x40000;
  if (r.DisplayErrorBox) flags |= 0x80000;
  flags |= (static_cast<uint32_t>(r.Condition) & 0x0F) << 20;
  std::vector<uint8_t> body;
  Put32(body, flags);
  PutString(body, r.InputBoxCaption);
  PutString(body, r.ErrorBoxCaption);
  PutString(body, r.InputBoxText);
  PutString(body, r.ErrorBoxText);
  PutFormula(body, FormulaBytes(r.FirstFormula, row, col));
  PutFormula(body, FormulaBytes(r.SecondFormula, row, col));
  return body;
}

void TDataValidationAreas::SaveToStream(IRecordWriter& stream, TRecordSaveContext* /*context*/) const {
  const int32_t n = Ranges->Count();
  if (n == 0) return;
  // Parsed formulas are written for the top left cell of the first area, so the order of the list
  // affects the bytes.
  const TExcelRange& first = *Ranges->GetItem(0);
  const std::vector<uint8_t> body = Body(first.FirstRow, first.FirstCol);
  const auto size = static_cast<int32_t>(body.size());
  // Every record repeats the same body before its own run of areas: at 432 a record, 900 areas
  // need three records. The size in the header covers both parts.
  for (int32_t i = 0; i < Ranges->RecordCount(n); ++i) {
    stream.WriteHeader(Biff8Id::Dv, Ranges->RecordDataSize(i, n, size));
    stream.WriteBytes(body.data(), body.size());
    Ranges->SaveRecordRanges(stream, i);
  }
}

void TDataValidationAreas::SaveRangeToStream(IRecordWriter& stream, TRecordSaveContext* /*context*/,
                                             const TXlsCellRange& area) const {
  const int32_t n = Ranges->CountInside(area);
  if (n == 0) return;
  // Searching from -1 finds the first area inside, which need not be item 0. Parsed formulas are
  // anchored there, so the body can differ from that of a full save.
  const TExcelRange& first = *Ranges->GetItem(Ranges->NextInside(area, -1));
  const std::vector<uint8_t> body = Body(first.FirstRow, first.FirstCol);
  const auto size = static_cast<int32_t>(body.size());
  for (int32_t i = 0; i < Ranges->RecordCount(n); ++i) {
    stream.WriteHeader(Biff8Id::Dv, Ranges->RecordDataSize(i, n, size));
    stream.WriteBytes(body.data(), body.size());
    Ranges->SaveRecordRangesInArea(stream, i, n, area);
  }
}

int64_t TDataValidationAreas::TotalSize() const {
  const int32_t n = Ranges->Count();
  if (n == 0) return 0;
  const TExcelRange& first = *Ranges->GetItem(0);
  // Only the length of the body is wanted, but building it can raise the same formula error as
  // saving.
  return Ranges->TotalSize(n, static_cast<int32_t>(Body(first.FirstRow, first.FirstCol).size()));
}

int64_t TDataValidationAreas::TotalRangeSize(const TXlsCellRange& area) const {
  const int32_t n = Ranges->CountInside(area);
  if (n == 0) return 0;
  const TExcelRange& first = *Ranges->GetItem(Ranges->NextInside(area, -1));
  return Ranges->TotalSize(n, static_cast<int32_t>(Body(first.FirstRow, first.FirstCol).size()));
}

void TDataValidationAreas::InsertAndCopyRange(const TXlsCellRange& sourceArea, int32_t destRow,
                                              int32_t destCol, int32_t rowCount, int32_t colCount,
                                              int32_t copyMode, int32_t insertMode,
                                              const TSheetInfo* sheetInfo) {
  TRangeEntry::InsertAndCopyRange(sourceArea, destRow, destCol, rowCount, colCount, copyMode, insertMode,
                                  sheetInfo);
  if (copyMode == 2) return;
  TExcelRange bounds(WbConsts::MaxRowIndex, WbConsts::MaxColumnIndex, 0, 0);
  Ranges->ArrangeCopyRange(sourceArea, destRow, destCol, rowCount, colCount, bounds);
}

TDataValidationRecords Biff8DataValidationRecords(const TDataValidationList& list,
                                                  const TXlsCellRange* range) {
  TDataValidationRecords out;
  TRecordBodies records;
  for (int32_t i = 0; i < list.Count(); ++i) {
    const TDataValidationAreas areas(list.Item(i));
    if (range)
      areas.SaveRangeToStream(records, nullptr, *range);
    else
      areas.SaveToStream(records, nullptr);
  }
  out.DV = std::move(records.Bodies);
  if (out.DV.empty()) return out;
  out.DVal =
      list.HasHeader() && list.Header().size() >= 14 ? list.Header() : TDataValidationList::DefaultHeader();
  // Cutting the header to 14 bytes drops any count it held, and the new one brings it to 18. It
  // counts records, not validations: one validation of 900 areas adds 3.
  out.DVal.resize(14);
  Put32(out.DVal, static_cast<uint32_t>(out.DV.size()));
  return out;
}

}  // namespace workbook
