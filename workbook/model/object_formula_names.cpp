// The formulas of charts and drawing objects: chart link formulas (BIFF8 AI records, the references of
// xlsx charts) and object formulas (links, input ranges, macros, picture formulas, linked text) go
// through the passes cell formulas go through: the defined-name pass (a name used only there is never
// deleted, and their name tokens follow when names before them go), structural edits, table renames
// and sheet copies. Changed BIFF8 formulas are written back both where the model reads them and in the
// records kept for saving.
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/rtl/byte_reader.h"
#include "workbook/biff8/drawing/drawing.h"
#include "workbook/biff8/drawing/escher_shapes.h"
#include "workbook/biff8/drawing/obj_record.h"
#include "workbook/biff8/drawing/txo_record.h"
#include "workbook/charts/chart_records.h"
#include "workbook/charts/chart_series_blocks.h"
#include "workbook/charts/xlsx_chart_refs.h"
#include "workbook/formulas/biff8_formula.h"
#include "workbook/formulas/biff8_formula_writer.h"
#include "workbook/formulas/name_tokens.h"
#include "workbook/formulas/token_list.h"
#include "workbook/formulas/token_operations.h"
#include "workbook/foundations/biff8_record_ids.h"
#include "workbook/foundations/error_trace.h"
#include "workbook/model/biff8_sheet_drawing.h"
#include "workbook/model/sheet.h"
#include "workbook/model/sheet_kinds.h"
#include "workbook/model/workbook.h"

