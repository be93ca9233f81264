// OBJ and TXO records and the sheet drawing read with them: sub-records in their fixed order, texts
// with runs across CONTINUE records, client data attached to the shapes that wait for it, and the
// drawings that cannot be read dropped with a trace.
#include <gtest/gtest.h>

#include <string>
#include <tuple>

#include "tests/workbook/biff8/drawing/escher_bytes.h"
#include "workbook/biff8/drawing/drawing.h"
#include "workbook/biff8/drawing/escher_drawing_group.h"
#include "workbook/biff8/drawing/escher_rules.h"
#include "workbook/biff8/drawing/escher_shapes.h"
#include "workbook/biff8/drawing/escher_sheet_drawing.h"
#include "workbook/biff8/drawing/obj_record.h"
#include "workbook/biff8/drawing/txo_record.h"
#include "workbook/foundations/error_trace.h"

using namespace workbook;
using namespace escher_test;

namespace {

Bytes Cmo(uint16_t type, uint16_t id) {
  Bytes b;
  Put16(b, type);
  Put16(b, id);
  Put16(b, 0x6011);
  for (int i = 0; i < 12; ++i) b.push_back(0xAB);  // reserved: read back as zero
  return Sub(0x15, b);
}

const Bytes kEnd = {0, 0, 0, 0};

// Collects the trace messages while alive.
struct TraceLog {
  std::vector<std::u16string> Messages;
  TraceLog() {
    SetErrorTraceHandler(
        [](void* c, const TVadiDazErrorInfo& info) {
          static_cast<TraceLog*>(c)->Messages.push_back(info.Message);
        },
        this);
  }
  ~TraceLog() { SetErrorTraceHandler(nullptr, nullptr); }
  bool Has(const std::u16string& text) const {
    for (const auto& m : Messages)
      if (m.find(text) != std::u16string::npos) return true;
    return false;
  }
};

}  // namespace

