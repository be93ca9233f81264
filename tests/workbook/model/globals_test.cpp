// The workbook globals read from scripted BIFF8 globals streams, the sheet directory, windows,
// calculation options and the BOF record.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "tests/support/le_append.h"
#include "tests/workbook/foundations/xls_error_of.h"
#include "workbook/foundations/platform_errors.h"
#include "workbook/foundations/xls_adapter_errors.h"
#include "workbook/model/workbook_globals.h"
#include "workbook/styles/xf_checksum.h"

namespace workbook {
namespace {

using Bytes = std::vector<uint8_t>;
using tess_test::Put16;
using tess_test::Put32;

// A BIFF8 record stream built record by record.
struct TScript {
  Bytes Stream;
  // Writes the four-byte header, id then size, both little endian, and then the data. The size is
  // taken from the data, so it must fit in 16 bits; nothing is split into further records.
  void Record(int32_t id, const Bytes& data) {
    Put16(Stream, static_cast<uint32_t>(id));
    Put16(Stream, static_cast<uint32_t>(data.size()));
    Stream.insert(Stream.end(), data.begin(), data.end());
  }
};

// Sixteen bytes in all. The build number lies at offset 4 and byte 13 is 4, which reads as v2007;
// the version test below overwrites both places.
Bytes Bof(uint16_t version, uint16_t type) {
  Bytes d;
  Put16(d, version);
  Put16(d, type);
  Bytes rest = {0xAA, 0x1F, 0xCD, 0x07, 0xC9, 0x00, 0x01, 0x00, 0x06, 0x04, 0x00, 0x00};
  d.insert(d.end(), rest.begin(), rest.end());
  return d;
}

// The name follows as a count byte, a flag byte of 0 for 8-bit characters, and the characters, so
// it has to be plain ASCII of at most 255 characters.
Bytes Font(const std::string& name) {
  Bytes d;
  Put16(d, 200);     // height
  Put16(d, 0);       // options
  Put16(d, 0x7FFF);  // colour
  Put16(d, 400);     // weight
  Put16(d, 0);       // escapement
  d.push_back(0);    // underline
  d.push_back(0);    // family
  d.push_back(0);    // charset
  d.push_back(0);
  d.push_back(static_cast<uint8_t>(name.size()));
  d.push_back(0);
  d.insert(d.end(), name.begin(), name.end());
  return d;
}

// Gives exactly 20 bytes, the length that MakeGlobals hands to the checksum for each XF.
Bytes Xf(bool style) {
  Bytes d;
  Put16(d, 0);                        // font
  Put16(d, 0);                        // number format
  // The upper twelve bits are the parent, where 0xFFF stands for none, and bit 2 marks a style.
  // 0x0001 therefore has parent 0 and is a cell format.
  Put16(d, style ? 0xFFF5 : 0x0001);  // style XF without parent / cell XF of style 0
  d.push_back(0x20);                  // bottom, general
  d.push_back(0);
  d.push_back(0);
  d.push_back(0);
  Put32(d, 0);
  Put32(d, 0);
  Put16(d, 0x20C0);
  return d;
}

// The first four bytes are the stream position of the sheet, left at 0 because only the globals
// are loaded here. In the options the low two bits give the visibility and the high byte the kind
// of sheet.
Bytes BoundSheet(const std::string& name, uint16_t options) {
  Bytes d;
  Put32(d, 0);
  Put16(d, options);
  d.push_back(static_cast<uint8_t>(name.size()));
  d.push_back(0);
  d.insert(d.end(), name.begin(), name.end());
  return d;
}

Bytes Window1() {
  Bytes d;
  // The sixth word is the active sheet, so the loaded window reports sheet 1, and the seventh is
  // the first visible tab.
  for (uint16_t w : {0x0168, 0x001E, 0x3A5C, 0x2238, 0x0038, 0x0001, 0x0000, 0x0001, 0x0258}) Put16(d, w);
  return d;
}

// An XFEXT for cell XF index 1 setting a foreground fill colour.
Bytes XfExt() {
  Bytes d;
  // The data opens with a twelve-byte header that repeats the record's own id.
  Put16(d, 0x087D);
  Put16(d, 0);
  for (int k = 0; k < 8; ++k) d.push_back(0);
  Put16(d, 0);
  Put16(d, 1);  // XF
  Put16(d, 0);
  Put16(d, 1);   // one property
  Put16(d, 4);   // foreground colour
  // The size counts the whole property with its type and size fields: 2 + 2 + 2 + 2 + 4 + 8 = 20.
  Put16(d, 20);  // size
  Put16(d, 2);   // RGB
  Put16(d, 0);   // tint
  Put32(d, 0x00112233);
  for (int k = 0; k < 8; ++k) d.push_back(0);
  return d;
}

// Both values are taken as given, so a caller can write a count that does not match the XFs of the
// stream.
Bytes XfCrc(int32_t count, uint32_t checksum) {
  Bytes d;
  Put16(d, 0x087C);
  Put16(d, 0);
  for (int k = 0; k < 8; ++k) d.push_back(0);
  Put16(d, 0);
  Put16(d, static_cast<uint32_t>(count));
  Put32(d, checksum);
  return d;
}

// The defaults give a stream that loads; each test changes only what it is about. CrcCountDelta is
// added to the XF count of the checksum record and has no effect without WithCrc.
struct TGlobalsOptions {
  std::string ThirdName = "Notes";
  bool WithCrc = false;
  bool WithExt = false;
  int32_t CrcCountDelta = 0;
  bool WithEof = true;
};

TScript MakeGlobals(const TGlobalsOptions& o) {
  TScript s;
  for (const char* f : {"Arial", "Arial", "Arial", "Arial"}) s.Record(0x0031, Font(f));
  // The order matters: the cell XF names style 0 as its parent, and XfExt addresses the cell XF as
  // index 1.
  std::vector<Bytes> xfs = {Xf(true), Xf(false)};
  for (const Bytes& x : xfs) s.Record(0x00E0, x);
  if (o.WithCrc) {
    // One checksum runs over the XFs in stream order, starting from 0, each call carrying on from
    // the last. CrcCountDelta leaves it untouched, so the count alone can be made wrong.
    uint32_t crc = 0;
    for (const Bytes& x : xfs) XFCrcUpdate(x.data(), 20, crc);
    s.Record(0x087C, XfCrc(static_cast<int32_t>(xfs.size()) + o.CrcCountDelta, crc));
  }
  if (o.WithExt) s.Record(0x087D, XfExt());
  s.Record(0x0085, BoundSheet("Data", 0x0000));
  // 0x0200 makes the second sheet a chart, and 0x0001 hides the third.
  s.Record(0x0085, BoundSheet("Chart", 0x0200));
  s.Record(0x0085, BoundSheet(o.ThirdName, 0x0001));
  s.Record(0x003D, Window1());
  // Two ids for three sheets, so that the list cannot be used as it stands.
  Bytes tabid;
  Put16(tabid, 1);
  Put16(tabid, 2);
  s.Record(0x013D, tabid);
  if (o.WithEof) s.Record(0x000A, {});
  return s;
}

// The script holds no BOF record: it is built here and passed beside the stream, which starts with
// the record after it.
void Load(TWorkbookGlobals& g, const TScript& s) {
  TBiffRecordStream stream(s.Stream.data(), s.Stream.size());
  g.LoadFromStream(stream, TBOFRecord::CreateFromData(Bof(0x0600, 5)));
}

TEST(WorkbookGlobals, ScriptedGlobalsStreamGivesSheetsWindowsAndDropsShortTabIds) {
  TWorkbookGlobals g;
  Load(g, MakeGlobals({}));
  ASSERT_EQ(g.GetBoundSheetCount(), 3);
  EXPECT_EQ(g.GetBoundSheetName(0), u"Data");
  EXPECT_EQ(g.GetBoundSheetName(1), u"Chart");
  EXPECT_EQ(g.GetBoundSheetName(2), u"Notes");
  EXPECT_EQ(g.BoundSheets.Get(1).SheetKind(), 2);
  EXPECT_EQ(g.GetSheetVisible(2), TXlsSheetVisible::Hidden);
  EXPECT_EQ(g.GetSheetVisible(0), TXlsSheetVisible::Visible);
  EXPECT_EQ(g.WindowCount(), 1);
  EXPECT_EQ(g.GetWindowActiveSheet(0), 1);
  // Two tab ids for three sheets are dropped on first use; ids are made up as index + 1.
  EXPECT_EQ(g.BoundSheets.GetTabId(2), 3u);
  EXPECT_TRUE(g.BoundSheets.TabIds.empty());
  EXPECT_EQ(g.BoundSheets.TabIdsSize(), 0);
  ASSERT_NE(g.Bof(), nullptr);
  EXPECT_EQ(g.Bof()->SubstreamType(), 5);
  EXPECT_NE(g.Eof(), nullptr);
  // The stream has two XFs, but the style one is kept in a list of its own and not counted here.
  EXPECT_EQ(g.Styles.CellXFs.Count(), 1);
  // Sheet names are found whatever their case, and -1 means that there is none.
  EXPECT_EQ(g.FindSheet(u"dAtA"), 0);
  EXPECT_EQ(g.FindSheet(u"Other"), -1);
}

TEST(WorkbookGlobals, DuplicateSheetNameDiffersOnlyInCase) {
  TWorkbookGlobals g;
  TGlobalsOptions o;
  o.ThirdName = "DATA";
  // "DATA" meets the "Data" already listed, and the whole load fails with error 35.
  EXPECT_EQ(XlsErrorOf([&] { Load(g, MakeGlobals(o)); }), 35);
}

TEST(WorkbookGlobals, OldBofVersionIsRefused) {
  EXPECT_EQ(XlsErrorOf([] { TBOFRecord::CreateFromData(Bof(0x0500, 5)); }), 16);
  // One byte is too short to hold a version and gives the same error as an old one.
  EXPECT_EQ(XlsErrorOf([] { TBOFRecord::CreateFromData(Bytes{0x00}); }), 16);
}

TEST(WorkbookGlobals, StreamEndingBeforeEofIsAnErrorNotALoop) {
  TWorkbookGlobals g;
  TGlobalsOptions o;
  o.WithEof = false;
  EXPECT_EQ(XlsErrorOf([&] { Load(g, MakeGlobals(o)); }), 4);
  // A record whose data runs past the end of the stream.
  TScript s = MakeGlobals({});
  s.Stream.resize(s.Stream.size() - 5);
  Put16(s.Stream, 0x0085);
  Put16(s.Stream, 40);
  TWorkbookGlobals g2;
  EXPECT_EQ(XlsErrorOf([&] { Load(g2, s); }), 4);
}

TEST(WorkbookGlobals, XfExtensionsAreAppliedOnlyWithAMatchingChecksum) {
  struct Case {
    bool crc;
    int32_t delta;
    bool applied;
  } cases[] = {{false, 0, false}, {true, 0, true}, {true, 1, false}};
  for (const Case& c : cases) {
    TWorkbookGlobals g;
    TGlobalsOptions o;
    o.WithCrc = c.crc;
    o.WithExt = true;
    o.CrcCountDelta = c.delta;
    Load(g, MakeGlobals(o));
    EXPECT_EQ(g.XFExtensionsApplied, c.applied) << c.crc << " " << c.delta;
  }
}

// Nothing has been loaded here, so whatever is found after the call was made by it. Fonts and
// formats are only required to number at least one.
TEST(WorkbookGlobals, EmptyGlobalsGetRequiredRecords) {
  TWorkbookGlobals g;
  g.EnsureRequiredRecords(true);
  EXPECT_EQ(g.WindowCount(), 1);
  EXPECT_GE(g.Styles.Fonts.Count(), 1);
  EXPECT_GE(g.Styles.CellXFs.Count(), 1);
  EXPECT_GE(g.Styles.StyleXFs.Count(), 1);
  ASSERT_NE(g.Bof(), nullptr);
  EXPECT_EQ(g.Bof()->GetExcelVersion(), TExcelFileFormat::v2007);
}

TEST(WorkbookGlobals, WindowsAndSettings) {
  TWorkbookGlobals g;
  g.EnsureRequiredRecords(true);
  g.SetWindowActiveSheet(0, 2);
  EXPECT_EQ(g.GetWindowActiveSheet(0), 2);
  EXPECT_EQ(g.GetWindowFirstVisibleTab(0), 0);
  g.SetWindowOptions(0, 0xFF);
  // Of the eight bits set, bits 2, 6 and 7 do not come back: 0xFF is read as 0x3B.
  EXPECT_EQ(g.GetWindowOptions(0), 0x3B);
  EXPECT_THROW(g.GetWindowActiveSheet(1), ERangeError);
  // Reading a window that is not there throws, but deleting one is quietly ignored.
  g.DeleteWindow(5);
  EXPECT_EQ(g.WindowCount(), 1);

  EXPECT_TRUE(g.GetCheckCompatibility());
  g.SetCheckCompatibility(false);
  EXPECT_FALSE(g.GetCheckCompatibility());
  EXPECT_TRUE(g.GetSaveExternalLinkValues());
  g.SetUpdateLinks(2);
  EXPECT_EQ(g.GetUpdateLinks(), 2);
  // Asked again after the update mode has changed: BIFF8 keeps both settings in one record, and
  // setting one must not disturb the other.
  EXPECT_TRUE(g.GetSaveExternalLinkValues());
  g.SetHasMacros(true);
  // Once the workbook has macros, deleting sheets is refused with error 47.
  EXPECT_EQ(XlsErrorOf([&] { g.DeleteSheets(0, 1); }), 47);
}

TEST(WorkbookGlobals, PaletteDefaultsAndFirstChangeCopiesTheStandardPalette) {
  TWorkbookGlobals g;
  TUIColor def = TUIColor::FromArgb(0xFF, 1, 2, 3);
  // The palette has 56 entries, 0 to 55, so 56 is the first index past it: this call answers with
  // the default given, while GetPaletteColor raises error 31.
  EXPECT_EQ(g.GetPaletteColorOrDefault(56, def), def);
  // Read before any entry is set, to show that changing entry 0 leaves the others with the
  // standard colours.
  TUIColor before = g.GetPaletteColor(5);
  g.SetPaletteEntry(0, TUIColor::FromArgb(0xFF, 9, 9, 9));
  EXPECT_EQ(g.GetPaletteColor(5), before);
  EXPECT_EQ(g.GetPaletteColor(0), TUIColor::FromArgb(0xFF, 9, 9, 9));
  EXPECT_EQ(XlsErrorOf([&] { g.GetPaletteColor(56); }), 31);
}

TEST(SheetDirectory, NamesTabIdsAndInsertion) {
  TBoundSheetList l;
  l.AddRecord(MakeRecord<TBoundSheetRecord>(0, 0, u"Sheet1"));
  l.AddRecord(MakeRecord<TBoundSheetRecord>(0, 0, u"sheet2"));
  EXPECT_EQ(XlsErrorOf([&] { l.AddRecord(MakeRecord<TBoundSheetRecord>(0, 0, u"SHEET2")); }), 35);
  l.AddRecord(MakeRecord<TBoundSheetRecord>(0, 0, u"Sheet4"));
  l.InsertSheet(3, 0, u"Sheet");
  // The new sheet gets a number after its base name. The free Sheet3 is not used: beside Sheet1,
  // sheet2 and Sheet4 it becomes Sheet5.
  EXPECT_EQ(l.Get(3).Name, u"Sheet5");
  EXPECT_EQ(l.SheetNames.Find(u"SHEET5"), 3);
  l.DeleteSheet(0);
  // The names behind a deleted sheet must move down with their sheets: sheet2 goes from index 1 to
  // 0.
  EXPECT_EQ(l.SheetNames.Find(u"sheet2"), 0);
  EXPECT_EQ(l.SheetNames.Find(u"Sheet1"), -1);
  EXPECT_EQ(XlsErrorOf([&] { l.Get(3); }), 34);
  // Another sheet has this name in a different case, so it is refused; the next call changes only
  // the case of the sheet's own name, which is allowed.
  EXPECT_EQ(XlsErrorOf([&] { l.Rename(0, u"SHEET4"); }), 35);
  l.Rename(0, u"SHEET2");
  EXPECT_EQ(l.Get(0).Name, u"SHEET2");
}

TEST(SheetDirectory, TabIdRecords) {
  TBoundSheetList l;
  l.AddRecord(MakeRecord<TBoundSheetRecord>(0, 0, u"A"));
  l.AddRecord(MakeRecord<TBoundSheetRecord>(0, 0, u"B"));
  l.LoadTabIds({5, 0, 7, 0, 9});  // odd length: the last byte is not an id
  EXPECT_EQ(l.TabIds.size(), 2u);
  EXPECT_EQ(l.GetTabId(1), 7u);
  // The size includes the record header: 4 + 2 * 2 = 8.
  EXPECT_EQ(l.TabIdsSize(), 8);
  l.InsertSheet(0, 0, u"Sheet");
  // A new sheet takes the largest id plus one: 7 + 1 = 8.
  EXPECT_EQ(l.GetTabId(0), 8u);
  // There are three sheets and three ids now, but one id is 0, so the whole list is dropped and
  // the largest id goes back to 0.
  l.LoadTabIds({5, 0, 0, 0, 7, 0});
  EXPECT_TRUE(l.TabIds.empty());
  EXPECT_EQ(l.MaxTabId, 0u);
}

TEST(SheetDirectory, VisibilityBits) {
  // Bit 0 is hidden and bit 1 very hidden; with both set the sheet reads as visible.
  struct Case {
    uint16_t bits;
    TXlsSheetVisible v;
  } cases[] = {{0, TXlsSheetVisible::Visible},
               {1, TXlsSheetVisible::Hidden},
               {2, TXlsSheetVisible::VeryHidden},
               {3, TXlsSheetVisible::Visible}};
  for (const Case& c : cases) {
    TBoundSheetRecord r(0, static_cast<uint16_t>(0x0200 | c.bits), u"X");
    EXPECT_EQ(r.GetVisible(), c.v) << c.bits;
  }
  TBoundSheetRecord r(0, 0x0203, u"X");
  r.SetVisible(TXlsSheetVisible::VeryHidden);
  // Only the two low bits are replaced; the 0x0200 that gives the kind of sheet stays.
  EXPECT_EQ(r.OptionFlags, 0x0202);
  // A name longer than the data: 8-bit characters are read as far as they go, 16-bit ones must all be
  // there; a record that ends after its count byte names the sheet with the empty text.
  EXPECT_EQ(TBoundSheetRecord::CreateFromData({0, 0, 0, 0, 0, 0, 9, 0, 'a'})->Name, u"a");
  // Two 16-bit characters need four bytes, and two are there.
  EXPECT_EQ(XlsErrorOf([] { TBoundSheetRecord::CreateFromData({0, 0, 0, 0, 0, 0, 2, 1, 'a', 0}); }), 4);
  EXPECT_EQ(TBoundSheetRecord::CreateFromData({0, 0, 0, 0, 0, 0, 5})->Name, u"");
  // Six bytes end before the count byte, which is an error and not an empty name.
  EXPECT_EQ(XlsErrorOf([] { TBoundSheetRecord::CreateFromData({0, 0, 0, 0, 0, 0}); }), 4);
}

TEST(BofRecord, ExcelVersionAndDefaults) {
  // The build decides only when byte 13 is 8: up to 16729 it is v2016, from 16730 on v2021.
  struct Case {
    uint8_t b13;
    uint16_t build;
    TExcelFileFormat v;
  } cases[] = {{0, 0, TExcelFileFormat::v2003},     {4, 0, TExcelFileFormat::v2007},
               {5, 0, TExcelFileFormat::v2021},     {6, 0, TExcelFileFormat::v2010},
               {7, 0, TExcelFileFormat::v2013},     {8, 16729, TExcelFileFormat::v2016},
               {8, 16730, TExcelFileFormat::v2021}, {9, 0, TExcelFileFormat::v2021}};
  for (const Case& c : cases) {
    Bytes d = Bof(0x0600, 5);
    d[13] = c.b13;
    d[4] = static_cast<uint8_t>(c.build & 0xFF);
    d[5] = static_cast<uint8_t>(c.build >> 8);
    TRecordPtr<TBOFRecord> b(TBOFRecord::CreateFromData(d));
    EXPECT_EQ(b->GetExcelVersion(), c.v) << int(c.b13) << " " << c.build;
  }
  TRecordPtr<TBOFRecord> shortBof(TBOFRecord::CreateFromData({0x00, 0x06, 0x10, 0x00}));
  // Four bytes hold just the version and the type. The missing byte 13 reads like a 0, which gives
  // v2003.
  EXPECT_EQ(shortBof->GetExcelVersion(), TExcelFileFormat::v2003);
  TRecordPtr<TBOFRecord> b6(TBOFRecord::CreateDefault(6, 14420));
  EXPECT_EQ(b6->Data[13], 8);
  EXPECT_EQ(b6->Data[10], 2);
  EXPECT_EQ(b6->GetWord(4), 14420);
  TRecordPtr<TBOFRecord> chart(TBOFRecord::CreateForSheetType(1));
  EXPECT_EQ(chart->SubstreamType(), 0x20);
}

TEST(CalcOptions, DefaultsRecordsAndXlsxValues) {
  TCalcOptions c;
  EXPECT_EQ(c.CalcMode, 1);
  EXPECT_EQ(c.CalcCount, 100);
  EXPECT_TRUE(c.RefModeA1);
  EXPECT_FALSE(c.Iterate);
  EXPECT_DOUBLE_EQ(c.Delta, 0.001);
  EXPECT_TRUE(c.SaveRecalc);
  // The two bytes are read as an unsigned number, so the mode becomes 65535 and not -1.
  c.LoadRecord(TCalcOptions::CalcModeId, {0xFF, 0xFF});
  EXPECT_EQ(c.CalcMode, 65535);
  // A double needs eight bytes. With two, the value becomes 0 instead of staying at the default
  // 0.001.
  c.LoadRecord(TCalcOptions::DeltaId, {1, 2});
  EXPECT_EQ(c.Delta, 0.0);
  c.LoadRecord(TCalcOptions::RefModeId, {0});
  EXPECT_FALSE(c.RefModeA1);
  // The mode is R1C1 at this point, so the check shows that the lower-case text is not taken for
  // R1C1 and sets A1.
  c.SetXlsxRefMode(u"r1c1");
  EXPECT_TRUE(c.RefModeA1);
  c.SetXlsxCalcMode(u"autoNoTable");
  EXPECT_EQ(c.CalcMode, 2);
  c.SetXlsxCalcMode(u"auto");
  // "auto" leaves the mode as the call before set it, so the 2 here comes from "autoNoTable".
  EXPECT_EQ(c.CalcMode, 2);
}

TEST(CalcOptions, LastSheetRecordWins) {
  TCalcOptions c;
  // The first value equals the default of 1, so only the second record can bring the 0 that is
  // checked.
  c.LoadRecord(TCalcOptions::CalcModeId, {1, 0});
  c.LoadRecord(TCalcOptions::CalcModeId, {0, 0});
  EXPECT_EQ(c.CalcMode, 0);
}

}  // namespace
}  // namespace workbook