namespace workbook {

namespace {

constexpr int32_t kAiId = ChartIds::AI;
constexpr size_t kAiFixed = 8;
constexpr size_t kTxoFormulaAt = 16;

using TTokenPass = std::function<bool(TParsedTokenList&)>;

void TraceObjectFormula(const std::u16string& what) {
  ReportRecoverableError(std::make_unique<TRecoveryInvalidRecord>(
      u"A chart or object formula is left as it stands: " + what, u"FORMULA"));
}

std::vector<int32_t> NameIndexes(const TParsedTokenList& tokens) {
  std::vector<int32_t> out;
  for (int32_t i = 0; i < tokens.Count(); ++i)
    if (const auto* name = dynamic_cast<const TNameToken*>(tokens.GetToken(i)))
      out.push_back(name->NameIndex);
  return out;
}

// Runs a token list through the name pass; true when renumbering changed a name index.
bool PassNames(TParsedTokenList& tokens, TDeletedRanges& ranges) {
  const std::vector<int32_t> before = NameIndexes(tokens);
  TTokenManipulator::FlagUsedNames(tokens, ranges);
  return ranges.Renumbering && NameIndexes(tokens) != before;
}

// The tokens of BIFF8 expression bytes; nil when there are none, or (traced) when they cannot be read.
std::unique_ptr<TParsedTokenList> ReadBiff8Expression(IFormulaWorkbook& book,
                                                      const std::vector<uint8_t>& data, size_t start,
                                                      size_t length, bool objectFormula) {
  if (length == 0 || start > data.size() || length > data.size() - start) return nullptr;
  TBiff8FormulaInput input;
  input.Data = data.data();
  input.DataSize = data.size();
  input.Start = start;
  input.Length = length;
  input.ObjFormulaMode = objectFormula;
  try {
    return ParseBiff8Formula(book, input);
  } catch (const EVadiDazException& e) {
    TraceObjectFormula(e.Message());
    return nullptr;
  }
}

// An AI record's body takes the expression and its extra data after its fixed fields.
void SetAiExpression(std::vector<uint8_t>& data, const TBiff8FormulaBytes& expression) {
  data.resize(kAiFixed);
  data[6] = static_cast<uint8_t>(expression.Tokens.size());
  data[7] = static_cast<uint8_t>(expression.Tokens.size() >> 8);
  data.insert(data.end(), expression.Tokens.begin(), expression.Tokens.end());
  data.insert(data.end(), expression.Extra.begin(), expression.Extra.end());
}

// Runs BIFF8 expression bytes through the pass; answers the new bytes when the pass changed the
// tokens. A formula that cannot be read or written back is traced and left as it stands.
std::optional<TBiff8FormulaBytes> PassBiff8(IFormulaWorkbook& book, const std::vector<uint8_t>& data,
                                            size_t start, size_t length, bool objectFormula,
                                            const TTokenPass& pass) {
  const std::unique_ptr<TParsedTokenList> tokens =
      ReadBiff8Expression(book, data, start, length, objectFormula);
  if (!tokens || !pass(*tokens)) return std::nullopt;
  TBiff8FormulaBytes out;
  int32_t failed = 0;
  if (!EncodeBiff8Formula(*tokens, out, failed) || (objectFormula && !out.Extra.empty())) {
    TraceObjectFormula(u"its tokens cannot be written back");
    return std::nullopt;
  }
  return out;
}

// An object formula; true when the pass changed it.
bool PassObjFormula(IFormulaWorkbook& book, TObjFormula& formula, const TTokenPass& pass) {
  if (formula.Empty() || formula.IsTableToken()) return false;
  const std::optional<TBiff8FormulaBytes> changed =
      PassBiff8(book, formula.Tokens(), 0, formula.Tokens().size(), true, pass);
  if (!changed) return false;
  formula = TObjFormula::FromTokens(changed->Tokens);
  return true;
}

// The formulas of an OBJ record; true when one changed (the sub-records' bytes follow).
bool PassObjRecord(IFormulaWorkbook& book, TObjRecord& obj, const TTokenPass& pass) {
  bool changed = false;
  for (const int32_t id : obj.SubrecordIds()) {
    TObjSubrecord* s = obj.FindSubrecordForEdit(id);
    if (!s || !s->HasFormula) continue;
    bool here = PassObjFormula(book, s->Formula, pass);
    if (s->HasEmbeddedFormulas) {
      here = PassObjFormula(book, s->LinkedCell, pass) || here;
      here = PassObjFormula(book, s->ListFill, pass) || here;
    }
    if (!here) continue;
    const TObjFormula formula = s->Formula;
    s->SetFormula(formula);
    changed = true;
  }
  return changed;
}

// Records as kept for saving: OBJ, TXO and chart AI records (those of embedded chart substreams
// among them).
void PassKeptRecords(IFormulaWorkbook& book, std::vector<TRecordPtr<TxBaseRecord>>& records,
                     const TTokenPass& pass) {
  for (TRecordPtr<TxBaseRecord>& r : records) {
    if (!r) continue;
    std::vector<uint8_t>& data = r->Data;
    if (r->Id() == kAiId && data.size() >= kAiFixed) {
      const size_t length = rtl::LoadLE<uint16_t>(data.data() + 6);
      if (auto changed = PassBiff8(book, data, kAiFixed, length, false, pass))
        SetAiExpression(data, *changed);
    } else if (r->Id() == Biff8Id::Obj) {
      std::unique_ptr<TObjRecord> obj = TObjRecord::CreateFromBiff8(data);
      if (PassObjRecord(book, *obj, pass)) data = obj->ToBiff8();
    } else if (r->Id() == Biff8Id::Txo && data.size() > kTxoFormulaAt + 1 &&
               (data[kTxoFormulaAt] | data[kTxoFormulaAt + 1]) != 0) {
      int64_t end = kTxoFormulaAt;
      TObjFormula formula;
      try {
        formula = TObjFormula::CreateFromBiff8(data, end);
      } catch (const EVadiDazException&) {
        continue;  // the drawing's reader traces a TXO formula it cannot read
      }
      if (!PassObjFormula(book, formula, pass)) continue;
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
void PassDrawingTree(IFormulaWorkbook& book, TDrawing& drawing, const TTokenPass& pass) {
  const std::shared_ptr<TEscherSheetDrawing>& tree = drawing.Tree();
  if (!tree || !tree->Cache() || !tree->Cache()->ObjCache) return;
  for (TEscherClientDataRecord* record : tree->Cache()->ObjCache->Items) {
    if (!record || !record->ClientData) continue;
    if (auto* obj = dynamic_cast<TMsObj*>(record->ClientData.get())) {
      PassObjRecord(book, obj->Obj(), pass);
      PassKeptRecords(book, obj->ChartRecordsForEdit(), pass);
    } else if (auto* txo = dynamic_cast<TTXO*>(record->ClientData.get())) {
      PassObjFormula(book, txo->Formula, pass);
    }
  }
}

}  // namespace

bool TChartDef::PassFormulas(IFormulaWorkbook& book, const std::function<bool(TParsedTokenList&)>& pass) {
  bool changed = false;
  if (Chart) changed = Chart->Cache().EditFormulas([&](TChartAIRecord& ai) { return ai.EditFormula(pass); });
  PassKeptRecords(book, Records, pass);
  return changed;
}

bool TChartDef::ArrangeReferencesToInsert(const TStructuralEdit& edit, int32_t sheet,
                                          IFormulaWorkbook& book) {
  return PassFormulas(
      book, [&](TParsedTokenList& t) { return ArrangeTokens(t, edit, TFormulaPlace{sheet}, &book); });
}

bool TChartDef::ArrangeReferencesToMove(const TStructuralEdit& edit, int32_t sheet, IFormulaWorkbook& book) {
  return ArrangeReferencesToInsert(edit, sheet, book);
}

bool TChartDef::RenameTable(const std::u16string& oldName, const std::u16string& newName,
                            IFormulaWorkbook& book) {
  return PassFormulas(book, [&](TParsedTokenList& t) {
    const std::unique_ptr<TParsedTokenList> before = t.Clone(false, nullptr);
    t.RenameTable(oldName, newName);
    return !before->SameTokens(&t);
  });
}

bool TChartDef::ArrangeCopySheet(int32_t fromSheet, int32_t toSheet, IFormulaWorkbook& book) {
  return PassFormulas(
      book, [&](TParsedTokenList& t) { return ArrangeCopiedSheetTokens(t, fromSheet, toSheet, &book); });
}

bool TChartDef::ArrangeCopyRowsAndCols(int32_t rowOffset, int32_t colOffset, IFormulaWorkbook& book) {
  if (rowOffset == 0 && colOffset == 0) return false;
  return PassFormulas(book, [&](TParsedTokenList& t) {
    ArrangeCopiedTokens(t, rowOffset, colOffset);
    return true;
  });
}

void TChartDef::UpdateDeletedRanges(TDeletedRanges& ranges, IFormulaWorkbook& book) {
  PassFormulas(book, [&](TParsedTokenList& t) { return PassNames(t, ranges); });
}

bool TChartDef::UsesExternSheets() const {
  if (ChartSpace) return ChartSpace->HasExternRefs();
  return Chart && Chart->Cache().HasExternRefs();
}

void TWorkbook::PassObjectFormulas(int32_t sheetIndex, const TFormulaPass& pass) {
  TSheet& sheet = *Sheets.at(static_cast<size_t>(sheetIndex));
  const TTokenPass tokens = [&](TParsedTokenList& t) { return pass(t, sheetIndex); };
  PassDrawingTree(*this, sheet.Drawing, tokens);
  PassKeptRecords(*this, sheet.Drawing.Records, tokens);
}

void TWorkbook::ForEachChart(int32_t sheetIndex, const std::function<void(TChartDef&)>& biff8,
                             const std::function<void(TXlsxChartSpace&)>& xlsx) {
  TSheet& sheet = *Sheets.at(static_cast<size_t>(sheetIndex));
  for (const std::shared_ptr<TChartDef>& chart : sheet.EmbeddedCharts) {
    if (!chart) continue;
    if (chart->ChartSpace)
      xlsx(*chart->ChartSpace);
    else
      biff8(*chart);
  }
  if (auto* chartSheet = dynamic_cast<TWbChart*>(&sheet)) biff8(chartSheet->ChartDef);
  for (const std::shared_ptr<TXlsxChartSpace>& chart : sheet.XlsxCharts)
    if (chart) xlsx(*chart);
}

namespace {

// The AI records among records kept for saving, read against the source workbook: each link formula
// that names other sheets or defined names said again through say. One that cannot be said leaves its
// link automatic, without a formula.
void TakeCopiedLinks(IFormulaWorkbook& source, std::vector<TRecordPtr<TxBaseRecord>>& records,
                     const TWorkbook::TLinkTranslation& say) {
  for (TRecordPtr<TxBaseRecord>& r : records) {
    if (!r || r->Id() != kAiId || r->Data.size() < kAiFixed) continue;
    std::vector<uint8_t>& data = r->Data;
    const std::unique_ptr<TParsedTokenList> tokens =
        ReadBiff8Expression(source, data, kAiFixed, rtl::LoadLE<uint16_t>(data.data() + 6), false);
    if (!tokens || !UsesExternSheets(*tokens, true)) continue;
    const std::unique_ptr<TParsedTokenList> said = say(*tokens);
    TBiff8FormulaBytes out;
    int32_t failed = 0;
    if (said && EncodeBiff8Formula(*said, out, failed)) {
      SetAiExpression(data, out);
      continue;
    }
    TraceObjectFormula(u"the copied chart's link names what this workbook lacks; the link is left out");
    SetAiExpression(data, {});
    data[1] = 0;  // automatic
  }
}

// Whether a chart link names a part of its workbook: another sheet, a defined name, or a table's
// column, whose id is the source table's own.
bool NamesWorkbookParts(const TParsedTokenList& tokens) {
  if (UsesExternSheets(tokens, true)) return true;
  for (int32_t i = tokens.Count() - 1; i >= 0; --i)
    if (tokens.GetToken(i)->GetKindId() == ptg::StructRef) return true;
  return false;
}

}  // namespace

void TWorkbook::TakeCopiedChartLinks(int32_t sheetIndex, IFormulaWorkbook& source,
                                     const TLinkTranslation& say) {
  TSheet& sheet = *Sheets.at(static_cast<size_t>(sheetIndex));
  const std::shared_ptr<TEscherSheetDrawing>& tree = sheet.Drawing.Tree();
  if (tree && tree->Cache() && tree->Cache()->ObjCache)
    for (TEscherClientDataRecord* record : tree->Cache()->ObjCache->Items)
      if (auto* obj = record ? dynamic_cast<TMsObj*>(record->ClientData.get()) : nullptr)
        TakeCopiedLinks(source, obj->ChartRecordsForEdit(), say);
  TakeCopiedLinks(source, sheet.Drawing.Records, say);
  TakeCopiedLinks(source, sheet.KeptRecords, say);
  if (auto* chartSheet = dynamic_cast<TWbChart*>(&sheet)) {
    TakeCopiedLinks(source, chartSheet->ChartDef.Records, say);
    chartSheet->FormulaBook = this;
    const size_t first = FindChartRecord(chartSheet->ChartDef.Records);
    if (first < chartSheet->ChartDef.Records.size())
      chartSheet->ChartDef.BuildChart(first, ChartLoadContextOf(sheet.Globals, this));
  }
  const auto sayXlsx = [&](TXlsxChartSpace& chart) {
    ForEachXlsxChartFormula(chart, [&](TXlsxChartFormulaRecord& formula) {
      if (!formula.Tokens || !NamesWorkbookParts(*formula.Tokens)) return;
      std::unique_ptr<TParsedTokenList> said = say(*formula.Tokens);
      if (!said)
        TraceObjectFormula(u"the copied chart's link names what this workbook lacks; the link is left out");
      formula.Tokens = std::move(said);
    });
  };
  for (const std::shared_ptr<TXlsxChartSpace>& chart : sheet.XlsxCharts)
    if (chart) sayXlsx(*chart);
  // The typed charts of the chart objects read again from their substreams; the charts read from
  // other records (they follow those of the objects) read again from those.
  const TChartLoadContext context = ChartLoadContextOf(sheet.Globals, this);
  size_t i = 0;
  for (; i < sheet.EmbeddedChartObjects.size() && i < sheet.EmbeddedCharts.size(); ++i) {
    TChartDef* def = sheet.EmbeddedCharts[i].get();
    if (!def) continue;
    if (def->ChartSpace) {
      sayXlsx(*def->ChartSpace);
      continue;
    }
    const TEscherClientDataRecord* object = sheet.EmbeddedChartObjects[i];
    if (const auto* obj = object ? dynamic_cast<const TMsObj*>(object->ClientData.get()) : nullptr)
      def->LoadFromSubstream(obj->ChartRecords(), context);
  }
  if (i < sheet.EmbeddedCharts.size()) {
    sheet.EmbeddedCharts.resize(i);
    std::vector<std::unique_ptr<TChartDef>> others;
    if (!dynamic_cast<TBiff8SheetDrawing*>(sheet.DrawingObjects.get()))
      others = LoadEmbeddedCharts(sheet.Drawing.Records, context);
    for (auto& def : LoadEmbeddedCharts(sheet.KeptRecords, context)) others.push_back(std::move(def));
    for (auto& def : others) sheet.EmbeddedCharts.push_back(std::move(def));
  }
}

void TWorkbook::WalkObjectFormulaNames(TDeletedRanges& ranges) {
  for (int32_t i = 0; i < SheetCount(); ++i) {
    try {
      PassObjectFormulas(i, [&](TParsedTokenList& tokens, int32_t) { return PassNames(tokens, ranges); });
      ForEachChart(
          i, [&](TChartDef& chart) { chart.UpdateDeletedRanges(ranges, *this); },
          [&](TXlsxChartSpace& chart) {
            chart.EditFormulas([&](TParsedTokenList& tokens) { return PassNames(tokens, ranges); });
          });
    } catch (const TTokenFailure& failure) {
      RaiseXlsAdapterError(TXlsAdapterError::ErrorInWorksheetName, {GetSheetName(i + 1), failure.TokenId});
    }
  }
}

}  // namespace workbook
