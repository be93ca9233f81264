/*
 * Turns a flat run of BIFF8 records into a tree. LoadChartTree seeds the top list with the first
 * record, then walks forward: BEGIN descends into a child list of the record before it, END climbs
 * back, and the END that empties the stack finishes the chart. Child lists share the top list's
 * cache. AI records take their own path through LoadChartAIRecord, and LoadChartTreeOrDrop wraps
 * the walk for callers that can go on without the chart.
 */
#include "workbook/charts/chart_loader.h"

#include "platform/rtl/errors.h"
#include "workbook/charts/chart_typed_records.h"
#include "workbook/formulas/biff8_formula.h"
#include "workbook/formulas/token_list.h"
#include "workbook/foundations/biff8_record_ids.h"
#include "workbook/foundations/error_trace.h"
#include "workbook/foundations/xls_adapter_errors.h"

namespace workbook {

namespace {

bool IsChartRecordThatHoldsBlocks(const TBaseRecord* record) {
  return dynamic_cast<const TxChartBaseRecord*>(record) != nullptr;
}

}  // namespace

TRecordPtr<TChartAIRecord> LoadChartAIRecord(IFormulaWorkbook* workbook, int32_t id,
                                             std::vector<uint8_t> data) {
  // Padding keeps the fixed reads below in bounds. A 5-byte body grows to 8 with a formula length
  // of 0, so it gets an empty token list.
  if (data.size() < TChartAIRecord::FixedSize) {
    ReportRecoverableError(std::make_unique<TRecoveryInvalidRecord>(
        u"A chart AI record shorter than its fixed fields was padded with zeros.", u"AI"));
    data.resize(TChartAIRecord::FixedSize, 0);
  }
  auto ai = MakeRecord<TChartAIRecord>(id);
  ai->LinkKind = data[0];
  ai->ReferenceType = data[1];
  ai->Flags = rtl::ReadLEOr<uint16_t>(data, 2);
  ai->NumberFormat = rtl::ReadLEOr<uint16_t>(data, 4);
  ai->FormulaLength = rtl::ReadLEOr<uint16_t>(data, 6);
  ai->FormulaBytes.assign(data.begin() + 8, data.end());
  // The formula must fit in what follows the 8 fixed bytes: a 12-byte body may declare up to 4,
  // and 5 raises. Surplus bytes are accepted and stay in FormulaBytes.
  if (static_cast<size_t>(ai->FormulaLength) > data.size() - TChartAIRecord::FixedSize)
    RaiseXlsAdapterError(TXlsAdapterError::InvalidChart);
  if (ai->FormulaLength == 0) {
    ai->Formula = std::make_unique<TParsedTokenList>();
  } else if (workbook) {
    TBiff8FormulaInput in;
    // The parser gets the whole body, so Start is an offset from the first fixed field, not into
    // FormulaBytes.
    in.Data = data.data();
    in.DataSize = data.size();
    in.Start = TChartAIRecord::FixedSize;
    in.Length = static_cast<size_t>(ai->FormulaLength);
    ai->Formula = ParseBiff8Formula(*workbook, in);
    if (!ai->Formula) RaiseXlsAdapterError(TXlsAdapterError::InvalidChart);
  }
  return ai;
}

std::unique_ptr<TChartRecordList> LoadChartTree(const std::vector<TRecordPtr<TxBaseRecord>>& records,
                                                size_t first, const TChartLoadContext& context,
                                                size_t* next) {
  if (first >= records.size()) RaiseXlsAdapterError(TXlsAdapterError::ErrorReadingRecords);
  std::unique_ptr<TChartRecordList> top = TChartRecordList::Create();
  {
    const TxBaseRecord& chart = *records[first];
    top->Add(MakeRecord<TChartChartRecord>(chart.Id(), chart.Data, chart.CopyChain()));
  }
  TChartRecordList* current = top.get();
  std::vector<TChartRecordList*> stack;
  size_t i = first + 1;
  bool closed = false;
  // The increment still runs after the closing END, so i stops one past it: CHART at 0, BEGIN at 1
  // and END at 2 leave i at 3.
  for (; i < records.size() && !closed; ++i) {
    const TxBaseRecord& raw = *records[i];
    const int32_t id = raw.Id();
    TRecordPtr<TBaseRecord> record;
    if (id == ChartIds::AI) {
      record = LoadChartAIRecord(context.Workbook, id, raw.Data);  // its CONTINUE chain is dropped
    } else {
      record = CreateChartRecord(id, raw.Data, raw.CopyChain());
    }
    if (id == ChartIds::Begin) {
      TBaseRecord* owner = current->Last();
      if (!IsChartRecordThatHoldsBlocks(owner)) RaiseXlsAdapterError(TXlsAdapterError::InvalidChart);
      // Tested before the push, so 64 open blocks are accepted and the 65th BEGIN raises.
      if (static_cast<int32_t>(stack.size()) >= MaxChartNesting)
        RaiseXlsAdapterError(TXlsAdapterError::ErrorReadingRecords);
      auto* holder = static_cast<TChartBaseRecord*>(owner);
      // A second block under the same record joins the first: the caches keep pointing into one list.
      if (!holder->ChildRecords) holder->SetChildren(TChartRecordList::CreateWithCache(&top->Cache()));
      TChartRecordList* list = holder->ChildRecords.get();
      list->Add(std::move(record));
      stack.push_back(current);
      current = list;
      continue;
    }
    if (id == ChartIds::End) {
      // END is stored as an entry of the list it closes, so it must be added before current moves
      // back to the parent.
      current->Add(std::move(record));
      if (stack.empty()) RaiseXlsAdapterError(TXlsAdapterError::ErrorReadingRecords);
      current = stack.back();
      stack.pop_back();
      if (stack.empty()) closed = true;
      continue;
    }
    if (id == Biff8Id::Fbi) {
      auto* fbi = static_cast<TChartFBIRecord*>(record.get());
      int32_t index = fbi->FontIndex();
      // BIFF8 font numbers skip 4, so higher ones are one above their position: 6 becomes 5.
      // Position 0 is left unmarked.
      if (index > 4) --index;
      if (index > 0 && index < context.FontCount && context.MarkFontNotShareable)
        context.MarkFontNotShareable(index);
      fbi->Globals = context.Globals;
    }
    current->Add(std::move(record));
  }
  // Records that run out before any BEGIN leave the stack empty and pass without a trace.
  if (!closed && !stack.empty()) {
    ReportRecoverableError(std::make_unique<TRecoveryInvalidRecord>(
        u"A chart ended with blocks still open; they were closed at its end.", u"BEGIN"));
  }
  if (next) *next = i;
  // Linking waits until the loop is over, because only then has the shared cache seen the records
  // of all nested lists.
  top->Cache().LinkAuxiliarySeries();
  return top;
}

std::unique_ptr<TChartRecordList> LoadChartTreeOrDrop(const std::vector<TRecordPtr<TxBaseRecord>>& records,
                                                      size_t first, const TChartLoadContext& context,
                                                      const std::u16string& where) {
  std::u16string reason;
  // Only these two exception families drop the chart; others pass through to the caller. The
  // partly built tree is freed during unwinding.
  try {
    return LoadChartTree(records, first, context);
  } catch (const EVadiDazException& e) {
    reason = e.Message();
  } catch (const rtl::Exception& e) {
    const std::string what = e.what();
    reason.assign(what.begin(), what.end());
  }
  ReportRecoverableError(std::make_unique<TRecoveryInvalidRecord>(u"A chart was left out: " + reason, where));
  return nullptr;
}

}  // namespace workbook