TEST(ObjRecord, SubrecordsInTheirOrder) {
  Bytes pio;
  Put16(pio, 0x0001);
  struct Case {
    const char* name;
    Bytes data;
    std::vector<int32_t> ids;
    int32_t type, id;
    size_t traces;
  };
  // A list box's data runs to the record's end, its end sub-record inside it.
  const Bytes lbs = Cat({{0x13, 0, 0xEE, 0x1F, 0, 0}, Bytes(14, 0), kEnd});
  const Case cases[] = {
      {"picture",
       Cat({Cmo(8, 3), Sub(0x07, {2, 0}), Sub(0x08, pio), kEnd}),
       {0x15, 0x07, 0x08, 0x00},
       8,
       3,
       0},
      {"flags before common data", Cat({Sub(0x08, pio), Cmo(8, 4), kEnd}), {0x15, 0x08, 0x00}, 8, 4, 0},
      {"list box", Cat({Cmo(18, 5), lbs}), {0x15, 0x13}, 18, 5, 0},
      {"repeated id keeps the first", Cat({Cmo(25, 6), Cmo(8, 7), kEnd}), {0x15, 0x00}, 25, 6, 1},
      {"id without a place goes first",
       Cat({Cmo(8, 1), Sub(0x30, {1, 2}), kEnd}),
       {0x30, 0x15, 0x00},
       8,
       1,
       0},
      {"list formula past the end keeps the bytes present",
       Cat({Cmo(18, 8), {0x13, 0, 0xEE, 0x1F, 0x40, 0, 1}}),
       {0x15, 0x13},
       18,
       8,
       1},
      {"size past the end keeps the bytes present",
       Cat({Cmo(8, 2), {0x07, 0, 0x40, 0, 1}}),
       {0x15, 0x07},
       8,
       2,
       1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TraceLog log;
    std::unique_ptr<TObjRecord> obj = TObjRecord::CreateFromBiff8(c.data);
    EXPECT_EQ(obj->SubrecordIds(), c.ids);
    EXPECT_EQ(obj->GetObjType(), c.type);
    EXPECT_EQ(obj->GetObjId(), c.id);
    EXPECT_EQ(log.Messages.size(), c.traces);
    const TObjSubrecord* cmo = obj->FindSubrecord(0x15);
    ASSERT_NE(cmo, nullptr);
    EXPECT_EQ(cmo->Bytes.size(), 22u);
    for (size_t i = 10; i < cmo->Bytes.size(); ++i) EXPECT_EQ(cmo->Bytes[i], 0);
  }
  EXPECT_EQ(TObjRecord::CreateFromBiff8(cases[5].data)->FindSubrecord(0x13)->Bytes.size(), 7u);
  std::unique_ptr<TObjRecord> list = TObjRecord::CreateFromBiff8(cases[2].data);
  EXPECT_EQ(list->FindSubrecord(0x13)->Suffix.size(), 18u);
  EXPECT_EQ(list->FindSubrecord(0x00), nullptr);
}

// An object formula: its size word, the expression's length and 4 reserved bytes, the expression and
// what the size leaves after it. A size too small for the expression still holds it (no trailing
// bytes, the position right after the expression); one past the data is refused.
TEST(ObjFormula, ReadToTheEndOfItsExpression) {
  struct Case {
    const char* What;
    Bytes Data;
    Bytes Tokens, Trailing;
    int64_t Next;  // -1: refused
  };
  const Bytes ptgInt = {0x1E, 7, 0};  // cce 3
  const Case cases[] = {
      {"size 0: no formula", {0, 0, 9, 9}, {}, {}, 2},
      {"size 10, cce 3: one trailing byte", Cat({W({10, 3, 0, 0}), ptgInt, {0xAA, 9}}), ptgInt, {0xAA}, 12},
      {"size 9, cce 3: exact", Cat({W({9, 3, 0, 0}), ptgInt, {9}}), ptgInt, {}, 11},
      {"size 8, cce 3: short, still read", Cat({W({8, 3, 0, 0}), ptgInt, {9}}), ptgInt, {}, 11},
      {"size 4, cce 3: shorter than its header", Cat({W({4, 3, 0, 0}), ptgInt}), ptgInt, {}, 11},
      {"expression past the data", Cat({W({8, 5, 0, 0}), ptgInt}), {}, {}, -1},
      {"size past the data", Cat({W({20, 3, 0, 0}), ptgInt}), {}, {}, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.What);
    int64_t pos = 0;
    if (c.Next < 0) {
      EXPECT_ANY_THROW(TObjFormula::CreateFromBiff8(c.Data, pos));
      continue;
    }
    const TObjFormula f = TObjFormula::CreateFromBiff8(c.Data, pos);
    EXPECT_EQ(f.Tokens(), c.Tokens);
    EXPECT_EQ(f.TrailingBytes(), c.Trailing);
    EXPECT_EQ(pos, c.Next);
  }
}

// A check box whose link formula says a size shorter than its expression keeps its linked cell (the
// next sub-record read after the expression), and a list box's data after such a formula is read from
// right after the expression.
TEST(ObjFormula, AShortSizeKeepsTheControlsLinkAndListData) {
  const Bytes ref = {0x24, 4, 0, 2, 0xC0};  // C5, cce 5
  TraceLog log;
  // ftCblsFmla: its size word is the formula's, 10 where cce 5 needs 11.
  std::unique_ptr<TObjRecord> box = TObjRecord::CreateFromBiff8(
      Cat({Cmo(11, 1), {0x14, 0, 10, 0}, W({5, 0, 0}), ref, Sub(0x12, W({1, 0, 0, 0, 0, 0})), kEnd}));
  const TObjSubrecord* link = box->FindSubrecord(0x14);
  ASSERT_NE(link, nullptr);
  EXPECT_TRUE(link->HasFormula);
  EXPECT_EQ(link->Formula.Tokens(), ref);
  EXPECT_EQ(box->SubrecordIds(), (std::vector<int32_t>{0x15, 0x14, 0x12, 0x00}));
  TMsObj check(std::move(box));
  EXPECT_EQ(check.GetCheckState(), 1);
  // The list data (14 bytes, 7 lines) follows the expression of a formula whose size says 10.
  const Bytes list = Cat({W({7, 2, 0, 0, 0, 0, 0}), kEnd});
  std::unique_ptr<TObjRecord> lbs =
      TObjRecord::CreateFromBiff8(Cat({Cmo(18, 2), {0x13, 0, 0xEE, 0x1F}, W({10, 5, 0, 0}), ref, list}));
  const TObjSubrecord* data = lbs->FindSubrecord(0x13);
  ASSERT_NE(data, nullptr);
  ASSERT_TRUE(data->HasFormula);
  EXPECT_EQ(data->Formula.Tokens(), ref);
  EXPECT_EQ(data->Suffix, list);
  EXPECT_TRUE(log.Messages.empty());
}

TEST(ObjRecord, ControlKeySizesAreCheckedIn64Bits) {
  // fCtl set: the picture formula's tail holds a key whose size field would wrap a 32-bit sum.
  Bytes pio;
  Put16(pio, 0x0010);
  Bytes fmla;
  Put16(fmla, 0);  // empty formula
  Put32(fmla, 0xFFFFFFFC);
  TraceLog log;
  std::unique_ptr<TObjRecord> obj =
      TObjRecord::CreateFromBiff8(Cat({Cmo(8, 1), Sub(0x08, pio), Sub(0x09, fmla), kEnd}));
  EXPECT_EQ(obj->SubrecordIds(), (std::vector<int32_t>{0x15, 0x08, 0x09, 0x00}));
  EXPECT_FALSE(obj->FindSubrecord(0x09)->HasFormula);
  EXPECT_EQ(log.Messages.size(), 1u);
  // A key that fits: both formulas after it are read.
  Bytes fits;
  Put16(fits, 0);
  Put32(fits, 2);
  fits.insert(fits.end(), {7, 7});
  // The linked cell: a formula of one cell reference (5 token bytes); an empty list-fill formula.
  const Bytes cell = {11, 0, 5, 0, 0, 0, 0, 0, 0x24, 1, 0, 2, 0xC0};
  fits = Cat({fits, cell, {0, 0}});
  std::unique_ptr<TObjRecord> ok =
      TObjRecord::CreateFromBiff8(Cat({Cmo(8, 1), Sub(0x08, pio), Sub(0x09, fits), kEnd}));
  const TObjSubrecord* pict = ok->FindSubrecord(0x09);
  ASSERT_TRUE(pict->HasFormula);
  EXPECT_EQ(pict->Suffix.size(), 6u);
  EXPECT_EQ(pict->LinkedCell.Tokens().size(), 5u);
  EXPECT_TRUE(ok->IsControl());
}

TEST(Txo, TextAndRunsAcrossContinueRecords) {
  Bytes txo(18, 0);
  txo[0] = 0x12;
  txo[1] = 0x02;
  txo[10] = 5;   // characters
  txo[12] = 16;  // two runs
  Bytes runs;
  for (uint16_t v : {0, 0x0405, 0, 0, 5, 0, 0, 0}) Put16(runs, v);
  TTXO t;
  t.LoadFromRecord(*Biff(0x1B6, txo, {{0, 'a', 'l', 'p', 'h', 'a'}, runs}));
  EXPECT_EQ(t.Text(), u"alpha");
  ASSERT_EQ(t.Runs().size(), 2u);
  EXPECT_EQ(t.Runs()[0].FontIndex, 5);  // bits above 9 dropped
  EXPECT_EQ(t.Runs()[1].FirstChar, 5);
  EXPECT_TRUE(t.PendingRecords.empty());
  EXPECT_TRUE(t.GetLockText());
  EXPECT_EQ(t.GetHAlignment(), 1);

  // 8-bit then 16-bit characters; a record after the runs is left to the drawing.
  txo[12] = 0;
  TTXO split;
  split.LoadFromRecord(*Biff(0x1B6, txo, {{0, 'a', 'b'}, {1, 'c', 0, 0x3B, 0x04, 'e', 0}, {9, 9}}));
  EXPECT_EQ(split.Text(), u"abc\u043Be");
  ASSERT_EQ(split.PendingRecords.size(), 1u);
  EXPECT_EQ(split.PendingRecords[0], (Bytes{9, 9}));

  // No characters: every CONTINUE record carries the drawing on.
  txo[10] = 0;
  TTXO empty;
  empty.LoadFromRecord(*Biff(0x1B6, txo, {{1, 2}, {3}}));
  EXPECT_EQ(empty.PendingRecords.size(), 2u);

  TTXO shortRecord;
  EXPECT_THROW(shortRecord.LoadFromRecord(*Biff(0x1B6, Bytes(17, 0))), EVadiDazXlsAdapterException);
  txo[10] = 9;  // more characters than the records hold
  EXPECT_THROW(shortRecord.LoadFromRecord(*Biff(0x1B6, txo, {{0, 'a'}})), EVadiDazXlsAdapterException);
}

namespace {

Bytes Anchor(uint16_t col1, uint16_t row1) {
  Bytes b;
  for (uint16_t v : {uint16_t{0}, col1, uint16_t{0}, row1, uint16_t{0}, uint16_t(col1 + 2), uint16_t{0},
                     uint16_t(row1 + 3), uint16_t{0}})
    Put16(b, v);
  return b;
}

Bytes ClientDataShape(uint32_t spid, uint16_t col, uint16_t row) {
  Bytes sp;
  Put32(sp, spid);
  Put32(sp, 0x0A00);
  return Cat({Rec(2, 202, 0xF00A, sp), Rec(0, 0, 0xF010, Anchor(col, row)), Rec(0, 0, 0xF011, {})});
}

Bytes TxoRecord(uint16_t chars, uint16_t runBytes) {
  Bytes b(18, 0);
  b[0] = 0x12;
  b[1] = 0x02;
  b[10] = static_cast<uint8_t>(chars);
  b[12] = static_cast<uint8_t>(runBytes);
  return b;
}

// A drawing of two shapes: an object (OBJ 1) and a comment box (OBJ 2) with its text "beta", read
// from the records a sheet keeps; the second shape's bytes go on in the CONTINUE after OBJ 1.
struct TwoShapes {
  TDrawingGroup group{TDrawingGroup::SheetGroupRecordId, 0};
  Bytes tree, part1, part2, box;
  TwoShapes() {
    group.EnsureGroupRecords();
    const Bytes groupShape =
        Container(0xF004, {Rec(1, 0, 0xF009, Bytes(16, 0)), Rec(2, 0, 0xF00A, {0, 4, 0, 0, 5, 0, 0, 0})});
    const Bytes first = Container(0xF004, {ClientDataShape(1025, 1, 1)});
    box = Rec(0, 0, 0xF00D, {});
    Bytes second = ClientDataShape(1026, 2, 2);
    const Bytes secondContainer = Rec(15, 0, 0xF004, Cat({second, box}));
    const Bytes patriarch = Rec(15, 0, 0xF003, Cat({groupShape, first, secondContainer}));
    tree = Rec(15, 0, 0xF002, Cat({Rec(0, 1, 0xF008, {3, 0, 0, 0, 2, 4, 0, 0}), patriarch}));
    const size_t cut1 = tree.size() - secondContainer.size();
    const size_t cut2 = tree.size() - box.size();
    part1 = Slice(tree, 0, cut1);
    part2 = Slice(tree, cut1, cut2);
  }
  std::vector<TRecordPtr<TxBaseRecord>> Records(bool textAsObj) {
    std::vector<TRecordPtr<TxBaseRecord>> r;
    r.push_back(Biff(0xEC, part1));
    r.push_back(Biff(0x5D, Cat({Cmo(8, 1), kEnd}), {part2}));
    r.push_back(Biff(0x5D, Cat({Cmo(25, 2), kEnd})));
    r.push_back(Biff(0xEC, box));
    Bytes runs;
    for (uint16_t v : {0, 0, 0, 0, 4, 0, 0, 0}) Put16(runs, v);
    if (textAsObj)
      r.push_back(Biff(0x5D, Cat({Cmo(25, 3), kEnd})));
    else
      r.push_back(Biff(0x1B6, TxoRecord(4, 16), {{0, 'b', 'e', 't', 'a'}, runs}));
    return r;
  }
};

}  // namespace

TEST(SheetDrawingClientData, ObjAndTxoRecordsAttachToTheirShapes) {
  TwoShapes s;
  TDrawing drawing(TDrawing::MsoDrawingId, 0);
  drawing.Records = s.Records(false);
  TraceLog log;
  drawing.LoadFromStream(s.group, false);
  ASSERT_NE(drawing.Tree(), nullptr);
  EXPECT_TRUE(drawing.Tree()->Root()->Loaded());
  EXPECT_TRUE(log.Messages.empty());
  TEscherClientDataRecord* first = drawing.FindClientDataByObjId(1);
  TEscherClientDataRecord* second = drawing.FindClientDataByObjId(2);
  ASSERT_NE(first, nullptr);
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(first->ClientData->GetObjectType(), 8);
  EXPECT_EQ(second->ClientData->GetObjectType(), 25);
  EXPECT_EQ(drawing.FindClientDataByObjId(3), nullptr);
  auto* sp = dynamic_cast<TEscherSpContainerRecord*>(second->Parent);
  ASSERT_NE(sp, nullptr);
  const TTXO* text = nullptr;
  for (int32_t i = 0; i < sp->ContainedRecords.GetCount(); ++i)
    if (auto* b = dynamic_cast<TEscherClientTextBoxRecord*>(sp->ContainedRecords.GetItem(i)))
      text = dynamic_cast<const TTXO*>(b->ClientData.get());
  ASSERT_NE(text, nullptr);
  EXPECT_EQ(text->Text(), u"beta");
  // The kept records are not changed by the read.
  EXPECT_EQ(drawing.Records[2]->Continue(), nullptr);
}

TEST(SheetDrawingClientData, DrawingsThatCannotBeReadAreDroppedWithATrace) {
  const std::u16string error30 = FormatXlsAdapterMessage(TXlsAdapterError::UnsupportedDrawingRecord);
  const std::u16string error4 = FormatXlsAdapterMessage(TXlsAdapterError::ErrorReadingRecords);
  struct Case {
    const char* name;
    int32_t change;
    std::u16string message;
  };
  const Case cases[] = {{"an OBJ where a TXO is awaited", 0, error30},
                        {"no client record after the shape", 1, error4},
                        {"a chart OBJ without its BOF", 2, error4}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TwoShapes s;
    TDrawing drawing(TDrawing::MsoDrawingId, 0);
    drawing.Records = s.Records(c.change == 0);
    if (c.change == 1) drawing.Records.resize(4);
    if (c.change == 2) drawing.Records[1] = Biff(0x5D, Cat({Cmo(5, 1), kEnd}), {s.part2});
    TraceLog log;
    drawing.LoadFromStream(s.group, false);
    EXPECT_EQ(drawing.Tree(), nullptr);
    ASSERT_EQ(log.Messages.size(), 1u);
    EXPECT_TRUE(log.Has(c.message)) << std::string(log.Messages[0].begin(), log.Messages[0].end());
  }
}

// A TXO too short to read costs its object the text alone: the drawing keeps both shapes, and the trace
// names the sheet and the object. A strict read ends with the record error.
TEST(SheetDrawingClientData, ATxoUnderItsSizeCostsOnlyItsText) {
  TwoShapes s;
  TDrawing drawing(TDrawing::MsoDrawingId, 0);
  drawing.Records = s.Records(false);
  drawing.Records[4] = Biff(0x1B6, Bytes(12, 0));
  TDrawingReadPlace place;
  place.SheetName = u"Data";
  {
    TraceLog log;
    drawing.LoadFromStream(s.group, false, place);
    ASSERT_NE(drawing.Tree(), nullptr);
    EXPECT_NE(drawing.FindClientDataByObjId(1), nullptr);
    EXPECT_NE(drawing.FindClientDataByObjId(2), nullptr);
    ASSERT_EQ(log.Messages.size(), 1u);
    const std::string message(log.Messages[0].begin(), log.Messages[0].end());
    EXPECT_NE(message.find("TXO of sheet \"Data\" for object 2"), std::string::npos) << message;
  }
  place.Tolerant = false;
  TDrawing strict(TDrawing::MsoDrawingId, 0);
  strict.Records = s.Records(false);
  strict.Records[4] = Biff(0x1B6, Bytes(12, 0));
  try {
    strict.LoadFromStream(s.group, false, place);
    ADD_FAILURE() << "a strict read kept the drawing";
  } catch (const EVadiDazXlsAdapterException& e) {
    EXPECT_EQ(e.ErrorCode(), 14);
  }
}

TEST(SheetDrawingClientData, AnEmbeddedChartKeepsItsSubstreamAndTheDrawingGoesOnAfterIt) {
  TwoShapes s;
  TDrawing drawing(TDrawing::MsoDrawingId, 0);
  std::vector<TRecordPtr<TxBaseRecord>> r = s.Records(false);
  // The first object is a chart: its substream follows the OBJ, and the escher bytes go on in the
  // CONTINUE after its EOF.
  drawing.Records.push_back(std::move(r[0]));
  drawing.Records.push_back(Biff(0x5D, Cat({Cmo(5, 1), kEnd})));
  drawing.Records.push_back(Biff(0x809, {0, 6, 0x20, 0}));
  drawing.Records.push_back(Biff(0x1002, Bytes(16, 0)));
  drawing.Records.push_back(Biff(0x0A, {}, {s.part2}));
  for (size_t i = 2; i < r.size(); ++i) drawing.Records.push_back(std::move(r[i]));
  TraceLog log;
  drawing.LoadFromStream(s.group, false);
  ASSERT_NE(drawing.Tree(), nullptr);
  EXPECT_TRUE(log.Messages.empty());
  auto* chart = dynamic_cast<TMsObj*>(drawing.FindClientDataByObjId(1)->ClientData.get());
  ASSERT_NE(chart, nullptr);
  EXPECT_TRUE(chart->HasChart());
  ASSERT_EQ(chart->ChartRecords().size(), 3u);
  EXPECT_EQ(chart->ChartRecords()[1]->Id(), 0x1002);
  EXPECT_NE(drawing.FindClientDataByObjId(2), nullptr);
}

// The IMDATA record (with its CONTINUE records) after a picture's OBJ belongs to the picture: it is
// read with the OBJ, the escher stream goes on after it, and a save writes it right after the OBJ.
TEST(SheetDrawingClientData, TheImDataAfterAPictureObjIsRead) {
  TwoShapes s;
  TDrawing drawing(TDrawing::MsoDrawingId, 0);
  std::vector<TRecordPtr<TxBaseRecord>> r = s.Records(false);
  const Bytes image = {9, 0, 1, 0, 4, 0, 0, 0, 1, 2, 3, 4};
  r.insert(r.begin() + 2, Biff(0x7F, image, {{5, 6}}));
  drawing.Records = std::move(r);
  TraceLog log;
  drawing.LoadFromStream(s.group, false);
  ASSERT_NE(drawing.Tree(), nullptr);
  EXPECT_TRUE(log.Messages.empty());
  auto* picture = dynamic_cast<TMsObj*>(drawing.FindClientDataByObjId(1)->ClientData.get());
  ASSERT_NE(picture, nullptr);
  ASSERT_NE(picture->ImData(), nullptr);
  EXPECT_EQ(picture->ImData()->Id(), 0x7F);
  EXPECT_EQ(picture->ImData()->Data, image);
  ASSERT_NE(picture->ImData()->Continue(), nullptr);
  EXPECT_EQ(picture->ImData()->Continue()->Data, (Bytes{5, 6}));
  EXPECT_NE(drawing.FindClientDataByObjId(2), nullptr);

  drawing.BeforeSave(true);
  std::vector<int32_t> ids;
  for (const auto& record : drawing.Records) ids.push_back(record->Id());
  EXPECT_EQ(ids, (std::vector<int32_t>{0xEC, 0x5D, 0x7F, 0xEC, 0x5D, 0xEC, 0x1B6}));
  EXPECT_EQ(drawing.Records[2]->Data, image);
}

namespace {

// A drawing of three shapes (1025, 1026, 1027) whose solver container holds a connector rule (id 3)
// joining the first two through the third at sites 1 and 2, and an align rule.
struct TConnectedDrawing {
  TDrawingGroup Group{TDrawingGroup::SheetGroupRecordId, 0};
  TDrawing Drawing{TDrawing::MsoDrawingId, 0};

  TConnectedDrawing() {
    Group.EnsureGroupRecords();
    const auto shape = [](uint32_t spid) {
      Bytes sp;
      Put32(sp, spid);
      Put32(sp, 0x0A00);
      return Container(0xF004, {Rec(2, 1, 0xF00A, sp)});
    };
    const Bytes groupShape =
        Container(0xF004, {Rec(1, 0, 0xF009, Bytes(16, 0)), Rec(2, 0, 0xF00A, {0, 4, 0, 0, 5, 0, 0, 0})});
    Bytes connector;
    for (uint32_t v : {3u, 1025u, 1026u, 1027u, 1u, 2u}) Put32(connector, v);
    Bytes align;
    for (uint32_t v : {4u, 0u, 0u}) Put32(align, v);
    const Bytes tree =
        Container(0xF002, {Rec(0, 1, 0xF008, {4, 0, 0, 0, 3, 4, 0, 0}),
                           Container(0xF003, {groupShape, shape(1025), shape(1026), shape(1027)}),
                           Container(0xF005, {Rec(0, 0, 0xF012, connector), Rec(0, 0, 0xF013, align)})});
    Drawing.Records.push_back(Biff(0xEC, tree));
    Drawing.LoadFromStream(Group, false);
  }
  TEscherSolverContainerRecord* Solver() const { return Drawing.Tree()->Cache()->Solver; }
  TEscherContainerRecord* Shape(int32_t n) const {
    return static_cast<TEscherContainerRecord*>(
        Drawing.Tree()->Cache()->Patriarch->ContainedRecords.GetItem(n));
  }
  void Delete(int32_t n) const { Drawing.Tree()->Cache()->Patriarch->ContainedRecords.Remove(Shape(n)); }
};

}  // namespace

TEST(SolverRules, ConnectorRulesResolveAndAlignRulesStayAsData) {
  TraceLog log;
  TConnectedDrawing d;
  ASSERT_NE(d.Drawing.Tree(), nullptr);
  EXPECT_TRUE(log.Messages.empty());
  TEscherSolverContainerRecord* solver = d.Solver();
  ASSERT_NE(solver, nullptr);
  ASSERT_EQ(solver->ContainedRecords.GetCount(), 2);
  auto* rule = dynamic_cast<TEscherConnectorRuleRecord*>(solver->ContainedRecords.GetItem(0));
  ASSERT_NE(rule, nullptr);
  ASSERT_NE(rule->StartShape(), nullptr);
  EXPECT_EQ(rule->StartShape()->GetShapeId(), 1025u);
  EXPECT_EQ(rule->EndShape()->GetShapeId(), 1026u);
  EXPECT_EQ(rule->ConnectorShape()->GetShapeId(), 1027u);
  EXPECT_EQ(solver->FindConnectorRule(1027), rule);
  // Only the connector finds its rule.
  EXPECT_EQ(solver->FindConnectorRule(1025), nullptr);
  EXPECT_EQ(solver->FindConnectorRule(-1), nullptr);
  // Ids made later pass the ones read: the next after 3 is 5.
  EXPECT_EQ(solver->LastRuleId, 3);
  EXPECT_EQ(solver->NextRuleId(), 5);
  auto* alignRule = dynamic_cast<TEscherAlignRuleRecord*>(solver->ContainedRecords.GetItem(1));
  ASSERT_NE(alignRule, nullptr);
  // It names no shape: copies of some shapes leave it behind; a copy of the whole drawing takes it
  // along with a new id.
  alignRule->CopyForCopiedShapes(TShapeCopies(TCopyStamp::Create(1)), *solver);
  EXPECT_EQ(solver->ContainedRecords.GetCount(), 2);
  TShapeCopies whole(TCopyStamp::Create(2));
  whole.WholeDrawing = true;
  alignRule->CopyForCopiedShapes(whole, *solver);
  ASSERT_EQ(solver->ContainedRecords.GetCount(), 3);
  auto* copy = dynamic_cast<TEscherAlignRuleRecord*>(solver->ContainedRecords.GetItem(2));
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(copy->GetRuleId(), 7u);
  EXPECT_EQ(Slice(*copy->GetData(), 4, 12), Slice(*alignRule->GetData(), 4, 12));
}

// Deleting a joined shape clears that end of the rule (reference and stored id) and keeps the rule;
// deleting the connector removes it. The align rule names no shape and stays.
TEST(SolverRules, AJoinedShapeDeletedClearsItsEndTheConnectorTakesTheRule) {
  for (int32_t joined : {1, 2}) {
    SCOPED_TRACE(joined);
    TConnectedDrawing d;
    ASSERT_NE(d.Drawing.Tree(), nullptr);
    d.Delete(joined);
    TEscherSolverContainerRecord* solver = d.Solver();
    ASSERT_EQ(solver->ContainedRecords.GetCount(), 2);
    auto* rule = dynamic_cast<TEscherConnectorRuleRecord*>(solver->ContainedRecords.GetItem(0));
    ASSERT_NE(rule, nullptr);
    EXPECT_EQ(rule->GetShapeId(joined - 1), 0u);
    EXPECT_EQ(joined == 1 ? rule->StartShape() : rule->EndShape(), nullptr);
    EXPECT_EQ(rule->GetShapeId(2 - joined), joined == 1 ? 1026u : 1025u);
    EXPECT_EQ(rule->GetShapeId(2), 1027u);
    // The connector now.
    const int32_t connector = 3 - 1;
    d.Delete(connector);
    ASSERT_EQ(solver->ContainedRecords.GetCount(), 1);
    EXPECT_NE(dynamic_cast<TEscherAlignRuleRecord*>(solver->ContainedRecords.GetItem(0)), nullptr);
  }
}

TEST(SolverRules, RuleIdsStepByTwoFromTheHighestInUse) {
  TEscherDwgCache cache;
  TEscherSolverContainerRecord solver(TEscherRecordHeader::Create(0x0F, 0xF005, 0), nullptr, &cache, nullptr);
  EXPECT_EQ(solver.NextRuleId(), 2);
  EXPECT_EQ(solver.NextRuleId(), 4);
  solver.NoteRuleId(3);
  EXPECT_EQ(solver.NextRuleId(), 6);
  solver.NoteRuleId(7);
  EXPECT_EQ(solver.NextRuleId(), 9);
  // A second container in the drawing is error 24.
  try {
    TEscherSolverContainerRecord second(TEscherRecordHeader::Create(0x0F, 0xF005, 0), nullptr, &cache,
                                        nullptr);
    ADD_FAILURE();
  } catch (const EVadiDazXlsAdapterException& e) {
    EXPECT_EQ(e.ErrorCode(), 24);
  }
}

// Copies made outside a workbook's copy operations do not share what their shapes remember: a
// second such copy finds none of the first one's copies.
TEST(SolverRules, UnsharedCopiesForgetEachOther) {
  TConnectedDrawing from;
  TConnectedDrawing to;
  TEscherSpRecord* source = static_cast<TEscherSpContainerRecord*>(from.Shape(1))->Sp;
  TEscherSpRecord* copy = static_cast<TEscherSpContainerRecord*>(to.Shape(1))->Sp;
  TShapeCopies first(UnsharedCopyStamp());
  first.Add(source, copy);
  EXPECT_EQ(first.CopyOf(source), copy);
  TShapeCopies second(UnsharedCopyStamp());
  EXPECT_EQ(second.CopyOf(source), nullptr);
  EXPECT_LT(second.Stamp().CopyCount, 0);
}

// The rules of shapes copied follow the copies: a copy of the connector's rule names the copies of the
// shapes copied with it (0 for one left behind) and takes a new id; a rule whose connector was not
// copied is not.
TEST(SolverRules, CopiedShapesTakeTheirRules) {
  TConnectedDrawing from;
  TConnectedDrawing to;
  ASSERT_NE(from.Drawing.Tree(), nullptr);
  ASSERT_NE(to.Drawing.Tree(), nullptr);
  TEscherSolverContainerRecord* source = from.Solver();
  TEscherSolverContainerRecord* destination = to.Solver();
  // The align rule cannot be copied: the source keeps only its connector rule here.
  source->ContainedRecords.Delete(1);
  const auto sp = [](const TConnectedDrawing& d, int32_t n) {
    return static_cast<TEscherSpContainerRecord*>(d.Shape(n))->Sp;
  };
  // Two copy operations, each under a stamp of its own.
  TShapeCopies none(TCopyStamp::Create(1));
  none.Add(sp(from, 1), sp(to, 1));
  source->ArrangeCopy(none, *destination);
  EXPECT_EQ(destination->ContainedRecords.GetCount(), 2);  // no connector copied: nothing added

  TShapeCopies copies(TCopyStamp::Create(2));
  copies.Add(sp(from, 2), sp(to, 1));  // the end shape, copied as the destination's first
  copies.Add(sp(from, 3), sp(to, 3));  // the connector
  source->ArrangeCopy(copies, *destination);
  ASSERT_EQ(destination->ContainedRecords.GetCount(), 3);
  auto* copy = dynamic_cast<TEscherConnectorRuleRecord*>(destination->ContainedRecords.GetItem(2));
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(copy->GetRuleId(), 5u);  // the destination's rules go to 3
  EXPECT_EQ(copy->StartShape(), nullptr);
  EXPECT_EQ(copy->GetShapeId(0), 0u);
  EXPECT_EQ(copy->EndShape(), sp(to, 1));
  EXPECT_EQ(copy->GetShapeId(1), 1025u);
  EXPECT_EQ(copy->ConnectorShape(), sp(to, 3));
  EXPECT_EQ(copy->GetStartSite(), 1u);
  EXPECT_EQ(copy->GetEndSite(), 2u);
  EXPECT_EQ(destination->FindConnectorRule(1027),
            dynamic_cast<TEscherConnectorRuleRecord*>(destination->ContainedRecords.GetItem(0)));
}

namespace {

// A record with its CONTINUE records made of the data pieces: the first is the record's own.
TRecordPtr<TxBaseRecord> RecordOfPieces(int32_t id, const std::vector<Bytes>& pieces) {
  TChainBuilder rest;
  for (size_t i = 1; i < pieces.size(); ++i) rest.Append(MakeRecord<TContinueRecord>(pieces[i]));
  return MakeRecord<TxBaseRecord>(id, pieces.at(0), rest.Take());
}

}  // namespace

// OBJ records are written as their sub-records stand (the reserved bytes of the common data zero), so
// a record read back gives the same bytes.
TEST(ObjRecord, WrittenAsItsSubrecordsStand) {
  Bytes pio;
  Put16(pio, 0x0001);
  const Bytes lbs = Cat({{0x13, 0, 0xEE, 0x1F, 0, 0}, Bytes(14, 0), kEnd});
  const Bytes macro = {0x04, 0, 0x0C, 0, 0x05, 0, 0, 0, 0, 0, 0x23, 0x03, 0, 0, 0, 0};
  const Bytes records[] = {
      Cat({Cmo(8, 3), Sub(0x07, {2, 0}), Sub(0x08, pio), kEnd}),
      Cat({Cmo(18, 5), lbs}),
      Cat({Cmo(7, 9), macro, kEnd}),
  };
  for (const Bytes& data : records) {
    const Bytes written = TObjRecord::CreateFromBiff8(data)->ToBiff8();
    Bytes expected = data;
    for (size_t i = 10; i < 22; ++i) expected[i] = 0;  // the reserved bytes of the common data
    // The list data's size word counts to the first record's 8220th byte from where the list starts.
    if (expected[22] == 0x13) {
      expected[24] = static_cast<uint8_t>(8220 - 22);
      expected[25] = static_cast<uint8_t>((8220 - 22) >> 8);
    }
    EXPECT_EQ(written, expected);
    EXPECT_EQ(TObjRecord::CreateFromBiff8(written)->ToBiff8(), written);
  }
}

// A text object written and read back keeps its options, text, runs and linked-cell formula; long
// texts take several CONTINUE records, an empty text none.
TEST(Txo, WrittenRecordsReadBack) {
  struct Case {
    const char* What;
    std::u16string Text;
    std::vector<TTxoRun> Runs;  // as read back
    bool Linked;
    size_t Records;
  };
  const std::u16string wide = u"ab\u043B";
  const std::u16string longText(9000, u'x');
  const Case cases[] = {
      {"8-bit text with runs and a link", u"alpha", {{0, 5}, {2, 6}, {5, 0}}, true, 3},
      {"16-bit text", wide, {{0, 0}, {3, 0}}, false, 3},
      {"a text over two records", longText, {{0, 0}, {9000, 0}}, false, 4},
      {"no text", u"", {}, true, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.What);
    // The object to write: read from records of its text and runs (a text given without runs is
    // written with the two default runs the case expects).
    std::vector<TTxoRun> runs = c.Runs;
    if (!c.Text.empty() && c.Runs.size() == 2 && c.Runs[0].FontIndex == 0) runs.clear();
    Bytes text(1, 1);
    for (char16_t ch : c.Text) Put16(text, ch);
    Bytes runBytes;
    for (const TTxoRun& r : runs) {
      Put16(runBytes, static_cast<uint16_t>(r.FirstChar));
      Put16(runBytes, static_cast<uint16_t>(r.FontIndex));
      Put16(runBytes, 0);
      Put16(runBytes, 0);
    }
    Bytes head(18, 0);
    head[10] = static_cast<uint8_t>(c.Text.size());
    head[11] = static_cast<uint8_t>(c.Text.size() >> 8);
    head[12] = static_cast<uint8_t>(runBytes.size());
    TTXO t;
    if (!c.Text.empty()) {
      if (runBytes.empty()) runBytes.assign(8, 0);  // left to the drawing as escher data
      t.LoadFromRecord(*RecordOfPieces(0x1B6, {head, text, runBytes}));
    }
    t.Options = 0x0214;
    t.Rotation = 2;
    t.EmptyFontIndex = 7;
    if (c.Linked) t.Formula = TObjFormula::FromTokens({0x24, 0, 0, 1, 0});  // B1

    const std::vector<Bytes> written = t.ToBiff8Records();
    EXPECT_EQ(written.size(), c.Records);
    for (size_t i = 1; i < written.size(); ++i) EXPECT_LE(written[i].size(), 8224u);
    TTXO back;
    back.LoadFromRecord(*RecordOfPieces(0x1B6, written));
    EXPECT_EQ(back.Text(), c.Text);
    ASSERT_EQ(back.Runs().size(), c.Runs.size());
    for (size_t i = 0; i < c.Runs.size(); ++i) {
      EXPECT_EQ(back.Runs()[i].FirstChar, c.Runs[i].FirstChar) << i;
      EXPECT_EQ(back.Runs()[i].FontIndex, c.Runs[i].FontIndex) << i;
    }
    EXPECT_EQ(back.Options, 0x0214);
    EXPECT_EQ(back.Rotation, 2);
    EXPECT_EQ(back.EmptyFontIndex, 7);
    EXPECT_EQ(back.Formula.Tokens(), c.Linked ? Bytes({0x24, 0, 0, 1, 0}) : Bytes());
    EXPECT_TRUE(back.PendingRecords.empty());
  }
}

// The text settings of a text box: alignments stored with the text object's codes (values it has no
// code for as left and top), the turn both ways, and the alignments a turned text shows.
TEST(Txo, TextBoxSettingsAndTurnedAlignments) {
  TEscherClientTextBoxRecord box(TEscherRecordHeader::Create(0, 0xF00D, 0), nullptr, nullptr, nullptr);
  box.AssignClientData(std::make_unique<TTXO>(), true);
  TTXO& txo = *box.Txo();
  EXPECT_EQ(box.GetHAlignment(), 1);
  EXPECT_EQ(box.GetVAlignment(), 0);
  EXPECT_TRUE(box.GetLockText());
  for (const auto& [given, stored, read] :
       {std::tuple{2, 2, 2}, std::tuple{3, 3, 3}, std::tuple{5, 4, 5}, std::tuple{7, 7, 7},
        std::tuple{4, 1, 1}, std::tuple{6, 1, 1}, std::tuple{0, 1, 1}}) {
    box.SetHAlignment(given);
    EXPECT_EQ((txo.Options >> 1) & 7, stored) << given;
    EXPECT_EQ(box.GetHAlignment(), read) << given;
  }
  for (const auto& [given, stored, read] : {std::tuple{1, 2, 1}, std::tuple{2, 3, 2}, std::tuple{3, 4, 3},
                                            std::tuple{4, 7, 4}, std::tuple{9, 1, 0}}) {
    box.SetVAlignment(given);
    EXPECT_EQ((txo.Options >> 4) & 7, stored) << given;
    EXPECT_EQ(box.GetVAlignment(), read) << given;
  }
  box.SetLockText(false);
  EXPECT_FALSE(box.GetLockText());
  EXPECT_EQ(txo.Options & 0x0200, 0);
  for (const auto& [turn, code] : {std::pair{1, 2}, std::pair{2, 3}, std::pair{3, 1}, std::pair{0, 0}}) {
    box.SetTextRotation(turn);
    EXPECT_EQ(txo.Rotation, code) << turn;
    EXPECT_EQ(box.GetTextRotation(), turn) << turn;
  }
  box.SetTextRotation(9);  // no turn: nothing changes
  EXPECT_EQ(txo.Rotation, 0);

  // A vertical alignment read across a text turned a quarter, and back.
  const int32_t vToH[][3] = {{1, 2, 2}, {2, 3, 1}, {3, 5, 5}, {4, 7, 7}, {0, 1, 3}};
  for (const auto& row : vToH) {
    EXPECT_EQ(TTXO::RotatedVAlignToHAlign(row[0], false), row[1]) << row[0];
    EXPECT_EQ(TTXO::RotatedVAlignToHAlign(row[0], true), row[2]) << row[0];
  }
  const int32_t hToV[][3] = {{2, 1, 1}, {3, 2, 0}, {4, 3, 3}, {5, 3, 3}, {7, 4, 4}, {1, 0, 2}};
  for (const auto& row : hToV) {
    EXPECT_EQ(TTXO::RotatedHAlignToVAlign(row[0], false), row[1]) << row[0];
    EXPECT_EQ(TTXO::RotatedHAlignToVAlign(row[0], true), row[2]) << row[0];
  }
  // A text turned counterclockwise and aligned to the bottom shows at the left.
  box.SetVAlignment(2);
  box.SetTextRotation(1);
  EXPECT_EQ(txo.ShownHAlignment(), 1);
  box.SetTextRotation(2);
  EXPECT_EQ(txo.ShownHAlignment(), 3);
}
