// The data-validation and conditional-format formulas of a sheet through the passes cell formulas go
// through: the defined-name pass (a name used only by a rule is never deleted, and the rules' name
// tokens follow when names before them go) and table renames.
#include <functional>
#include <memory>
#include <utility>

#include "workbook/formulas/token_list.h"
#include "workbook/formulas/token_operations.h"
#include "workbook/foundations/error_trace.h"
#include "workbook/model/sheet.h"
#include "workbook/model/workbook.h"

namespace workbook {

namespace {

using TTokenPass = std::function<bool(TParsedTokenList&)>;

// One formula through the pass: a copy of its tokens goes through, and the formula takes the copy
// when the pass changed it (a formula the pass leaves alone keeps its bytes).
void PassRuleFormula(TRuleFormula& formula, IFormulaWorkbook& book, const TTokenPass& pass) {
  if (!formula.Present) return;
  std::shared_ptr<const TParsedTokenList> parsed;
  try {
    parsed = RuleFormulaTokens(formula, book);
  } catch (const EVadiDazException& e) {
    // A formula that cannot be read is left as it stands.
    ReportRecoverableError(std::make_unique<TRecoveryInvalidRecord>(
        u"A rule formula cannot be read and is left as it stands: " + e.Message(), u"FORMULA"));
    return;
  }
  if (!parsed) return;
  std::unique_ptr<TParsedTokenList> copy = parsed->Clone(false, nullptr);
  if (!pass(*copy)) return;
  TRuleFormula changed = TRuleFormula::FromTokens(std::move(copy));
  changed.AbsoluteRefs = formula.AbsoluteRefs;
  const TRuleFormula before{{}, parsed, true, formula.AbsoluteRefs};
  if (!(changed == before)) formula = std::move(changed);
}

void PassValueObjects(TConditionalFormatValueListDXF& values, IFormulaWorkbook& book,
                      const TTokenPass& pass) {
  for (TConditionalFormatValueObjectDXF& v : values) PassRuleFormula(v.Formula, book, pass);
}

}  // namespace

void TWorkbook::PassRuleFormulas(int32_t sheetIndex, const TFormulaPass& pass, bool changes) {
  TSheet& sheet = *Sheets.at(static_cast<size_t>(sheetIndex));
  const int32_t before = GetActiveSheet();
  const TTokenPass tokens = [&](TParsedTokenList& t) { return pass(t, sheetIndex); };
  // The formulas of validations read lazily are read against their own sheet.
  SetFormulaActiveSheet(sheetIndex + 1);
  try {
    TDataValidationList& validations = sheet.DataValidations;
    if (validations.HasPending()) validations.ResolvePending(*this);
    for (int32_t v = 0; v < validations.Count(); ++v) {
      TDataValidationRule& rule = validations.RuleAt(v);
      PassRuleFormula(rule.FirstFormula, *this, tokens);
      PassRuleFormula(rule.SecondFormula, *this, tokens);
    }
    TConditionalFormatDXFList& formats = sheet.ConditionalFormats;
    for (int32_t f = 0; f < formats.Count(); ++f) {
      // Only a pass that may change the rules takes the mutable item (it marks the list changed).
      TConditionalFormatDXF& format =
          changes ? formats.GetItem(f)
                  : const_cast<TConditionalFormatDXF&>(std::as_const(formats).GetItem(f));
      for (TConditionalFormatRuleDXF& rule : format.Rules) {
        PassRuleFormula(rule.Formula1, *this, tokens);
        PassRuleFormula(rule.Formula2, *this, tokens);
        if (rule.DataBarDef) PassValueObjects(rule.DataBarDef->Values, *this, tokens);
        if (rule.IconSetDef) PassValueObjects(rule.IconSetDef->Values, *this, tokens);
        if (rule.ColorScaleDef) PassValueObjects(rule.ColorScaleDef->Values, *this, tokens);
      }
    }
  } catch (...) {
    SetFormulaActiveSheet(before);
    throw;
  }
  SetFormulaActiveSheet(before);
}

void TWorkbook::WalkRuleFormulaNames(TDeletedRanges& ranges) {
  for (int32_t i = 0; i < SheetCount(); ++i) {
    try {
      PassRuleFormulas(
          i,
          [&](TParsedTokenList& tokens, int32_t) {
            TTokenManipulator::FlagUsedNames(tokens, ranges);
            return ranges.Renumbering;
          },
          ranges.Renumbering);
    } catch (const TTokenFailure& failure) {
      RaiseXlsAdapterError(TXlsAdapterError::ErrorInWorksheetName, {GetSheetName(i + 1), failure.TokenId});
    }
  }
}

}  // namespace workbook
