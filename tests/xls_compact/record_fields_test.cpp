// Field access of the typed records: cells, structure, window, print and option records, formats.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <utility>

#include "platform/rtl/errors.h"
#include "xls_compact/records/cell_records.h"
#include "xls_compact/records/col_info.h"
#include "xls_compact/records/excel_string.h"
#include "xls_compact/records/format_records.h"
#include "xls_compact/records/print_records.h"
#include "xls_compact/records/structure_records.h"
#include "xls_compact/vocabulary/xls_utils.h"

namespace xls_compact {
namespace {

using Bytes = std::vector<uint8_t>;

// Runs the call and returns the text of the rtl::Exception it throws, so a test can compare the
// exact message. A call that throws nothing yields "(no error)", which makes a missing error show
// up as a text mismatch. Other exception types are not caught here and fail the test on their own.
std::string RecordFieldsMessageOf(const std::function<void()>& fn) {
  try {
    fn();
  } catch (const rtl::Exception& e) {
    return e.what();
  }
  return "(no error)";
}

// Returns the record as it goes to the stream, with the 4-byte header (id word, size word) in
// front. Data byte n is therefore at index n + 4 of the result, which matters for every index used
// on it below.
Bytes Saved(TBaseRecord& r) {
  TMemoryBiffStream out;
  r.SaveToStream(out);
  return out.Bytes();
}

// An RK number keeps 30 bits of payload; bit 0 means "divide by 100" and bit 1 means "signed
// integer" instead of the top bits of a double. Each value the encoder accepts must decode to
// exactly the same double.
TEST(CellRecords, RkEncodingTable) {
  struct Case {
    double x;
    bool has;
    uint32_t rk;
  };
  // The plain double form is preferred: 1 is stored as 0x3FF00000, not as an integer. 1.23 becomes
  // the double 123 with bit 0 set, 0x405EC001. 1000001 needs the integer form, 1000001 * 4 + 2 =
  // 0x003D0906, and 12345.67 needs both bits, 1234567 * 4 + 3 = 0x004B5A1F. 536870912 is one past
  // the 30-bit integer range but fits as a double. 0.07 is refused because 0.07 * 100 is not
  // exactly 7 in floating point.
  const Case cases[] = {
      {1, true, 0x3FF00000},         {0.5, true, 0x3FE00000},       {100, true, 0x40590000},
      {-1, true, 0xBFF00000},        {536870912, true, 0x41C00000}, {0.01, true, 0x3FF00001},
      {1.23, true, 0x405EC001},      {0.1, true, 0x40240001},       {1000001, true, 0x003D0906},
      {536870911, true, 0x7FFFFFFE}, {12345.67, true, 0x004B5A1F},  {0.07, false, 0},
      {1.000001, false, 0},          {1.0 / 3, false, 0},           {1e10, false, 0},
  };
  for (const auto& c : cases) {
    uint32_t rk = 0;
    EXPECT_EQ(EncodeRK(c.x, rk), c.has) << c.x;
    if (c.has) {
      EXPECT_EQ(rk, c.rk) << c.x;
      EXPECT_EQ(DecodeRK(rk), c.x) << c.x;
    }
  }
  // The integer payload is signed: with the two flag bits dropped, 0xFFFFFFFE is -1.
  EXPECT_EQ(DecodeRK(0xFFFFFFFE), -1.0);
  // 7 is binary 111: integer 1 with the divide flag, so 1 / 100.
  EXPECT_EQ(DecodeRK(7), 0.01);
}

// A number without an exact RK form raises an error instead of being rounded, so whoever assigns
// values must choose another record type for it.
TEST(CellRecords, RkRecordRefusesANumberItCannotHold) {
  TRKRecord r(0x027E, Bytes(10, 0));
  EXPECT_EQ(RecordFieldsMessageOf([&] { r.AssignValue(TXlsVariant::FromDouble(0.07)); }),
            "Invalid cell value: \"0.07\"");
}

TEST(CellRecords, BoolErrValues) {
  struct Case {
    uint8_t value, flag;
    TXlsVariant expected;
  };
  const Case cases[] = {
      {0, 0, TXlsVariant::FromBoolean(false)},       {5, 0, TXlsVariant::FromBoolean(true)},
      {0x07, 1, TXlsVariant::FromError(u"#DIV/0!")}, {0x2A, 1, TXlsVariant::FromError(u"#N/A")},
      {0x08, 1, TXlsVariant::FromError(u"#NULL!")},
  };
  for (const auto& c : cases) {
    // Row 0, column 0 and XF 15 come first; byte 6 is the value and byte 7 tells whether it is a
    // boolean (0) or an error code (1). A boolean counts any nonzero value as true, as the case
    // with 5 shows.
    TBoolErrRecord r(0x0205, {0, 0, 0, 0, 15, 0, c.value, c.flag});
    EXPECT_EQ(r.GetValue(), c.expected) << int(c.value);
  }
  TBoolErrRecord r(0x0205, Bytes(8, 0));
  r.AssignValue(TXlsVariant::FromText(u"#REF!"));
  EXPECT_EQ(r.Data[6], 0x17);
  EXPECT_EQ(r.Data[7], 1);
  // Error texts are matched with their case, so the lower-case spelling is not accepted as #REF!.
  EXPECT_EQ(RecordFieldsMessageOf([&] { r.AssignValue(TXlsVariant::FromText(u"#ref!")); }),
            "Invalid cell error code: \"#ref!\"");
  EXPECT_EQ(RecordFieldsMessageOf([&] { r.AssignValue(TXlsVariant::Null()); }), "Invalid cell value: \"\"");
}

TEST(CellRecords, MulRecordsSplitIntoSingleCells) {
  // Row 3, first column 7, then five 6-byte entries: XF 15 and the RK value 0x3FF00000, which is
  // 1. The last column follows the entries.
  Bytes mulrk{3, 0, 7, 0};
  for (int i = 0; i < 5; ++i) {
    const Bytes cell{15, 0, 0, 0, 0xF0, 0x3F};
    mulrk.insert(mulrk.end(), cell.begin(), cell.end());
  }
  mulrk.push_back(99);  // the stored last column is not trusted
  mulrk.push_back(0);
  TMulRKRecord m(0x00BD, mulrk);
  std::vector<int> cols;
  // Each extraction moves the record on to its next cell, so a record can be split only once, from
  // left to right, until Eof.
  while (!m.Eof()) {
    auto c = m.ExtractOneRecord();
    EXPECT_EQ(c->Row(), 3);
    EXPECT_EQ(c->GetValue(), TXlsVariant::FromDouble(1));
    cols.push_back(c->Column());
  }
  // Columns run on from the first one, and the number of entries follows from the data size: five
  // entries from 7 end at 11, whatever the last column field says.
  EXPECT_EQ(cols, (std::vector<int>{7, 8, 9, 10, 11}));
  // Row 1, first column 2, XF 20 and 21, last column 3. Blank cells carry only an XF, so an entry
  // takes 2 bytes.
  TMulBlankRecord b(0x00BE, {1, 0, 2, 0, 20, 0, 21, 0, 3, 0});
  auto b1 = b.ExtractOneRecord();
  auto b2 = b.ExtractOneRecord();
  EXPECT_TRUE(b.Eof());
  EXPECT_EQ(b2->Column(), 3);
  EXPECT_EQ(b2->XF(), 21);
}

TEST(StructureRecords, RowRecords) {
  auto row = TRowRecord::CreateStandard(5);
  EXPECT_EQ(row->Data, (Bytes{5, 0, 0, 0, 0, 0, 0xFF, 0, 0, 0, 0, 0, 0, 1, 0x0F, 0}));
  EXPECT_EQ(row->XF(), 15);
  EXPECT_FALSE(row->IsModified());
  row->SetMinCol(2);
  row->SetMaxCol(20);
  // Saving a range narrows the column bounds in the stream only. The record spans columns 2 to 20
  // and the range 5 to 9, so data bytes 2 and 4 (stream indexes 6 and 8) hold 5 and 10, the upper
  // bound being stored as one past the last column. The record in memory must keep 2 and 20, or a
  // later full save would lose columns.
  TMemoryBiffStream out;
  row->SaveRangeToStream(out, 5, 9);
  EXPECT_EQ(out.Bytes()[6], 5);
  EXPECT_EQ(out.Bytes()[8], 10);
  EXPECT_EQ(row->MinCol(), 2);
  EXPECT_EQ(row->MaxCol(), 20);
  row->SetXF(20);
  EXPECT_EQ(row->XF(), 20);
  EXPECT_TRUE(row->IsModified());
  // The word at data offset 8 is cleared on construction, so 0x1234 from a loaded file is not
  // carried over.
  TRowRecord loaded(0x0208, {1, 0, 0, 0, 1, 0, 0xFF, 0, 0x34, 0x12, 0, 0, 0, 1, 15, 0});
  EXPECT_EQ(loaded.Data[8], 0);
  EXPECT_EQ(loaded.Data[9], 0);
}

TEST(StructureRecords, WindowZoomPaneGutsAndWidths) {
  TWindow2Record w2(0x023E, Bytes(18, 0));
  // Sheet zoom is held within 10 to 400 percent; values outside are moved to the nearer bound
  // without an error.
  for (auto [in, out] : {std::pair{5, 10}, {1000, 400}, {150, 150}}) {
    w2.SetSheetZoom(in);
    EXPECT_EQ(w2.SheetZoom(), out);
  }
  w2.SetSelected(true);
  // Selecting sets two option bits together, 0x0200 and 0x0400.
  EXPECT_EQ(w2.GetW(0), 0x0600);
  // A copy starts unselected even when its source is selected, so copying a sheet's window record
  // does not add a second selected sheet; the source keeps its state.
  auto copy = w2.CopyTo();
  EXPECT_FALSE(static_cast<TWindow2Record*>(copy.get())->Selected());
  EXPECT_TRUE(w2.Selected());

  // The zoom is a fraction, here 3 / 2 = 150 percent. A zero denominator gives 100 instead of a
  // division by zero.
  EXPECT_EQ(TSCLRecord(0x00A0, {3, 0, 2, 0}).Zoom(), 150);
  EXPECT_EQ(TSCLRecord(0x00A0, {0, 0, 0, 0}).Zoom(), 100);

  struct PaneCase {
    int col, row, active, expected;
  };
  // Panes are numbered 0 bottom right, 1 top right, 2 bottom left, 3 top left. Without a column
  // split a right pane moves to the left one (0 to 2, 1 to 3); without a row split a bottom pane
  // moves to the top one (0 to 1, 2 to 3). With neither split, 0 ends at 3. A pane that exists
  // stays as it is.
  for (const auto& c :
       {PaneCase{0, 3, 0, 2}, PaneCase{0, 0, 0, 3}, PaneCase{4, 0, 0, 1}, PaneCase{0, 2, 1, 3},
        PaneCase{2, 0, 2, 3}, PaneCase{2, 2, 0, 0}, PaneCase{0, 0, 3, 3}}) {
    TPaneRecord p(0x0041, Bytes(10, 0));
    p.SetColSplit(static_cast<uint32_t>(c.col));
    p.SetRowSplit(static_cast<uint32_t>(c.row));
    p.SetActivePane(static_cast<uint32_t>(c.active));
    p.EnsureSelectedVisible();
    EXPECT_EQ(p.ActivePane(), c.expected) << c.col << "," << c.row << "," << c.active;
  }

  TGutsRecord g(0x0080, Bytes(8, 0));
  // Word 4 holds the level plus one and word 0 the gutter size, (3 + 1) * 12 + 17 = 65.
  g.SetRowLevel(3);
  EXPECT_EQ(g.GetW(0), 65);
  EXPECT_EQ(g.GetW(4), 4);
  // Outline levels stop at 7, so 9 is stored like 7: count 8 and gutter 8 * 12 + 17 = 113.
  g.SetRowLevel(9);
  EXPECT_EQ(g.GetW(0), 113);
  EXPECT_EQ(g.GetW(4), 8);
  // Level 0 is stored as 0, not as 0 + 1: with no outline there is no gutter.
  g.SetColLevel(0);
  EXPECT_EQ(g.GetW(6), 0);

  TWindow1Record w1(0x003D, Bytes(18, 0));
  // Index 8 is data byte 4; the record holds 0 there and the save writes 1.
  EXPECT_EQ(Saved(w1)[8], 1);
  TDefColWidthRecord dw(0x0055, {0x2C, 0x01});
  // The width 0x012C is 300, which is cut to 255 when saved.
  EXPECT_EQ(Saved(dw)[4], 255);
}

TEST(StructureRecords, SheetAndCodeNames) {
  // A new sheet record has stream position 0 and two zero option bytes; then come the character
  // count, the 8-bit flag and the name. The position can only be filled in once the sheet's place
  // in the stream is known.
  auto bs = TBoundSheetRecord::CreateNew(0, u"Sheet1");
  EXPECT_EQ(bs->Data, (Bytes{0, 0, 0, 0, 0, 0, 6, 0, 'S', 'h', 'e', 'e', 't', '1'}));
  // This character has no 8-bit form, so the name is stored as 16-bit: 6 fixed bytes, count, flag
  // and 2 bytes of text make 10.
  bs->SetSheetName(u"\u0416");
  EXPECT_EQ(bs->SheetName(), u"\u0416");
  EXPECT_EQ(bs->DataSize(), 10);
  // The count is a single byte, so 255 characters is the limit and 256 must be refused rather than
  // wrapped to 0.
  EXPECT_EQ(RecordFieldsMessageOf([&] { bs->SetSheetName(std::u16string(256, u'a')); }),
            "Invalid String record");
  auto cn = TCodeNameRecord::CreateNew(u"ThisWorkbook");
  EXPECT_EQ(cn->SheetName(), u"ThisWorkbook");
  EXPECT_EQ(TTXORecord::CreateFromData()->Data[0], 0x12);
}

// These records store the opposite of what the accessors ask: 1 means A1 references, full
// precision, and external values not saved. An accessor that returned the word directly would
// invert the user's setting.
TEST(PrintRecords, FlagPolarities) {
  TRefModeRecord ref(0x000F, {1, 0});
  EXPECT_FALSE(ref.IsR1C1());
  ref.SetIsR1C1(true);
  EXPECT_EQ(ref.Word(), 0);
  TPrecisionRecord prec(0x000E, {1, 0});
  EXPECT_FALSE(prec.PrecisionAsDisplayed());
  prec.SetPrecisionAsDisplayed(true);
  EXPECT_EQ(prec.Word(), 0);
  EXPECT_TRUE(TBookBoolRecord(0x00DA, {0, 0}).SaveExternalLinkValues());
  EXPECT_FALSE(TBookBoolRecord(0x00DA, {1, 0}).SaveExternalLinkValues());
  // Fit to page is bit 0x0100, so 0x04C1 becomes 0x05C1 and the other bits stay.
  TWsBoolRecord ws(0x0081, {0xC1, 0x04});
  ws.SetFitToPage(true);
  EXPECT_EQ(ws.Value(), 0x05C1);
  // A flag record without its word is refused, not read past its end.
  EXPECT_EQ(RecordFieldsMessageOf([] { T1904Record(0x0022, {}).Is1904(); }),
            "Record with ID 0x22 is invalid");
}

TEST(PrintRecords, SetupMarginsHeadersAndPrinterData) {
  Bytes setup(34, 0);
  // Bit 4 of the options says the printer fields hold no valid data. The paper size 7 stored below
  // is then ignored, and the getters answer with defaults: paper 0, one copy, resolution 100,
  // scale 100.
  setup[10] = 4;
  setup[0] = 7;
  TSetupRecord s(0x00A1, setup);
  EXPECT_EQ(s.PrintPaperSize(), 0);
  EXPECT_EQ(s.PrintCopies(), 1);
  EXPECT_EQ(s.PrintXResolution(), 100);
  EXPECT_EQ(s.Scale(), 100);
  // Setting a printer field has to make the stored fields count again, or the getter would go on
  // answering 0.
  s.SetPrintPaperSize(9);
  EXPECT_EQ(s.PrintPaperSize(), 9);
  // Bit 0x0200 of the given options is not taken over; the low byte is.
  s.SetPrintOptions(0x0283);
  EXPECT_EQ(s.PrintOptions(), 0x0083);
  // A full record has 34 bytes; one of 20 cannot take the whole set of values and is refused.
  TSetupRecord shortSetup(0x00A1, Bytes(20, 0));
  EXPECT_EQ(RecordFieldsMessageOf([&] { shortSetup.SetValue(s.Value()); }), "Error in Setup Record");

  TMarginRecord m(0x0026, Bytes(8, 0));
  m.SetValue(0.75);
  EXPECT_EQ(m.Value(), 0.75);
  // A margin is an 8-byte double, so a 4-byte record has no room for it.
  TMarginRecord badMargin(0x0026, Bytes(4, 0));
  EXPECT_EQ(RecordFieldsMessageOf([&] { badMargin.SetValue(1); }), "Error in Margin Record");

  // A header record without data is an empty header, not an error. With text it holds a 2-byte
  // count, a flag byte and the characters: 3 + 9 = 12.
  TPageHeaderRecord h(0x0014, {});
  EXPECT_EQ(h.Text(), u"");
  h.SetText(u"&CPage &P");
  EXPECT_EQ(h.DataSize(), 12);
  EXPECT_EQ(h.Text(), u"&CPage &P");

  // New printer data replaces the old size as well: a 2-byte environment word and 100 data bytes
  // turn the 50-byte record into one of 102.
  TPlsRecord pls(0x004D, Bytes(50, 0));
  TPrinterDriverSettings settings;
  settings.OperatingEnviroment = 0;
  settings.Data.assign(100, 7);
  pls.SetPrinterData(settings);
  EXPECT_EQ(pls.DataSize(), 102);
  EXPECT_EQ(pls.PrinterData(), settings);
}

TEST(PrintRecords, PrintOptionSettersChangeTheirFieldOnly) {
  // Each setter against the bytes it must leave: scale clears the "no printer data" bit and nothing else,
  // centring writes 1 or 0, the outline-summary bits set and clear alone, header and footer margins go
  // to their own doubles.
  struct Case {
    const char* what;
    // Builds a record, applies one setter and returns the resulting data, so that all cases share
    // one comparison loop.
    std::function<Bytes()> run;
    Bytes expected;
  };
  auto setup = [](const std::function<void(TSetupRecord&)>& f) {
    Bytes d(34, 0);
    d[10] = 0x87;  // options: left to right, portrait, no printer data, and bit 7
    TSetupRecord r(0x00A1, d);
    f(r);
    return r.Data;
  };
  // Starts from the same bytes as setup and applies the changes in order, so a change at offset 10
  // replaces the 0x87 written first.
  auto setupWith = [](std::initializer_list<std::pair<size_t, uint8_t>> changes) {
    Bytes d(34, 0);
    d[10] = 0x87;
    for (auto [at, v] : changes) d[at] = v;
    return d;
  };
  // The options byte stays 0x87 here: unlike the scale, the header and footer margins leave the
  // "no printer data" bit set. The double is copied in host byte order, which matches the file
  // format on little-endian machines.
  auto marginBytes = [](double v, size_t at) {
    Bytes d(34, 0);
    d[10] = 0x87;
    std::memcpy(d.data() + at, &v, 8);
    return d;
  };
  auto centred = [](Bytes word, bool v) {
    TPrintCenteredRecord r(0x0083, std::move(word));
    r.SetCentered(v);
    return r.Data;
  };
  auto wsBool = [](Bytes word, const std::function<void(TWsBoolRecord&)>& f) {
    TWsBoolRecord r(0x0081, std::move(word));
    f(r);
    return r.Data;
  };
  const Case cases[] = {
      {"scale 75", [&] { return setup([](TSetupRecord& r) { r.SetScale(75); }); },
       setupWith({{2, 75}, {10, 0x83}})},
      {"centred on",
       [&] {
         return centred({0, 0}, true);
       },
       Bytes{1, 0}},
      {"centred off",
       [&] {
         return centred({1, 0}, false);
       },
       Bytes{0, 0}},
      {"summary rows below on",
       [&] {
         // Rows below is bit 0x40 and columns to the right is bit 0x80 of the low byte. Starting
         // from 0x01 or 0xC1 shows that each setter leaves the other's bit alone.
         return wsBool({0x01, 0x04}, [](TWsBoolRecord& r) { r.SetOutlineSummaryRowsBelowDetail(true); });
       },
       Bytes{0x41, 0x04}},
      {"summary rows below off",
       [&] {
         return wsBool({0xC1, 0x04}, [](TWsBoolRecord& r) { r.SetOutlineSummaryRowsBelowDetail(false); });
       },
       Bytes{0x81, 0x04}},
      {"summary columns right on",
       [&] {
         return wsBool({0x01, 0x04}, [](TWsBoolRecord& r) { r.SetOutlineSummaryColsRightOfDetail(true); });
       },
       Bytes{0x81, 0x04}},
      {"summary columns right off",
       [&] {
         return wsBool({0xC1, 0x04}, [](TWsBoolRecord& r) { r.SetOutlineSummaryColsRightOfDetail(false); });
       },
       Bytes{0x41, 0x04}},
      {"header margin", [&] { return setup([](TSetupRecord& r) { r.SetHeaderMargin(0.3); }); },
       marginBytes(0.3, 16)},
      {"footer margin", [&] { return setup([](TSetupRecord& r) { r.SetFooterMargin(0.4); }); },
       marginBytes(0.4, 24)},
  };
  for (const Case& c : cases) EXPECT_EQ(c.run(), c.expected) << c.what;
  // Reads the header margin back from offset 16 while the footer margin at offset 24 is still
  // zero, so swapped offsets would be noticed.
  TSetupRecord margins(0x00A1, marginBytes(0.3, 16));
  EXPECT_EQ(margins.HeaderMargin(), 0.3);
  EXPECT_EQ(margins.FooterMargin(), 0.0);
}

TEST(PrintRecords, ShortHeaderAndFormatTextsReadWhatIsStored) {
  // A HEADER or FOOTER of 2 bytes: character count 0 and no option byte, an empty text.
  EXPECT_EQ(TPageHeaderRecord(0x0014, {0, 0}).Text(), u"");
  EXPECT_EQ(TPageFooterRecord(0x0015, {0, 0}).Text(), u"");
  // A FORMAT whose character count is one more than the characters it stores reads those characters.
  struct Case {
    const char* what;
    Bytes data;
    std::u16string text;
  };
  // The data is the format id (0xA4 is 164), a character count word, a flag byte and the
  // characters. In the 16-bit case the count is 3 but only two characters, 4 bytes, are stored.
  const Case cases[] = {
      {"8-bit, one short", {0xA4, 0, 5, 0, 0, '0', '.', '0', '0'}, u"0.00"},
      {"16-bit, one short", {0xA4, 0, 3, 0, 1, '#', 0, 0xAC, 0x20}, u"#\u20AC"},
      {"8-bit, complete", {0xA4, 0, 4, 0, 0, '0', '.', '0', '0'}, u"0.00"},
      {"8-bit, empty", {0xA4, 0, 0, 0, 0}, u""},
  };
  for (const Case& c : cases) EXPECT_EQ(TFormatRecord(0x041E, c.data).Value(), c.text) << c.what;
  // Two characters short is damage, not a writer's habit.
  EXPECT_EQ(RecordFieldsMessageOf([] {
              TFormatRecord(0x041E, {0xA4, 0, 6, 0, 0, '0', '.', '0', '0'}).Value();
            }),
            "Error reading record");
}

TEST(FormatRecords, FontsFormatsAndXf) {
  TFontRecordList fonts;
  // The sizes differ so that the four fonts stay separate; equal fonts would be merged by AddFont.
  for (int i = 0; i < 4; ++i) {
    TWbFont f;
    f.Name = u"Arial";
    f.Size20 = static_cast<uint16_t>(200 + i);
    fonts.AddFont(f);
  }
  TWbFont f;
  f.Name = u"Courier";
  f.Style = {flsBold, flsItalic, flsSubscript, flsSuperscript};
  f.Underline = fu_DoubleAccounting;
  f.ColorIndex = 3;
  // Font index 4 is not used in BIFF files, so the fifth font, at list position 4, has index 5.
  // Adding it again finds the existing record and the count stays 5.
  EXPECT_EQ(fonts.AddFont(f), 5);
  EXPECT_EQ(fonts.AddFont(f), 5);
  EXPECT_EQ(fonts.Count(), 5);
  // Font() takes the list position, not the file index, hence 4 here and 5 above.
  const TFontRecord* fr = fonts.Font(4);
  EXPECT_EQ(fr->GetW(6), 700);
  EXPECT_EQ(fr->GetW(8), 2);  // subscript wins
  EXPECT_EQ(fr->GetByte(10), 0x22);
  // Colours are stored 7 higher than the index given by the caller: 3 becomes 10.
  EXPECT_EQ(fr->GetW(4), 10);
  TWbFont back = fr->WbFont();
  EXPECT_EQ(back.Name, u"Courier");
  EXPECT_EQ(back.ColorIndex, 3);
  EXPECT_EQ(back.Underline, fu_DoubleAccounting);
  // An 8-bit name never equals the 16-bit name the engine writes.
  TFontRecordList loaded;
  // Rebuilds the first font with its 14 fixed bytes unchanged and only the name stored as 8-bit
  // characters, so the name's storage is the one difference.
  Bytes raw = fonts.Font(0)->Data;
  TExcelString narrow(1, u"Arial");
  raw.resize(14);
  const Bytes nb = narrow.Bytes();
  raw.insert(raw.end(), nb.begin(), nb.end());
  loaded.Add(std::make_unique<TFontRecord>(0x0031, raw));
  TWbFont arial;
  arial.Name = u"Arial";
  arial.Size20 = 200;
  // Index 1 shows that a second font was added; a match would have returned 0.
  EXPECT_EQ(loaded.AddFont(arial), 1);

  TFormatRecordList formats;
  // A text equal to a built-in format takes the built-in id; other texts are numbered from 164.
  EXPECT_EQ(formats.AddFormat(u"0.00"), 2);
  EXPECT_EQ(formats.AddFormat(u"0.000"), 164);
  // A new id is one above the highest in use, so after 170 comes 171 and the gap from 165 to 169
  // is not filled.
  formats.Add(TFormatRecord::CreateFromData(u"x", 170));
  EXPECT_EQ(formats.AddFormat(u"0.0000"), 171);
  EXPECT_EQ(formats.AddFormat(u"0.000"), 164);
  EXPECT_EQ(formats.GetFormat(50), u"");
  EXPECT_EQ(formats.GetFormat(171), u"0.0000");
  // A record replaced or taken out no longer answers for its text; the first of two equal texts does.
  TFormatRecordList changed;
  EXPECT_EQ(changed.AddFormat(u"0.000"), 164);
  int at = -1;
  // Find turns a format id into a list position, which SetItems and Delete need.
  ASSERT_TRUE(changed.Find(164, at));
  changed.SetItems(at, TFormatRecord::CreateFromData(u"0.0", 164));
  EXPECT_EQ(changed.AddFormat(u"0.0"), 164);
  EXPECT_EQ(changed.AddFormat(u"0.000"), 165);
  // Two records now share one text, 164 and 180. The lookup by text must answer 164, and fall back
  // to 180 once 164 is deleted.
  changed.Add(TFormatRecord::CreateFromData(u"0.0", 180));
  EXPECT_EQ(changed.AddFormat(u"0.0"), 164);
  ASSERT_TRUE(changed.Find(164, at));
  changed.Delete(at);
  EXPECT_EQ(changed.AddFormat(u"0.0"), 180);
  EXPECT_EQ(formats.GetFormat(13), u"# ?\?/?\?");

  TWbFormat fmt;
  fmt.Font = f;
  fmt.Format = u"0.000";
  // Colour 60 would be stored as 60 + 7 = 67 and is limited to 64, so it reads back as 64 - 7 = 57
  // below.
  fmt.Borders.Left = {fbs_Thin, 60};
  fmt.Borders.Top = {fbs_Double, 2};
  fmt.FillPattern = {2, 0, 5};
  fmt.HAlignment = fha_right;
  fmt.VAlignment = fva_top;
  fmt.WrapText = true;
  fmt.Indent = 3;
  auto xf = TXFRecord::CreateFromFormat(fmt, fonts, formats);
  EXPECT_EQ(xf->FontIndex(), 5);
  EXPECT_EQ(xf->FormatIndex(), 164);
  EXPECT_EQ(xf->GetW(12) & 0x7F, 64);  // held within 8..64
  EXPECT_EQ(xf->GetW(18) & 0x7F, 7);   // pattern colour 0 -> 7, not held
  const TWbFormat round = xf->WbFormat(fonts, formats);
  TWbFont stored = f;
  stored.Style.Exclude(flsSuperscript);  // one escapement: subscript wins
  EXPECT_EQ(round.Font, stored);
  EXPECT_EQ(round.Format, u"0.000");
  EXPECT_EQ(round.Borders.Left.Style, fbs_Thin);
  EXPECT_EQ(round.Borders.Left.ColorIndex, 57);
  EXPECT_EQ(round.Borders.Top.ColorIndex, 2);
  EXPECT_EQ(round.Borders.Right.ColorIndex, 1);
  EXPECT_EQ(round.FillPattern.Pattern, 2);
  EXPECT_EQ(round.HAlignment, fha_right);
  EXPECT_EQ(round.VAlignment, fva_top);
  EXPECT_TRUE(round.WrapText);
  EXPECT_EQ(round.Indent, 3);

  TXFRecordList xfs;
  int index;
  // An empty list finds nothing; after the copy is added, the search matches by content, since the
  // copy is a different object.
  EXPECT_FALSE(xfs.FindFormat(*xf, index));
  xfs.Add(xf->CopyTo());
  EXPECT_TRUE(xfs.FindFormat(*xf, index));
  EXPECT_EQ(index, 0);
  // Colours are collected from the XF itself and from the font it refers to, which is why the font
  // list is needed.
  const auto used = xfs.GetUsedColors(60, fonts);
  EXPECT_TRUE(used[57]);  // left border
  EXPECT_TRUE(used[2]);   // top border
  EXPECT_TRUE(used[0]);   // solid fill foreground (index 0)
  EXPECT_TRUE(used[3]);   // font colour (stored 10: 10 - 8 + 1)

  // Turns a stored font index into a list position: above 3 it is one less, because index 4 is
  // skipped, so 5 gives 4 and 4 gives 3. An index past the five fonts falls back to the first
  // font.
  TXFRecord fontPast(0x00E0, Bytes(20, 0));
  fontPast.SetW(0, 5);
  EXPECT_EQ(fontPast.GetActualFontIndex(fonts), 4);
  fontPast.SetW(0, 4);
  EXPECT_EQ(fontPast.GetActualFontIndex(fonts), 3);
  fontPast.SetW(0, 40);
  EXPECT_EQ(fontPast.GetActualFontIndex(fonts), 0);
}

TEST(FormatRecords, Palette) {
  auto p = TPaletteRecord::CreateStandard();
  // A 2-byte count and 56 colours of 4 bytes: 2 + 224 = 226. Valid indexes are 0 to 55, and red is
  // the lowest byte of a colour.
  EXPECT_EQ(p->DataSize(), 226);
  EXPECT_EQ(p->GetColor(16), 0xFF9999u);  // red 153, green 153, blue 255
  EXPECT_EQ(p->GetColor(17), 0x663399u);  // red 153, green 51, blue 102
  EXPECT_EQ(p->GetColor(1), 0xFFFFFFu);
  EXPECT_EQ(RecordFieldsMessageOf([&] { p->GetColor(56); }),
            "The index \"56\" of the property \"Palette Color Index\" is not in the range 0-55");
  EXPECT_EQ(RecordFieldsMessageOf([&] { p->SetColor(-1, 0); }),
            "Too many entries for this kind of record (-1 out of a maximum of 55)");
  EXPECT_EQ(RecordFieldsMessageOf([] { TPaletteRecord::StandardPaletteColor(56); }),
            "The index \"56\" of the property \"Palette index\" is not in the range 0-55");
}

TEST(ColumnInfo, EntriesPackIntoColinfoRecords) {
  TColInfoList cols;
  // One record for columns 2 to 5 becomes four entries, one per column. On saving, neighbours with
  // equal settings join again into a single record, padded to 12 data bytes.
  cols.AddRecord(std::make_unique<TColInfoRecord>(0x007D, Bytes{2, 0, 5, 0, 0, 9, 15, 0, 0, 0, 0, 0}));
  EXPECT_EQ(cols.Count(), 4);
  TMemoryBiffStream out;
  cols.SaveToStream(out);
  EXPECT_EQ(out.Bytes(), (Bytes{0x7D, 0, 12, 0, 2, 0, 5, 0, 0, 9, 15, 0, 0, 0, 0, 0}));

  // Entries are added out of order, yet columns 10 and 11 share a record while 2, 3 and 4 need one
  // each because the width of 3 differs: 4 records of 4 + 12 bytes.
  TColInfoList gaps;
  gaps.Add({2, 100, 15, 0});
  gaps.Add({4, 100, 15, 0});
  gaps.Add({3, 200, 15, 0});
  gaps.Add({10, 100, 15, 0});
  gaps.Add({11, 100, 15, 0});
  EXPECT_EQ(gaps.TotalSize(), 4 * 16);

  TColInfoList whole;
  // Columns 0 to 256 in a short 10-byte record. The end value 256 is kept when it closes a run
  // from lower columns, but an entry for column 256 alone writes nothing.
  whole.AddRecord(std::make_unique<TColInfoRecord>(0x007D, Bytes{0, 0, 0, 1, 0, 9, 15, 0, 0, 0}));
  TMemoryBiffStream w;
  whole.SaveToStream(w);
  EXPECT_EQ(w.Bytes(), (Bytes{0x7D, 0, 12, 0, 0, 0, 0, 1, 0, 9, 15, 0, 0, 0, 0, 0}));
  TColInfoList lone;
  lone.Add({256, 100, 15, 0});
  EXPECT_EQ(lone.TotalSize(), 0);

  TGutsRecord guts(0x0080, Bytes(8, 0));
  TColInfo leveled{1, 100, 15, 0};
  leveled.SetColOutlineLevel(2);
  gaps.Add(leveled);
  gaps.CalcGuts(guts);
  // The count is the deepest column level plus one: level 2 gives 3.
  EXPECT_EQ(guts.ColLevelCount(), 3);
}

TEST(ColumnInfo, OverlappingRecordsKeepOneEntryPerColumn) {
  // Damaged or hostile sheets repeat COLINFO records over the same columns: the first one read describes a
  // column, and the list never grows past one entry per column.
  TColInfoList cols;
  for (int i = 0; i < 2000; ++i) {
    // Only the first record has width byte 9, so the width found later tells which record won.
    const uint8_t width = i == 0 ? 9 : 5;
    cols.AddRecord(std::make_unique<TColInfoRecord>(0x007D, Bytes{0, 0, 0, 1, 0, width, 15, 0, 0, 0}));
  }
  // Columns 0 to 256 are 257 entries, however many times they are repeated.
  EXPECT_EQ(cols.Count(), 257);
  int index;
  ASSERT_TRUE(cols.Find(3, index));
  EXPECT_EQ(cols[index].Width, 0x0900);
  TMemoryBiffStream out;
  cols.SaveToStream(out);
  EXPECT_EQ(out.Bytes(), (Bytes{0x7D, 0, 12, 0, 0, 0, 0, 1, 0, 9, 15, 0, 0, 0, 0, 0}));
}

}  // namespace
}  // namespace xls_compact

