/*
 * Writes a sheet as a run of BIFF8 records. SaveSheetSection sends sheets kept unread and chart
 * sheets down paths of their own, and the others through WriteSheetParts, which walks the parts in
 * the order of their enum and skips those the sheet's kind does not have. A kind with an INDEX
 * record is walked twice: once against a counting writer to learn stream positions, then for real
 * with those positions filled in. Conditional formats have a class of their own, which holds
 * extension records back until the blocks they refer to are out.
 */
#include "workbook/model/sheet_writer.h"

#include <algorithm>

#include "workbook/foundations/biff8_record_ids.h"
#include "workbook/foundations/byte_utils.h"
#include "workbook/foundations/exceptions.h"
#include "workbook/foundations/messages.h"
#include "workbook/foundations/xls_adapter_errors.h"
#include "workbook/model/data_validation_writer.h"
#include "workbook/model/sheet.h"
#include "workbook/model/sheet_kinds.h"
#include "workbook/model/sheet_option_flags.h"
#include "workbook/model/workbook_globals.h"

namespace workbook {

namespace {

using record_bytes::Put16;

// A range as 8 bytes, rows clipped to 65535 and columns to 255.
void PutRange(std::vector<uint8_t>& d, const TExcelRange& r) {
  // A range past the limits shrinks onto the edge: columns 300 to 400 are written as 255 to 255.
  auto row = [](int32_t v) { return std::clamp(v, 0, 65535); };
  auto col = [](int32_t v) { return std::clamp(v, 0, 255); };
  Put16(d, row(r.FirstRow));
  Put16(d, row(r.LastRow));
  Put16(d, col(r.FirstCol));
  Put16(d, col(r.LastCol));
}

// An empty body writes the header alone, which is how FILTERMODE goes out.
void WriteRecord(IRecordWriter& writer, int32_t id, const std::vector<uint8_t>& data) {
  writer.WriteHeader(id, static_cast<int32_t>(data.size()));
  if (!data.empty()) writer.WriteBytes(data.data(), data.size());
}

// The smallest range around all the given ones. The list must not be empty, since its first entry
// starts the result; the blocks WriteFormat cuts hold at least one range.
TExcelRange BoundsOf(const std::vector<const TExcelRange*>& ranges) {
  TExcelRange b = *ranges.front();
  for (const TExcelRange* r : ranges) {
    b.FirstRow = std::min(b.FirstRow, r->FirstRow);
    b.FirstCol = std::min(b.FirstCol, r->FirstCol);
    b.LastRow = std::max(b.LastRow, r->LastRow);
    b.LastCol = std::max(b.LastCol, r->LastCol);
  }
  return b;
}

// Asks for the whole of r: one that sticks out of range by a single row fails, and WriteFormat
// then leaves it out rather than clipping it.
bool Inside(const TExcelRange& r, const TXlsCellRange& range) {
  return r.FirstRow >= range.Top && r.LastRow <= range.Bottom && r.FirstCol >= range.Left &&
         r.LastCol <= range.Right;
}

// The 12-byte header of a future record that carries a range: record id, flags 1, the range.
void PutFutureHeader(std::vector<uint8_t>& d, int32_t id, const TExcelRange& bounds) {
  Put16(d, id);
  Put16(d, 1);
  PutRange(d, bounds);
}

// The part that CONDFMT and CONDFMT12 have in common; for CONDFMT12 the future header goes before
// it.
void PutRangeList(std::vector<uint8_t>& d, int32_t ruleCount, int32_t blockId, const TExcelRange& bounds,
                  const std::vector<const TExcelRange*>& ranges) {
  Put16(d, ruleCount);
  // The id sits above bit 0, which stays clear: block 3 is written as 6.
  Put16(d, blockId << 1);
  PutRange(d, bounds);
  Put16(d, static_cast<int32_t>(ranges.size()));
  for (const TExcelRange* r : ranges) PutRange(d, *r);
}

}  // namespace

// Decides whether a sheet of this kind writes a part. Worksheets write them all, macro sheets lose
// one list of parts, and dialog sheets lose that list and some more. WriteSheetParts asks for each
// part and SaveSheetSection asks about Index, so positions are measured only for kinds that will
// write them.
bool SheetKindWritesPart(TSheetType kind, TSheetPart part, bool wholeSheet) {
  // Comes before the kinds are told apart, so that saving just a range leaves these three out of
  // worksheets too.
  if (!wholeSheet &&
      (part == TSheetPart::Drawing || part == TSheetPart::HeaderImages || part == TSheetPart::Notes))
    return false;
  if (kind == TSheetType::Worksheet) return true;
  const bool leftOutOfMacroSheets =
      part == TSheetPart::Scenarios || part == TSheetPart::PivotViews || part == TSheetPart::MergedCells ||
      part == TSheetPart::LRng || part == TSheetPart::QueryTables || part == TSheetPart::ConditionalFormats ||
      part == TSheetPart::HLinks || part == TSheetPart::DataValidations || part == TSheetPart::WebPub;
  if (kind == TSheetType::Macro) return !leftOutOfMacroSheets;
  if (kind == TSheetType::Dialog)
    return !leftOutOfMacroSheets && part != TSheetPart::Index && part != TSheetPart::BackgroundPicture &&
           part != TSheetPart::SortAndFilter && part != TSheetPart::DataConsolidation &&
           part != TSheetPart::RRSort && part != TSheetPart::StandardWidth && part != TSheetPart::Phonetic &&
           part != TSheetPart::ExtraRecords && part != TSheetPart::Intl;
  return false;  // chart and other sheets have writers of their own
}

// The slots 0..2 are the places of the CF records behind one CONDFMT. The rule is not copied, so
// it has to outlive the entry.
void TPendingCFEx::SetCFRule(int32_t position, const TConditionalFormatRuleDXF* rule) {
  if (position < 0 || position > 2) RaiseCoreError(TCoreError::InternalError);
  CFRules[static_cast<size_t>(position)] = rule;
}

// Tells whether a rule needs a CF12 record instead of a classic CF. Colour scales, data bars and
// icon sets do in every case, and the kinds under default do unless the format has exactly one
// range. What is left needs one only for a number format: a top 10 rule over two ranges gives
// true, and over one range without a number format false.
bool TConditionalFormatWriter::NeedsCF12(const TConditionalFormatRuleDXF& rule, size_t rangeCount) const {
  switch (rule.RuleType) {
    case TConditionalFormatKind::ColorScale:
    case TConditionalFormatKind::DataBar:
    case TConditionalFormatKind::IconSet:
      return true;
    case TConditionalFormatKind::Expression:
    case TConditionalFormatKind::CellIs:
      break;
    default:  // top 10 .. above average
      if (rangeCount != 1) return true;
      break;
  }
  // A negative DxfIndex names no format, so it is not looked up.
  return rule.DxfIndex >= 0 && rules_.DxfHasNumberFormat(rule.DxfIndex);
}

// Works in two passes: WriteFormat writes the blocks and queues those with CF records, and then
// the CFEX records for the queued blocks follow in the same order. A CFEX names its block by id,
// so ids and queue start afresh in each call and must come from the same one.
void TConditionalFormatWriter::Write(IRecordWriter& writer, const TConditionalFormatDXFList& formats,
                                     const TXlsCellRange* range) {
  nextId_ = 1;
  pending_.clear();
  for (int32_t i = 0; i < formats.Count(); ++i) WriteFormat(writer, formats.GetItem(i), range);
  for (const TPendingCFEx& entry : pending_) {
    const TConditionalFormatDXF& format = *entry.Format;
    for (const TConditionalFormatRuleDXF& rule : format.Rules) {
      // Rules are matched by address, so two rules with equal content keep their own slots. A
      // position of -1 means this block has no CF record for the rule.
      int32_t position = -1;
      for (int32_t p = 0; p < 3; ++p)
        if (entry.CFRules[static_cast<size_t>(p)] == &rule) position = p;
      std::vector<uint8_t> d;
      PutFutureHeader(d, CFExId, format.Bounds);
      Put16(d, position < 0 ? 1 : 0);  // fIsCF12, 32 bits
      Put16(d, 0);
      Put16(d, entry.BlockId);
      // A rule with a CF slot needs only the additions to that record, which fit in the CFEX
      // itself. A rule without one gets a short CFEX with the complete rule in a CF12 right behind
      // it.
      if (position >= 0) {
        Put16(d, position);
        const std::vector<uint8_t> tail = rules_.CFExData(format, rule);
        d.insert(d.end(), tail.begin(), tail.end());
        WriteRecord(writer, CFExId, d);
      } else {
        WriteRecord(writer, CFExId, d);
        std::vector<uint8_t> cf12;
        PutFutureHeader(cf12, CF12Id, format.Bounds);
        const std::vector<uint8_t> body = rules_.CF12Data(format, rule);
        cf12.insert(cf12.end(), body.begin(), body.end());
        WriteRecord(writer, CF12Id, cf12);
      }
    }
  }
  // The entries point into the caller's formats, so none may stay behind after the call.
  pending_.clear();
}

// Writes one format as blocks of at most MaxRangesPerBlock ranges, repeating the rules in each. If
// all the rules need CF12, a block is a CONDFMT12 followed by its CF12 records and is complete.
// Otherwise it is a CONDFMT with up to three CF records, and the remaining rules are left to the
// second pass in Write.
void TConditionalFormatWriter::WriteFormat(IRecordWriter& writer, const TConditionalFormatDXF& format,
                                           const TXlsCellRange* range) {
  if (format.Rules.empty()) return;
  std::vector<const TExcelRange*> ranges;
  for (const TExcelRange& r : format.Ranges)
    if (range == nullptr || Inside(r, *range)) ranges.push_back(&r);
  // A format with no range inside the saved area writes nothing and uses up no block id.
  if (ranges.empty()) return;

  bool allCF12 = true;
  std::vector<const TConditionalFormatRuleDXF*> classic;
  for (const TConditionalFormatRuleDXF& rule : format.Rules) {
    // Counts all ranges of the format, not just those being saved, so the kind of record does not
    // depend on the saved area.
    if (NeedsCF12(rule, format.Ranges.size())) continue;
    allCF12 = false;
    classic.push_back(&rule);
  }
  // The order decides which rules get the three CF slots, lowest priority number first. A stable
  // sort keeps rules of equal priority in the order of the list.
  std::stable_sort(classic.begin(), classic.end(),
                   [](const TConditionalFormatRuleDXF* a, const TConditionalFormatRuleDXF* b) {
                     return a->Priority < b->Priority;
                   });

  // The std::min keeps the last block within the list: with a limit of 2, five ranges would give
  // blocks of 2, 2 and 1.
  for (size_t first = 0; first < ranges.size(); first += MaxRangesPerBlock) {
    const std::vector<const TExcelRange*> block(
        ranges.begin() + static_cast<std::ptrdiff_t>(first),
        ranges.begin() + static_cast<std::ptrdiff_t>(std::min(ranges.size(), first + MaxRangesPerBlock)));
    const TExcelRange bounds = BoundsOf(block);
    // Both kinds of block draw from the same counter, so an id names one block across all formats
    // of a Write call.
    const int32_t id = nextId_++;
    std::vector<uint8_t> head;
    if (allCF12) {
      PutFutureHeader(head, CondFmt12Id, bounds);
      PutRangeList(head, static_cast<int32_t>(format.Rules.size()), id, bounds, block);
      WriteRecord(writer, CondFmt12Id, head);
      for (const TConditionalFormatRuleDXF& rule : format.Rules) {
        std::vector<uint8_t> cf12;
        PutFutureHeader(cf12, CF12Id, bounds);
        const std::vector<uint8_t> body = rules_.CF12Data(format, rule);
        cf12.insert(cf12.end(), body.begin(), body.end());
        WriteRecord(writer, CF12Id, cf12);
      }
      // Not queued in pending_: the CF12 records just written already hold the rules in full.
      continue;
    }
    // The CONDFMT counts the CF records that follow it: rules the serialiser gives nothing for are
    // left out of the count as well.
    TPendingCFEx entry;
    entry.BlockId = id;
    entry.Format = &format;
    std::vector<std::vector<uint8_t>> data;
    for (const TConditionalFormatRuleDXF* rule : classic) {
      // With five rules that all give CF data, the first three by priority get CF records. Write
      // finds no slot for the other two and writes them as CF12.
      if (data.size() == 3) break;
      std::vector<uint8_t> cf = rules_.CFData(format, *rule);
      if (cf.empty()) continue;
      // The slot is the number of CF records so far, not the place in classic, so a rule that
      // gives no data leaves no gap: if the first of three gives none, the others take slots 0 and
      // 1.
      entry.SetCFRule(static_cast<int32_t>(data.size()), rule);
      data.push_back(std::move(cf));
    }
    PutRangeList(head, static_cast<int32_t>(data.size()), id, bounds, block);
    WriteRecord(writer, CondFmtId, head);
    for (const std::vector<uint8_t>& cf : data) WriteRecord(writer, CFId, cf);
    if (!data.empty()) pending_.push_back(entry);
  }
}

namespace {

void WriteWord(IRecordWriter& writer, int32_t id, int32_t value) {
  std::vector<uint8_t> d;
  Put16(d, value);
  WriteRecord(writer, id, d);
}

// Writes the records in list order and passes over null entries.
void WriteKept(IRecordWriter& writer, const std::vector<TRecordPtr<TxBaseRecord>>& records) {
  for (const auto& r : records)
    if (r) r->SaveToStream(writer, nullptr);
}

void WriteSheetGlobals(TSheet& sheet, IRecordWriter& writer, const TXlsCellRange* range) {
  // Runs before the first record goes out, so that the GUTS record below carries whatever it
  // changes. It works on the sheet itself, which is why the sheet is not const here.
  sheet.FixGuts();
  TSheetGlobals& g = sheet.SheetGlobals;
  WritePrintHeaders(writer, g.PrintHeaders);
  WritePrintGridLines(writer, g.PrintGridLines);
  WriteWord(writer, TSheetGlobals::GridSetId, g.GridSet ? 1 : 0);
  if (g.Guts) g.Guts->SaveToStream(writer, nullptr);
  // Built from the two fields of the sheet's globals, not from a stored record, so it is written
  // for every sheet that comes through here.
  std::vector<uint8_t> height;
  Put16(height, g.DefaultRowOptions);
  Put16(height, g.DefaultRowHeight);
  WriteRecord(writer, TSheetGlobals::DefaultRowHeightId, height);
  WriteWord(writer, TSheetGlobals::WsBoolId, g.WsBool);
  if (g.Sync) g.Sync->SaveToStream(writer, nullptr);
  if (g.Lpr) g.Lpr->SaveToStream(writer, nullptr);
  const std::u16string name;
  g.HPageBreaks.SaveToStream(writer, false, name, range);
  g.VPageBreaks.SaveToStream(writer, false, name, range);
}

// Serves the sheet's own filter and those of the custom views. The info record needs a positive
// column count, but the kept filter and sort records go out whatever the count.
void WriteAutoFilter(const TAutoFilter& filter, IRecordWriter& writer) {
  if (filter.InfoCount > 0) WriteWord(writer, TAutoFilter::AutoFilterInfoId, filter.InfoCount);
  WriteKept(writer, filter.FilterRecords);
  WriteKept(writer, filter.SortRecords);
}

// SORT, SORTDATA, FILTERMODE, DROPDOWNOBJIDS, then the autofilter (as TSortAndFilter::RecordOrder).
void WriteSortAndFilter(const TSortAndFilter& sf, IRecordWriter& writer, bool macroSheet) {
  if (sf.Sort) sf.Sort->SaveToStream(writer, nullptr);
  if (sf.SortData) sf.SortData->SaveToStream(writer, nullptr);
  // The record has no body; its presence alone is the flag.
  if (sf.FilterMode && !macroSheet) WriteRecord(writer, TSortAndFilter::FilterModeId, {});
  if (sf.DropDownObjIds) sf.DropDownObjIds->SaveToStream(writer, nullptr);
  if (sf.AutoFilter) WriteAutoFilter(*sf.AutoFilter, writer);
}

// Each view's block: USERSVIEWBEGIN, its selections, page breaks, page setup (its HEADERFOOTER names
// the view), autofilter, and USERSVIEWEND with the value 1.
void WriteCustomViews(const TCustomViewList& views, IRecordWriter& writer, const TXlsCellRange* range,
                      bool chartSheet) {
  for (const auto& view : views.Views) {
    if (!view) continue;
    WriteRecord(writer, TCustomView::UserSViewBeginId, view->BeginRecord);
    // Upper left, upper right, lower left, lower right; a pane without a selection writes nothing.
    for (int32_t pane : {3, 1, 2, 0})
      if (const TPaneSelection* selection = view->Selection.GetPaneSelection(pane))
        selection->SaveToStream(writer, pane);
    const std::u16string name;
    view->HPageBreaks.SaveToStream(writer, false, name, range);
    view->VPageBreaks.SaveToStream(writer, false, name, range);
    WritePageSetup(view->PageSetup, writer, chartSheet, view->Guid());
    WriteAutoFilter(view->AutoFilter, writer);
    WriteWord(writer, TCustomView::UserSViewEndId, 1);
  }
}

// The body is the character count as a word, a byte 1 for 16-bit characters, then two bytes per
// character: Sheet1 takes 2 + 1 + 12 = 15 bytes. A sheet without a code name writes no record.
void WriteCodeName(const TSheet& sheet, IRecordWriter& writer) {
  if (sheet.CodeName.empty()) return;
  std::vector<uint8_t> d;
  Put16(d, static_cast<int32_t>(sheet.CodeName.size()));
  d.push_back(1);
  for (char16_t c : sheet.CodeName) Put16(d, c);
  WriteRecord(writer, Biff8Id::CodeName, d);
}

// A chart sheet: BOF, the sheet extension, header pictures, page setup, background picture,
// protection, drawing, the records kept from before the chart, the chart definition, DIMENSIONS with
// the records kept after the chart (the series data), windows, custom views, code name, the later
// feature records and EOF.
void WriteChartSheet(TWbChart& sheet, IRecordWriter& writer, const TXlsCellRange* range) {
  sheet.Bof()->SaveToStream(writer, nullptr);
  if (!sheet.SheetExt.empty()) WriteRecord(writer, Biff8Id::SheetExt, sheet.SheetExt);
  WriteKept(writer, sheet.HeaderImages.Records);
  WritePageSetup(sheet.PageSetup, writer, true);
  if (sheet.BackgroundPicture) sheet.BackgroundPicture->SaveToStream(writer, nullptr);
  WriteProtection(sheet.Protection, writer);
  WriteKept(writer, sheet.Drawing.Records);
  // KeptBeforeChart splits the one list in two. Should it exceed the list's length, all the
  // records go before the chart and the later loop has nothing to write.
  const size_t before = std::min(sheet.KeptBeforeChart, sheet.KeptRecords.size());
  for (size_t i = 0; i < before; ++i)
    if (sheet.KeptRecords[i]) sheet.KeptRecords[i]->SaveToStream(writer, nullptr);
  WriteKept(writer, sheet.ChartDef.Records);
  // DIMENSIONS from the series data range, its bounds clamped to BIFF8's rows and columns.
  const TXlsCellRange data = sheet.SeriesDataRange();
  using record_bytes::Put16;
  using record_bytes::Put32;
  std::vector<uint8_t> dimensions;
  // The ends are stored as one past the last row and column, so their limits are one higher than
  // those of the starts. Rows 0..9 and columns 0..2 give 0, 10, 0 and 3.
  Put32(dimensions, static_cast<uint32_t>(std::clamp(data.Top, 0, 65535)));
  Put32(dimensions, static_cast<uint32_t>(std::clamp(data.Bottom + 1, 0, 65536)));
  Put16(dimensions, std::clamp(data.Left, 0, 255));
  Put16(dimensions, std::clamp(data.Right + 1, 0, 256));
  Put16(dimensions, 0);
  WriteRecord(writer, Biff8Id::Dimensions, dimensions);
  for (size_t i = before; i < sheet.KeptRecords.size(); ++i)
    if (sheet.KeptRecords[i]) sheet.KeptRecords[i]->SaveToStream(writer, nullptr);
  for (const auto& w : sheet.Windows)
    if (w) w->SaveToStream(writer, false);
  WriteCustomViews(sheet.CustomViews, writer, range, true);
  WriteCodeName(sheet, writer);
  WriteKept(writer, sheet.Feature11Records);
  sheet.Eof()->SaveToStream(writer, nullptr);
}

}  // namespace

// Saves one sheet, or only the part of it inside range. It throws SectionNotLoaded before writing
// anything when the BOF is absent, or the EOF for a sheet that was not kept unread; an unread
// sheet carries its EOF among its kept records. With rules null no conditional formats are
// written, and saveData may be null too.
void SaveSheetSection(TSheet& sheet, IRecordWriter& writer, const TXlsCellRange* range, ICFRuleWriter* rules,
                      const TSaveData* saveData) {
  if (sheet.SheetType() == TSheetType::Other) {
    // A sheet kept unread: its BOF and every record read after it, its EOF included.
    if (!sheet.Bof()) RaiseXlsAdapterError(TXlsAdapterError::SectionNotLoaded);
    sheet.Bof()->SaveToStream(writer, nullptr);
    WriteKept(writer, sheet.KeptRecords);
    return;
  }
  if (!sheet.Bof() || !sheet.Eof()) RaiseXlsAdapterError(TXlsAdapterError::SectionNotLoaded);
  // The drawings' records (objects, header and footer pictures) as they stand now.
  if (range == nullptr) {
    // Done before the measuring pass, because the sizes of the records count towards positions.
    // For a range it is skipped, as WriteSheetParts then leaves both parts out.
    sheet.DrawingToFile(true);
    sheet.HeaderImages.BeforeSave(true);
  }
  // Has to come after the refresh above, since WriteChartSheet writes the same two record lists.
  if (auto* chart = dynamic_cast<TWbChart*>(&sheet)) {
    WriteChartSheet(*chart, writer, range);
    return;
  }
  TSaveData ruleData;
  // Without saveData only the style count is filled in, and the other settings keep their
  // defaults.
  if (saveData == nullptr && sheet.Globals) ruleData.StyleXFCount = sheet.Globals->Styles.StyleXFs.Count();
  const TSaveData& save = saveData ? *saveData : ruleData;
  // The INDEX record, written before them, points at the DEFCOLWIDTH and DBCELL records: a first
  // pass only measures where they fall.
  TSectionPositions positions;
  if (SheetKindWritesPart(sheet.SheetType(), TSheetPart::Index, range == nullptr)) {
    // The two passes must yield records of the same sizes. Anything that changed the sheet's
    // output between them would make the INDEX point at the wrong places.
    TSizeCountingWriter counter;
    WriteSheetParts(sheet, counter, range, rules, save, nullptr, &positions);
  }
  // For a kind without an INDEX the positions are still empty here, and nothing reads them.
  WriteSheetParts(sheet, writer, range, rules, save, &positions, nullptr);
}

namespace {

// INDEX: the first row and the row after the last, the stream position of DEFCOLWIDTH and of each
// DBCELL (positions nil: zeros of the same size, for measuring).
void WriteIndex(const TSheet& sheet, IRecordWriter& writer, const TXlsCellRange* range, const TSaveData& save,
                const TSectionPositions* positions) {
  // The plan is made from the same sheet and range in both passes, so the row bounds and the block
  // count agree between them.
  const TCellRowPlan plan = TCellRowPlan::Of(sheet, range);
  std::vector<uint8_t> d;
  auto put32 = [&d](int64_t v) { rtl::AppendLE<uint32_t>(d, static_cast<uint32_t>(v)); };
  put32(0);
  // A negative FirstRow means there are no rows, and both bounds are 0. Rows 3..9 give 3 and 10.
  put32(plan.FirstRow < 0 ? 0 : plan.FirstRow);
  put32(plan.FirstRow < 0 ? 0 : plan.LastRow + 1);
  // The measured positions are counted within this sheet's own output; the offset turns them into
  // positions in the stream. A measured 250 with an offset of 1000 is stored as 1250.
  put32(positions ? save.StreamOffset + positions->DefColWidth : 0);
  const int32_t blocks = plan.BlockCount();
  for (int32_t i = 0; i < blocks; ++i) {
    // A block without a measured position still takes its four bytes, so the length depends on the
    // block count alone: three blocks give 16 + 12 = 28 bytes in both passes.
    const bool known = positions && static_cast<size_t>(i) < positions->DbCells.size();
    put32(known ? save.StreamOffset + positions->DbCells[static_cast<size_t>(i)] : 0);
  }
  WriteRecord(writer, Biff8Id::Index, d);
}

}  // namespace

// Writes the parts one after another, so the order of TSheetPart is the order of the records in
// the stream and a new part has to be placed there with care. SaveSheetSection passes measured in
// the first pass and index in the second, never both; a part without a case falls to the default
// and writes nothing.
void WriteSheetParts(TSheet& sheet, IRecordWriter& out, const TXlsCellRange* range, ICFRuleWriter* rules,
                     const TSaveData& save, const TSectionPositions* index, TSectionPositions* measured) {
  // Everything below has to write through this wrapper and not to out directly, or Position would
  // fall behind and the INDEX with it.
  TPositionWriter writer(out);
  const TSheetType kind = sheet.SheetType();
  const bool whole = range == nullptr;
  const bool dialog = kind == TSheetType::Dialog;
  for (int32_t p = 0; p < kSheetPartCount; ++p) {
    const TSheetPart part = static_cast<TSheetPart>(p);
    if (!SheetKindWritesPart(kind, part, whole)) continue;
    switch (part) {
      case TSheetPart::Bof:
        sheet.Bof()->SaveToStream(writer, nullptr);
        break;
      case TSheetPart::Index:
        WriteIndex(sheet, writer, range, save, index);
        break;
      case TSheetPart::Intl:
        if (const auto* macro = dynamic_cast<const TMacroSheet*>(&sheet); macro && macro->International)
          WriteWord(writer, TMacroSheet::IntlId, 0);
        break;
      case TSheetPart::CalcOptions:
        if (sheet.Globals) sheet.Globals->CalcOptions.SaveToStream(writer);
        break;
      case TSheetPart::SheetGlobals:
        WriteSheetGlobals(sheet, writer, range);
        break;
      case TSheetPart::PageSetup:
        WritePageSetup(sheet.PageSetup, writer, sheet.IsChartSheet());
        break;
      case TSheetPart::Protection:
        WriteProtection(sheet.Protection, writer);
        break;
      case TSheetPart::Columns:
        // Taken before the columns are written. The INDEX expects DEFCOLWIDTH at this place, so
        // WriteColumns has to begin with that record.
        if (measured) measured->DefColWidth = writer.Position;
        WriteColumns(sheet.Columns, writer, range, save, !dialog);
        break;
      case TSheetPart::StandardWidth:
        WriteStandardWidth(sheet.Columns, writer);
        break;
      case TSheetPart::Notes:
        WriteNotes(sheet.Notes, writer);
        break;
      case TSheetPart::ProtectionFeatures:
        WriteProtectionFeatures(sheet.Protection, writer);
        break;
      case TSheetPart::BackgroundPicture:
        if (sheet.BackgroundPicture) sheet.BackgroundPicture->SaveToStream(writer, nullptr);
        break;
      case TSheetPart::Cells: {
        // The cell writer reports DBCELL positions from the start of the cells; adding this start
        // makes them count from the sheet's beginning. A DBCELL at 40 in cells that start at 500
        // is kept as 540.
        const int64_t start = writer.Position;
        std::vector<int64_t> dbCells;
        WriteSheetCells(sheet, writer, range, save, measured ? &dbCells : nullptr);
        if (measured)
          for (int64_t at : dbCells) measured->DbCells.push_back(start + at);
        break;
      }
      case TSheetPart::Drawing:
        WriteKept(writer, sheet.Drawing.Records);
        break;
      case TSheetPart::HeaderImages:
        WriteKept(writer, sheet.HeaderImages.Records);
        break;
      case TSheetPart::Windows:
        for (const auto& w : sheet.Windows)
          if (w) w->SaveToStream(writer, dialog);
        break;
      case TSheetPart::MergedCells:
        // A null range stands for the whole sheet here, because this call takes a range and not a
        // pointer.
        sheet.MergedCells.SaveToStream(writer, range ? *range : TXlsCellRange::CreateNull());
        break;
      case TSheetPart::SortAndFilter:
        WriteSortAndFilter(sheet.SortAndFilter, writer, kind == TSheetType::Macro);
        break;
      case TSheetPart::PivotViews:
        WriteKept(writer, sheet.PivotViews.Records);
        break;
      case TSheetPart::Scenarios:
        sheet.Scenarios.SaveToStream(writer);
        break;
      case TSheetPart::DataConsolidation:
        sheet.DataConsolidation.SaveToStream(writer);
        break;
      case TSheetPart::QueryTables:
        sheet.QueryTables.SaveToStream(writer);
        break;
      case TSheetPart::CustomViews:
        WriteCustomViews(sheet.CustomViews, writer, range, sheet.IsChartSheet());
        break;
      case TSheetPart::ConditionalFormats:
        // A fresh writer for each pass starts its ids at 1 again, so the measured records and the
        // written ones match.
        if (rules) TConditionalFormatWriter(*rules).Write(writer, sheet.ConditionalFormats, range);
        break;
      case TSheetPart::HLinks:
        // Once loaded, this list replaces the stored records in Hyperlinks; writing both would
        // save the links twice.
        if (sheet.HLinks.Loaded) {
          // The links as the interface holds them, edits included.
          for (int32_t i = 0; i < sheet.HLinks.Count(); ++i) {
            WriteRecord(writer, Biff8Id::HLink, WriteBiff8HyperLink(sheet.HLinks.Item(i)));
            const std::vector<uint8_t> tip = WriteBiff8ScreenTip(sheet.HLinks.Item(i));
            // The tooltip goes right behind the link it belongs to, and an empty body means the
            // link has none.
            if (!tip.empty()) WriteRecord(writer, Biff8Id::HLinkTooltip, tip);
          }
          break;
        }
        for (const auto& link : sheet.Hyperlinks) {
          if (link.Link) link.Link->SaveToStream(writer, nullptr);
          if (link.ScreenTip) link.ScreenTip->SaveToStream(writer, nullptr);
        }
        break;
      case TSheetPart::DataValidations: {
        // The validations as the interface holds them, edits included. Records never read through the
        // interface are written as they were read, with the sheet's kept records.
        if (sheet.DataValidations.HasPending()) break;
        const TDataValidationRecords dv = Biff8DataValidationRecords(sheet.DataValidations, range);
        // With no DV record to follow it, the DVAL is left out as well.
        if (dv.DV.empty()) break;
        WriteRecord(writer, Biff8Id::DVal, dv.DVal);
        for (const std::vector<uint8_t>& body : dv.DV) WriteRecord(writer, Biff8Id::Dv, body);
        break;
      }
      case TSheetPart::CodeName:
        WriteCodeName(sheet, writer);
        break;
      case TSheetPart::SheetExt:
        // SetTabColor empties SheetExt for the automatic colour, and the sheet then has no such
        // record.
        if (!sheet.SheetExt.empty()) WriteRecord(writer, Biff8Id::SheetExt, sheet.SheetExt);
        break;
      case TSheetPart::Feature11Records:
        WriteKept(writer, sheet.Feature11Records);
        break;
      case TSheetPart::KeptRecords:
        for (const auto& r : sheet.KeptRecords) {
          // DVAL and DV come from the validations once they are read.
          const bool validation = r && (r->Id() == Biff8Id::DVal || r->Id() == Biff8Id::Dv);
          // This test and the one in the DataValidations part have to stay opposite. While
          // validations are pending only the kept records are written, and afterwards only the
          // records built from the validations; otherwise they would be saved twice or not at all.
          if (r && !(validation && !sheet.DataValidations.HasPending())) r->SaveToStream(writer, nullptr);
        }
        break;
      case TSheetPart::Eof:
        sheet.Eof()->SaveToStream(writer, nullptr);
        break;
      default:
        // Parts whose records this engine does not write (their writers belong to the write side).
        break;
    }
  }
}

}  // namespace workbook
