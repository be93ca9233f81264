// The defined names that chart series and drawing objects use: chart link formulas (BIFF8 AI records,
// the references of xlsx charts) and object formulas (links, input ranges, macros, picture formulas,
// linked text) take part in the name pass like cell formulas. A name used only there is never deleted,
// and their name tokens follow when names before them go. BIFF8 formulas are renumbered both where the
// model reads them and in the records kept for saving.
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "workbook/biff8/drawing/drawing.h"
#include "workbook/biff8/drawing/escher_shapes.h"
#include "workbook/biff8/drawing/obj_record.h"
#include "workbook/biff8/drawing/txo_record.h"
#include "workbook/charts/chart_records.h"
#include "workbook/charts/xlsx_chart_refs.h"
#include "workbook/formulas/biff8_formula.h"
#include "workbook/formulas/biff8_formula_writer.h"
#include "workbook/formulas/name_tokens.h"
#include "workbook/formulas/token_list.h"
#include "workbook/formulas/token_operations.h"
#include "workbook/foundations/biff8_record_ids.h"
#include "workbook/foundations/error_trace.h"
#include "workbook/model/sheet.h"
#include "workbook/model/sheet_kinds.h"
#include "workbook/model/xls_file.h"

namespace workbook {

namespace {

constexpr int32_t kAiId = 0x1051;
constexpr size_t kAiFixed = 8;
constexpr size_t kTxoFormulaAt = 16;

void TraceObjectFormula(const std::u16string& what) {
  ReportRecoverableError(std::make_unique<TRecoveryInvalidRecord>(
      u"A chart or object formula is left out of the defined-name pass: " + what, u"NAME"));
}

std::vector<int32_t> NameIndexes(const TParsedTokenList& tokens) {
  std::vector<int32_t> out;
  for (int32_t i = 0; i < tokens.Count(); ++i)
    if (const auto* name = dynamic_cast<const TNameToken*>(tokens.GetToken(i)))
      out.push_back(name->NameIndex);
  return out;
}

// Runs a token list through the pass; true when renumbering changed a name index.
bool PassTokens(TParsedTokenList& tokens, TDeletedRanges& ranges) {
  const std::vector<int32_t> before = NameIndexes(tokens);
  TTokenManipulator::FlagUsedNames(tokens, ranges);
  return ranges.Renumbering && NameIndexes(tokens) != before;
}

// Runs BIFF8 expression bytes through the pass. While renumbering, answers the new bytes when a name
// index changed; a formula that cannot be read or written back is traced and left as it stands.
std::optional<TBiff8FormulaBytes> PassBiff8(IFormulaWorkbook& book, const std::vector<uint8_t>& data,
                                            size_t start, size_t length, bool objectFormula,
                                            TDeletedRanges& ranges) {
  if (length == 0 || start > data.size() || length > data.size() - start) return std::nullopt;
  TBiff8FormulaInput input;
  input.Data = data.data();
  input.DataSize = data.size();
  input.Start = start;
  input.Length = length;
  input.ObjFormulaMode = objectFormula;
  std::unique_ptr<TParsedTokenList> tokens;
  try {
    tokens = ParseBiff8Formula(book, input);
  } catch (const EVadiDazException& e) {
    TraceObjectFormula(e.Message());
    return std::nullopt;
  }
  if (!tokens || !PassTokens(*tokens, ranges)) return std::nullopt;
  TBiff8FormulaBytes out;
  int32_t failed = 0;
  if (!EncodeBiff8Formula(*tokens, out, failed) || (objectFormula && !out.Extra.empty())) {
    TraceObjectFormula(u"its tokens cannot be written back");
    return std::nullopt;
  }
  return out;
}

// An object formula; true when it was renumbered.
bool PassObjFormula(IFormulaWorkbook& book, TObjFormula& formula, TDeletedRanges& ranges) {
  if (formula.Empty() || formula.IsTableToken()) return false;
  const std::optional<TBiff8FormulaBytes> renumbered =
      PassBiff8(book, formula.Tokens(), 0, formula.Tokens().size(), true, ranges);
  if (!renumbered) return false;
  formula = TObjFormula::FromTokens(renumbered->Tokens);
  return true;
}

// The formulas of an OBJ record; true when one was renumbered (the sub-records' bytes follow).
bool PassObjRecord(IFormulaWorkbook& book, TObjRecord& obj, TDeletedRanges& ranges) {
  bool changed = false;
  for (const int32_t id : obj.SubrecordIds()) {
    TObjSubrecord* s = obj.FindSubrecordForEdit(id);
    if (!s || !s->HasFormula) continue;
    bool here = PassObjFormula(book, s->Formula, ranges);
    if (s->HasEmbeddedFormulas) {
      here = PassObjFormula(book, s->LinkedCell, ranges) || here;
      here = PassObjFormula(book, s->ListFill, ranges) || here;
    }
    if (!here) continue;
    const TObjFormula formula = s->Formula;
    s->SetFormula(formula);
    changed = true;
  }
  return changed;
}

// An AI record of a chart's tree: its tokens, and the bytes it saves.
void PassChartAI(TChartAIRecord& ai, TDeletedRanges& ranges) {
  if (!ai.Formula || !PassTokens(*ai.Formula, ranges)) return;
  TBiff8FormulaBytes out;
  int32_t failed = 0;
  if (!EncodeBiff8Formula(*ai.Formula, out, failed)) {
    TraceObjectFormula(u"a chart link cannot be written back");
    return;
  }
  ai.FormulaLength = static_cast<int32_t>(out.Tokens.size());
  ai.FormulaBytes = std::move(out.Tokens);
  ai.FormulaBytes.insert(ai.FormulaBytes.end(), out.Extra.begin(), out.Extra.end());
}

void PassChartTree(const TChartRecordList* chart, TDeletedRanges& ranges) {
  if (!chart) return;
  for (TChartAIRecord* ai : chart->Cache().AI.Items())
    if (ai) PassChartAI(*ai, ranges);
}

// Records as kept for saving: OBJ, TXO and chart AI records (those of embedded chart substreams
// among them).
void PassKeptRecords(IFormulaWorkbook& book, std::vector<TRecordPtr<TxBaseRecord>>& records,
                     TDeletedRanges& ranges) {
  for (TRecordPtr<TxBaseRecord>& r : records) {
    if (!r) continue;
    std::vector<uint8_t>& data = r->Data;
    if (r->Id() == kAiId && data.size() >= kAiFixed) {
      const size_t length = static_cast<size_t>(data[6] | (data[7] << 8));
      if (auto renumbered = PassBiff8(book, data, kAiFixed, length, false, ranges)) {
        // The expression and its extra data replace everything after the fixed fields.
        data.resize(kAiFixed);
        data[6] = static_cast<uint8_t>(renumbered->Tokens.size());
        data[7] = static_cast<uint8_t>(renumbered->Tokens.size() >> 8);
        data.insert(data.end(), renumbered->Tokens.begin(), renumbered->Tokens.end());
        data.insert(data.end(), renumbered->Extra.begin(), renumbered->Extra.end());
      }
    } else if (r->Id() == Biff8Id::Obj) {
      std::unique_ptr<TObjRecord> obj = TObjRecord::CreateFromBiff8(data);
      if (PassObjRecord(book, *obj, ranges)) data = obj->ToBiff8();
    } else if (r->Id() == Biff8Id::Txo && data.size() > kTxoFormulaAt + 1 &&
               (data[kTxoFormulaAt] | data[kTxoFormulaAt + 1]) != 0) {
      int64_t end = kTxoFormulaAt;
      TObjFormula formula;
      try {
        formula = TObjFormula::CreateFromBiff8(data, end);
      } catch (const EVadiDazException&) {
        continue;  // the drawing's reader traces a TXO formula it cannot read
      }
      if (!PassObjFormula(book, formula, ranges)) continue;
      std::vector<uint8_t> rebuilt(data.begin(), data.begin() + kTxoFormulaAt);
      const std::vector<uint8_t> stored = formula.ToBiff8();
      rebuilt.insert(rebuilt.end(), stored.begin(), stored.end());
      rebuilt.insert(rebuilt.end(), data.begin() + end, data.end());
      data = std::move(rebuilt);
    }
  }
}

// The client data of the drawing's tree: OBJ formulas, the linked text of TXO records, and the kept
// substreams of embedded charts.
void PassDrawingTree(IFormulaWorkbook& book, TDrawing& drawing, TDeletedRanges& ranges) {
  const std::shared_ptr<TEscherSheetDrawing>& tree = drawing.Tree();
  if (!tree || !tree->Cache() || !tree->Cache()->ObjCache) return;
  for (TEscherClientDataRecord* record : tree->Cache()->ObjCache->Items) {
    if (!record || !record->ClientData) continue;
    if (auto* obj = dynamic_cast<TMsObj*>(record->ClientData.get())) {
      PassObjRecord(book, obj->Obj(), ranges);
      PassKeptRecords(book, obj->ChartRecordsForEdit(), ranges);
    } else if (auto* txo = dynamic_cast<TTXO*>(record->ClientData.get())) {
      PassObjFormula(book, txo->Formula, ranges);
    }
  }
}

}  // namespace

void TWorkbook::WalkObjectFormulaNames(TDeletedRanges& ranges) {
  for (int32_t i = 0; i < SheetCount(); ++i) {
    TSheet& sheet = *Sheets[static_cast<size_t>(i)];
    try {
      PassDrawingTree(*this, sheet.Drawing, ranges);
      PassKeptRecords(*this, sheet.Drawing.Records, ranges);
      for (const std::shared_ptr<TChartDef>& chart : sheet.EmbeddedCharts) {
        if (!chart) continue;
        PassChartTree(chart->Chart.get(), ranges);
        PassKeptRecords(*this, chart->Records, ranges);
      }
      if (auto* chartSheet = dynamic_cast<TWbChart*>(&sheet)) {
        PassChartTree(chartSheet->ChartDef.Chart.get(), ranges);
        PassKeptRecords(*this, chartSheet->ChartDef.Records, ranges);
      }
      for (const std::shared_ptr<TXlsxChartSpace>& chart : sheet.XlsxCharts) {
        if (!chart) continue;
        ForEachXlsxChartFormula(*chart, [&](TXlsxChartFormulaRecord& formula) {
          if (formula.Tokens) PassTokens(*formula.Tokens, ranges);
        });
      }
    } catch (const TTokenFailure& failure) {
      RaiseXlsAdapterError(TXlsAdapterError::ErrorInWorksheetName, {GetSheetName(i + 1), failure.TokenId});
    }
  }
}

}  // namespace workbook
