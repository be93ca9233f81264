// Sheet views, print and protection settings, HEADERFOOTER, sort and filter records, custom views and
// drawing records of scripted worksheet streams.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <functional>
#include <vector>

#include "tests/workbook/foundations/xls_error_of.h"
#include "tests/workbook/model/record_bytes.h"
#include "workbook/foundations/platform_errors.h"
#include "workbook/foundations/xls_adapter_errors.h"
#include "workbook/model/sheet.h"
#include "workbook/model/workbook_globals.h"

namespace workbook {
namespace {

using test_bytes::Bytes;
using test_bytes::Put16;
using test_bytes::Words;

// Each record is written as a 16-bit id, a 16-bit byte count and then the data. Record returns the
// script itself, so calls can be chained on a temporary.
struct TSheetSettingsScript {
  Bytes Stream;
  TSheetSettingsScript& Record(int32_t id, const Bytes& data) {
    Put16(Stream, static_cast<uint32_t>(id));
    Put16(Stream, static_cast<uint32_t>(data.size()));
    Stream.insert(Stream.end(), data.begin(), data.end());
    return *this;
  }
};

// The script is taken by value, so the closing EOF record goes into a copy and the caller's script
// stays open for more records. That copy also keeps the bytes alive while the stream reads them
// through a bare pointer. Tests using this helper must not add an EOF of their own.
void SheetSettingsLoad(TSheet& sheet, TSheetSettingsScript s) {
  s.Record(0x000A, {});
  TBiffRecordStream stream(s.Stream.data(), s.Stream.size());
  sheet.LoadFromStream(stream, nullptr);
}

// Nine words make the 18-byte form of WINDOW2. The zoom words stay 0, so a sheet loaded from it
// without an SCL reads as 100 %.
Bytes Window2(uint32_t options) { return Words({options, 0, 0, 64, 0, 0, 0, 0, 0}); }

// A future-record header (id, no flags, 8 reserved bytes) followed by the body.
Bytes Future(uint32_t id, const Bytes& body) {
  // Six words, so each body starts at byte 12; the offsets used in the tests below count from
  // there.
  Bytes d = Words({id, 0, 0, 0, 0, 0});
  d.insert(d.end(), body.begin(), body.end());
  return d;
}

// Consecutive bytes from the seed: Guid(1) is 1 to 16 and Guid(40) is 40 to 55. The seeds in use
// give different GUIDs, and none gives the all-zero one that stands for the sheet itself.
Bytes Guid(uint8_t seed) {
  Bytes g(16, 0);
  for (int i = 0; i < 16; ++i) g[static_cast<size_t>(i)] = static_cast<uint8_t>(seed + i);
  return g;
}

// Copies field by field in the 4-2-2-8 layout of a GUID, so padding in the struct cannot matter.
// The integers are taken in host byte order, which matches the record on a little-endian machine.
// The input must hold at least 16 bytes.
TGuid GuidOf(const Bytes& b) {
  TGuid g;
  std::memcpy(&g.Data1, b.data(), 4);
  std::memcpy(&g.Data2, b.data() + 4, 2);
  std::memcpy(&g.Data3, b.data() + 6, 2);
  std::memcpy(g.Data4.data(), b.data() + 8, 8);
  return g;
}

// HEADERFOOTER: GUID, flags, four counts, then the texts (8-bit).
Bytes HeaderFooter(const Bytes& guid, uint8_t flags, std::initializer_list<std::string> texts) {
  // With the 12-byte header in front, the GUID is at byte 12, the flags at 28, the counts at 30
  // and the texts from 38. The texts come in the order even header, even footer, first header,
  // first footer.
  Bytes body = guid;
  Put16(body, flags);
  std::vector<std::string> t(texts);
  // Counts are in characters and leave out the flag byte before each text; texts not given count
  // 0. More than four texts would add bytes that no count describes.
  for (size_t i = 0; i < 4; ++i) Put16(body, i < t.size() ? static_cast<uint32_t>(t[i].size()) : 0);
  for (const std::string& s : t) {
    // An empty text has no flag byte either, so a reader that expected one would take the next
    // text from the wrong place.
    if (s.empty()) continue;
    body.push_back(0);
    body.insert(body.end(), s.begin(), s.end());
  }
  return Future(0x089C, body);
}

TEST(SheetViews, ZoomAndViewKinds) {
  TWorkbookGlobals g;
  TWorkSheet sheet(&g);
  SheetSettingsLoad(sheet, TSheetSettingsScript().Record(0x023E, Window2(0x06B6)));
  EXPECT_EQ(sheet.GetSheetZoom(0), 100);
  sheet.SetSheetZoom(0, 0);  // the SCL takes 10 %, the WINDOW2 normal zoom keeps 0
  EXPECT_EQ(sheet.GetSheetZoom(0), 10);
  EXPECT_EQ(sheet.GetSheetView(0).NormalZoom, 0);
  // The upper limit holds for both places: 500 becomes 400 in the SCL and in the normal zoom,
  // unlike the lower limit above, which only the SCL applies.
  sheet.SetSheetZoom(0, 500);
  EXPECT_EQ(sheet.GetSheetZoom(0), 400);
  EXPECT_EQ(sheet.GetSheetView(0).NormalZoom, 400);

  // Without any page-layout record the view still reports whitespace and ruler as shown, with a
  // layout zoom of 0 for "not set".
  TSheetView none = sheet.GetSheetView(0);
  EXPECT_TRUE(none.ShowWhitespace);
  EXPECT_TRUE(none.ShowRuler);
  EXPECT_EQ(none.PageLayoutZoom, 0);
  EXPECT_EQ(none.ViewKind, 0);

  // Only the kind is set here. The sheet zoom then reads 60 and not the 400 of the normal view, so
  // each view kind brings its own zoom.
  TSheetView pb;
  pb.ViewKind = 2;
  sheet.SetSheetView(pb, 0);
  EXPECT_EQ(sheet.GetSheetViewKind(0), 2);
  EXPECT_EQ(sheet.GetSheetZoom(0), 60);

  TSheetView layout;
  layout.ViewKind = 1;
  layout.PageLayoutZoom = 5;  // raised to 10
  layout.ShowRuler = false;
  layout.ShowWhitespace = false;
  // The raised layout zoom also becomes the sheet zoom, which is why GetSheetZoom reads 10 below.
  sheet.SetSheetView(layout, 0);
  TSheetView back = sheet.GetSheetView(0);
  EXPECT_EQ(back.ViewKind, 1);
  EXPECT_EQ(back.PageLayoutZoom, 10);
  EXPECT_FALSE(back.ShowRuler);
  EXPECT_FALSE(back.ShowWhitespace);
  EXPECT_EQ(sheet.GetSheetZoom(0), 10);
  // The sheet has one window, so index 1 is the first one out of range.
  EXPECT_THROW(sheet.GetSheetView(1), ERangeError);
}

TEST(SheetViews, FreezeSplitAndScroll) {
  TWorkbookGlobals g;
  TWorkSheet sheet(&g);
  TSheetSettingsScript s;
  s.Record(0x023E, Window2(0x06B6));
  // A SELECTION for pane 3: the pane byte, active row and column, range index, a count of 1 and
  // one 6-byte range, 15 bytes in all.
  s.Record(0x001D, Bytes{3, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0});
  SheetSettingsLoad(sheet, s);
  // With no PANE record the window has a single pane, which is number 3.
  EXPECT_EQ(sheet.GetFrozenPaneKind(0), 3);
  // Two rows and one column are frozen, which gives four panes; the active one becomes 0, the
  // lower right.
  sheet.FreezePanes(2, 1, 0);
  EXPECT_EQ(sheet.GetFrozenPanes(0), (TSheetCellPos{2, 1}));
  EXPECT_EQ(sheet.GetFrozenPaneKind(0), 0);
  // The loaded options 0x06B6 hold neither of these two bits, so the freeze has set both;
  // unfreezing must clear both again.
  EXPECT_EQ(sheet.GetCurrentWindow().Options() & 0x0108, 0x0108);
  // The selection moves to the lower-right pane.
  EXPECT_NE(sheet.GetCurrentWindow().Selection.GetPaneSelection(0), nullptr);
  EXPECT_EQ(sheet.GetCurrentWindow().Selection.GetPaneSelection(3), nullptr);
  EXPECT_EQ(sheet.GetCurrentWindow().Pane->ActivePane, 0);
  // Frozen panes and a split share the one Pane object, so each getter must report zero when the
  // pane is of the other sort.
  EXPECT_EQ(sheet.GetSplitWindow(0), (TSheetPoint{0, 0}));
  // Rows alone leave an upper and a lower pane, and the lower-left one, 2, becomes active.
  sheet.FreezePanes(3, 0, 0);
  EXPECT_EQ(sheet.GetFrozenPaneKind(0), 2);

  sheet.SetScrollPosition(3, 7, 4, 0);
  EXPECT_EQ(sheet.GetScrollPosition(3, 0), (TSheetCellPos{7, 4}));
  // Panes share their scroll values: pane 0 sets the lower row and the right-hand column, while
  // the row 7 set through pane 3 stays. Pane 1, the upper right, therefore reads row 7 with column
  // 9.
  sheet.SetScrollPosition(0, 20, 9, 0);
  EXPECT_EQ(sheet.GetScrollPosition(0, 0), (TSheetCellPos{20, 9}));
  EXPECT_EQ(sheet.GetScrollPosition(1, 0), (TSheetCellPos{7, 9}));

  // Freezing nothing removes the pane altogether, and the selection must return to pane 3, the
  // only one left.
  sheet.FreezePanes(0, 0, 0);
  EXPECT_FALSE(sheet.GetCurrentWindow().Pane != nullptr);
  EXPECT_EQ(sheet.GetCurrentWindow().Options() & 0x0108, 0);
  EXPECT_NE(sheet.GetCurrentWindow().Selection.GetPaneSelection(3), nullptr);

  // The first argument is the horizontal offset. A split reports no frozen rows or columns, and
  // splitting at 0, 0 removes the pane again.
  sheet.SplitWindow(1200, 0, 0);
  EXPECT_EQ(sheet.GetSplitWindow(0), (TSheetPoint{1200, 0}));
  EXPECT_EQ(sheet.GetFrozenPanes(0), (TSheetCellPos{0, 0}));
  EXPECT_EQ(sheet.GetFrozenPaneKind(0), 3);
  sheet.SplitWindow(0, 0, 0);
  EXPECT_FALSE(sheet.GetCurrentWindow().Pane != nullptr);
}

TEST(SheetPrint, OptionsDriverSettingsAndMargins) {
  TWorkbookGlobals g;
  TWorkSheet sheet(&g);
  SheetSettingsLoad(sheet, TSheetSettingsScript());
  // A new SETUP has no printer settings: a worksheet reads portrait, a chart sheet landscape.
  EXPECT_EQ(sheet.GetPrintOptions() & 0x2, 0x2);
  EXPECT_FALSE(sheet.GetPrintLandscape());
  // The argument asks for the chart sheet reading of the same SETUP: bit 0x2, portrait, is then
  // clear.
  EXPECT_EQ(sheet.PageSetup.GetPrintOptions(true) & 0x2, 0);

  const int32_t before = sheet.PageSetup.Setup.Options();
  // Empty settings must leave the options as they are. Marking the printer settings as valid here
  // would change how the orientation above is read.
  sheet.SetPrinterDriverSettings(TPrinterDriverSettings());
  EXPECT_EQ(sheet.PageSetup.Setup.Options(), before);
  EXPECT_TRUE(sheet.GetPrinterDriverSettings().IsEmpty());
  Bytes blob{1, 2, 3};
  sheet.SetPrinterDriverSettings(TPrinterDriverSettings(&blob));
  EXPECT_EQ(sheet.GetPrinterDriverSettings().Data, blob);
  EXPECT_TRUE(sheet.PageSetup.Setup.HasPrinterSettings());
  // Clearing has two parts: the SETUP no longer counts as having printer settings, and the Pls
  // with the driver data goes too.
  sheet.ClearPrinterSettings();
  EXPECT_FALSE(sheet.PageSetup.Setup.HasPrinterSettings());
  EXPECT_FALSE(sheet.PageSetup.Pls);

  // Print options are stored in 16 bits, so 65536 and -1 lie just outside the range and end with
  // error 31 instead of being cut to fit.
  EXPECT_EQ(XlsErrorOf([&] { sheet.SetPrintOptions(65536); }), 31);
  EXPECT_EQ(XlsErrorOf([&] { sheet.SetPrintOptions(-1); }), 31);

  // The settings were just cleared, so setting the orientation must first make them valid. This
  // fills in the defaults: paper size 1 and, in the word at byte 12, a resolution of 600.
  sheet.SetPrintLandscape(true);
  EXPECT_TRUE(sheet.GetPrintLandscape());
  EXPECT_EQ(sheet.PageSetup.Setup.PaperSize(), 1);
  EXPECT_EQ(sheet.PageSetup.Setup.Word(12), 600);

  // The order is left, top, right, bottom, header, footer. Six different values show up any two
  // that get swapped on the way through the records.
  sheet.SetPrintMargins(TPrintMargins{1, 2, 3, 4, 0.25, 0.5});
  TPrintMargins m = sheet.GetPrintMargins();
  EXPECT_DOUBLE_EQ(m.Left, 1);
  EXPECT_DOUBLE_EQ(m.Top, 2);
  EXPECT_DOUBLE_EQ(m.Right, 3);
  EXPECT_DOUBLE_EQ(m.Bottom, 4);
  EXPECT_DOUBLE_EQ(m.Header, 0.25);
  EXPECT_DOUBLE_EQ(m.Footer, 0.5);
}

TEST(SheetPrint, SetupSetters) {
  TSetupRecord setup;
  EXPECT_FALSE(setup.HasPrinterSettings());
  EXPECT_EQ(setup.Scale(), 100);
  setup.SetCopies(3);  // makes the printer settings valid first
  EXPECT_TRUE(setup.HasPrinterSettings());
  EXPECT_EQ(setup.PaperSize(), 1);
  EXPECT_EQ(setup.GetXResolution(), 600);
  EXPECT_EQ(setup.GetCopies(), 3);
  EXPECT_EQ(setup.Options() & TSetupRecord::Portrait, TSetupRecord::Portrait);
  // The page start is a signed number, so -5 is valid. Setting it also turns on the UsePageStart
  // bit, and nullopt turns that bit off.
  setup.SetPageStart(-5);
  EXPECT_EQ(setup.GetPageStart(), -5);
  EXPECT_EQ(setup.Options() & TSetupRecord::UsePageStart, TSetupRecord::UsePageStart);
  setup.SetPageStart(std::nullopt);
  EXPECT_EQ(setup.Options() & TSetupRecord::UsePageStart, 0);
  // Values just or well beyond what the fields can store. The page start fails already at 32768
  // because it is signed; the others may go up to 65535.
  struct Case {
    std::function<void()> Call;
  } bad[] = {{[&] { setup.SetScale(65536); }},         {[&] { setup.SetPageStart(32768); }},
             {[&] { setup.SetFitWidth(-1); }},         {[&] { setup.SetFitHeight(70000); }},
             {[&] { setup.SetResolution(0, 65536); }}, {[&] { setup.SetCopies(-1); }}};
  for (const Case& c : bad) EXPECT_EQ(XlsErrorOf(c.Call), 31) << static_cast<int>(&c - bad);
  // The rejected SetCopies(-1) left the earlier 3 in place, so the range is checked before
  // anything is stored.
  EXPECT_EQ(setup.GetCopies(), 3);
}

TEST(SheetViews, SetWindowAndWindowCount) {
  TWorkbookGlobals g;
  TWorkSheet sheet(&g);
  SheetSettingsLoad(sheet, TSheetSettingsScript());
  // The globals have no workbook window: the window is discarded.
  sheet.SetWindow(std::make_unique<TWindow>(), 0);
  // The script held no WINDOW2, yet the sheet has one window with its WINDOW2 filled in.
  EXPECT_EQ(sheet.WindowCount(), 1);
  EXPECT_TRUE(sheet.GetCurrentWindow().HasWindow2());
  // Raising the count appends windows with default options; lowering it removes windows again.
  sheet.SetWindowCount(3);
  EXPECT_EQ(sheet.WindowCount(), 3);
  EXPECT_EQ(sheet.Windows[2]->Options(), 0x00B6);  // a new window: neither selected nor shown
  sheet.SetWindowCount(1);
  EXPECT_EQ(sheet.WindowCount(), 1);
}

TEST(SheetProtectionOptions, ReadAndWrite) {
  TWorkbookGlobals g;
  TWorkSheet plain(&g);
  // PROTECT alone, without SHEETPROTECTION: the defaults then protect objects and scenarios and
  // allow selecting cells, but no editing action such as inserting rows.
  SheetSettingsLoad(plain, TSheetSettingsScript().Record(0x0012, Words({1})));
  TSheetProtectionOptions o = plain.GetSheetProtectionOptions();
  EXPECT_TRUE(o.Contents);
  EXPECT_TRUE(o.Objects);  // no OBJPROTECT
  EXPECT_TRUE(o.Scenarios);
  EXPECT_TRUE(o.SelectLockedCells);
  EXPECT_TRUE(o.SelectUnlockedCells);
  EXPECT_FALSE(o.InsertRows);

  // SHEETPROTECTION: objects allowed (bit 0), insert rows (bit 6), sort (bit 11).
  TWorkSheet withFeature(&g);
  Bytes feat = Future(0x0867, Bytes{2, 0, 1, 0xFF, 0xFF, 0xFF, 0xFF});
  const uint32_t flags = 0x1 | 0x40 | 0x800;
  // The flags are stored low byte first: 0x841 becomes 41 08 00 00. They follow the 12-byte header
  // and 7 bytes, at byte 19.
  for (int k = 0; k < 4; ++k) feat.push_back(static_cast<uint8_t>(flags >> (8 * k)));
  SheetSettingsLoad(withFeature, TSheetSettingsScript().Record(0x0012, Words({1})).Record(0x0867, feat));
  o = withFeature.GetSheetProtectionOptions();
  // For objects and scenarios a set bit means allowed, while the option means protected, so the
  // reading is inverted. Bit 0 is set and gives false; bit 1 is clear and gives true.
  EXPECT_FALSE(o.Objects);
  EXPECT_TRUE(o.Scenarios);
  EXPECT_TRUE(o.InsertRows);
  EXPECT_TRUE(o.SortCellRange);
  // Once the record is present its bits decide: selecting locked cells has no bit here and is
  // refused, though it was allowed by default above.
  EXPECT_FALSE(o.SelectLockedCells);
  EXPECT_TRUE(withFeature.KeptRecords.empty());

  TSheetProtectionOptions want;
  want.Contents = true;
  want.DeleteColumns = true;
  want.SelectUnlockedCells = true;
  plain.SetSheetProtectionOptions(want);
  EXPECT_EQ(plain.GetSheetProtectionOptions(), want);
  // The same inversion on writing: objects and scenarios are not protected in the wanted options,
  // so bits 0 and 1 must be set.
  EXPECT_EQ(plain.Protection.SheetProtectionFlags & 0x3, 0x3u);
}

TEST(SheetHeaderFooter, HeaderFooterRecords) {
  TWorkbookGlobals g;
  TWorkSheet sheet(&g);
  TSheetSettingsScript s;
  s.Record(0x0014, Bytes{3, 0, 0, 'T', 'o', 'p'});
  // Flags 0x03 turn on different even pages and a different first page. The empty second text
  // checks that "Fi" is still found after a text with no bytes.
  s.Record(0x089C, HeaderFooter(Bytes(16, 0), 0x03, {"Eve", "", "Fi", ""}));
  SheetSettingsLoad(sheet, s);
  const THeaderAndFooter& h = sheet.PageSetup.HeaderAndFooter;
  EXPECT_TRUE(h.DefaultHeader == u"Top");
  EXPECT_TRUE(h.EvenHeader == u"Eve");
  EXPECT_TRUE(h.FirstHeader == u"Fi");
  EXPECT_TRUE(h.DiffEvenPages && h.DiffFirstPage);
  // Scaling with the document is on by default, as the last sheet of this test shows; the record
  // turns it off by leaving its flag clear.
  EXPECT_FALSE(h.ScaleWithDoc);

  // A 20-byte record changes nothing; one whose counts pass its end keeps the flags only.
  TWorkSheet shortOne(&g);
  // "Even header" counts 11 characters. Cutting 4 bytes leaves 7 of them, so the count points past
  // the end of the record.
  Bytes cut = HeaderFooter(Bytes(16, 0), 0x01, {"Even header", "", "", ""});
  cut.resize(cut.size() - 4);
  SheetSettingsLoad(shortOne, TSheetSettingsScript().Record(0x089C, Bytes(20, 0)).Record(0x089C, cut));
  EXPECT_TRUE(shortOne.PageSetup.HeaderAndFooter.DiffEvenPages);
  EXPECT_TRUE(shortOne.PageSetup.HeaderAndFooter.EvenHeader.empty());

  // A GUID of no custom view is dropped.
  TWorkSheet other(&g);
  SheetSettingsLoad(other,
                    TSheetSettingsScript().Record(0x089C, HeaderFooter(Guid(7), 0x01, {"x", "", "", ""})));
  EXPECT_FALSE(other.PageSetup.HeaderAndFooter.DiffEvenPages);
  EXPECT_TRUE(other.PageSetup.HeaderAndFooter.ScaleWithDoc);
}

TEST(SheetHeaderFooter, PageKinds) {
  THeaderAndFooter h;
  h.DefaultHeader = u"d";
  h.EvenHeader = u"e";
  h.FirstHeader = u"f";
  // The first page goes before the odd and even choice, page 0 counts as even, and the default
  // text serves wherever no special kind applies.
  struct Case {
    bool Even, First;
    int32_t Page;
    const char16_t* Header;
  } cases[] = {{false, false, 1, u"d"}, {false, false, 2, u"d"}, {false, true, 1, u"f"},
               {false, true, 2, u"d"},  {true, false, 1, u"d"},  {true, false, 2, u"e"},
               {true, false, 0, u"e"},  {true, true, 1, u"f"},   {true, true, 3, u"d"}};
  for (const Case& c : cases) {
    h.DiffEvenPages = c.Even;
    h.DiffFirstPage = c.First;
    EXPECT_TRUE(h.GetHeader(c.Page) == c.Header) << c.Even << c.First << c.Page;
  }
  // Setting one header for all pages only clears the two flags. The even text stays stored but
  // unused, so page 2 now reads the new default.
  h.SetAllHeaders(u"n");
  EXPECT_FALSE(h.DiffEvenPages || h.DiffFirstPage);
  EXPECT_TRUE(h.GetHeader(2) == u"n");
  EXPECT_TRUE(h.EvenHeader == u"e");
  THeaderFooterContext page;
  page.PageNumber = 2;
  page.PageCount = 5;
  EXPECT_TRUE(HeaderFooterToHtml(u"Page &P of &N", page) == u"Page 2 of 5");
  EXPECT_TRUE(THeaderOrFooterAnchor().Equals(THeaderOrFooterAnchor::Create(0, 0)));
  EXPECT_FALSE(THeaderOrFooterAnchor().Equals(THeaderOrFooterAnchor::Create(1, 0)));
  // Null data counts as empty, the same as settings made without an argument.
  EXPECT_TRUE(TPrinterDriverSettings(nullptr).IsEmpty());
}

// The kind sits above the low three bits, so kind 2 is stored as 0x10. The test below shows where
// each goes: 0 to the sheet's sort, 1 to the table features, 2 to the autofilter and 3 to the
// query tables.
Bytes SheetSettingsSortData(uint32_t kind) { return Future(0x0895, Words({kind << 3, 0, 0})); }

TEST(SheetSortAndFilter, RecordsAndOrder) {
  TWorkbookGlobals g;
  TWorkSheet sheet(&g);
  TSheetSettingsScript s;
  s.Record(0x009D, Words({3}));
  for (int i = 0; i < 3; ++i) s.Record(0x009E, Words({static_cast<uint32_t>(i), 0}));
  s.Record(0x009B, {});
  s.Record(0x0895, SheetSettingsSortData(2));
  s.Record(0x0895, SheetSettingsSortData(2));  // a second autofilter sort is dropped
  s.Record(0x0895, SheetSettingsSortData(0));
  s.Record(0x0895, SheetSettingsSortData(1));
  s.Record(0x0895, SheetSettingsSortData(3));
  SheetSettingsLoad(sheet, s);
  EXPECT_TRUE(sheet.HasAutoFilter());
  const TSortAndFilter& sf = sheet.SortAndFilter;
  EXPECT_EQ(sf.AutoFilter->InfoCount, 3);
  EXPECT_EQ(sf.AutoFilter->SortRecords.size(), 1u);
  EXPECT_TRUE(sf.FilterMode);
  EXPECT_NE(sf.SortData, nullptr);
  EXPECT_EQ(sheet.Feature11Records.size(), 1u);
  EXPECT_TRUE(sheet.KeptRecords.empty());
  ASSERT_EQ(sheet.QueryTables.Records.size(), 1u);  // the query-table sort is not the filter's
  // The two sorts stand at the ends, around the filter mode, the filter count and the three column
  // filters. Passing true leaves out only the filter mode, 0x009B.
  EXPECT_EQ(sf.RecordOrder(false),
            (std::vector<int32_t>{0x0895, 0x009B, 0x009D, 0x009E, 0x009E, 0x009E, 0x0895}));
  EXPECT_EQ(sf.RecordOrder(true), (std::vector<int32_t>{0x0895, 0x009D, 0x009E, 0x009E, 0x009E, 0x0895}));
  EXPECT_EQ(sf.Clone()->RecordOrder(false), sf.RecordOrder(false));

  // Removing the filter must also end the filter mode and drop the column filters, or the sheet
  // would still be written as filtered.
  sheet.RemoveAutoFilter();
  EXPECT_FALSE(sheet.HasAutoFilter());
  EXPECT_FALSE(sheet.SortAndFilter.FilterMode);
  EXPECT_TRUE(sheet.SortAndFilter.AutoFilter->FilterRecords.empty());
}

// A QSI opens a query table: the query-table records right after it stay with it, in order; one that
// comes after another record is not the query table's.
TEST(SheetQueryTables, AQsiKeepsTheRecordsAfterIt) {
  TWorkbookGlobals g;
  TWorkSheet sheet(&g);
  TSheetSettingsScript s;
  s.Record(0x01AD, Words({0, 0, 0, 0, 0}));
  s.Record(0x0802, Future(0x0802, Words({1})));
  s.Record(0x0803, Future(0x0803, Words({2})));
  s.Record(0x0895, SheetSettingsSortData(3));
  // A record of another kind closes the group, so the 0x0803 after it does not join although its
  // id would fit.
  s.Record(0x0870, Words({7}));
  s.Record(0x0803, Future(0x0803, Words({3})));
  SheetSettingsLoad(sheet, s);
  const auto& group = sheet.QueryTables.Records;
  ASSERT_EQ(group.size(), 4u);
  EXPECT_EQ(group[0]->Id(), 0x01AD);
  EXPECT_EQ(group[1]->Id(), 0x0802);
  EXPECT_EQ(group[2]->Id(), 0x0803);
  EXPECT_EQ(group[3]->Id(), 0x0895);
}

// AUTOFILTER12 by its list id and GUID: a table's goes with the table features, any other to the
// autofilter the GUID names (all zero: the sheet's own), or nowhere when no custom view has the GUID.
TEST(SheetSortAndFilter, AutoFilter12JoinsTheFilterItNames) {
  // The list id lies at byte 40, after the header and 28 bytes, low word first; the GUID follows
  // at 44 and ends the 60-byte record.
  const auto filter12 = [](uint32_t listId, const Bytes& guid) {
    Bytes d = Future(0x087E, Bytes(28, 0));
    Put16(d, listId & 0xFFFF);
    Put16(d, listId >> 16);
    d.insert(d.end(), guid.begin(), guid.end());
    return d;
  };
  struct Case {
    const char* What;
    uint32_t ListId;
    Bytes Guid;
    // The number of filter records expected in the sheet's autofilter, in the view's and among the
    // table features.
    size_t Sheet, View, Features;
  };
  const Case cases[] = {
      {"the sheet's own", 0xFFFFFFFFu, Bytes(16, 0), 1, 0, 0},
      {"a custom view's", 0xFFFFFFFFu, Guid(1), 0, 1, 0},
      {"no such view", 0xFFFFFFFFu, Guid(90), 0, 0, 0},
      {"a table's", 7, Bytes(16, 0), 0, 0, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.What);
    TWorkbookGlobals g;
    TWorkSheet sheet(&g);
    Bytes begin = Guid(1);
    begin.resize(64, 0);
    TSheetSettingsScript s;
    s.Record(0x01AA, begin);
    s.Record(0x01AB, Words({1}));
    // The record comes after the view has been closed, so only its GUID can lead it to the view,
    // not its place in the stream.
    s.Record(0x087E, filter12(c.ListId, c.Guid));
    SheetSettingsLoad(sheet, s);
    TCustomView* view = nullptr;
    ASSERT_TRUE(sheet.CustomViews.TryGetView(GuidOf(Guid(1)), view));
    EXPECT_EQ(sheet.SortAndFilter.AutoFilter->FilterRecords.size(), c.Sheet);
    EXPECT_EQ(view->AutoFilter.FilterRecords.size(), c.View);
    EXPECT_EQ(sheet.Feature11Records.size(), c.Features);
    // Also true for the GUID of no view: that record is dropped, not kept as an unknown one.
    EXPECT_TRUE(sheet.KeptRecords.empty());
  }
}

TEST(SheetSortAndFilter, CustomViews) {
  TWorkbookGlobals g;
  TWorkSheet sheet(&g);
  const Bytes guidA = Guid(1), guidB = Guid(40);
  Bytes beginA = guidA, beginB = guidB;
  beginA.resize(64, 0);
  beginB.resize(64, 0);
  TSheetSettingsScript s;
  // Records between 0x01AA and 0x01AB belong to the view whose GUID opens the first of them, not
  // to the sheet.
  s.Record(0x01AA, beginA);
  s.Record(0x001D, Bytes{3, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0});
  s.Record(0x0026, Words({0, 0, 0, 0x3FF0}));  // LEFTMARGIN 1.0 of the view
  s.Record(0x009D, Words({2}));
  s.Record(0x001B, Words({3, 10, 0, 255, 4, 0, 255, 10, 0, 255}));  // the view's row breaks
  s.Record(0x001A, Words({1, 2, 0, 65535}));
  s.Record(0x0895, SheetSettingsSortData(2));  // dropped inside a view
  s.Record(0x01AB, Words({1}));
  s.Record(0x01AA, beginB);
  s.Record(0x01AB, Words({1}));
  // This follows the end of view B and names it by GUID, as the AUTOFILTER12 below names view A,
  // which was closed even earlier.
  s.Record(0x089C, HeaderFooter(guidB, 0x02, {"", "", "B1", ""}));
  Bytes filter12 = Future(0x087E, Bytes(32, 0));
  std::fill(filter12.begin() + 40, filter12.end(), 0xFF);  // list id 0xFFFFFFFF: no table's filter
  filter12.insert(filter12.end(), guidA.begin(), guidA.end());
  s.Record(0x087E, filter12);
  SheetSettingsLoad(sheet, s);

  ASSERT_EQ(sheet.CustomViews.Count(), 2);
  TCustomView* a = nullptr;
  TCustomView* b = nullptr;
  ASSERT_TRUE(sheet.CustomViews.TryGetView(GuidOf(guidA), a));
  ASSERT_TRUE(sheet.CustomViews.TryGetView(GuidOf(guidB), b));
  TCustomView* none = nullptr;
  EXPECT_FALSE(sheet.CustomViews.TryGetView(GuidOf(Guid(90)), none));
  const TPaneSelection* viewPane = a->Selection.GetPaneSelection(3);
  ASSERT_NE(viewPane, nullptr);
  EXPECT_EQ(viewPane->Ranges.size(), 1u);
  ASSERT_EQ(a->HPageBreaks.Count(), 2);  // sorted, the repeated row dropped
  EXPECT_EQ(a->HPageBreaks.GetItem(0).GetPosition(), 4);
  EXPECT_EQ(a->HPageBreaks.GetItem(1).GetPosition(), 10);
  ASSERT_EQ(a->VPageBreaks.Count(), 1);
  EXPECT_EQ(a->VPageBreaks.GetItem(0).GetPosition(), 2);
  EXPECT_EQ(b->HPageBreaks.Count(), 0);
  EXPECT_EQ(sheet.SheetGlobals.HPageBreaks.Count(), 0);  // the sheet's own lists stay empty
  EXPECT_DOUBLE_EQ(a->PageSetup.LeftMargin, 1.0);
  // A negative margin means none was read: the view's LEFTMARGIN has not reached the sheet.
  EXPECT_LT(sheet.PageSetup.LeftMargin, 0);
  EXPECT_EQ(a->AutoFilter.InfoCount, 2);
  EXPECT_TRUE(a->AutoFilter.SortRecords.empty());
  EXPECT_EQ(a->AutoFilter.FilterRecords.size(), 1u);  // the AUTOFILTER12 naming view A
  EXPECT_FALSE(sheet.HasAutoFilter());
  EXPECT_TRUE(b->PageSetup.HeaderAndFooter.FirstHeader == u"B1");
  // The sheet's own window has no selection for pane 3, because the only SELECTION in the stream
  // lay inside view A.
  EXPECT_EQ(sheet.GetCurrentWindow().Selection.GetPaneSelection(3), nullptr);

  TWorkSheet shortView(&g);
  // Eight bytes cannot hold a GUID, so no view is opened. The record is kept as it is, and the
  // SELECTION after it goes to the sheet's window.
  SheetSettingsLoad(shortView, TSheetSettingsScript()
                                   .Record(0x01AA, Bytes(8, 0))
                                   .Record(0x001D, Bytes{3, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0}));
  EXPECT_EQ(shortView.CustomViews.Count(), 0);
  EXPECT_EQ(shortView.KeptRecords.size(), 1u);
  EXPECT_NE(shortView.GetCurrentWindow().Selection.GetPaneSelection(3), nullptr);

  // The copy must own its views: the lookup returns another object than b, with the contents and
  // the order of the views preserved.
  std::unique_ptr<TCustomViewList> copy = sheet.CustomViews.Clone();
  ASSERT_EQ(copy->Count(), 2);
  TCustomView* copied = nullptr;
  ASSERT_TRUE(copy->TryGetView(GuidOf(guidA), copied));
  EXPECT_EQ(copied->HPageBreaks.Count(), 2);
  EXPECT_NE(copied->Selection.GetPaneSelection(3), nullptr);
  ASSERT_TRUE(copy->TryGetView(GuidOf(guidB), copied));
  EXPECT_NE(copied, b);
  EXPECT_EQ(copy->Views[0]->Guid(), GuidOf(guidA));
  EXPECT_TRUE(copied->PageSetup.HeaderAndFooter.FirstHeader == u"B1");
}

TEST(SheetDrawing, DrawingAndPivotRecordsAreKept) {
  TWorkbookGlobals g;
  TWorkSheet sheet(&g);
  TSheetSettingsScript s;
  s.Record(0x00EC, Bytes{0x0F, 0, 2, 0xF0, 0, 0, 0, 0});
  s.Record(0x005D, Bytes(26, 0));
  s.Record(0x00EC, Bytes(8, 0));
  s.Record(0x005D, Bytes(26, 0));
  s.Record(0x0866, Future(0x0866, Bytes(4, 0)));
  s.Record(0x00B0, Bytes(44, 0));
  s.Record(0x00B1, Bytes(10, 0));
  SheetSettingsLoad(sheet, s);
  EXPECT_EQ(sheet.Drawing.Records.size(), 4u);
  // Only the two 0x005D records count as objects; the drawing data before each is stored with them
  // but not counted.
  EXPECT_EQ(sheet.Drawing.ObjectCount(), 2);
  EXPECT_EQ(sheet.HeaderImages.Records.size(), 1u);
  EXPECT_EQ(sheet.PivotViews.CountPivotTables(), 1);
  EXPECT_TRUE(sheet.KeptRecords.empty());
}

TEST(SheetSortAndFilter, ColumnBlocksAndXlsxFilter) {
  TWorkbookGlobals g;
  TWorkSheet sheet(&g);
  SheetSettingsLoad(
      sheet, TSheetSettingsScript().Record(0x00E5, Words({2, 0, 0, 1, 2, 0, 0, 5, 6})));  // B1:C1, F1:G1
  using Blocks = std::vector<std::pair<int32_t, int32_t>>;
  // A merged run gives one block and each other column a block of its own.
  EXPECT_EQ(sheet.GetColumnBlocksInRow(0, 0, 6), (Blocks{{0, 0}, {1, 2}, {3, 3}, {4, 4}, {5, 6}}));
  // Column 2 lies inside the merged B1:C1, which starts before the asked range, so that block is
  // left out and the list starts at column 3.
  EXPECT_EQ(sheet.GetColumnBlocksInRow(0, 2, 4), (Blocks{{3, 3}, {4, 4}}));

  TXlsxAutoFilter f;
  f.HasRange = true;
  f.Range = TXlsCellRange::Create(1, 1, 10, 3);
  f.FilterColumns.resize(2);
  f.SortState = std::make_unique<TXlsxSortState>();
  // Moves by 5 rows and 2 columns: rows 1 to 10 become 6 to 15, columns 1 to 3 become 3 to 5. The
  // filter columns and the sort state must come along.
  auto moved = f.CloneOffset(5, 2);
  EXPECT_EQ(moved->Range, TXlsCellRange::Create(6, 3, 15, 5));
  EXPECT_EQ(moved->FilterColumns.size(), 2u);
  EXPECT_NE(moved->SortState, nullptr);
}

}  // namespace
}  // namespace workbook
