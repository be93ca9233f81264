// The SETUP and PLS records of a sheet's page setup, the window aggregate (copy, the records it writes
// and their size) and the limits that page breaks and selections meet when written in BIFF8.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "tests/workbook/model/record_bytes.h"
#include "workbook/foundations/sheet_limits.h"
#include "workbook/foundations/xls_adapter_errors.h"
#include "workbook/model/page_breaks.h"
#include "workbook/model/page_setup_records.h"
#include "workbook/model/sheet.h"
#include "workbook/model/sheet_kinds.h"
#include "workbook/model/sheet_selection.h"
#include "workbook/model/window_records.h"
#include "workbook/model/workbook_globals.h"

namespace workbook {
namespace {

using test_bytes::Bytes;
using test_bytes::Put16;
using test_bytes::Words;

// Code stays -1 when the call throws nothing, so a test that expects a code also fails when the
// error never comes.
struct TPageSetupXlsError {
  int32_t Code = -1;
  std::u16string Message;
};

// Catches only the adapter's own exception type. An exception of another type leaves the helper
// and fails the test, rather than passing for a refused value.
TPageSetupXlsError PageSetupXlsErrorOf(const std::function<void()>& f) {
  try {
    f();
  } catch (const EVadiDazXlsAdapterException& e) {
    return {e.ErrorCode(), e.Message()};
  }
  return {};
}

// Keeps what a record writes, split by record: WriteHeader opens an entry and WriteBytes appends
// to the last one, so a header must come before any bytes. The length given to the header is
// ignored; Data holds what was really written.
struct TPageSetupWindowCapture final : IRecordWriter {
  struct Rec {
    int32_t Id;
    Bytes Data;
  };
  std::vector<Rec> Records;
  void WriteHeader(int32_t id, int32_t) override { Records.push_back({id, {}}); }
  void WriteBytes(const uint8_t* data, size_t count) override {
    Records.back().Data.insert(Records.back().Data.end(), data, data + count);
  }
  // Adds 4 bytes for each record's header (id and length, two bytes each) to its data, so the sum
  // can be held against the sizes that the records calculate for themselves.
  int64_t Size() const {
    int64_t n = 0;
    for (const Rec& r : Records) n += 4 + static_cast<int64_t>(r.Data.size());
    return n;
  }
};

// Builds a BIFF stream in memory: a 16-bit id, a 16-bit length, then the data. Record returns the
// script itself so that calls can be chained in file order.
struct TPageSetupWindowScript {
  Bytes Stream;
  TPageSetupWindowScript& Record(int32_t id, const Bytes& data) {
    Put16(Stream, static_cast<uint32_t>(id));
    Put16(Stream, static_cast<uint32_t>(data.size()));
    Stream.insert(Stream.end(), data.begin(), data.end());
    return *this;
  }
};

// Takes the script by value, so the closing record 0x000A (BIFF's end of section) goes into a copy
// and the caller's script is unchanged. That copy also keeps the bytes alive while the sheet reads
// them.
void PageSetupWindowLoad(TSheet& sheet, TPageSetupWindowScript s) {
  s.Record(0x000A, {});
  TBiffRecordStream stream(s.Stream.data(), s.Stream.size());
  sheet.LoadFromStream(stream, nullptr);
}

// Fills with steps of 7 modulo 256, so Filled(3, 3) is 3, 10, 17. The pattern repeats after 256
// bytes, and 8224 is not a multiple of 256, so swapped or shifted chunks of a long blob do not
// compare equal.
Bytes Filled(size_t n, uint8_t seed) {
  Bytes b(n);
  for (size_t i = 0; i < n; ++i) b[i] = static_cast<uint8_t>(seed + i * 7);
  return b;
}

// SETUP

TEST(SetupRecord, DefaultRecordAnswersPlaceholders) {
  TSetupRecord setup = TSetupRecord::CreateDefault();
  EXPECT_EQ(setup.Id(), TSetupRecord::SetupId);
  ASSERT_EQ(setup.Data.size(), 34u);
  EXPECT_TRUE(setup.GetNoPrinterSettings());
  // The getter answers 100 although 255 is stored, because the record is marked as having no
  // printer settings. Code that needs the raw value has to read the word.
  EXPECT_EQ(setup.GetPrintScale(), 100);
  EXPECT_EQ(setup.Word(2), 255);  // the stored placeholder
  EXPECT_EQ(setup.GetPaperSize(), 0);
  EXPECT_EQ(setup.GetXResolution(), 100);
  EXPECT_EQ(setup.GetYResolution(), 100);
  EXPECT_EQ(setup.GetCopies(), 1);
  // With no printer settings the argument is the answer, so the same record says both true and
  // false. Once there are settings the stored orientation decides.
  EXPECT_TRUE(setup.GetLandscape(true));
  EXPECT_FALSE(setup.GetLandscape(false));
  EXPECT_EQ(setup.GetPageStart(), std::nullopt);
  EXPECT_FALSE(setup.GetUsePageNumber());
  EXPECT_EQ(setup.GetFitWidth(), 1);
  EXPECT_EQ(setup.GetFitHeight(), 1);
  EXPECT_DOUBLE_EQ(setup.GetHeaderMargin(), 0.5);
  EXPECT_DOUBLE_EQ(setup.GetFooterMargin(), 0.5);
}

// Bit 0x0004 of the options means no printer settings and bit 0x0002 means portrait. Setting
// copies, a resolution or the orientation clears 0x0004 and first turns the placeholders into real
// values: scale 255 to 100, paper 0 to 1, resolutions 256 and 257 to 600. Fit width leaves all of
// these alone, and SetDefaultPrinterValues fills paper and resolutions but keeps the scale
// placeholder and the bit.
TEST(SetupRecord, SettersAndWhatTheyLeave) {
  struct Case {
    const char* Name;
    std::function<void(TSetupRecord&)> Change;
    // Stored afterwards: scale, paper, options, x and y resolution, copies, fit width.
    uint16_t Scale, Paper, Options, XRes, YRes, Copies, FitWidth;
  } cases[] = {
      {"copies", [](TSetupRecord& s) { s.SetCopies(2); }, 100, 1, 0x0102, 600, 600, 2, 1},
      {"fit width keeps no settings", [](TSetupRecord& s) { s.SetFitWidth(3); }, 255, 0, 0x0104, 256, 257, 1,
       3},
      {"x resolution", [](TSetupRecord& s) { s.SetXResolution(300); }, 100, 1, 0x0102, 300, 600, 1, 1},
      {"landscape", [](TSetupRecord& s) { s.SetLandscape(true); }, 100, 1, 0x0100, 600, 600, 1, 1},
      {"default printer values", [](TSetupRecord& s) { s.SetDefaultPrinterValues(); }, 255, 1, 0x0104, 600,
       600, 1, 1},
      {"options as given", [](TSetupRecord& s) { s.SetOptions(0x0008); }, 255, 0, 0x0008, 256, 257, 1, 1},
  };
  for (const Case& c : cases) {
    TSetupRecord s;
    c.Change(s);
    // Word takes a byte offset, not an index: 0 is paper, 2 scale, 12 and 14 the resolutions, and
    // 32 the copies, which is the last word of the 34 bytes.
    EXPECT_EQ(s.Word(2), c.Scale) << c.Name;
    EXPECT_EQ(s.Word(0), c.Paper) << c.Name;
    EXPECT_EQ(s.Options(), c.Options) << c.Name;
    EXPECT_EQ(s.Word(12), c.XRes) << c.Name;
    EXPECT_EQ(s.Word(14), c.YRes) << c.Name;
    EXPECT_EQ(s.Word(32), c.Copies) << c.Name;
    EXPECT_EQ(s.GetFitWidth(), c.FitWidth) << c.Name;
  }
}

TEST(SetupRecord, GetOptionsMakesPlaceholdersRealButKeepsTheBit) {
  TSetupRecord s;
  // Reading the options changes the record. The stored word gains the portrait bit 0x0002 and the
  // placeholders become real, while 0x0004 stays, so the record still counts as having no printer
  // settings. The answer for false lacks the portrait bit.
  EXPECT_EQ(s.GetOptions(false), 0x0104);
  EXPECT_EQ(s.Options(), 0x0106);
  EXPECT_EQ(s.Word(2), 100);
  EXPECT_EQ(s.Word(0), 1);
  EXPECT_EQ(s.Word(12), 600);
  EXPECT_EQ(s.Word(14), 600);
  EXPECT_EQ(s.Word(32), 1);
  EXPECT_EQ(s.GetOptions(true), 0x0106);
  // With printer settings the stored word comes back as it is.
  s.SetCopies(1);
  // The stored word goes from 0x0106 to 0x0102 when SetCopies clears the no-settings bit, then to
  // 0x0100 when landscape clears the portrait bit. GetOptions(true) no longer adds that bit.
  s.SetLandscape(true);
  EXPECT_EQ(s.GetOptions(true), 0x0100);
}

TEST(SetupRecord, PageStart) {
  TSetupRecord s;
  s.SetPageStart(-5);
  // The start page is a signed 16-bit number kept in an unsigned word: 0x10000 - 5 = 0xFFFB.
  EXPECT_EQ(s.Word(4), 0xFFFB);
  EXPECT_TRUE(s.GetUsePageNumber());
  EXPECT_EQ(s.GetPageStart(), -5);
  // Passing nullopt only turns off the use of the number, which is why switching it on again below
  // brings back -5 without setting it anew.
  s.SetPageStart(std::nullopt);
  EXPECT_EQ(s.GetPageStart(), std::nullopt);
  EXPECT_EQ(s.Word(4), 0xFFFB);  // the number stays
  s.SetUsePageNumber(true);
  EXPECT_EQ(s.GetPageStart(), -5);
}

// The range check has to come before any write. A setter such as SetCopies also replaces
// placeholders, so checking after that step would leave the scale at 100 instead of 255 even
// though the value was refused. Comparing the whole Data catches this.
TEST(SetupRecord, OutOfRangeValuesNameTheirPropertyAndChangeNothing) {
  struct Case {
    std::function<void(TSetupRecord&)> Call;
    std::u16string Message;
  } cases[] = {
      {[](TSetupRecord& s) { s.SetPrintScale(70000); },
       u"The index \"70000\" of the property \"PrintScale\" is not in the range 0-65535"},
      {[](TSetupRecord& s) { s.SetPageStart(40000); },
       u"The index \"40000\" of the property \"PageStart\" is not in the range -32768-32767"},
      {[](TSetupRecord& s) { s.SetFitWidth(-1); },
       u"The index \"-1\" of the property \"PrintNumberHorizontalPages\" is not in the range 0-65535"},
      {[](TSetupRecord& s) { s.SetFitHeight(65536); },
       u"The index \"65536\" of the property \"PrintNumberVerticalPages\" is not in the range 0-65535"},
      {[](TSetupRecord& s) { s.SetYResolution(-2); },
       u"The index \"-2\" of the property \"PrintYResolution\" is not in the range 0-65535"},
      {[](TSetupRecord& s) { s.SetCopies(65536); },
       u"The index \"65536\" of the property \"PrintCopies\" is not in the range 0-65535"},
      // A paper size that does not fit its word is refused too, rather than stored cut.
      {[](TSetupRecord& s) { s.SetPaperSize(70000); },
       u"The index \"70000\" of the property \"PrintPaperSize\" is not in the range 0-65535"},
  };
  for (const Case& c : cases) {
    TSetupRecord s;
    const Bytes before = s.Data;
    const TPageSetupXlsError e = PageSetupXlsErrorOf([&] { c.Call(s); });
    // A value cut to 16 bits would go unnoticed: 70000 would be stored as 4464 and 65536 as 0. The
    // error must be raised instead.
    EXPECT_EQ(e.Code, 31);
    EXPECT_EQ(e.Message, c.Message);
    EXPECT_EQ(s.Data, before);
  }
}

TEST(SetupRecord, ShortAndLongRecordsAsRead) {
  // A SETUP cut after the scale reads its own bytes and the default record's for the rest.
  TSetupRecord cut(TSetupRecord::SetupId, Words({9, 77}), MakeRecord<TContinueRecord>(Bytes{1, 2, 3}));
  // The continue record handed to the constructor is dropped; a SETUP has no chain.
  EXPECT_EQ(cut.Continue(), nullptr);
  ASSERT_EQ(cut.Data.size(), 34u);
  EXPECT_EQ(cut.Word(0), 9);
  EXPECT_EQ(cut.Word(2), 77);
  EXPECT_TRUE(cut.GetNoPrinterSettings());
  // The options lie beyond the four bytes given, so they come from the default record, and with
  // them the no-settings bit.
  EXPECT_EQ(cut.Options(), 0x0104);
  TSetupRecord empty(Bytes{});
  EXPECT_EQ(empty.Data, TSetupRecord().Data);

  // A whole record with printer settings, through a sheet stream.
  Bytes data = Words({9, 80, 3, 2, 4, 0x0080, 300, 300});
  // The eight words fill offsets 0 to 15 and the zeros fill 16 to 31, where the two margins lie as
  // 8-byte doubles, so the 5 lands at offset 32 as the number of copies. Options 0x0080 means that
  // the page number is used; with 0x0002 and 0x0004 clear, the record has printer settings and is
  // landscape.
  data.insert(data.end(), 16, 0);
  Put16(data, 5);
  TWorkbookGlobals g;
  TWorkSheet sheet(&g);
  PageSetupWindowLoad(sheet, TPageSetupWindowScript().Record(TSetupRecord::SetupId, data));
  const TSetupRecord& s = sheet.PageSetup.Setup;
  EXPECT_EQ(s.GetPaperSize(), 9);
  EXPECT_EQ(s.GetPrintScale(), 80);
  EXPECT_EQ(s.GetPageStart(), 3);
  EXPECT_EQ(s.GetFitWidth(), 2);
  EXPECT_EQ(s.GetFitHeight(), 4);
  EXPECT_EQ(s.GetCopies(), 5);
  // False is passed on purpose: the answer must come from the record and not from the argument.
  EXPECT_TRUE(s.GetLandscape(false));
  TPageSetupWindowCapture out;
  s.SaveToStream(out, nullptr);
  ASSERT_EQ(out.Records.size(), 1u);
  EXPECT_EQ(out.Records[0].Data, data);  // written back byte for byte
}

// PLS

TEST(PlsRecord, BlobsBecomeRecordsOfAtMost8224Bytes) {
  struct Case {
    size_t Size;
    std::vector<size_t> Parts;
  } cases[] = {{20000, {8224, 8224, 3552}}, {8224, {8224}}, {8225, {8224, 1}}, {5, {5}}, {0, {0}}};
  for (const Case& c : cases) {
    const Bytes blob = Filled(c.Size, 3);
    TRecordPtr<TPlsRecord> pls(TPlsRecord::CreateFromBlob(blob));
    EXPECT_EQ(pls->Id(), TPlsRecord::PlsId);
    // The first part sits in the PLS record itself and the rest in its chain of CONTINUE records
    // (id 60). A blob of exactly 8224 bytes gets no link, 8225 gets one of a single byte, and an
    // empty blob still makes one empty record.
    std::vector<size_t> parts{pls->Data.size()};
    for (const TContinueRecord* link = pls->Continue(); link; link = link->Continue()) {
      EXPECT_EQ(link->Id(), 60);
      parts.push_back(link->Data.size());
    }
    EXPECT_EQ(parts, c.Parts) << c.Size;
    EXPECT_EQ(pls->GetBlob(), blob) << c.Size;
    // Each part costs a 4-byte header besides its data: 20000 bytes in three parts give 20012.
    EXPECT_EQ(pls->TotalSize(), static_cast<int64_t>(c.Size + 4 * c.Parts.size())) << c.Size;
  }
  // ReadChunk moves the stream forward by what it returns. An empty chunk marks the end, here
  // after 8224 + 1776 bytes.
  TMemoryStream stream(Filled(10000, 1));
  EXPECT_EQ(TPlsRecord::ReadChunk(stream).size(), 8224u);
  EXPECT_EQ(TPlsRecord::ReadChunk(stream).size(), 1776u);
  EXPECT_TRUE(TPlsRecord::ReadChunk(stream).empty());
}

TEST(PlsRecord, SheetKeepsTheContinueChainAndCopiesIt) {
  // Different seeds make the two parts distinguishable, so joining them in the wrong order fails
  // the comparison.
  const Bytes first = Filled(8224, 1), second = Filled(300, 9);
  TWorkbookGlobals g;
  TWorkSheet sheet(&g);
  // The record 0x0055 after the CONTINUE must end the chain; its bytes do not belong to the
  // settings, which are 8224 + 300 bytes long.
  PageSetupWindowLoad(sheet, TPageSetupWindowScript()
                                 .Record(TPlsRecord::PlsId, first)
                                 .Record(0x003C, second)
                                 .Record(0x0055, Words({8})));
  ASSERT_TRUE(sheet.PageSetup.Pls);
  Bytes whole = first;
  whole.insert(whole.end(), second.begin(), second.end());
  EXPECT_EQ(sheet.GetPrinterDriverSettings().Data, whole);
  TPageSetupWindowCapture out;
  sheet.PageSetup.Pls->SaveToStream(out, nullptr);
  ASSERT_EQ(out.Records.size(), 2u);
  EXPECT_EQ(out.Records[0].Id, TPlsRecord::PlsId);
  EXPECT_EQ(out.Records[1].Id, 0x003C);
  EXPECT_EQ(out.Records[1].Data, second);

  // A copy of the page setup (custom views copy theirs) owns its own chain.
  TPageSetup copy(sheet.PageSetup);
  // The sheet's chain is released before the copy is read, so a copy that shared records with the
  // sheet would fail here.
  sheet.ClearPrinterSettings();
  EXPECT_FALSE(sheet.PageSetup.Pls);
  ASSERT_TRUE(copy.Pls);
  EXPECT_EQ(copy.GetPrinterDriverSettings().Data, whole);
  EXPECT_NE(copy.Pls->Continue(), nullptr);

  // Settings handed in become a PLS of several records and read back whole.
  const Bytes blob = Filled(9000, 4);
  sheet.SetPrinterDriverSettings(TPrinterDriverSettings(&blob));
  ASSERT_TRUE(sheet.PageSetup.Pls);
  // The 9000 bytes are split as 8224 and 776; the record itself holds only the first part, and the
  // settings are joined again on reading.
  EXPECT_EQ(sheet.PageSetup.Pls->Data.size(), 8224u);
  EXPECT_EQ(sheet.GetPrinterDriverSettings().Data, blob);
  EXPECT_TRUE(sheet.PageSetup.Setup.HasPrinterSettings());
}

// Printer settings handed to a sheet whose SETUP has none keep the orientation the sheet reported:
// portrait for a worksheet, landscape for a chart sheet.
TEST(PlsRecord, PrinterSettingsKeepTheReportedOrientation) {
  TWorkbookGlobals g;
  TWorkSheet sheet(&g);
  TWbChart chart(&g);
  const Bytes blob = Filled(100, 3);
  for (TSheet* s : {static_cast<TSheet*>(&sheet), static_cast<TSheet*>(&chart)}) {
    SCOPED_TRACE(s->IsChartSheet());
    s->PageSetup.ClearPrinterSettings();
    // Must be read before the settings are handed over. Until then the kind of sheet decides the
    // orientation, afterwards the stored bit does. If SetPrinterDriverSettings did not write the
    // reported orientation, the chart would turn to portrait, the value that placeholders become.
    const bool landscape = s->GetPrintLandscape();
    EXPECT_EQ(landscape, s->IsChartSheet());
    s->SetPrinterDriverSettings(TPrinterDriverSettings(&blob));
    EXPECT_TRUE(s->PageSetup.Setup.HasPrinterSettings());
    EXPECT_EQ(s->GetPrintLandscape(), landscape);
  }
}

TEST(PlsRecord, EmptyAndLoneRecords) {
  TWorkbookGlobals g;
  TWorkSheet sheet(&g);
  PageSetupWindowLoad(sheet, TPageSetupWindowScript().Record(TPlsRecord::PlsId, {}));
  // An empty PLS is kept as a record, which is not the same as having none: the pointer is set
  // while the settings are empty.
  ASSERT_TRUE(sheet.PageSetup.Pls);
  EXPECT_TRUE(sheet.GetPrinterDriverSettings().IsEmpty());
  TPageSetup page;
  EXPECT_TRUE(page.LoadRecord(TPlsRecord::PlsId, Bytes{7}));
  EXPECT_EQ(page.GetPrinterDriverSettings().Data, Bytes{7});
}

TEST(HeaderFooterState, InitStartsPlain) {
  TPageHeaderFooterState st;
  st.Bold = true;
  st.FontSize = 22;
  st.FontName = u"Arial";
  st.Color = TExcelColor::FromBiffIndex(10);
  // The fields are moved away from their starting values first; a fresh state could pass the
  // checks even if Init did nothing.
  st.Init();
  EXPECT_FALSE(st.Underline || st.DoubleUnderline || st.Subscript || st.Superscript || st.Italic || st.Bold ||
               st.StrikeOut);
  EXPECT_EQ(st.FontSize, 10);
  EXPECT_TRUE(st.Color.IsAutomatic());
  EXPECT_TRUE(st.FontName.empty());
}

// The window aggregate

TEST(SheetWindow, IsACoreWindow) {
  TWindow w;
  const TVadiDazObject* object = &w;
  EXPECT_NE(dynamic_cast<const TCoreWindow*>(object), nullptr);
}

TEST(SheetWindow, SavesItsRecordsInOrderAndCountsThem) {
  TWorkbookGlobals g;
  TWorkSheet sheet(&g);
  TPageSetupWindowScript s;
  // The WINDOW2 options contain 0x0008, frozen panes. The first byte of each SELECTION is its
  // pane, so the window loads selections for panes 0 and 3, more than it will write.
  s.Record(TWindow2Record::Window2Id, Words({0x06BE, 4, 2, 64, 0, 0, 0, 0, 0}))
      .Record(TPlvRecord::PlvId, Words({TPlvRecord::PlvId, 0, 0, 0, 0, 0, 120, 1}))
      .Record(TSCLRecord::SclId, Words({3, 4}))
      .Record(TPaneRecord::PaneId, Words({2, 3, 3, 2, 0}))
      .Record(TBiff8SelectionRecord::SelectionId, Bytes{0, 5, 0, 4, 0, 0, 0, 1, 0, 5, 0, 5, 0, 4, 4})
      .Record(TBiff8SelectionRecord::SelectionId, Bytes{3, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0});
  PageSetupWindowLoad(sheet, s);
  const TWindow& w = sheet.GetCurrentWindow();
  ASSERT_TRUE(w.Window2 && w.Plv && w.Scl && w.Pane);

  // A dialog sheet's window leaves out the PLV (0x088B) and SCL (0x00A0) records. The order of the
  // others is the same in both forms.
  struct Case {
    bool Dialog;
    std::vector<int32_t> Ids;
  } cases[] = {{false, {0x023E, 0x088B, 0x00A0, 0x0041, 0x001D}}, {true, {0x023E, 0x0041, 0x001D}}};
  for (const Case& c : cases) {
    TPageSetupWindowCapture out;
    w.SaveToStream(out, c.Dialog);
    std::vector<int32_t> ids;
    for (const auto& r : out.Records) ids.push_back(r.Id);
    EXPECT_EQ(ids, c.Ids) << c.Dialog;
    // SectionSize is calculated without writing, so it must follow the same choices as
    // SaveToStream: what a dialog leaves out and which selections are skipped. A record added to
    // one has to be added to the other.
    EXPECT_EQ(w.SectionSize(c.Dialog), out.Size()) << c.Dialog;
  }
  // A frozen window writes the selection of its bottom-right pane only (pane 0 with both splits).
  TPageSetupWindowCapture out;
  w.SaveToStream(out, false);
  EXPECT_EQ(out.Records.back().Data[0], 0);
}

TEST(SheetWindow, CloneCopiesEveryRecordAndTheSelection) {
  TWindow w;
  w.SetWindow2(Words({0x06B6, 1, 1, 64, 0, 0, 0, 0, 0}));
  w.SetZoom(75);
  w.SetPlv(90, 1);
  w.EnsurePane(true);
  w.SetPaneWord(2, 4);
  w.Selection.SetPaneSelection(3, {TXlsCellRange::Create(1, 1, 2, 2)}, -1, -1, 0);
  const std::unique_ptr<TWindow> c = w.Clone();
  ASSERT_TRUE(c->Window2 && c->Scl && c->Plv && c->Pane);
  EXPECT_NE(c->Window2.get(), w.Window2.get());
  // A copied window is neither selected nor shown; the rest of its options stay.
  EXPECT_EQ(c->Window2->StoredOptions(), 0x00B6);
  EXPECT_EQ(c->Window2->FirstVisibleRow, 1);
  EXPECT_EQ(c->GetZoom(), 75);
  EXPECT_EQ(c->PlvZoom(), 90);
  EXPECT_EQ(c->PaneWord(2), 4);
  EXPECT_EQ(c->Selection.GetSelectedRanges(3).size(), 1u);
  // The original gets two ranges after the cloning, while the clone must still have one; this
  // shows that the selection was copied and is not shared.
  w.Selection.SetPaneSelection(3, {TXlsCellRange::Create(5, 5, 5, 5), TXlsCellRange::Create(6, 6, 6, 6)}, -1,
                               -1, 0);
  EXPECT_EQ(c->Selection.GetSelectedRanges(3).size(), 1u);

  // Records that the window does not have stay missing in the clone; no defaults are made up for
  // them. The temporary is gone after this statement, so the clone must stand on its own.
  const std::unique_ptr<TWindow> bare = TWindow().Clone();
  EXPECT_FALSE(bare->Window2 || bare->Scl || bare->Plv || bare->Pane);
}

TEST(SheetWindow, PocketExcelForms) {
  TWindow w;
  w.SetWindow2(Words({0x06B6 | 0x0108, 0x1234, 7, 64, 0, 0, 0, 0, 0}));
  w.SetPane(Words({1, 2, 3, 4, 0x0100}));
  w.Selection.SetPaneSelection(3, {TXlsCellRange::Create(2, 3, 4, 5)}, 3, 4, 0);
  TMemoryStream out;
  TPxlStream pxl(out);
  w.SaveToPxl(pxl);
  w.Selection.SaveToPxl(pxl);
  // Each record is a one-byte id followed directly by its data, with no length. Rows are 16-bit
  // words, low byte first (0x1234 gives 34 12), and columns in WINDOW2 and SELECTION are single
  // bytes. Of the WINDOW2 options only 0x0108 is written here, and of the active pane 0x0100 only
  // the low byte, 0.
  const Bytes expected{0x3E, 0x34, 0x12, 7, 0x08, 0x01,                 // WINDOW2: frozen, no split
                       0x41, 1,    0,    2, 0,    3,    0, 4, 0, 0x00,  // PANE, active pane as a byte
                       0x1D, 2,    0,    3, 4,    0,    5, 3, 0, 4};    // SELECTION
  EXPECT_EQ(out.Bytes(), expected);

  // A range that cannot be written is replaced by the active cell: rows 0 to 16384 with cell (1,
  // 1) active become the range of that one cell. An active cell that is itself out of bounds, at
  // row index 16384 or column index 256, leaves nothing to fall back on, so no record is written.
  struct Case {
    const char* Name;
    TXlsCellRange Range;
    int32_t Row, Col;
    Bytes Written;
  } cases[] = {
      {"range past the rows", TXlsCellRange::Create(0, 0, 16384, 0), 1, 1, {0x1D, 1, 0, 1, 1, 0, 1, 1, 0, 1}},
      {"range upside down", TXlsCellRange::Create(5, 0, 2, 0), 0, 2, {0x1D, 0, 0, 2, 0, 0, 2, 0, 0, 2}},
      {"active row too far", TXlsCellRange::Create(0, 0, 0, 0), 16384, 0, {}},
      {"active column too far", TXlsCellRange::Create(0, 0, 0, 0), 0, 256, {}},
  };
  for (const Case& c : cases) {
    TSheetSelection sel;
    sel.SetPaneSelection(3, {c.Range}, c.Row, c.Col, 0);
    sel.SetPaneSelection(0, {c.Range}, 0, 0, 0);  // other panes are not written
    TMemoryStream bytes;
    TPxlStream p(bytes);
    sel.SaveToPxl(p);
    EXPECT_EQ(bytes.Bytes(), c.Written) << c.Name;
  }
}

// BIFF8 limits on writing

TEST(Biff8WriteLimits, PageBreaksSpanningTheSheetStayWhole) {
  THPageBreakList h;
  IPageBreakList& list = h;  // the xlsx reader's view of the list
  list.AppendBreak(30, 0, 10, false);
  EXPECT_EQ(list.Count(), 1);
  EXPECT_EQ(list.SavedCount(), 1);
  EXPECT_FALSE(list.TooManyBreaks());
  EXPECT_EQ(list.GetItem(0).GetRangeEnd(), 10);
  h.Clear();
  h.AddBreak(7, false);  // spans columns 0 .. 16383
  // An end at the last xlsx column means the whole width, so it becomes BIFF8's last column, 255,
  // and raises no error.
  EXPECT_EQ(h.GetItem(0).GetBiff8Bytes(), Words({7, 0, 255}));
  h.AppendBreak(9, 2, 300, false);  // cut to 255 first
  EXPECT_EQ(h.GetItem(1).GetBiff8Bytes(), Words({9, 2, 255}));

  TVPageBreakList v;
  v.AddBreak(3, false);  // spans rows 0 .. 1048575
  EXPECT_EQ(v.GetItem(0).GetBiff8Bytes(), Words({3, 0, 65535}));
  v.AppendBreak(4, 0, 70000, false);  // a row past BIFF8 that is not the sheet's end
  // Unlike the column end 300 above, a row end of 70000 is refused, since cutting it to 65535
  // would turn a partial break into one over the full height. The full end 1048575 is mapped
  // without an error.
  const TPageSetupXlsError e = PageSetupXlsErrorOf([&] { v.GetItem(1).GetBiff8Bytes(); });
  EXPECT_EQ(e.Code, 49);
  EXPECT_NE(e.Message.find(u"70001"), std::u16string::npos);  // 1-based
  // Here the break's own row is too large. BIFF8's last row index is 65535, and unlike a full span
  // a position has no shorter equivalent.
  THPageBreakList far;
  far.AppendBreak(65536, 0, 255, false);
  EXPECT_EQ(PageSetupXlsErrorOf([&] { far.GetItem(0).GetBiff8Bytes(); }).Code, 49);
}

TEST(Biff8WriteLimits, SelectionsAndPanes) {
  TSheetSelection sel;
  sel.SetPaneSelection(3,
                       {TXlsCellRange::Create(0, 0, WbConsts::MaxRowIndex, WbConsts::MaxColumnIndex),
                        TXlsCellRange::Create(2, 1, 2, 1)},
                       -1, -1, 1);
  TRecordPtr<TWindow2Record> w2(TWindow2Record::Create(false));
  TPageSetupWindowCapture out;
  sel.SaveToStream(out, w2.get(), nullptr);
  ASSERT_EQ(out.Records.size(), 1u);
  Bytes expected{3};
  // After the pane byte come the active row and column, the index of the active range and the
  // number of ranges. The active cell given as -1, -1 is written as 0, 0.
  for (uint32_t word : {0u, 0u, 1u, 2u}) Put16(expected, word);
  // A range takes 6 bytes: two row words, then two column bytes. The whole-sheet range shrinks to
  // BIFF8's own whole sheet, 65535 and 255.
  Put16(expected, 0);
  Put16(expected, 65535);
  expected.insert(expected.end(), {0, 255});
  Put16(expected, 2);
  Put16(expected, 2);
  expected.insert(expected.end(), {1, 1});
  EXPECT_EQ(out.Records[0].Data, expected);

  // Ranges that pass the limits without covering the whole sheet are refused, with code 49 for
  // rows and 50 for columns. The message shows the 1-based number, so index 300 appears as 301.
  struct Case {
    TXlsCellRange Range;
    int32_t Code;
    const char16_t* Shown;
  } cases[] = {{TXlsCellRange::Create(0, 0, 70000, 3), 49, u"70001"},
               {TXlsCellRange::Create(0, 0, 3, 300), 50, u"301"},
               {TXlsCellRange::Create(65536, 0, 65536, 0), 49, u"65537"}};
  for (const Case& c : cases) {
    TSheetSelection bad;
    bad.SetPaneSelection(3, {c.Range}, -1, -1, 0);
    TPageSetupWindowCapture none;
    const TPageSetupXlsError e = PageSetupXlsErrorOf([&] { bad.SaveToStream(none, w2.get(), nullptr); });
    EXPECT_EQ(e.Code, c.Code);
    EXPECT_NE(e.Message.find(c.Shown), std::u16string::npos);
  }

  // Record by record: 1367 ranges, then the rest.
  TPaneSelection many;
  many.SetSelection(std::vector<TXlsCellRange>(1377, TXlsCellRange::Create(1, 1, 1, 1)), -1, -1, 0);
  size_t index = 0;
  // Each call returns the size of one record and moves index past the ranges it holds. The 13 is
  // the 4-byte header plus 9 fixed bytes, so the records take 8215 and 73 bytes, 8288 together.
  EXPECT_EQ(many.NextRecordSize(index), 13 + 6 * 1367);
  EXPECT_EQ(index, 1367u);
  EXPECT_EQ(many.NextRecordSize(index), 13 + 6 * 10);
  EXPECT_EQ(index, 1377u);
  EXPECT_EQ(many.TotalSize(), 13 + 6 * 1367 + 13 + 6 * 10);

  TRecordPtr<TPaneRecord> pane(TPaneRecord::Create());
  // Column index 256 is the first one past BIFF8, and the message names it 1-based as 257, as the
  // selections do.
  pane->FirstVisibleCol = 256;
  TPageSetupWindowCapture paneOut;
  const TPageSetupXlsError e = PageSetupXlsErrorOf([&] { pane->SaveToStream(paneOut, nullptr); });
  EXPECT_EQ(e.Code, 50);
  EXPECT_NE(e.Message.find(u"257"), std::u16string::npos);
}

}  // namespace
}  // namespace workbook
