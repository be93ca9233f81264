// Sheet windows (WINDOW2, SCL, PLV, PANE), selections, manual page breaks and the small sheet
// records (GUTS, DEFAULTROWHEIGHT, SYNC), alone and through scripted worksheet streams.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "tests/workbook/foundations/xls_error_of.h"
#include "tests/workbook/model/record_bytes.h"
#include "workbook/foundations/error_trace.h"
#include "workbook/foundations/sheet_limits.h"
#include "workbook/foundations/xls_adapter_errors.h"
#include "workbook/model/facade/xls_file.h"
#include "workbook/model/facade/xls_file_internals.h"
#include "workbook/model/page_breaks.h"
#include "workbook/model/sheet.h"
#include "workbook/model/sheet_selection.h"
#include "workbook/model/sheet_small_records.h"
#include "workbook/model/window_records.h"
#include "workbook/model/workbook_globals.h"

namespace workbook {
namespace {

using test_bytes::Bytes;
using test_bytes::Put16;
using test_bytes::Words;

// Keeps records in memory instead of a file. WriteHeader opens a new entry and drops the announced
// length, so Data holds just the bytes that were really written. WriteBytes adds to the last
// entry, so a body written in several pieces ends up as one. A header has to come first, because
// back() on an empty vector is undefined.
struct TSheetGeometryCapture final : IRecordWriter {
  struct Rec {
    int32_t Id;
    Bytes Data;
  };
  std::vector<Rec> Records;
  void WriteHeader(int32_t id, int32_t) override { Records.push_back({id, {}}); }
  void WriteBytes(const uint8_t* data, size_t count) override {
    Records.back().Data.insert(Records.back().Data.end(), data, data + count);
  }
};

// Builds a SELECTION body: one pane byte, four words, then six bytes for each stored range, 9 + 6
// * stored bytes in all. The declared count and the number of ranges really appended are separate
// arguments, so a test can announce 40 ranges and supply 2.
Bytes Selection(uint8_t pane, uint32_t row, uint32_t col, uint32_t index, uint32_t count, uint32_t stored) {
  Bytes d{pane};
  for (uint32_t w : {row, col, index, count}) Put16(d, w);
  for (uint32_t i = 0; i < stored; ++i) {
    Put16(d, i);
    Put16(d, i + 1);
    // Columns take one byte each, so they wrap at 200 to stay in range: for i = 1366 the pair is
    // 166 and 167.
    d.push_back(static_cast<uint8_t>(i % 200));
    d.push_back(static_cast<uint8_t>(i % 200 + 1));
  }
  return d;
}

TEST(SheetWindow, SclZoom) {
  struct {
    uint32_t num, den;
    // The zoom is num * 100 / den cut to a whole number, so 1/8 gives 12 and not 12.5. A zero
    // denominator gives 100 instead of a division by zero, while a zero numerator gives 0.
    int32_t zoom;
  } cases[] = {{3, 4, 75}, {3, 2, 150}, {1, 0, 100}, {1, 8, 12}, {0, 5, 0}};
  for (const auto& c : cases) {
    TSCLRecord scl(TSCLRecord::SclId, Words({c.num, c.den}), nullptr);
    EXPECT_EQ(scl.GetZoom(), c.zoom) << c.num << "/" << c.den;
  }
  struct {
    int32_t set, num;
  } sets[] = {{5, 10}, {-3, 10}, {1000, 400}, {150, 150}};
  // CreateZoom limits the zoom to 10..400 and stores it as a fraction over 100, so -3 becomes
  // 10/100 and 1000 becomes 400/100.
  for (const auto& s : sets) {
    TRecordPtr<TSCLRecord> scl(TSCLRecord::CreateZoom(s.set));
    EXPECT_EQ(scl->Data, Words({static_cast<uint32_t>(s.num), 100})) << s.set;
  }
  TSCLRecord shortScl(TSCLRecord::SclId, Bytes{7}, nullptr);  // a short body reads as zeros past its end
  // The denominator lies past the single byte, reads as zero and so takes the same path as 1/0
  // above.
  EXPECT_EQ(shortScl.GetZoom(), 100);
}

TEST(SheetWindow, Window2LengthsAndChartSheetOptions) {
  // Five words make the short 10-byte form, which has no zoom words: both zooms stay 0 and the
  // size stays 10. A 16-byte body, longer than this form but short of the 18-byte one, is refused
  // with error 4.
  TRecordPtr<TWindow2Record> w(TWindow2Record::CreateFromData(0x023E, Words({0x06B6, 3, 4, 8, 0})));
  EXPECT_EQ(w->NormalZoom, 0);
  EXPECT_EQ(w->PageBreakPreviewZoom, 0);
  EXPECT_EQ(w->FirstVisibleRow, 3);
  EXPECT_EQ(w->FirstVisibleCol, 4);
  EXPECT_EQ(w->TotalSizeNoHeaders(), 10);
  EXPECT_EQ(XlsErrorOf([] { TWindow2Record::CreateFromData(0x023E, Bytes(16, 0)); }), 4);

  // In the 18-byte form the sixth word is the page break preview zoom (60) and the seventh the
  // normal zoom (150).
  TRecordPtr<TWindow2Record> full(
      TWindow2Record::CreateFromData(0x023E, Words({0x060F, 0, 0, 64, 0, 60, 150, 7, 0})));
  EXPECT_EQ(full->NormalZoom, 150);
  EXPECT_EQ(full->PageBreakPreviewZoom, 60);
  EXPECT_TRUE(full->GetFrozen());
  EXPECT_TRUE(full->GetShowFormulas());
  EXPECT_TRUE(full->GetHideZeroValues());
  full->IsChartSheet = true;  // a chart sheet's window: no gridlines, headers or formulas, zeros shown
  // The chart sheet flag changes what these getters report, not the stored options. That is why
  // the selected state still shows through, and why the record saved below still starts with
  // 0x060F.
  EXPECT_FALSE(full->GetShowFormulas());
  EXPECT_FALSE(full->GetShowGridLines());
  EXPECT_FALSE(full->GetShowRowColHeaders());
  EXPECT_FALSE(full->GetHideZeroValues());
  EXPECT_TRUE(full->GetSelected());

  full->IsChartSheet = false;
  // A zoom of 5 is raised to the minimum of 10, but 0 is let through as it is, so it must not be
  // clamped like other small values.
  full->SetNormalZoom(5);
  EXPECT_EQ(full->NormalZoom, 10);
  full->SetNormalZoom(0);
  EXPECT_EQ(full->NormalZoom, 0);
  TRecordPtr<TBaseRecord> copy(full->CopyTo(nullptr));  // a copied window is neither selected nor shown
  EXPECT_FALSE(static_cast<TWindow2Record&>(*copy).GetSelected());
  TSheetGeometryCapture out;
  full->SaveToStream(out, nullptr);
  ASSERT_EQ(out.Records.size(), 1u);
  // Just the normal zoom word differs from the loaded body, 150 having become 0. The options are
  // unchanged, so clearing the selection in the copy did not reach the source.
  EXPECT_EQ(out.Records[0].Data, Words({0x060F, 0, 0, 64, 0, 60, 0, 7, 0}));
}

TEST(SheetWindow, PaneGeometry) {
  struct {
    // Pane 0 is bottom right, 1 top right, 2 bottom left and 3 top left. Without a column split (x
    // = 0) the right panes do not exist, and without a row split (y = 0) the bottom ones do not.
    // FixActivePane moves an active pane that is missing to its neighbour, so 1 becomes 3 for {0,
    // 3}, and keeps one that exists, as for {2, 3, 1}.
    int32_t x, y, active, fixed, bottomRight;
  } cases[] = {{2, 0, 0, 1, 1}, {0, 3, 0, 2, 2}, {0, 0, 0, 3, 3}, {2, 3, 0, 0, 0},
               {0, 3, 1, 3, 2}, {2, 0, 2, 3, 1}, {2, 3, 1, 1, 0}};
  for (const auto& c : cases) {
    TRecordPtr<TPaneRecord> p(
        TPaneRecord::CreateFromData(0x41, Words({uint32_t(c.x), uint32_t(c.y), 0, 0, uint32_t(c.active)})));
    p->FixActivePane();
    EXPECT_EQ(p->ActivePane, c.fixed) << c.x << "," << c.y << "," << c.active;
    EXPECT_EQ(p->BottomRightPane(), c.bottomRight);
  }
  TRecordPtr<TPaneRecord> none(TPaneRecord::Create());
  // An unsplit window has the top left pane alone.
  EXPECT_TRUE(none->HasPane(3));
  EXPECT_FALSE(none->HasPane(0) || none->HasPane(1) || none->HasPane(2));

  TRecordPtr<TPaneRecord> p(TPaneRecord::Create());
  p->Y = 4;
  p->FirstVisibleRow = 4;
  const TXlsCellRange rows = TXlsCellRange::Create(1, 0, 1, WbConsts::MaxColumnIndex);
  // Three copies of a one-row range go in above the split at row 4, so the split and the first
  // visible row both move to 7.
  p->ArrangeInsertRange(rows, 3, 0, true);
  EXPECT_EQ(p->Y, 7);
  EXPECT_EQ(p->FirstVisibleRow, 7);
  // A count of -1 deletes the ten rows 2 to 11. The split at 7 lies inside them, so it drops to
  // the top of the deleted block, 2, and not to 7 - 10 = -3.
  p->ArrangeInsertRange(TXlsCellRange::Create(2, 0, 11, WbConsts::MaxColumnIndex), -1, 0, true);
  EXPECT_EQ(p->Y, 2);
  EXPECT_EQ(p->FirstVisibleRow, 2);
  // The same insert with the last argument false leaves the split where it is.
  p->ArrangeInsertRange(rows, 3, 0, false);
  EXPECT_EQ(p->Y, 2);

  TRecordPtr<TPaneRecord> shortPane(TPaneRecord::CreateFromData(0x41, Words({1, 2})));  // zeros past the end
  EXPECT_EQ(shortPane->X, 1);
  EXPECT_EQ(shortPane->Y, 2);
  EXPECT_EQ(shortPane->ActivePane, 0);
  // 70000 does not fit the 16-bit word of the record, so saving raises error 49 instead of writing
  // a truncated row.
  shortPane->FirstVisibleRow = 70000;
  TSheetGeometryCapture out;
  EXPECT_EQ(XlsErrorOf([&] { shortPane->SaveToStream(out, nullptr); }), 49);
}

TEST(SheetWindow, PageLayoutView) {
  TRecordPtr<TPlvRecord> plv(TPlvRecord::CreateWith(120, true, false, true));
  // The body repeats the record id in its first word.
  EXPECT_EQ(plv->GetWord(0), TPlvRecord::PlvId);
  EXPECT_EQ(plv->GetZoom(), 120);
  EXPECT_TRUE(plv->GetPageLayoutView());
  EXPECT_FALSE(plv->GetShowRuler());
  // Whitespace is stored the other way round: the last argument true means hidden, so the getter
  // reads false. Turning it on below clears that bit and leaves the page layout bit alone, giving
  // a flag byte of 1.
  EXPECT_FALSE(plv->GetShowWhitespace());
  plv->SetZoom(2);
  EXPECT_EQ(plv->GetZoom(), 10);
  plv->SetShowWhitespace(true);
  EXPECT_EQ(plv->Data[14], 1);
}

TEST(SheetSelection, RecordsMergePerPane) {
  TSheetSelection sel;
  auto load = [&](const Bytes& d) { sel.LoadFromRecord(TBiff8SelectionRecord(0x1D, d, nullptr)); };
  load(Selection(3, 5, 6, 2, 1367, 1367));
  // A second record for the same pane adds its ranges to those already loaded, 1367 + 10 = 1377,
  // while its active cell and active index replace the earlier ones.
  load(Selection(3, 7, 8, 9, 10, 10));
  load(Selection(5, 1, 1, 0, 1, 1));  // no pane 5: ignored
  ASSERT_NE(sel.GetPaneSelection(3), nullptr);
  EXPECT_EQ(sel.GetSelectedRanges(3).size(), 1377u);
  EXPECT_EQ(sel.GetPaneSelection(3)->ActiveRangeIndex, 9);
  // The record holds zero-based 7, 8 and the address is one-based, hence 8, 9.
  EXPECT_EQ(sel.GetActiveCell(3), TCellAddress::Create(8, 9));
  EXPECT_EQ(sel.GetActiveRangeIndex(3), 9);
  EXPECT_EQ(sel.GetPaneSelection(0), nullptr);
  // A pane without a selection answers with a null pointer, a cleared address and index 0, so
  // callers can ask for any of the four panes.
  EXPECT_EQ(sel.GetActiveCell(0), TCellAddress::Clear());
  EXPECT_EQ(sel.GetActiveRangeIndex(0), 0);

  TRecordPtr<TWindow2Record> notFrozen(TWindow2Record::Create(false));
  TSheetGeometryCapture out;
  // Without a PANE and not frozen, pane 3 is the one saved. Its 1377 ranges are split at 1367 per
  // record, and each record repeats the 9-byte head.
  sel.SaveToStream(out, notFrozen.get(), nullptr);
  ASSERT_EQ(out.Records.size(), 2u);
  EXPECT_EQ(out.Records[0].Data.size(), 9u + 6 * 1367);
  EXPECT_EQ(out.Records[1].Data.size(), 9u + 6 * 10);
  // Each 13 is the 4-byte record header plus the 9-byte head.
  EXPECT_EQ(sel.TotalSize(notFrozen.get(), nullptr), 13 + 6 * 1367 + 13 + 6 * 10);

  // A count past the data reads the ranges present; a body shorter than its head reads zeros.
  TSheetSelection other;
  other.LoadFromRecord(TBiff8SelectionRecord(0x1D, Selection(0, 1, 2, 5, 40, 2), nullptr));
  EXPECT_EQ(other.GetSelectedRanges(0).size(), 2u);
  EXPECT_EQ(other.GetActiveRangeIndex(0), 0);  // stored index past the last range
  // The pane number comes from the first byte, so pane 2 gets a selection, but the count reads as
  // zero and no ranges follow.
  other.LoadFromRecord(TBiff8SelectionRecord(0x1D, Bytes{2, 1}, nullptr));
  EXPECT_EQ(other.GetSelectedRanges(2).size(), 0u);
}

TEST(SheetSelection, WhichPanesAreSaved) {
  TSheetSelection sel;
  // Every pane gets a selection, so the results below depend on the window and the PANE alone.
  for (int32_t pane = 0; pane < 4; ++pane)
    sel.SetPaneSelection(pane, {TXlsCellRange::Create(0, 0, 0, 0)}, -1, -1, 0);
  TRecordPtr<TWindow2Record> w(TWindow2Record::Create(false));
  TRecordPtr<TPaneRecord> p(TPaneRecord::Create());
  p->X = 2;
  p->Y = 3;
  auto shown = [&](const TPaneRecord* pane) {
    std::vector<int32_t> r;
    for (int32_t i = 0; i < 4; ++i)
      if (sel.IsPaneShown(i, w.get(), pane)) r.push_back(i);
    return r;
  };
  // An unfrozen window shows pane 3, plus the others that its splits create. A frozen one keeps
  // just its bottom right pane, which is 0 when both splits are set, and shows none if there is no
  // PANE.
  EXPECT_EQ(shown(nullptr), (std::vector<int32_t>{3}));
  EXPECT_EQ(shown(p.get()), (std::vector<int32_t>{0, 1, 2, 3}));
  w->SetFrozen(true);
  EXPECT_EQ(shown(p.get()), (std::vector<int32_t>{0}));
  EXPECT_EQ(shown(nullptr), (std::vector<int32_t>{}));
  EXPECT_FALSE(sel.IsPaneShown(3, nullptr, p.get()));

  // The selection moves from pane 0 to pane 3, so pane 0 is left empty.
  sel.MovePaneSelection(false);
  EXPECT_EQ(sel.GetPaneSelection(0), nullptr);
  ASSERT_NE(sel.GetPaneSelection(3), nullptr);
}

TEST(PageBreaks, ReadInsertDelete) {
  THPageBreakList h;
  EXPECT_FALSE(h.HasBreak(5));
  // Three entries arrive out of order with row 10 twice. The list sorts them by position and keeps
  // one break per position, here with the range 0..255 and not 2..7. The end 255, the last BIFF8
  // column, is widened to the last column of the larger grid.
  h.LoadFromBiff8Record(TBiff8HPageBreakRecord(0x1B, Words({3, 10, 0, 255, 5, 0, 255, 10, 2, 7})));
  ASSERT_EQ(h.Count(), 2);
  EXPECT_EQ(h.GetItem(0).GetPosition(), 5);
  EXPECT_EQ(h.GetItem(1).GetPosition(), 10);
  EXPECT_EQ(h.GetItem(1).GetRangeStart(), 0);
  EXPECT_EQ(h.GetItem(1).GetRangeEnd(), WbConsts::MaxColumnIndex);

  h.AddBreak(20, false);
  // A break added with false moves when rows are inserted exactly at its position, so 10 becomes
  // 13. The break at 5 lies before the insert and stays.
  h.InsertRowsOrColumns(10, 3);
  EXPECT_TRUE(h.HasBreak(13));
  EXPECT_TRUE(h.HasBreak(23));
  EXPECT_TRUE(h.HasBreak(5));

  THPageBreakList stays;
  // A break added with true holds its place when the insert happens exactly there; the one at 20
  // moves either way.
  stays.AddBreak(10, true);
  stays.AddBreak(20, false);
  stays.InsertRowsOrColumns(10, 3);
  EXPECT_TRUE(stays.HasBreak(10));
  EXPECT_TRUE(stays.HasBreak(23));
  stays.DeleteRowsOrColumns(10, 3);  // the break at 10 stays on insert and survives
  EXPECT_TRUE(stays.HasBreak(10));
  EXPECT_TRUE(stays.HasBreak(20));

  THPageBreakList del;
  for (int32_t r : {10, 11, 12, 20}) del.AddBreak(r, false);
  // Rows 10 to 12 go together with their breaks, and the break at 20 moves up by three to 17.
  del.DeleteRowsOrColumns(10, 3);
  ASSERT_EQ(del.Count(), 1);
  EXPECT_EQ(del.GetItem(0).GetPosition(), 17);

  THPageBreakList last;
  last.AddBreak(WbConsts::MaxRowIndex - 1, false);
  // A break pushed past the last row is an error (49) and is not dropped silently; for columns the
  // code is 50.
  EXPECT_EQ(XlsErrorOf([&] { last.InsertRowsOrColumns(0, 5); }), 49);
  TVPageBreakList v;
  v.AddBreak(WbConsts::MaxColumnIndex, false);
  EXPECT_EQ(v.GetItem(0).GetRangeEnd(), WbConsts::MaxRowIndex);
  EXPECT_EQ(XlsErrorOf([&] { v.InsertRowsOrColumns(1, 1); }), 50);
  // Copying a list onto itself must go through without an error, which XlsErrorOf reports as 0.
  EXPECT_EQ(XlsErrorOf([&] { v.CopyFrom(v); }), 0);

  // A count larger than the entries present reads the entries there are.
  TVPageBreakList shortList;
  shortList.LoadFromBiff8Record(TBiff8VPageBreakRecord(0x1A, Words({9, 4, 0, 65535})));
  ASSERT_EQ(shortList.Count(), 1);
  EXPECT_EQ(shortList.GetItem(0).GetRangeEnd(), WbConsts::MaxRowIndex);
  // The range end, widened to MaxRowIndex on load, goes back to 65535 when written.
  EXPECT_EQ(shortList.GetItem(0).GetBiff8Bytes(), Words({4, 0, 65535}));
}

// Saving: the record of the whole sheet or of a range's breaks, the size, the 1023-break limit as an
// error or a cut with a trace report naming the sheet.
TEST(PageBreaks, Save) {
  THPageBreakList h;
  for (int32_t r : {30, 5, 12}) h.AddBreak(r, false);
  TSheetGeometryCapture all;
  h.SaveToStream(all, true, u"S", nullptr);
  ASSERT_EQ(all.Records.size(), 1u);
  EXPECT_EQ(all.Records[0].Id, 0x001B);
  EXPECT_EQ(all.Records[0].Data, Words({3, 5, 0, 255, 12, 0, 255, 30, 0, 255}));
  // 4 bytes of header, 2 of count and 3 * 6 of breaks make 24.
  EXPECT_EQ(h.TotalSize(nullptr), 24);

  struct Case {
    TXlsCellRange range;
    int32_t first, count;
  };
  // The sorted breaks are 5, 12 and 30, and both ends of the range count: rows 6 to 30 select two
  // breaks from index 1. When nothing falls inside, first and count are both 0, the size is 0 and
  // no record is written, not even an empty one.
  const Case cases[] = {{TXlsCellRange::Create(6, 0, 30, 3), 1, 2},
                        {TXlsCellRange::Create(0, 0, 5, 3), 0, 1},
                        {TXlsCellRange::Create(13, 0, 29, 3), 0, 0},
                        {TXlsCellRange::Create(31, 0, 99, 3), 0, 0}};
  for (const Case& c : cases) {
    int32_t first = -1, count = -1;
    h.GetRangeToSave(c.range, first, count);
    EXPECT_EQ(first, c.first) << c.range.Top;
    EXPECT_EQ(count, c.count) << c.range.Top;
    EXPECT_EQ(h.TotalSize(&c.range), c.count ? 6 * c.count + 6 : 0);
    TSheetGeometryCapture part;
    h.SaveToStream(part, true, u"S", &c.range);
    EXPECT_EQ(part.Records.size(), c.count ? 1u : 0u);
  }
  // Vertical breaks select by column; a range end past the BIFF8 limits cannot be written.
  TVPageBreakList v;
  // The breaks are appended out of order, yet column 2 is found at index 0, because the list is
  // sorted before the range is looked up. Column 300 lies outside 0..255 and is not counted.
  v.AppendBreak(300, 0, 10, false);
  v.AppendBreak(2, 0, 10, false);
  int32_t first = -1, count = -1;
  v.GetRangeToSave(TXlsCellRange::Create(0, 0, 0, 255), first, count);
  EXPECT_EQ(first, 0);
  EXPECT_EQ(count, 1);
  TSheetGeometryCapture wide;
  EXPECT_EQ(XlsErrorOf([&] { v.SaveToStream(wide, true, u"S", nullptr); }), 50);

  THPageBreakList many;
  for (int32_t r = 1; r <= 1100; ++r) many.AddBreak(r, false);
  // The size is already capped at 1023 breaks, so it matches the cut record and not the 1100
  // breaks in the list.
  EXPECT_EQ(many.TotalSize(nullptr), 6 * 1023 + 6);
  TSheetGeometryCapture refused;
  // The error comes before the header is written, so the output stays empty.
  EXPECT_EQ(XlsErrorOf([&] { many.SaveToStream(refused, true, u"Big", nullptr); }), 36);
  EXPECT_TRUE(refused.Records.empty());
  std::vector<std::u16string> sheets;
  // The handler holds a reference to the local vector, so it has to be removed again before that
  // vector goes out of scope.
  SetErrorTraceHandler(
      [&sheets](void*, const TVadiDazErrorInfo& info) {
        // The kind is checked first, because the static_cast is valid only for this error type.
        if (info.ErrorKind == TXlsTooManyPageBreaksError::Kind)
          sheets.push_back(static_cast<const TXlsTooManyPageBreaksError&>(info).SheetName);
      },
      nullptr);
  TSheetGeometryCapture cut;
  many.SaveToStream(cut, false, u"Big", nullptr);
  SetErrorTraceHandler(nullptr, nullptr);
  ASSERT_EQ(cut.Records.size(), 1u);
  EXPECT_EQ(cut.Records[0].Data.size(), 2u + 6 * 1023);
  // The count word is stored low byte first and must state the number written: 255 + 256 * 3 =
  // 1023.
  EXPECT_EQ(cut.Records[0].Data[0] + 256 * cut.Records[0].Data[1], 1023);
  EXPECT_EQ(sheets, std::vector<std::u16string>({u"Big"}));
}

TEST(SmallSheetRecords, GutsAndDefaultRowHeight) {
  struct {
    // The stored number of levels is the deepest level plus one, and the gutter is 17 + 12 *
    // levels: level 3 gives 4 levels and 65. Levels above 7 count as 7; zero and negative ones
    // clear both values.
    int32_t level, size, levels;
  } cases[] = {{3, 65, 4}, {0, 0, 0}, {-2, 0, 0}, {1, 41, 2}, {7, 113, 8}, {9, 113, 8}};
  for (const auto& c : cases) {
    TRecordPtr<TGutsRecord> g(TGutsRecord::Create());
    EXPECT_TRUE(g->NeedsRecalc);
    g->SetColOutlineLevels(c.level);
    EXPECT_EQ(g->GetColGutterSize(), c.size) << c.level;
    EXPECT_EQ(g->GetColOutlineLevels(), c.levels) << c.level;
    g->SetRowOutlineLevels(c.level);
    EXPECT_EQ(g->GetRowOutlineLevels(), c.levels) << c.level;
  }
  TRecordPtr<TDefaultRowHeightRecord> d(TDefaultRowHeightRecord::Create());
  EXPECT_EQ(d->GetHeight(), 255);
  // Heights are kept within 0..8190.
  d->SetHeight(10000);
  EXPECT_EQ(d->GetHeight(), 8190);
  d->SetHeight(-5);
  EXPECT_EQ(d->GetHeight(), 0);
}

TEST(SmallSheetRecords, ScriptedSheetWithFrozenPanesBreaksAndSelection) {
  TWorkbookGlobals g;
  TWorkSheet sheet(&g);
  Bytes stream;
  // Appends one whole record, with id and length as words in front of the body, so the length
  // always agrees with the bytes that follow.
  auto record = [&](int32_t id, const Bytes& d) {
    Put16(stream, static_cast<uint32_t>(id));
    Put16(stream, static_cast<uint32_t>(d.size()));
    stream.insert(stream.end(), d.begin(), d.end());
  };
  record(0x0080, Words({0, 0, 1, 0}));
  record(0x0080, Words({41, 0, 2, 0}));  // the second GUTS replaces the first
  record(0x001B, Words({2, 4, 0, 255, 9, 0, 255}));
  record(0x001A, Words({1, 3, 0, 65535}));
  record(0x0097, Words({4, 2}));
  record(0x023E, Words({0x06BE, 0, 0, 64, 0, 0, 0, 0, 0}));  // frozen
  // One row and one column are frozen and the active pane is 0, which is why the selection that
  // follows is given for pane 0.
  record(0x0041, Words({1, 1, 1, 1, 0}));
  record(0x001D, Selection(0, 3, 4, 0, 1, 1));
  record(0x000A, {});
  TBiffRecordStream s(stream.data(), stream.size());
  sheet.LoadFromStream(s, nullptr);
  ASSERT_NE(sheet.SheetGlobals.Guts, nullptr);
  EXPECT_EQ(sheet.SheetGlobals.Guts->GetRowOutlineLevels(), 2);
  // Outline data read from a file is taken as valid, unlike a record made with Create, which
  // starts out needing a recalculation.
  EXPECT_FALSE(sheet.SheetGlobals.Guts->NeedsRecalc);
  EXPECT_TRUE(sheet.SheetGlobals.HPageBreaks.HasBreak(4));
  EXPECT_TRUE(sheet.SheetGlobals.HPageBreaks.HasBreak(9));
  EXPECT_TRUE(sheet.SheetGlobals.VPageBreaks.HasBreak(3));
  ASSERT_NE(sheet.SheetGlobals.Sync, nullptr);
  EXPECT_EQ(sheet.SheetGlobals.Sync->Row, 4);
  EXPECT_EQ(sheet.SheetGlobals.Sync->Column, 2);
  TWindow& w = sheet.GetCurrentWindow();
  EXPECT_TRUE(w.GetFrozen());
  EXPECT_EQ(w.FrozenRows(), 1);
  EXPECT_EQ(w.FrozenCols(), 1);
  EXPECT_EQ(w.Selection.GetActiveCell(0), TCellAddress::Create(4, 5));
  // Every record in the stream found its own typed place, so none is left over here.
  EXPECT_TRUE(sheet.KeptRecords.empty());
}

}  // namespace
}  // namespace workbook

