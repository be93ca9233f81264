// The BIFF8 record loop over scripted record streams: framing, CONTINUE chains, the sheet directory,
// shared strings, cell records, rows, string and shared formulas, kept and nested records, and the
// errors of broken streams.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "platform/rtl/page_buffer.h"
#include "platform/rtl/unicode.h"
#include "workbook/cells/cell_value.h"
#include "workbook/formulas/formula_records.h"
#include "workbook/foundations/error_trace.h"
#include "workbook/foundations/xls_adapter_errors.h"
#include "workbook/model/biff8_load/biff8_reader.h"
#include "workbook/model/sheet_kinds.h"

using namespace workbook;

namespace {

using Bytes = std::vector<uint8_t>;

void RecordLoopPutWord(Bytes& b, uint32_t v) {
  b.push_back(uint8_t(v));
  b.push_back(uint8_t(v >> 8));
}
void PutCard(Bytes& b, uint32_t v) {
  RecordLoopPutWord(b, v & 0xFFFF);
  RecordLoopPutWord(b, v >> 16);
}
void PutDouble(Bytes& b, double d) {
  uint8_t raw[8];
  std::memcpy(raw, &d, 8);
  b.insert(b.end(), raw, raw + 8);
}

// A stream built one record at a time.
struct Stream {
  Bytes bytes;
  Stream& Rec(int32_t id, const Bytes& body) {
    RecordLoopPutWord(bytes, uint32_t(id));
    RecordLoopPutWord(bytes, uint32_t(body.size()));
    bytes.insert(bytes.end(), body.begin(), body.end());
    return *this;
  }
  Stream& Bof(int32_t kind) {
    Bytes b;
    RecordLoopPutWord(b, 0x0600);
    RecordLoopPutWord(b, uint32_t(kind));
    b.resize(16, 0);
    return Rec(0x0809, b);
  }
  Stream& Eof() { return Rec(0x000A, {}); }
  Stream& Sheet(const std::string& name, uint8_t visibility) {
    Bytes b;
    PutCard(b, 0);
    b.push_back(visibility);
    b.push_back(0);
    b.push_back(uint8_t(name.size()));
    b.push_back(0);
    b.insert(b.end(), name.begin(), name.end());
    return Rec(0x0085, b);
  }
  Stream& Sst(const std::vector<std::u16string>& texts) {
    Bytes b;
    PutCard(b, uint32_t(texts.size()));
    PutCard(b, uint32_t(texts.size()));
    for (const auto& t : texts) {
      RecordLoopPutWord(b, uint32_t(t.size()));
      b.push_back(1);
      for (char16_t c : t) RecordLoopPutWord(b, c);
    }
    return Rec(0x00FC, b);
  }
  static Bytes Cell(int row, int col, int xf) {
    Bytes b;
    RecordLoopPutWord(b, uint32_t(row));
    RecordLoopPutWord(b, uint32_t(col));
    RecordLoopPutWord(b, uint32_t(xf));
    return b;
  }
  Stream& Number(int row, int col, double v) {
    Bytes b = Cell(row, col, 15);
    PutDouble(b, v);
    return Rec(0x0203, b);
  }
  Stream& LabelSst(int row, int col, uint32_t index) {
    Bytes b = Cell(row, col, 15);
    PutCard(b, index);
    return Rec(0x00FD, b);
  }
  Stream& BoolErr(int row, int col, uint8_t value, bool error) {
    Bytes b = Cell(row, col, 15);
    b.push_back(value);
    b.push_back(error ? 1 : 0);
    return Rec(0x0205, b);
  }
  // A formula with a cached number (or, with a string result, the STRING record after it).
  Stream& Formula(int row, int col, const Bytes& tokens, bool stringResult = false, double cached = 0) {
    Bytes b = Cell(row, col, 15);
    if (stringResult) {
      Bytes r{0, 0, 0, 0, 0, 0, 0xFF, 0xFF};
      b.insert(b.end(), r.begin(), r.end());
    } else {
      PutDouble(b, cached);
    }
    RecordLoopPutWord(b, 0);
    PutCard(b, 0);
    RecordLoopPutWord(b, uint32_t(tokens.size()));
    b.insert(b.end(), tokens.begin(), tokens.end());
    return Rec(0x0006, b);
  }
};

Stream Globals(std::vector<std::pair<std::string, uint8_t>> sheets,
               const std::vector<std::u16string>& sst = {}) {
  Stream s;
  s.Bof(5);
  for (auto& [name, vis] : sheets) s.Sheet(name, vis);
  if (!sst.empty()) s.Sst(sst);
  s.Eof();
  return s;
}

TCellValue RecordLoopValueAt(const TSheet& sheet, int row, int col) {
  TCellValue v;
  int32_t xf = 0;
  sheet.Cells.GetCellValueAndXF(row, col, -1, nullptr, v, xf);
  return v;
}

template <class F>
int RecordLoopXlsError(F f) {
  try {
    f();
  } catch (const EVadiDazXlsAdapterException& e) {
    return e.ErrorCode();
  }
  return -1;
}

TEST(Biff8RecordLoop, SheetDirectoryAndCellKinds) {
  Stream s = Globals({{"First", 0}, {"Hidden", 1}, {"VeryHidden", 2}}, {u"café €", u"日本語"});
  s.Bof(0x10);
  s.Number(0, 0, 0.01).LabelSst(0, 1, 0).LabelSst(0, 2, 1);
  s.BoolErr(1, 0, 1, false).BoolErr(1, 1, 0x07, true);
  {
    Bytes rk = Stream::Cell(2, 0, 15);
    PutCard(rk, (123u << 2) | 2u);  // integer 123
    s.Rec(0x027E, rk);
    Bytes mulrk;
    RecordLoopPutWord(mulrk, 3);
    RecordLoopPutWord(mulrk, 1);
    for (uint32_t v : {1u, 2u, 3u}) {
      RecordLoopPutWord(mulrk, 15);
      PutCard(mulrk, (v << 2) | 3u);  // v / 100
    }
    RecordLoopPutWord(mulrk, 3);
    s.Rec(0x00BD, mulrk);
    s.Rec(0x0201, Stream::Cell(4, 4, 15));
  }
  s.Eof();
  s.Bof(0x10).Eof();
  s.Bof(0x10).Eof();
  auto book = LoadBiff8Workbook(s.bytes);

  ASSERT_EQ(book->Globals->GetBoundSheetCount(), 3);
  EXPECT_EQ(book->Globals->GetBoundSheetName(0), u"First");
  EXPECT_EQ(book->Globals->GetSheetVisible(1), TXlsSheetVisible::Hidden);
  EXPECT_EQ(book->Globals->GetSheetVisible(2), TXlsSheetVisible::VeryHidden);
  ASSERT_EQ(book->Sheets.size(), 3u);
  EXPECT_EQ(book->GetSheetName(2), u"Hidden");  // the formulas' view of the sheets is 1-based
  const TSheet& sheet = *book->Sheets[0];
  EXPECT_DOUBLE_EQ(RecordLoopValueAt(sheet, 0, 0).AsNumber(), 0.01);
  EXPECT_EQ(RecordLoopValueAt(sheet, 0, 1).ToString(), u"café €");
  EXPECT_EQ(RecordLoopValueAt(sheet, 0, 2).ToString(), u"日本語");
  EXPECT_TRUE(RecordLoopValueAt(sheet, 1, 0).AsBoolean());
  EXPECT_EQ(RecordLoopValueAt(sheet, 1, 1).AsError(), 0x07);
  EXPECT_DOUBLE_EQ(RecordLoopValueAt(sheet, 2, 0).AsNumber(), 123);
  EXPECT_DOUBLE_EQ(RecordLoopValueAt(sheet, 3, 1).AsNumber(), 0.01);
  EXPECT_DOUBLE_EQ(RecordLoopValueAt(sheet, 3, 3).AsNumber(), 0.03);
  EXPECT_FALSE(RecordLoopValueAt(sheet, 4, 4).HasValue());
  EXPECT_TRUE(sheet.Cells.GetCell(4, 4).IsBlank());
}

// A string table that goes on over CONTINUE records (strings split between them, 8-bit and 16-bit
// pieces, a CONTINUE-family id) and makes the globals most of the stream, so that their bytes are let go
// before the sheets: every cell still reads its string, the sheets after the globals read as before.
TEST(Biff8RecordLoop, LongStringTableOverContinueRecords) {
  std::vector<std::u16string> texts;
  for (int i = 0; i < 12; ++i) {
    std::u16string t = u"s" + std::u16string(1, char16_t(u'a' + i)) + u":";
    while (t.size() < 3000 + size_t(i) * 250) t += char16_t(i % 3 == 1 ? 0x0416 + i : u'a' + (t.size() % 26));
    texts.push_back(t);
  }
  // The table's bytes, cut into records of at most 8224 bytes; a string's characters that go on in the
  // next record start it with their option byte.
  std::vector<Bytes> records(1);
  PutCard(records[0], uint32_t(texts.size()));
  PutCard(records[0], uint32_t(texts.size()));
  for (const std::u16string& t : texts) {
    const bool wide = std::any_of(t.begin(), t.end(), [](char16_t c) { return c > 255; });
    if (records.back().size() + 3 > 8224) records.emplace_back();
    RecordLoopPutWord(records.back(), uint32_t(t.size()));
    records.back().push_back(wide ? 1 : 0);
    for (size_t done = 0; done < t.size();) {
      if (records.back().size() + (wide ? 2 : 1) > 8224) records.push_back({uint8_t(wide ? 1 : 0)});
      if (wide)
        RecordLoopPutWord(records.back(), t[done]);
      else
        records.back().push_back(uint8_t(t[done]));
      ++done;
    }
  }
  ASSERT_GT(records.size(), 5u);
  Stream s;
  s.Bof(5).Sheet("Strings", 0).Sheet("More", 0);
  s.Rec(0x00FC, records[0]);
  for (size_t i = 1; i < records.size(); ++i) s.Rec(i == 3 ? 0x087F : 0x003C, records[i]);
  s.Eof();
  s.Bof(0x10);
  for (int i = 0; i < 12; ++i) s.LabelSst(i, 0, uint32_t(11 - i));
  s.Number(12, 1, 2.5).Eof();
  s.Bof(0x10).LabelSst(3, 3, 4).Eof();
  auto book = LoadBiff8Workbook(s.bytes);
  ASSERT_EQ(book->Sheets.size(), 2u);
  for (int i = 0; i < 12; ++i)
    EXPECT_EQ(RecordLoopValueAt(*book->Sheets[0], i, 0).ToString(), texts[size_t(11 - i)]) << i;
  EXPECT_DOUBLE_EQ(RecordLoopValueAt(*book->Sheets[0], 12, 1).AsNumber(), 2.5);
  EXPECT_EQ(RecordLoopValueAt(*book->Sheets[1], 3, 3).ToString(), texts[4]);
}

TEST(Biff8RecordLoop, LaterRecordWinsForACellDefinedTwice) {
  Stream s = Globals({{"S", 0}}, {u"text"});
  s.Bof(0x10).Number(0, 0, 1).LabelSst(0, 0, 0).Number(1, 0, 2).Number(1, 0, 3).Eof();
  auto book = LoadBiff8Workbook(s.bytes);
  EXPECT_EQ(RecordLoopValueAt(*book->Sheets[0], 0, 0).ToString(), u"text");
  EXPECT_DOUBLE_EQ(RecordLoopValueAt(*book->Sheets[0], 1, 0).AsNumber(), 3);
}

TEST(Biff8RecordLoop, UnknownAndNestedRecordsAreKept) {
  Stream s = Globals({{"S", 0}, {"Chart", 0}});
  s.Bof(0x10).Number(0, 0, 1).Rec(0x0999, {1, 2, 3});
  // An embedded chart: its substream holds a further BOF/EOF pair; cells after it still belong here.
  s.Bof(0x20).Rec(0x1001, {0}).Bof(0x20).Eof().Eof();
  s.Rec(0x0998, {9, 9}).Rec(0x003C, {8}).Number(5, 1, 7).Eof();
  s.Bof(0x20).Rec(0x1002, Bytes(16, 0)).Rec(0x1033, {}).Rec(0x1034, {}).Eof();
  auto book = LoadBiff8Workbook(s.bytes);
  ASSERT_EQ(book->Sheets.size(), 2u);
  const TSheet& sheet = *book->Sheets[0];
  EXPECT_DOUBLE_EQ(RecordLoopValueAt(sheet, 5, 1).AsNumber(), 7);
  std::vector<int32_t> ids;
  for (const auto& r : sheet.KeptRecords) ids.push_back(r->Id());
  EXPECT_EQ(ids, (std::vector<int32_t>{0x0999, 0x0809, 0x1001, 0x0809, 0x000A, 0x000A, 0x0998}));
  auto* obj = static_cast<TxBaseRecord*>(sheet.KeptRecords.back().get());
  ASSERT_NE(obj->Continue(), nullptr);
  EXPECT_EQ(obj->Continue()->Data, Bytes{8});
  EXPECT_EQ(book->Sheets[1]->SheetType(), TSheetType::Chart);
  EXPECT_EQ(static_cast<TWbChart&>(*book->Sheets[1]).ChartDef.Records.size(), 3u);  // CHART, BEGIN, END
}

TEST(Biff8RecordLoop, ContinueFamilyChainsInOrder) {
  Stream s = Globals({{"S", 0}});
  s.Bof(0x10).Rec(0x0998, {1}).Rec(0x003C, {2}).Rec(0x0812, {3}).Rec(0x087F, {4}).Eof();
  auto book = LoadBiff8Workbook(s.bytes);
  auto* rec = static_cast<TxBaseRecord*>(book->Sheets[0]->KeptRecords.at(0).get());
  std::vector<int32_t> ids;
  for (TxBaseRecord* c = rec->Continue(); c; c = c->Continue()) ids.push_back(c->Id());
  EXPECT_EQ(ids, (std::vector<int32_t>{0x003C, 0x0812, 0x087F}));
}

TEST(Biff8RecordLoop, FormulasWithStringResultsAndSharedTokens) {
  Stream s = Globals({{"S", 0}});
  s.Bof(0x10);
  s.Formula(0, 0, {0x1E, 2, 0, 0x1E, 3, 0, 0x03}, false, 5);  // 2+3
  s.Formula(1, 0, {0x17, 2, 0, 'a', 'b'}, true);              // "ab"
  s.Rec(0x0207, {2, 0, 0, 'a', 'b'});
  // B3:B4 share A{row}+1; the block's formula records point at B3.
  const Bytes exp{0x01, 2, 0, 1, 0};
  s.Formula(2, 1, exp);
  {
    Bytes shr{2, 0, 3, 0, 1, 1, 0, 2};
    const Bytes tokens{0x2C, 0, 0, 0xFF, 0xC0, 0x1E, 1, 0, 0x03};
    RecordLoopPutWord(shr, uint32_t(tokens.size()));
    shr.insert(shr.end(), tokens.begin(), tokens.end());
    s.Rec(0x04BC, shr);
  }
  s.Formula(3, 1, exp);
  s.Eof();
  auto book = LoadBiff8Workbook(s.bytes);
  const TSheet& sheet = *book->Sheets[0];
  const TCellValue a1 = RecordLoopValueAt(sheet, 0, 0);
  ASSERT_TRUE(a1.IsFormula());
  EXPECT_EQ(a1.AsFormula().Text, u"=2+3");
  EXPECT_DOUBLE_EQ(a1.AsFormula().Result.AsNumber(), 5);
  const TCellValue a2 = RecordLoopValueAt(sheet, 1, 0);
  EXPECT_EQ(a2.AsFormula().Text, u"=\"ab\"");
  EXPECT_EQ(a2.AsFormula().Result.AsString(), u"ab");
  EXPECT_EQ(RecordLoopValueAt(sheet, 2, 1).AsFormula().Text, u"=A3+1");
  EXPECT_EQ(RecordLoopValueAt(sheet, 3, 1).AsFormula().Text, u"=A4+1");
}

// A STRING record's text is the formula's cached result wherever its characters lie: in one record,
// 16-bit, going on in CONTINUE records that switch to 16-bit characters, after a run-count header whose
// runs are not read. Characters past the records end a strict load (the error given); a tolerant one
// keeps the formula without a text result and reads on. The result stays the same when the cell is
// copied, asked for as a value of its own, and saved.
TEST(Biff8RecordLoop, StringResultsReadWhereTheyLie) {
  struct Case {
    const char* what;
    std::vector<Bytes> records;  // the STRING body, then CONTINUE bodies
    std::u16string text;
    int error;
  };
  const std::vector<Case> cases = {
      {"8-bit", {{5, 0, 0, 'h', 'e', 'l', 'l', 'o'}}, u"hello", -1},
      {"empty", {{0, 0, 0}}, u"", -1},
      {"16-bit", {{2, 0, 1, 0xE5, 0x65, 0xAC, 0x20}}, u"\u65E5\u20AC", -1},
      {"8-bit, 12 characters",
       {{12, 0, 0, 'a', 'b', 'c', 'd', 'e', 'f', 'g', 'h', 'i', 'j', 'k', 'l'}},
       u"abcdefghijkl",
       -1},
      {"going on in 16-bit after a CONTINUE",
       {{4, 0, 0, 'a', 'b'}, {1, 0xAC, 0x20, 'z', 0}},
       u"ab\u20ACz",
       -1},
      {"two CONTINUE records", {{3, 0, 0, 'x'}, {0, 'y'}, {0, 'z'}}, u"xyz", -1},
      {"run count header, runs unread", {{2, 0, 0x08, 1, 0, 'o', 'k', 0, 0, 0, 0}}, u"ok", -1},
      {"characters past the records", {{9, 0, 0, 'a', 'b'}}, u"", 14},
      {"half a 16-bit character", {{2, 0, 1, 'a', 0, 'b'}}, u"", 14},
  };
  for (const Case& c : cases) {
    Stream s = Globals({{"S", 0}});
    s.Bof(0x10);
    s.Formula(0, 0, {0x17, 1, 0, 'q'}, true);
    s.Rec(0x0207, c.records[0]);
    for (size_t i = 1; i < c.records.size(); ++i) s.Rec(0x003C, c.records[i]);
    s.Number(1, 0, 7);
    s.Eof();
    const int error = RecordLoopXlsError([&] {
      TWorkbook strict;
      strict.Tolerant = false;
      strict.LoadFromBiff8(s.bytes);
    });
    EXPECT_EQ(error, c.error) << c.what;
    auto book = LoadBiff8Workbook(s.bytes);
    const TSheet& sheet = *book->Sheets[0];
    const TCellValue a1 = RecordLoopValueAt(sheet, 0, 0);
    ASSERT_TRUE(a1.IsFormula()) << c.what;
    EXPECT_EQ(a1.AsFormula().Result.AsString(), c.text) << c.what;
    auto* f = dynamic_cast<TFormulaRecord*>(sheet.Cells.GetCell(0, 0).FormulaRecord());
    ASSERT_NE(f, nullptr) << c.what;
    const TRecordPtr<TBaseRecord> copy = f->NewInstanceCopy();
    EXPECT_EQ(static_cast<const TFormulaRecord&>(*copy).CachedResult().AsString(), c.text) << c.what;
    EXPECT_EQ(f->CachedResult().AsString(), c.text) << c.what;
    EXPECT_EQ(RecordLoopValueAt(sheet, 0, 0).AsFormula().Result.AsString(), c.text) << c.what;
    EXPECT_DOUBLE_EQ(RecordLoopValueAt(sheet, 1, 0).AsNumber(), 7) << c.what;
    // A result set later takes the text's place.
    auto* g = dynamic_cast<TFormulaRecord*>(book->Sheets[0]->Cells.GetCell(0, 0).FormulaRecord());
    g->SetCachedResult(TSingleFormulaValue::FromNumber(3));
    EXPECT_DOUBLE_EQ(RecordLoopValueAt(sheet, 0, 0).AsFormula().Result.AsNumber(), 3) << c.what;
  }
}

// A SHRFMLA belongs to the formula just read, keyed by the cell that formula points at (not by the
// record's own range); the first block kept under a key stays; a SHRFMLA behind no pointing formula is
// skipped with a trace entry and the cells load.
TEST(Biff8RecordLoop, SharedFormulaBlocksFollowTheirPointingFormula) {
  const Bytes exp{0x01, 2, 0, 1, 0};  // points at B3
  auto shrfmla = [](int firstRow, uint8_t constant) {
    Bytes shr;
    RecordLoopPutWord(shr, uint32_t(firstRow));
    RecordLoopPutWord(shr, uint32_t(firstRow + 1));
    shr.insert(shr.end(), {1, 1, 0, 2});
    const Bytes tokens{0x2C, 0, 0, 0xFF, 0xC0, 0x1E, constant, 0, 0x03};  // A{row}+constant
    RecordLoopPutWord(shr, uint32_t(tokens.size()));
    shr.insert(shr.end(), tokens.begin(), tokens.end());
    return shr;
  };
  struct Case {
    const char* what;
    std::function<void(Stream&)> records;
    std::u16string b3, b4;
    size_t traces;
    std::u16string b6 = {};
  };
  const std::vector<Case> cases = {
      {"range naming another cell",
       [&](Stream& s) { s.Formula(2, 1, exp).Rec(0x04BC, shrfmla(9, 1)).Formula(3, 1, exp); }, u"=A3+1",
       u"=A4+1", 0},
      {"a second block under the key",
       [&](Stream& s) {
         s.Formula(2, 1, exp).Rec(0x04BC, shrfmla(2, 1)).Formula(3, 1, exp);
         s.Formula(4, 1, exp).Rec(0x04BC, shrfmla(2, 7)).Formula(5, 1, exp);
       },
       u"=A3+1", u"=A4+1", 0, u"=A6+1"},
      {"before any formula",
       [&](Stream& s) {
         s.Rec(0x04BC, shrfmla(2, 1)).Formula(2, 1, {0x1E, 4, 0}).Formula(3, 1, {0x1E, 5, 0});
       },
       u"=4", u"=5", 1},
      {"behind an ordinary formula",
       [&](Stream& s) {
         s.Formula(2, 1, {0x1E, 4, 0}).Rec(0x04BC, shrfmla(2, 1)).Formula(3, 1, {0x1E, 5, 0});
       },
       u"=4", u"=5", 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Stream s = Globals({{"S", 0}});
    s.Bof(0x10);
    c.records(s);
    s.Eof();
    size_t traces = 0;
    SetErrorTraceHandler([&traces](void*, const TVadiDazErrorInfo&) { ++traces; }, nullptr);
    auto book = LoadBiff8Workbook(s.bytes);
    SetErrorTraceHandler(nullptr, nullptr);
    const TSheet& sheet = *book->Sheets[0];
    EXPECT_EQ(RecordLoopValueAt(sheet, 2, 1).AsFormula().Text, c.b3);
    EXPECT_EQ(RecordLoopValueAt(sheet, 3, 1).AsFormula().Text, c.b4);
    EXPECT_EQ(traces, c.traces);
    if (!c.b6.empty()) {
      EXPECT_EQ(RecordLoopValueAt(sheet, 5, 1).AsFormula().Text, c.b6);
    }
  }
}

TEST(Biff8RecordLoop, RowRecordsAndDimensions) {
  Stream s = Globals({{"S", 0}});
  s.Bof(0x10);
  {
    Bytes dim;
    PutCard(dim, 0);
    PutCard(dim, 10);
    RecordLoopPutWord(dim, 0);
    RecordLoopPutWord(dim, 3);
    RecordLoopPutWord(dim, 0);
    s.Rec(0x0200, dim);
    Bytes row;
    RecordLoopPutWord(row, 4);
    RecordLoopPutWord(row, 0);
    RecordLoopPutWord(row, 3);
    RecordLoopPutWord(row, 600);
    PutCard(row, 0);
    PutCard(row, 0x0140 | 0x20);  // custom height, hidden
    s.Rec(0x0208, row);
  }
  s.Number(4, 0, 1).Eof();
  auto book = LoadBiff8Workbook(s.bytes);
  const TSheet& sheet = *book->Sheets[0];
  ASSERT_EQ(sheet.Dimensions.size(), 14u);
  EXPECT_EQ(sheet.Dimensions[4], 10);  // one past the last row
  EXPECT_EQ(sheet.Dimensions[10], 3);  // one past the last column
  EXPECT_EQ(sheet.Cells.GetRowHeight(4, false), 600);
  EXPECT_EQ(sheet.Cells.GetRowHeight(4, true), 0);
}

TEST(Biff8RecordLoop, BrokenStreams) {
  struct Case {
    const char* what;
    Bytes bytes;
    int error;
  };
  Bytes good = Globals({{"S", 0}}).bytes;
  Stream bigOk = Globals({{"S", 0}});
  bigOk.Bof(0x10).Rec(0x0999, Bytes(8233, 0)).Eof();
  Stream tooBig = Globals({{"S", 0}});
  tooBig.Bof(0x10);
  RecordLoopPutWord(tooBig.bytes, 0x0999);
  RecordLoopPutWord(tooBig.bytes, 8234);
  tooBig.bytes.resize(tooBig.bytes.size() + 8234, 0);
  Stream cut = Globals({{"S", 0}});
  cut.Bof(0x10).Number(0, 0, 1);
  cut.bytes.resize(cut.bytes.size() - 5);
  Stream shortNumber = Globals({{"S", 0}});
  shortNumber.Bof(0x10).Rec(0x0203, {0, 0, 0, 0, 15, 0, 1, 2}).Eof();
  Stream encrypted;
  encrypted.Bof(5).Rec(0x002F, Bytes(54, 0)).Eof();
  Stream old;
  old.Rec(0x0809, {0x00, 0x05, 0x05, 0x00, 0, 0, 0, 0}).Eof();
  Stream trailing = Globals({{"S", 0}});
  trailing.Bof(0x10).Number(0, 0, 4);
  trailing.bytes.insert(trailing.bytes.end(), {1, 2, 3});
  const std::vector<Case> cases = {
      {"size word 8233 is read", bigOk.bytes, -1},
      {"size word 8234", tooBig.bytes, 4},
      {"stream ends inside a body", cut.bytes, 13},
      {"NUMBER body shorter than its layout", shortNumber.bytes, 4},
      {"FILEPASS", encrypted.bytes, 52},
      {"not BIFF8", old.bytes, 16},
      {"no BOF at all", Bytes{1, 0, 0, 0}, 4},
      {"1-3 bytes after the last record read as EOF", trailing.bytes, -1},
  };
  // Read strictly, as the file object reads with its recovery off.
  const auto strictLoad = [](const Bytes& bytes) {
    TWorkbook book;
    book.Tolerant = false;
    book.LoadFromBiff8(bytes);
  };
  for (const Case& c : cases) EXPECT_EQ(RecordLoopXlsError([&] { strictLoad(c.bytes); }), c.error) << c.what;
  EXPECT_DOUBLE_EQ(RecordLoopValueAt(*LoadBiff8Workbook(trailing.bytes)->Sheets[0], 0, 0).AsNumber(), 4);
  // Read tolerantly the short NUMBER is left out and the sheet is read.
  auto book = LoadBiff8Workbook(shortNumber.bytes);
  ASSERT_EQ(book->SheetCount(), 1);
  const TCellAndRowRecordList* row = book->Sheets[0]->Cells.CellRow(0);
  EXPECT_TRUE(row == nullptr || row->Count() == 0);
}

TEST(Biff8RecordLoop, ColumnPastTheSheetIsDropped) {
  Stream s = Globals({{"S", 0}});
  s.Bof(0x10).Number(0, 256, 1).Number(0, 0x4000, 1).Number(0, 255, 2).Eof();
  auto book = LoadBiff8Workbook(s.bytes);
  const TSheet& sheet = *book->Sheets[0];
  EXPECT_DOUBLE_EQ(RecordLoopValueAt(sheet, 0, 255).AsNumber(), 2);
  const TCellAndRowRecordList* row = sheet.Cells.CellRow(0);
  ASSERT_NE(row, nullptr);
  EXPECT_EQ(row->Count(), 1);
}

TEST(Biff8SheetGeometry, MergedRangesAndColumns) {
  Stream s = Globals({{"S", 0}});
  s.Bof(0x10);
  auto range = [](Bytes& b, int r1, int r2, int c1, int c2) {
    for (int v : {r1, r2, c1, c2}) RecordLoopPutWord(b, uint32_t(v));
  };
  {
    Bytes m;
    RecordLoopPutWord(m, 5);
    range(m, 5, 6, 1, 3);    // B6:D7
    range(m, 9, 11, 0, 0);   // A10:A12
    range(m, 6, 7, 3, 4);    // D7:E8 overlaps B6:D7: dropped
    range(m, 0, 0, 5, 4);    // reversed columns: dropped
    range(m, 20, 20, 0, 1);  // A21:B21
    s.Rec(0x00E5, m);
    Bytes more;
    RecordLoopPutWord(more, 1);
    range(more, 10, 10, 0, 2);  // A11:C11 overlaps A10:A12, in a later record: dropped all the same
    s.Rec(0x00E5, more);
    Bytes col;
    for (int v : {1, 1, 5120, 15, 0, 0}) RecordLoopPutWord(col, uint32_t(v));
    s.Rec(0x007D, col);
    Bytes hidden;
    for (int v : {2, 300, 2340, 15, 0x0101, 0}) RecordLoopPutWord(hidden, uint32_t(v));
    s.Rec(0x007D, hidden);
  }
  s.Eof();
  auto book = LoadBiff8Workbook(s.bytes);
  const TSheet& sheet = *book->Sheets[0];
  ASSERT_EQ(sheet.MergedCells.Count(), 3);  // three dropped
  const TXlsCellRange c7 = sheet.CellMergedBounds(6, 2);
  EXPECT_EQ(std::vector<int32_t>({c7.Top, c7.Left, c7.Bottom, c7.Right}), std::vector<int32_t>({5, 1, 6, 3}));
  EXPECT_EQ(sheet.CellMergedBounds(10, 0).Bottom, 11);
  EXPECT_EQ(sheet.CellMergedBounds(7, 4), TXlsCellRange::Create(7, 4, 7, 4));
  EXPECT_EQ(sheet.GetColWidth(1, false), 5120);
  EXPECT_FALSE(sheet.Columns.GetColHidden(1));
  EXPECT_TRUE(sheet.Columns.GetColHidden(2));
  EXPECT_TRUE(sheet.Columns.GetColHidden(255));  // runs to the end of the sheet
  const TColInfo* hidden = sheet.Columns.FindColInfo(2);
  ASSERT_NE(hidden, nullptr);
  EXPECT_EQ(hidden->OutlineLevel(), 1);
}

// Many merged ranges: 20,000 full-width rows, then the same rows again shifted by one column (all
// overlapping, dropped), then single cells between them (kept): the count decides nothing.
TEST(Biff8SheetGeometry, ManyMergedRangesKeepTheOverlapRule) {
  Stream s = Globals({{"S", 0}});
  s.Bof(0x10);
  auto record = [&](const std::vector<std::array<int, 4>>& ranges) {
    for (size_t at = 0; at < ranges.size(); at += 1000) {
      Bytes m;
      const size_t n = std::min<size_t>(1000, ranges.size() - at);
      RecordLoopPutWord(m, uint32_t(n));
      for (size_t i = at; i < at + n; ++i)
        for (int v : ranges[i]) RecordLoopPutWord(m, uint32_t(v));
      s.Rec(0x00E5, m);
    }
  };
  std::vector<std::array<int, 4>> wide, shifted, cells;
  for (int r = 0; r < 40000; r += 2) {
    wide.push_back({r, r, 0, 255});
    shifted.push_back({r, r + 1, 1, 255});
    cells.push_back({r + 1, r + 1, 0, 0});
  }
  record(wide);
  record(shifted);
  record(cells);
  s.Eof();
  auto book = LoadBiff8Workbook(s.bytes);
  const TSheet& sheet = *book->Sheets[0];
  ASSERT_EQ(sheet.MergedCells.Count(), 40000);
  EXPECT_EQ(sheet.MergedCells.Item(19999), TXlsCellRange::Create(39998, 0, 39998, 255));
  EXPECT_EQ(sheet.MergedCells.Item(20000), TXlsCellRange::Create(1, 0, 1, 0));
  EXPECT_EQ(sheet.MergedCells.Item(39999), TXlsCellRange::Create(39999, 0, 39999, 0));
}

}  // namespace

namespace {

bool HasKept(const std::vector<TRecordPtr<TxBaseRecord>>& kept, int32_t id) {
  for (const auto& r : kept)
    if (r && r->Id() == id) return true;
  return false;
}

}  // namespace

// Every record id of the dispatcher's table, in the globals and in a worksheet: the ids to skip leave
// no trace; the ids the model interprets are not kept raw; the others are kept as read.
TEST(Biff8RecordLoop, RecordTableSkipsInterpretsOrKeeps) {
  enum Fate { Skip, Read, Keep };
  struct Case {
    int32_t id;
    Fate inGlobals, inSheet;
    Bytes body;
  };
  const Bytes word1{1, 0};
  const std::vector<Case> cases = {
      {0x0059, Skip, Skip, {0, 0, 0, 0}},     // XCT
      {0x005A, Skip, Skip, {0, 0, 0, 0}},     // CRN
      {0x00D7, Skip, Skip, {0, 0, 0, 0}},     // DBCELL
      {0x00ED, Skip, Skip, {0, 0, 0, 0}},     // MSODRAWINGSELECTION
      {0x00EF, Skip, Skip, {0, 0, 0, 0}},     // PHONETICINFO
      {0x00FF, Skip, Skip, {8, 0}},           // EXTSST
      {0x0161, Skip, Skip, {0, 0}},           // DSF
      {0x01C2, Skip, Skip, {}},               // ENTEXU2
      {0x020B, Skip, Skip, Bytes(16, 0)},     // INDEX
      {0x1060, Skip, Skip, Bytes(10, 0)},     // FBI
      {0x1068, Skip, Skip, Bytes(10, 0)},     // FBI2
      {0x0082, Keep, Read, word1},            // GRIDSET
      {0x002A, Keep, Read, word1},            // PRINTHEADERS
      {0x002B, Keep, Read, word1},            // PRINTGRIDLINES
      {0x0081, Keep, Read, {0xC1, 0x04}},     // WSBOOL
      {0x0225, Keep, Read, {0, 0, 0xFF, 0}},  // DEFAULTROWHEIGHT
      {0x01B8, Keep, Read, Bytes(32, 0)},     // HLINK
      {0x00E9, Keep, Read, Bytes(12, 0)},     // BGPIC
      {0x0862, Keep, Read, Bytes(20, 0)},     // SHEETEXT
      {0x0022, Read, Keep, word1},            // DATEMODE
      {0x0040, Read, Keep, word1},            // BACKUP
      {0x008C, Keep, Keep, {1, 0, 1, 0}},     // COUNTRY: the globals keep it until a built-in name is added
      {0x00B0, Keep, Read, Bytes(44, 0)},     // SXVIEW: the sheet's pivot views
      {0x0801, Keep, Keep, Bytes(8, 0)},      // WEBPUB
      {0x0999, Keep, Keep, {1, 2, 3}},        // no record of the table
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    Stream s;
    s.Bof(5).Sheet("S", 0).Rec(c.id, c.body).Eof();
    s.Bof(0x10).Number(0, 0, 1).Rec(c.id, c.body).Number(1, 0, 2).Eof();
    auto book = LoadBiff8Workbook(s.bytes);
    const TSheet& sheet = *book->Sheets.at(0);
    EXPECT_EQ(HasKept(book->Globals->KeptRecords, c.id), c.inGlobals == Keep);
    EXPECT_EQ(HasKept(sheet.KeptRecords, c.id), c.inSheet == Keep);
    EXPECT_DOUBLE_EQ(RecordLoopValueAt(sheet, 1, 0).AsNumber(), 2);
  }
}

TEST(Biff8RecordLoop, GridSetHyperlinksScreenTipsAndBackground) {
  Stream s = Globals({{"S", 0}});
  s.Bof(0x10).Rec(0x0082, {1, 0});
  s.Rec(0x01B8, Bytes(32, 1)).Rec(0x0800, Bytes(12, 2));  // a link with its tip
  s.Rec(0x01B8, Bytes(32, 3));                            // a link without one
  s.Rec(0x00E9, Bytes(12, 4)).Rec(0x00E9, Bytes(12, 5));  // the second picture replaces the first
  s.Eof();
  auto book = LoadBiff8Workbook(s.bytes);
  const TSheet& sheet = *book->Sheets.at(0);
  EXPECT_TRUE(sheet.SheetGlobals.GridSet);
  ASSERT_EQ(sheet.Hyperlinks.size(), 2u);
  ASSERT_NE(sheet.Hyperlinks[0].ScreenTip, nullptr);
  EXPECT_EQ(sheet.Hyperlinks[0].ScreenTip->Data, Bytes(12, 2));
  EXPECT_EQ(sheet.Hyperlinks[1].ScreenTip, nullptr);
  ASSERT_NE(sheet.BackgroundPicture, nullptr);
  EXPECT_EQ(sheet.BackgroundPicture->Data, Bytes(12, 5));
  EXPECT_TRUE(sheet.KeptRecords.empty());
}

TEST(Biff8RecordLoop, AStrayScreenTipIsSkippedWithATraceOrIsAnError) {
  std::vector<std::u16string> reports;
  SetErrorTraceHandler(
      [](void* context, const TVadiDazErrorInfo& info) {
        static_cast<std::vector<std::u16string>*>(context)->push_back(info.Message);
      },
      &reports);
  struct Case {
    const char* what;
    std::vector<std::pair<int32_t, Bytes>> records;
  };
  const std::vector<Case> cases = {
      {"no link before it", {{0x0800, Bytes(12, 0)}}},
      {"another record between",
       {{0x01B8, Bytes(32, 0)}, {0x0203, Stream::Cell(0, 0, 15)}, {0x0800, Bytes(12, 0)}}},
      {"a second tip", {{0x01B8, Bytes(32, 0)}, {0x0800, Bytes(12, 0)}, {0x0800, Bytes(12, 0)}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    reports.clear();
    Stream s = Globals({{"S", 0}});
    s.Bof(0x10);
    for (const auto& [id, body] : c.records) {
      Bytes b = body;
      if (id == 0x0203) PutDouble(b, 1);
      s.Rec(id, b);
    }
    s.Number(3, 0, 9).Eof();
    auto book = LoadBiff8Workbook(s.bytes);
    const TSheet& sheet = *book->Sheets.at(0);
    EXPECT_DOUBLE_EQ(RecordLoopValueAt(sheet, 3, 0).AsNumber(), 9);
    EXPECT_FALSE(HasKept(sheet.KeptRecords, 0x0800));
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0], u"Error reading Excel records. File invalid");

    // Without tolerant loading the sheet refuses it.
    TWorkSheet strict(book->Globals.get());
    strict.TolerantLoading = false;
    for (size_t i = 0; i < c.records.size(); ++i) {
      const auto& [id, body] = c.records[i];
      if (i + 1 == c.records.size())
        EXPECT_EQ(RecordLoopXlsError([&] { strict.LoadRecord(id, body, nullptr); }), 4);
      else if (id != 0x0203)
        strict.LoadRecord(id, body, nullptr);
      strict.LastRecordId = id;
    }
  }
  SetErrorTraceHandler(nullptr, nullptr);
}

namespace {

// Records as a writer gets them.
struct TRecordLoopCapture : IRecordWriter {
  std::vector<int32_t> Ids;
  int64_t Bytes = 0;
  void WriteHeader(int32_t id, int32_t) override {
    Ids.push_back(id);
    Bytes += 4;
  }
  void WriteBytes(const uint8_t*, size_t count) override { Bytes += static_cast<int64_t>(count); }
};

}  // namespace

// A loaded sheet written back: its parts come in the section order, each kind leaving out what it
// does not write; the size query counts the same bytes; a section without EOF cannot be written.
TEST(Biff8SheetSave, RecordOrderPerSheetKind) {
  struct Case {
    const char* what;
    int32_t bofKind;
    bool dialog;
    std::vector<int32_t> expected;  // the marker records, in the order written
  };
  const std::vector<Case> cases = {
      {"worksheet",
       0x10,
       false,
       {0x0809, 0x0082, 0x00E9, 0x0200, 0x023E, 0x00E5, 0x01B8, 0x0800, 0x01BA, 0x0862, 0x0999, 0x000A}},
      {"macro sheet",
       0x40,
       false,
       {0x0809, 0x0061, 0x0082, 0x00E9, 0x0200, 0x023E, 0x01BA, 0x0862, 0x0999, 0x000A}},
      {"dialog sheet", 0x10, true, {0x0809, 0x0082, 0x0200, 0x023E, 0x01BA, 0x0862, 0x0999, 0x000A}},
  };
  const std::vector<int32_t> markers = {0x0809, 0x0061, 0x0082, 0x00E9, 0x0200, 0x023E, 0x00E5,
                                        0x01B8, 0x0800, 0x01BA, 0x0862, 0x0999, 0x000A};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Stream s = Globals({{"S", 0}});
    s.Bof(c.bofKind);
    if (c.bofKind == 0x40) s.Rec(0x0061, {0, 0});
    // Out of their written order on purpose.
    s.Rec(0x0862, Bytes(20, 0)).Rec(0x0999, {7}).Rec(0x01BA, {1, 0, 0, 'X'});
    s.Rec(0x01B8, Bytes(32, 0)).Rec(0x0800, Bytes(12, 0));
    Bytes merged;
    RecordLoopPutWord(merged, 1);
    for (int v : {0, 1, 0, 1}) RecordLoopPutWord(merged, uint32_t(v));
    s.Rec(0x00E5, merged);
    s.Rec(0x023E, Bytes(18, 0)).Rec(0x00E9, Bytes(12, 0)).Rec(0x0200, Bytes(14, 0));
    s.Rec(0x0081, {uint8_t(c.dialog ? 0x11 : 0x01), 0x04}).Rec(0x0082, {1, 0});
    s.Number(0, 0, 1).Eof();
    auto book = LoadBiff8Workbook(s.bytes);
    TSheet& sheet = *book->Sheets.at(0);
    TRecordLoopCapture capture;
    sheet.SaveToStream(capture);
    std::vector<int32_t> seen;
    for (int32_t id : capture.Ids)
      if (std::find(markers.begin(), markers.end(), id) != markers.end()) seen.push_back(id);
    EXPECT_EQ(seen, c.expected);
    EXPECT_EQ(capture.Ids.front(), 0x0809);
    EXPECT_EQ(capture.Ids.back(), 0x000A);
    EXPECT_EQ(sheet.TotalSize(), capture.Bytes);
    EXPECT_EQ(sheet.SectionSize(nullptr), capture.Bytes);

    sheet.SetEof(nullptr);
    TRecordLoopCapture none;
    EXPECT_EQ(RecordLoopXlsError([&] { sheet.SaveToStream(none); }), 29);
    EXPECT_EQ(RecordLoopXlsError([&] { sheet.TotalSize(); }), 29);
  }
}