namespace xls_compact {
namespace {

// Built-ins 5-8 and 37-44 have the forms of Excel's United States locale (negative numbers in
// parentheses), with the currency symbol of the format settings; a FORMAT text equal to one of them
// takes its id.
TEST(FormatRecordFields, CurrencyAndAccountingBuiltIns) {
  // The currency symbol comes from the current format settings, so the expected texts are built
  // from it and hold under any locale of the machine.
  const std::u16string c = u"\"" + CachedCurrentFormatSettings().CurrencyString + u"\"";
  const std::pair<int, std::u16string> cases[] = {
      {5, c + u"#,##0_);(" + c + u"#,##0)"},
      {6, c + u"#,##0_);[Red](" + c + u"#,##0)"},
      {7, c + u"#,##0.00_);(" + c + u"#,##0.00)"},
      {8, c + u"#,##0.00_);[Red](" + c + u"#,##0.00)"},
      {37, u"#,##0_);(#,##0)"},
      {38, u"#,##0_);[Red](#,##0)"},
      {39, u"#,##0.00_);(#,##0.00)"},
      {40, u"#,##0.00_);[Red](#,##0.00)"},
      {41, u"_(* #,##0_);_(* \\(#,##0\\);_(* \"-\"_);_(@_)"},
      {42, u"_(" + c + u"* #,##0_);_(" + c + u"* \\(#,##0\\);_(" + c + u"* \"-\"_);_(@_)"},
      {43, u"_(* #,##0.00_);_(* \\(#,##0.00\\);_(* \"-\"??_);_(@_)"},
      {44, u"_(" + c + u"* #,##0.00_);_(" + c + u"* \\(#,##0.00\\);_(" + c + u"* \"-\"??_);_(@_)"},
  };
  for (const auto& [id, text] : cases) EXPECT_EQ(BuiltInFormatText(id), text) << id;
  TFormatRecordList list;
  EXPECT_EQ(list.AddFormat(u"#,##0.00_);[Red](#,##0.00)"), 40);
  EXPECT_EQ(list.GetFormat(38), u"#,##0_);[Red](#,##0)");
}

}  // namespace
}  // namespace xls_compact