namespace workbook {
namespace {

// The sheet views of an xlsx file: a sheet without sheetViews gets the default window (not selected),
// zoomToFit and the elements the reader does not read stay with the window and its copies.
TEST(SheetWindow, XlsxSheetViews) {
  TXlsFile xls;
  xls.Open(std::string(TESS_SOURCE_DIR) + "/tests/fixtures/workbook/sheet_views.xlsx");
  ASSERT_EQ(xls.SheetCount(), 3);
  struct TCase {
    int32_t sheet;
    uint16_t options;
    bool selected;
    int32_t zoom;
    bool zoomToFit;
    size_t extra;
  };
  // 0x00B6 is the default that EnsureWindow2 also sets. Sheet 1 adds 0x0200, the selected bit, and
  // sheet 3 adds 0x0108 for frozen panes.
  for (const TCase& c : {TCase{1, 0x02B6, true, 85, true, 1}, TCase{2, 0x00B6, false, 100, false, 0},
                         TCase{3, 0x01BE, false, 100, false, 0}}) {
    SCOPED_TRACE(c.sheet);
    TSheet& sheet = TXlsFileInternals::GetSheet(xls, c.sheet);
    ASSERT_GE(sheet.WindowCount(), 1);
    const TWindow& w = *sheet.Windows[0];
    EXPECT_EQ(w.Options(), c.options);
    EXPECT_EQ(sheet.GetSheetSelected(0), c.selected);
    EXPECT_EQ(sheet.GetSheetZoom(0), c.zoom);
    EXPECT_EQ(w.ZoomToFit, c.zoomToFit);
    // This has to stop the test on a mismatch, since the first element is read below.
    ASSERT_EQ(w.ExtraElements.size(), c.extra);
    if (c.extra > 0) {
      EXPECT_NE(w.ExtraElements[0].find(u"t:note"), std::u16string::npos);
      const std::unique_ptr<TWindow> copy = w.Clone();
      EXPECT_TRUE(copy->ZoomToFit);
      EXPECT_EQ(copy->ExtraElements, w.ExtraElements);
    }
  }
}

// One window takes another's WINDOW2 and PANE; the other keeps its zoom and selection.
TEST(SheetWindow, TakeWindow2AndPane) {
  TWindow from, to;
  from.EnsureWindow2(0);
  from.SetOptions(0x0108 | 0x00B6);
  // Byte offset 2 of the PANE is the row split, so this freezes four rows.
  from.SetPaneWord(2, 4);
  from.SetZoom(75);
  to.EnsureWindow2(0);
  // The records are moved, not copied: the source ends up without WINDOW2 and PANE, and the
  // WINDOW2 the target already had is replaced. The zoom is not part of them, so 75 and 100 stay
  // with their own windows.
  to.TakeWindow2AndPane(from);
  EXPECT_EQ(to.Options(), 0x01BE);
  EXPECT_EQ(to.FrozenRows(), 4);
  EXPECT_FALSE(from.HasWindow2());
  EXPECT_FALSE(from.HasPane());
  EXPECT_EQ(from.GetZoom(), 75);
  EXPECT_EQ(to.GetZoom(), 100);
}

TEST(SheetWindow, WordAccessOverTheRecords) {
  TWindow w;
  EXPECT_EQ(w.NormalZoom(), 0);  // no WINDOW2: nothing
  // Without a WINDOW2 the value is dropped; the setter does not create the record, unlike
  // SetPaneWord and SetPlv below.
  w.SetNormalZoom(150);
  EXPECT_EQ(w.NormalZoom(), 0);
  w.EnsureWindow2(0);
  EXPECT_EQ(w.Options(), 0x00B6);  // neither selected nor shown
  w.SetNormalZoom(5);
  EXPECT_EQ(w.NormalZoom(), 10);
  w.SetPageBreakZoom(0);
  EXPECT_EQ(w.PageBreakZoom(), 0);
  // Offsets count bytes, so 2 is the second word, the first visible row. The write goes straight
  // to the record.
  w.SetWindow2Word(2, 7);
  EXPECT_EQ(w.FirstVisibleRow(), 7);
  EXPECT_EQ(w.Window2->FirstVisibleRow, 7);

  EXPECT_FALSE(w.HasPlv());
  // The zoom is limited to 400. The flags 5 combine page layout view (1) with hidden whitespace
  // (4).
  w.SetPlv(500, 5);
  EXPECT_EQ(w.PlvZoom(), 400);
  EXPECT_EQ(w.PlvFlags(), 5);
  EXPECT_TRUE(w.Plv->GetPageLayoutView());
  EXPECT_FALSE(w.Plv->GetShowWhitespace());

  EXPECT_FALSE(w.HasPane());
  w.SetPaneWord(2, 3);  // makes the PANE
  ASSERT_TRUE(w.HasPane());
  EXPECT_EQ(w.Pane->Y, 3);
  // Picks the bottom right pane of the current splits: 2 with rows alone, then 0 once a column
  // split is added. FixActivePane would have kept 2 there, because that pane still exists.
  w.UpdateActivePane();
  EXPECT_EQ(w.PaneWord(8), 2);
  w.SetPaneWord(0, 1);
  w.UpdateActivePane();
  EXPECT_EQ(w.PaneWord(8), 0);
  w.EnsurePane(false);
  EXPECT_FALSE(w.HasPane());

  // With -1, -1 for the active cell, the top left cell of the range is used: zero-based 1, 1 reads
  // back as 2, 2 after the move.
  w.Selection.SetPaneSelection(3, {TXlsCellRange::Create(1, 1, 2, 2)}, -1, -1, 0);
  w.MoveSelections(3, 0);
  EXPECT_EQ(w.Selection.GetPaneSelection(3), nullptr);
  ASSERT_NE(w.Selection.GetPaneSelection(0), nullptr);
  EXPECT_EQ(w.Selection.GetActiveCell(0), TCellAddress::Create(2, 2));
  w.MoveSelections(1, 0);  // pane 1 has none: pane 0 keeps its own
  EXPECT_NE(w.Selection.GetPaneSelection(0), nullptr);
}

}  // namespace
}  // namespace workbook

