// Composing and resolving the links of a BIFF8 chart: an AI record set from a text (a formula, a
// literal held by a SERIESTEXT record, or nothing), its text read back, and the values it links to.
#include <memory>

#include "platform/rtl/byte_writer.h"
#include "workbook/cells/excel_string.h"
#include "workbook/charts/chart_records.h"
#include "workbook/charts/chart_series_refs.h"
#include "workbook/charts/chart_typed_records.h"
#include "workbook/formulas/formula_workbook.h"
#include "workbook/formulas/text_to_tokens.h"
#include "workbook/formulas/token_list.h"
#include "workbook/foundations/messages.h"
#include "workbook/foundations/xls_adapter_errors.h"

namespace workbook {

namespace {

// The SERIESTEXT of a literal link: the AI's own child, else the one the file keeps beside it.
const TChartSeriesTextRecord* LiteralOf(const TChartRecordList* children, const TChartRecordList* siblings) {
  // An AI composed by SetText carries its literal as a child, so the children are searched first;
  // the siblings, which may be null, count when the children hold none. Null means neither list
  // has a text.
  const TChartSeriesTextRecord* text = children ? FindSeriesText(*children) : nullptr;
  return text || !siblings ? text : FindSeriesText(*siblings);
}

}  // namespace

TRecordPtr<TChartSeriesTextRecord> TChartSeriesTextRecord::CreateFromText(const std::u16string& text) {
  const TExcelString s = TExcelString::CreateFromText(1, text, {}, false, nullptr);
  // The string image is written from offset 2, so the body is two bytes longer than StoredSize and
  // its first two bytes stay zero.
  std::vector<uint8_t> body(static_cast<size_t>(s.StoredSize()) + 2, 0);
  s.WriteToBytes(body, 2, true);
  return MakeRecord<TChartSeriesTextRecord>(ChartIds::SeriesText, std::move(body));
}

TRecordPtr<TChartAIRecord> TChartAIRecord::CreateForText(IFormulaWorkbook* workbook, int32_t sheet,
                                                         int32_t linkKind, const std::u16string& text,
                                                         TChartCache* cache, int32_t numberFormat,
                                                         bool numberFormatLinked) {
  // An empty token list and the link kind go in before SetText, which then treats a new record as
  // it does an existing one.
  TRecordPtr<TChartAIRecord> ai = CreateEmpty(ChartIds::AI);
  ai->Formula = std::make_unique<TParsedTokenList>();
  ai->LinkKind = linkKind;
  ai->SetText(workbook, sheet, text, cache, numberFormat, numberFormatLinked);
  return ai;
}

// Sorts the text by its first character: empty gives RefNone, a leading formula symbol gives
// RefFormula, and the rest, such as Sales, gives RefLiteral with a SERIESTEXT child. LinkKind is
// left alone.
void TChartAIRecord::SetText(IFormulaWorkbook* workbook, int32_t sheet, const std::u16string& text,
                             TChartCache* cache, int32_t numberFormat, bool numberFormatLinked) {
  // The formula is read first: a text that is no formula leaves the record as it was.
  const bool formula = !text.empty() && text.front() == GetFormulaSymbolChar(3);
  if (formula) SetFormulaText(workbook, sheet, text);
  TRecordPtr<TChartSeriesTextRecord> literal;
  if (!formula && !text.empty()) literal = TChartSeriesTextRecord::CreateFromText(text);

  // An earlier literal goes whatever the new kind is, or LiteralOf could find a stale text.
  // Counting down keeps the indexes still to visit valid after a Delete.
  if (ChildRecords)
    for (int32_t i = ChildRecords->Count(); i-- > 0;)
      if (dynamic_cast<TChartSeriesTextRecord*>(ChildRecords->GetItem(i))) ChildRecords->Delete(i);
  if (text.empty()) {
    ReferenceType = RefNone;
  } else if (formula) {
    ReferenceType = RefFormula;
  } else {
    ReferenceType = RefLiteral;
    if (!ChildRecords) ChildRecords = TChartRecordList::CreateWithCache(cache);
    ChildRecords->Add(std::move(literal));
  }
  if (!formula) {
    // A literal or automatic link keeps no formula.
    Formula = std::make_unique<TParsedTokenList>();
    FormulaBytes.clear();
    FormulaLength = 0;
  }
  NumberFormat = numberFormat;
  // Bit 0 set means a number format of its own; the other flag bits are kept. Flags of 6 become 7
  // when not linked and stay 6 when linked.
  if (numberFormatLinked)
    Flags &= ~1;
  else
    Flags |= 1;
}

// Accepts the text with or without the leading symbol. The returned list is never null: a missing
// workbook and a parse without tokens both raise ErrorInChartFormula.
std::unique_ptr<TParsedTokenList> ParseChartLinkFormula(IFormulaWorkbook* workbook, int32_t sheet,
                                                        const std::u16string& text) {
  if (!workbook) RaiseXlsAdapterError(TXlsAdapterError::ErrorInChartFormula, {int32_t{0}});
  const std::u16string& eq = GetFormulaSymbol(3);
  const std::u16string formulaText = text.starts_with(eq) ? text : eq + text;
  // Chart links name their sheet: references without one are read as the chart's sheet's.
  TFormulaConvertTextToInternal parser(workbook, sheet, formulaText, true, false, true,
                                       workbook->GetSheetName(sheet), 1, false);
  parser.SetPendingStructRefs(nullptr);
  parser.Parse();
  std::unique_ptr<TParsedTokenList> tokens = parser.ExtractTokens();
  if (!tokens) RaiseXlsAdapterError(TXlsAdapterError::ErrorInChartFormula, {int32_t{0}});
  return tokens;
}

// Eight bytes come first: one each for the link kind and the reference type, then three words, low
// byte first, so a number format of 300 goes out as 2C 01. FormulaLength is written as stored, not
// measured, so it has to match FormulaBytes.
std::vector<uint8_t> TChartAIRecord::Body() const {
  std::vector<uint8_t> body;
  body.reserve(FixedSize + FormulaBytes.size());
  const auto word = [&body](int32_t v) { rtl::AppendLE<uint16_t>(body, static_cast<uint16_t>(v)); };
  body.push_back(static_cast<uint8_t>(LinkKind));
  body.push_back(static_cast<uint8_t>(ReferenceType));
  word(Flags);
  word(NumberFormat);
  word(FormulaLength);
  body.insert(body.end(), FormulaBytes.begin(), FormulaBytes.end());
  return body;
}

void TChartAIRecord::SetFormulaText(IFormulaWorkbook* workbook, int32_t sheet, const std::u16string& text) {
  std::unique_ptr<TParsedTokenList> tokens = ParseChartLinkFormula(workbook, sheet, text);
  std::unique_ptr<TParsedTokenList> old = std::move(Formula);
  // The new tokens are put in place first because StoreFormulaBytes, which gets no argument, works
  // on the record; on failure the old list goes back before the exception leaves.
  Formula = std::move(tokens);
  if (!StoreFormulaBytes()) {
    Formula = std::move(old);
    RaiseXlsAdapterError(TXlsAdapterError::ErrorInChartFormula, {int32_t{0}});
  }
}

std::u16string TChartAIRecord::GetText(IFormulaWorkbook* workbook, const TChartRecordList* siblings) const {
  switch (ReferenceType) {
    case RefLiteral: {
      const TChartSeriesTextRecord* text = LiteralOf(ChildRecords.get(), siblings);
      return text ? text->Text() : std::u16string();
    }
    case RefFormula: {
      const std::u16string formula = ChartAIFormulaText(*this, workbook);
      // An empty formula stays empty; a lone symbol handed back to SetText would be parsed as a
      // formula.
      return formula.empty() ? formula : GetFormulaSymbol(3) + formula;
    }
    default:
      return {};
  }
}

// The caller's referenceType decides, not the ReferenceType field. A literal yields one string
// cell; a formula is passed to read without its leading symbol. A missing text, an empty formula
// or a null reader leaves the result as constructed.
TFormulaOrCellArray TChartAIRecord::GetValues(int32_t referenceType, const TChartRecordList* siblings,
                                              IFormulaWorkbook* workbook,
                                              const TChartFormulaReader& read) const {
  TFormulaOrCellArray result;
  if (referenceType == RefLiteral) {
    if (const TChartSeriesTextRecord* text = LiteralOf(ChildRecords.get(), siblings))
      result = TFormulaOrCellArray::FromCellArray({TCellValue::FromString(text->Text())});
  } else if (referenceType == RefFormula && read) {
    const std::u16string formula = ChartAIFormulaText(*this, workbook);
    if (!formula.empty()) result.Array = read(formula);
  }
  return result;
}

}  // namespace workbook
