// The defined names that data-validation and conditional-format formulas use: they take part in the
// name pass like cell formulas, so a name used only by a rule is never deleted, and the rules' name
// tokens follow when names before them go.
#include <utility>

#include "workbook/formulas/token_list.h"
#include "workbook/formulas/token_operations.h"
#include "workbook/foundations/error_trace.h"
#include "workbook/model/sheet.h"
#include "workbook/model/xls_file.h"

namespace workbook {

namespace {

// Flags the names of one formula. While renumbering, the formula takes the renumbered tokens when any
// of them changed (a formula without name tokens keeps its bytes).
void WalkRuleFormula(TRuleFormula& formula, IFormulaWorkbook& book, TDeletedRanges& ranges) {
  if (!formula.Present) return;
  std::shared_ptr<const TParsedTokenList> parsed;
  try {
    parsed = RuleFormulaTokens(formula, book);
  } catch (const EVadiDazException& e) {
    // A formula that cannot be read names nothing the pass could follow.
    ReportRecoverableError(std::make_unique<TRecoveryInvalidRecord>(
        u"A rule formula cannot be read for the defined names it uses: " + e.Message(), u"NAME"));
    return;
  }
  if (!parsed) return;
  std::unique_ptr<TParsedTokenList> copy = parsed->Clone(false, nullptr);
  TTokenManipulator::FlagUsedNames(*copy, ranges);
  if (!ranges.Renumbering) return;
  TRuleFormula renumbered = TRuleFormula::FromTokens(std::move(copy));
  renumbered.AbsoluteRefs = formula.AbsoluteRefs;
  const TRuleFormula before{{}, parsed, true, formula.AbsoluteRefs};
  if (!(renumbered == before)) formula = std::move(renumbered);
}

void WalkValueObjects(TConditionalFormatValueListDXF& values, IFormulaWorkbook& book,
                      TDeletedRanges& ranges) {
  for (TConditionalFormatValueObjectDXF& v : values) WalkRuleFormula(v.Formula, book, ranges);
}

}  // namespace

void TWorkbook::WalkRuleFormulaNames(TDeletedRanges& ranges) {
  const int32_t before = GetActiveSheet();
  for (int32_t i = 0; i < SheetCount(); ++i) {
    TSheet& sheet = *Sheets[static_cast<size_t>(i)];
    // The formulas of validations read lazily are read against their own sheet.
    SetFormulaActiveSheet(i + 1);
    try {
      TDataValidationList& validations = sheet.DataValidations;
      if (validations.HasPending()) validations.ResolvePending(*this);
      for (int32_t v = 0; v < validations.Count(); ++v) {
        TDataValidationRule& rule = validations.RuleAt(v);
        WalkRuleFormula(rule.FirstFormula, *this, ranges);
        WalkRuleFormula(rule.SecondFormula, *this, ranges);
      }
      TConditionalFormatDXFList& formats = sheet.ConditionalFormats;
      for (int32_t f = 0; f < formats.Count(); ++f) {
        // Only a renumbering pass changes the rules (the mutable item marks the list changed).
        TConditionalFormatDXF& format =
            ranges.Renumbering ? formats.GetItem(f)
                               : const_cast<TConditionalFormatDXF&>(std::as_const(formats).GetItem(f));
        for (TConditionalFormatRuleDXF& rule : format.Rules) {
          WalkRuleFormula(rule.Formula1, *this, ranges);
          WalkRuleFormula(rule.Formula2, *this, ranges);
          if (rule.DataBarDef) WalkValueObjects(rule.DataBarDef->Values, *this, ranges);
          if (rule.IconSetDef) WalkValueObjects(rule.IconSetDef->Values, *this, ranges);
          if (rule.ColorScaleDef) WalkValueObjects(rule.ColorScaleDef->Values, *this, ranges);
        }
      }
    } catch (const TTokenFailure& failure) {
      SetFormulaActiveSheet(before);
      RaiseXlsAdapterError(TXlsAdapterError::ErrorInWorksheetName, {GetSheetName(i + 1), failure.TokenId});
    } catch (...) {
      SetFormulaActiveSheet(before);
      throw;
    }
  }
  SetFormulaActiveSheet(before);
}

}  // namespace workbook