namespace workbook {
namespace {

TEST(SheetGeometry, LibreOfficeGeometryXls) {
  TXlsFile xls;
  xls.Open(std::string(TESS_SOURCE_DIR) + "/tests/fixtures/biff8/geometry.xls");
  EXPECT_EQ(xls.GetActiveSheet(), 2);
  // The calls without a sheet number work on the active sheet, and the file opens on sheet 2.
  xls.SetActiveSheet(1);
  // Rows and columns are one-based here, and a cell inside a merged block answers with the whole
  // block.
  EXPECT_EQ(xls.CellMergedBounds(7, 3), TXlsCellRange::Create(6, 2, 7, 4));  // C7 lies in B6:D7
  EXPECT_EQ(xls.CellMergedBounds(11, 1), TXlsCellRange::Create(10, 1, 12, 1));
  EXPECT_EQ(xls.GetSheetZoom(), 150);
  EXPECT_TRUE(xls.GetPrintLandscape());
  TSheet& sheet = TXlsFileInternals::GetSheet(xls, 1);
  TWindow& w = *sheet.Windows[0];
  EXPECT_EQ(w.FrozenRows(), 1);
  EXPECT_EQ(w.FrozenCols(), 1);
  // Both splits are set, so the bottom right pane is 0.
  EXPECT_EQ(w.Pane->BottomRightPane(), 0);
  // LibreOffice writes the selection of each of the four panes.
  for (int32_t pane = 0; pane < 4; ++pane) EXPECT_NE(w.Selection.GetPaneSelection(pane), nullptr) << pane;
  ASSERT_NE(sheet.SheetGlobals.Guts, nullptr);
  EXPECT_EQ(sheet.SheetGlobals.Guts->GetRowOutlineLevels(), 2);
}

}  // namespace
}  // namespace workbook