// A stream read from a page buffer hands back the pages its records have passed while the sheet is
// read: formulas with string results, shared formulas, cells and kept records on both sides of every
// handed-back page read as from the stream held whole.
TEST(Biff8RecordLoop, PassedPagesGoWhileTheSheetIsRead) {
  Stream s = Globals({{"S", 0}}, {u"shared text"});
  s.Bof(0x10);
  const std::string pad(220, 'x');
  const int rows = 6000;
  for (int r = 0; r < rows; ++r) {
    Bytes literal{0x17, uint8_t(pad.size()), 0};
    literal.insert(literal.end(), pad.begin(), pad.end());
    s.Formula(r, 0, literal, true);
    Bytes result{uint8_t(pad.size()), 0, 0};
    result.insert(result.end(), pad.begin(), pad.end());
    result.back() = uint8_t('a' + r % 26);  // each row's cached text its own
    s.Rec(0x0207, result);
    s.Number(r, 1, r + 0.5).LabelSst(r, 2, 0);
    // D{r} = C{r}+1 through a shared formula block of its own.
    Bytes exp{0x01};
    RecordLoopPutWord(exp, uint32_t(r));
    RecordLoopPutWord(exp, 3);
    s.Formula(r, 3, exp);
    Bytes shr;
    RecordLoopPutWord(shr, uint32_t(r));
    RecordLoopPutWord(shr, uint32_t(r));
    shr.push_back(3);
    shr.push_back(3);
    shr.push_back(0);
    shr.push_back(1);
    const Bytes tokens{0x2C, 0, 0, 0xFF, 0xC0, 0x1E, 1, 0, 0x03};
    RecordLoopPutWord(shr, uint32_t(tokens.size()));
    shr.insert(shr.end(), tokens.begin(), tokens.end());
    s.Rec(0x04BC, shr);
    s.Rec(0x0999, {uint8_t(r), uint8_t(r >> 8)});  // kept as read
  }
  s.Eof();
  constexpr size_t kLargePage = size_t(2) << 20;
  ASSERT_GT(s.bytes.size(), kLargePage + kLargePage / 2);

  // The loader hands back the whole large pages before the record being read.
  {
    rtl::TPageBuffer pages(s.bytes.size());
    std::copy(s.bytes.begin(), s.bytes.end(), pages.Data());
    TXlsRecordLoader loader(std::move(pages), nullptr, nullptr);
    loader.ReadHeader();
    size_t lastStart = 0;
    while (!loader.AtEnd()) {
      loader.ReleasePassedPages();
      lastStart = loader.RecordStart();
      loader.ReadBody(nullptr);
    }
    EXPECT_GE(loader.ReleasedBytes(), kLargePage);
    EXPECT_LE(loader.ReleasedBytes(), lastStart);
  }

  auto whole = LoadBiff8Workbook(s.bytes);
  rtl::TPageBuffer pages(s.bytes.size());
  std::copy(s.bytes.begin(), s.bytes.end(), pages.Data());
  TWorkbook paged;
  paged.LoadFromBiff8(std::move(pages));
  const TSheet& a = *whole->Sheets.at(0);
  const TSheet& b = *paged.Sheets.at(0);
  ASSERT_EQ(b.Cells.Count(), rows);
  int differences = 0;
  for (int r = 0; r < rows; ++r)
    for (int c = 0; c < 4; ++c) {
      const TCellValue va = RecordLoopValueAt(a, r, c), vb = RecordLoopValueAt(b, r, c);
      if (!(va == vb) || (va.IsFormula() && va.AsFormula().Text != vb.AsFormula().Text)) ++differences;
    }
  EXPECT_EQ(differences, 0);
  EXPECT_EQ(b.KeptRecords.size(), a.KeptRecords.size());
  const TCellValue last = RecordLoopValueAt(b, rows - 1, 0);
  ASSERT_TRUE(last.IsFormula());
  EXPECT_EQ(last.AsFormula().Result.AsString().back(), u'a' + (rows - 1) % 26);
  EXPECT_EQ(RecordLoopValueAt(b, rows - 1, 3).AsFormula().Text,
            u"=C" + rtl::Utf8ToUtf16(std::to_string(rows)) + u"+1");
}
