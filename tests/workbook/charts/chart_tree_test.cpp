// Chart trees from hand-made record lists: nesting by BEGIN and END, the AI and SERIES caches, the
// auxiliary series, the records' getters over short and long bodies, and chart sheets that load
// whatever their chart holds.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "tests/workbook/foundations/xls_error_of.h"
#include "workbook/charts/chart_loader.h"
#include "workbook/charts/chart_records.h"
#include "workbook/charts/chart_series_blocks.h"
#include "workbook/charts/chart_series_refs.h"
#include "workbook/charts/chart_typed_records.h"
#include "workbook/foundations/biff8_record_ids.h"
#include "workbook/foundations/error_trace.h"
#include "workbook/model/facade/xls_file.h"
#include "workbook/model/record_stream.h"
#include "workbook/model/sheet_kinds.h"
#include "workbook/model/workbook_globals.h"

namespace workbook {
namespace {

using Bytes = std::vector<uint8_t>;
using Records = std::vector<TRecordPtr<TxBaseRecord>>;

// Ids from 0x1001 upwards are treated as chart records and lower ones as plain records, as the
// tests below show with 0x0FFF and 0x1004.
constexpr int32_t kChartTreeChart = 0x1002, kTreeBegin = 0x1033, kTreeEnd = 0x1034, kTreeSeries = 0x1003,
                  kTreeAI = 0x1051, kSerParent = 0x104A, kLineFormat = 0x1007, kChartFormat = 0x1014,
                  kSeriesText = 0x100D;

// The handler captures this, so the object must not be copied or moved while installed, and the
// destructor removes the handler before Messages goes away. It restores no earlier handler, so two
// logs must not overlap: the end of the inner one would silence the outer one.
struct TTraceLog {
  TTraceLog() {
    SetErrorTraceHandler([this](void*, const TVadiDazErrorInfo& info) { Messages.push_back(info.Message); },
                         nullptr);
  }
  ~TTraceLog() { SetErrorTraceHandler(nullptr, nullptr); }
  std::vector<std::u16string> Messages;
};

struct TChartTreeRec {
  int32_t Id;
  Bytes Data;
};

// The list is left unchanged, so a test can use it again or compare the edited records with it
// afterwards.
Records Make(const std::vector<TChartTreeRec>& list) {
  Records out;
  for (const TChartTreeRec& r : list) out.emplace_back(new TxBaseRecord(r.Id, r.Data));
  return out;
}

// The body is eight fixed bytes, kind, reference type, four zero bytes and the formula length with
// its low byte first, followed by the formula itself. With an Area of nine bytes the length reads
// 09 00 and the whole body has 17 bytes.
Bytes AIBody(uint8_t kind, uint8_t refType, const Bytes& formula = {}) {
  Bytes b{kind,
          refType,
          0,
          0,
          0,
          0,
          static_cast<uint8_t>(formula.size()),
          static_cast<uint8_t>(formula.size() >> 8)};
  b.insert(b.end(), formula.begin(), formula.end());
  return b;
}

// tAreaR: rows and columns 0-based, both ends absolute.
Bytes Area(uint16_t r1, uint16_t r2, uint16_t c1, uint16_t c2) {
  // One token byte and four words, low byte first, make nine bytes. Area(1, 4, 1, 1) becomes 25 01
  // 00 04 00 01 00 01 00, which reads as $B$2:$B$5.
  return {0x25,
          static_cast<uint8_t>(r1),
          static_cast<uint8_t>(r1 >> 8),
          static_cast<uint8_t>(r2),
          static_cast<uint8_t>(r2 >> 8),
          static_cast<uint8_t>(c1),
          static_cast<uint8_t>(c1 >> 8),
          static_cast<uint8_t>(c2),
          static_cast<uint8_t>(c2 >> 8)};
}

// Lists this level only; the ids of nested blocks have to be asked for on the Children of a
// record.
std::vector<int32_t> Ids(const TChartRecordList& list) {
  std::vector<int32_t> ids;
  for (const auto& r : list.Records()) ids.push_back(r->Id());
  return ids;
}

// Gives null for a record that is not a chart record. In a list of children BEGIN takes index 0,
// so the first real child is at 1.
TChartBaseRecord* ChartAt(const TChartRecordList& list, int32_t i) {
  return dynamic_cast<TChartBaseRecord*>(list.GetItem(i));
}

TEST(ChartTree, NestsBlocksAndFillsTheCaches) {
  Records r = Make({{kChartTreeChart, Bytes(16, 0)},
                    {kTreeBegin, {}},
                    {kTreeSeries, Bytes(12, 0)},
                    {kTreeBegin, {}},
                    {kTreeAI, AIBody(0, 0)},
                    {kTreeAI, AIBody(1, 0)},
                    {kTreeEnd, {}},
                    {kTreeEnd, {}}});
  size_t next = 0;
  auto top = LoadChartTree(r, 0, {}, &next);
  // next receives the index after the last record used, here 8, so a caller could go on reading
  // from there.
  EXPECT_EQ(next, r.size());
  EXPECT_TRUE(top->OwnsCache());
  EXPECT_EQ(Ids(*top), (std::vector<int32_t>{kChartTreeChart}));
  TChartBaseRecord* chart = ChartAt(*top, 0);
  ASSERT_NE(chart->Children(), nullptr);
  // There is one cache for the whole tree and the top list owns it. Nested lists do not, so caches
  // are always asked for on top.
  EXPECT_FALSE(chart->Children()->OwnsCache());
  // BEGIN and END stay in the list as ordinary children, which matters whenever an index is
  // computed.
  EXPECT_EQ(Ids(*chart->Children()), (std::vector<int32_t>{kTreeBegin, kTreeSeries, kTreeEnd}));
  auto* series = dynamic_cast<TChartSeriesRecord*>(chart->Children()->GetItem(1));
  ASSERT_NE(series, nullptr);
  EXPECT_EQ(Ids(*series->Children()), (std::vector<int32_t>{kTreeBegin, kTreeAI, kTreeAI, kTreeEnd}));
  ASSERT_EQ(top->Cache().AI.Count(), 2);
  // The caches point to the very records in the tree, in file order, and hold no copies.
  EXPECT_EQ(top->Cache().AI.GetItem(0), series->Children()->GetItem(1));
  EXPECT_EQ(top->Cache().AI.GetItem(1), series->Children()->GetItem(2));
  ASSERT_EQ(top->Cache().Series.Count(), 1);
  EXPECT_EQ(top->Cache().Series.GetItem(0), series);
  EXPECT_EQ(CoreErrorOf([&] { top->Cache().Series.GetItem(1); }), 5);
}

TEST(ChartTree, BrokenNestingErrors) {
  struct Case {
    const char* What;
    std::vector<int32_t> Ids;  // after CHART
    // The error number expected from the load, or -1 where it must succeed.
    int32_t Error;
  };
  // A BEGIN hangs its block on the record before it. An AI and the plain record 0x0FFF cannot hold
  // one and give 68, while the generic 0x1004 and BEGIN itself can. An END with no block open
  // gives 4.
  const Case cases[] = {
      {"BEGIN after an AI", {kTreeBegin, kTreeAI, kTreeBegin, kTreeEnd, kTreeEnd}, 68},
      {"END right after CHART", {kTreeEnd}, 4},
      {"BEGIN after a plain record below 0x1001", {kTreeBegin, 0x0FFF, kTreeBegin, kTreeEnd, kTreeEnd}, 68},
      {"BEGIN after a generic chart record", {kTreeBegin, 0x1004, kTreeBegin, kTreeEnd, kTreeEnd}, -1},
      {"BEGIN after BEGIN nests", {kTreeBegin, kTreeBegin, kTreeEnd, kTreeEnd}, -1},
  };
  for (const Case& c : cases) {
    std::vector<TChartTreeRec> list{{kChartTreeChart, Bytes(16, 0)}};
    for (int32_t id : c.Ids) list.push_back({id, id == kTreeAI ? AIBody(0, 0) : Bytes{}});
    Records r = Make(list);
    EXPECT_EQ(XlsErrorOf([&] { LoadChartTree(r, 0, {}); }), c.Error) << c.What;
  }
}

TEST(ChartTree, KeepsUnknownIdsPlainBelowTheChartRangeAndAsChartRecordsFromIt) {
  // 4095 is 0x0FFF and 4100 is 0x1004, one on each side of the limit 0x1001. Behind BEGIN they are
  // children 1 and 2.
  Records r = Make({{kChartTreeChart, {}}, {kTreeBegin, {}}, {4095, {1}}, {4100, {2}}, {kTreeEnd, {}}});
  auto top = LoadChartTree(r, 0, {});
  const TChartRecordList& kids = *ChartAt(*top, 0)->Children();
  EXPECT_EQ(dynamic_cast<TChartBaseRecord*>(kids.GetItem(1)), nullptr);
  EXPECT_NE(dynamic_cast<TxChartBaseRecord*>(kids.GetItem(2)), nullptr);
}

TEST(ChartTree, RecordsBeforeTheFirstBeginStayAfterChart) {
  // The record 0x1001 comes between CHART and BEGIN, so the block belongs to it and not to CHART.
  // That is why the last check looks for children on item 1.
  Records r = Make({{kChartTreeChart, {}}, {0x1001, {1, 0}}, {kTreeBegin, {}}, {kTreeEnd, {}}});
  auto top = LoadChartTree(r, 0, {});
  EXPECT_EQ(Ids(*top), (std::vector<int32_t>{kChartTreeChart, 0x1001}));
  EXPECT_NE(ChartAt(*top, 1)->Children(), nullptr);
}

TEST(ChartTree, SecondBlockUnderOneRecordJoinsTheFirst) {
  Records r = Make({{kChartTreeChart, {}},
                    {kTreeBegin, {}},
                    {kTreeSeries, {}},
                    {kTreeBegin, {}},
                    {kTreeAI, AIBody(0, 0)},
                    {kTreeEnd, {}},
                    {kTreeBegin, {}},
                    {kTreeAI, AIBody(1, 0)},
                    {kTreeEnd, {}},
                    {kTreeEnd, {}}});
  auto top = LoadChartTree(r, 0, {});
  auto* series = top->Cache().Series.GetItem(0);
  // A BEGIN straight after an END opens a further block under the same SERIES, and its records are
  // appended. The second AI therefore sits at index 4, after BEGIN, AI, END and BEGIN.
  EXPECT_EQ(Ids(*series->Children()),
            (std::vector<int32_t>{kTreeBegin, kTreeAI, kTreeEnd, kTreeBegin, kTreeAI, kTreeEnd}));
  ASSERT_EQ(top->Cache().AI.Count(), 2);
  EXPECT_EQ(top->Cache().AI.GetItem(1), series->Children()->GetItem(4));
}

TEST(ChartTree, OpenBlocksAtTheEndAreClosedWithATrace) {
  TTraceLog log;
  Records r = Make({{kChartTreeChart, {}},
                    {kTreeBegin, {}},
                    {kTreeSeries, {}},
                    {kTreeBegin, {}},
                    {kTreeAI, AIBody(0, 0)}});
  auto top = LoadChartTree(r, 0, {});
  EXPECT_EQ(top->Cache().AI.Count(), 1);
  // Two blocks are open here, that of CHART and that of SERIES, yet a single trace covers both.
  EXPECT_EQ(log.Messages.size(), 1u);
}

TEST(ChartTree, DeeplyNestedBlocksMakeTheChartInvalid) {
  std::vector<TChartTreeRec> list{{kChartTreeChart, {}}};
  // BEGIN after BEGIN nests, so this list goes 10000 levels deep. Unlike a few blocks left open at
  // the end, which are closed with a trace, this depth has to be refused with an error.
  for (int i = 0; i < 10000; ++i) list.push_back({kTreeBegin, {}});
  Records r = Make(list);
  EXPECT_EQ(XlsErrorOf([&] { LoadChartTree(r, 0, {}); }), 4);
}

// SERIES with a block; parent names a SERPARENT value (0: none).
void AddSeries(std::vector<TChartTreeRec>& list, int parent) {
  list.push_back({kTreeSeries, Bytes(12, 0)});
  list.push_back({kTreeBegin, {}});
  list.push_back({kTreeAI, AIBody(1, 0)});
  // A negative parent writes no SERPARENT at all, while 0 writes one that names no series. Only
  // the low byte is filled, so the helper works for parents up to 255.
  if (parent >= 0) list.push_back({kSerParent, {static_cast<uint8_t>(parent), 0}});
  list.push_back({kTreeEnd, {}});
}

TEST(ChartSeries, AuxiliarySeriesMoveToTheirParents) {
  struct Case {
    const char* What;
    std::vector<int> Parents;  // per series in order; -1 no SERPARENT
    std::vector<int> Cached;   // indexes of series left in the cache
    // One list for each series in Parents, empty where nothing is attached. The loop below indexes
    // it by series, so the two lengths must match.
    std::vector<std::vector<int>> Aux;
  };
  // Parents count from 1 while Cached and Aux hold positions from 0: {-1, -1, 1} attaches series 2
  // to series 0 and leaves 0 and 1 in the cache. Of two children the later one is listed first. A
  // series naming its own position leaves the cache and is listed under itself.
  const Case cases[] = {
      {"trendline of the first", {-1, -1, 1}, {0, 1}, {{2}, {}, {}}},
      {"two of one parent, reversed", {-1, 1, 1}, {0}, {{2, 1}, {}, {}}},
      {"SERPARENT 0 stays", {-1, 0}, {0, 1}, {{}, {}}},
      {"parent out of range stays", {-1, 5}, {0, 1}, {{}, {}}},
      {"own position", {-1, 2}, {0}, {{}, {1}}},
  };
  for (const Case& c : cases) {
    std::vector<TChartTreeRec> list{{kChartTreeChart, {}}, {kTreeBegin, {}}};
    for (int p : c.Parents) AddSeries(list, p);
    list.push_back({kTreeEnd, {}});
    Records r = Make(list);
    auto top = LoadChartTree(r, 0, {});
    // The series are collected from the tree and not from the cache, because linking takes the
    // auxiliary ones out of the cache while the tree keeps them all in order.
    std::vector<TChartSeriesRecord*> all;
    for (const auto& rec : ChartAt(*top, 0)->Children()->Records())
      if (auto* s = dynamic_cast<TChartSeriesRecord*>(rec.get())) all.push_back(s);
    // Turns a pointer back into its position so that failures are readable. A pointer from outside
    // the tree would show as -1.
    auto indexOf = [&](const TChartSeriesRecord* s) {
      for (size_t i = 0; i < all.size(); ++i)
        if (all[i] == s) return static_cast<int>(i);
      return -1;
    };
    std::vector<int> cached;
    for (auto* s : top->Cache().Series.Items()) cached.push_back(indexOf(s));
    EXPECT_EQ(cached, c.Cached) << c.What;
    for (size_t i = 0; i < all.size(); ++i) {
      std::vector<int> aux;
      for (auto* s : all[i]->AuxiliarySeries()) aux.push_back(indexOf(s));
      EXPECT_EQ(aux, c.Aux[i]) << c.What << " series " << i;
    }
  }
}

TEST(ChartSeries, LastSerParentWinsAndShortBodyReadsNone) {
  Records r = Make({{kChartTreeChart, {}},
                    {kTreeBegin, {}},
                    {kTreeSeries, {}},
                    {kTreeBegin, {}},
                    {kSerParent, {3, 0}},
                    {kSerParent, {1, 0}},
                    {kTreeEnd, {}},
                    {kTreeSeries, {}},
                    {kTreeBegin, {}},
                    {kSerParent, {1}},
                    {kTreeEnd, {}},
                    {kTreeEnd, {}}});
  auto top = LoadChartTree(r, 0, {});
  const TChartRecordList& kids = *ChartAt(*top, 0)->Children();
  // The second SERPARENT holds 1, which becomes the zero-based index 0. Had the first one won, the
  // result would be 2.
  EXPECT_EQ(static_cast<TChartSeriesRecord*>(kids.GetItem(1))->ParentSeriesIndex(), 0);
  // One byte is too short for the 16-bit parent number, so the series counts as having no parent.
  EXPECT_EQ(static_cast<TChartSeriesRecord*>(kids.GetItem(2))->ParentSeriesIndex(), -1);
}

TEST(ChartSeries, DeletingRecordsTakesTheirBlocksOutOfCachesAndParents) {
  std::vector<TChartTreeRec> list{{kChartTreeChart, {}}, {kTreeBegin, {}}};
  AddSeries(list, -1);
  AddSeries(list, 1);
  list.push_back({kTreeEnd, {}});
  Records r = Make(list);
  auto top = LoadChartTree(r, 0, {});
  TChartRecordList& kids = *ChartAt(*top, 0)->Children();
  // Child 0 is BEGIN, so the two series are children 1 and 2.
  auto* parent = static_cast<TChartSeriesRecord*>(kids.GetItem(1));
  ASSERT_EQ(parent->AuxiliarySeries().size(), 1u);
  ASSERT_EQ(top->Cache().AI.Count(), 2);
  // The caches and the list of auxiliary series hold plain pointers to records, so a deletion has
  // to take out the series and the AI inside its block, or those pointers would dangle.
  kids.Delete(2);  // the trendline series
  EXPECT_TRUE(parent->AuxiliarySeries().empty());
  EXPECT_EQ(top->Cache().AI.Count(), 1);
  // This also destroys the records behind kids and parent, so neither may be used after this line.
  top->Delete(0);  // CHART with every block under it
  EXPECT_EQ(top->Cache().AI.Count(), 0);
  EXPECT_EQ(top->Cache().Series.Count(), 0);
}

TEST(ChartSeries, CopyIntoAnotherChartListsTheCopiesOnly) {
  std::vector<TChartTreeRec> list{{kChartTreeChart, {}}, {kTreeBegin, {}}};
  AddSeries(list, -1);
  AddSeries(list, 1);
  list.push_back({kTreeEnd, {}});
  Records r = Make(list);
  auto top = LoadChartTree(r, 0, {});
  // The target has a cache of its own, which the copy must fill with the new records.
  auto target = TChartRecordList::Create();
  target->CopyFrom(*top, nullptr);
  EXPECT_EQ(target->Cache().AI.Count(), 2);
  // The source lists one series because loading has linked the other to its parent. The copy
  // starts unlinked and therefore lists both.
  EXPECT_EQ(target->Cache().Series.Count(), 2);  // not linked until the link step
  for (auto* ai : target->Cache().AI.Items())
    for (auto* source : top->Cache().AI.Items()) EXPECT_NE(ai, source);
  for (auto* s : target->Cache().Series.Items()) EXPECT_TRUE(s->AuxiliarySeries().empty());
  // Linking is a separate step that moves the auxiliary copy to its parent, so the cache drops
  // from two series to one. A caller who leaves it out keeps the trendline among the normal
  // series.
  target->Cache().LinkAuxiliarySeries();
  EXPECT_EQ(target->Cache().Series.Count(), 1);
  EXPECT_EQ(CoreErrorOf([&] { target->CopyFrom(*target, nullptr); }), 0);
  EXPECT_EQ(CoreErrorOf([&] { ChartAt(*top, 0)->CopyTo(nullptr); }), 0);
}

namespace {

// A copy into another workbook whose fonts are the source's plus 10 and whose formats plus 100.
struct TShiftedWorkbook : TRecordCopyContext {
  // With true the context says that source and target are one workbook, and then neither shift may
  // show up in the records.
  bool Same = false;
  bool SameWorkbook() const override { return Same; }
  // The two shifts differ, so a font index sent through the format lookup, or the reverse, would
  // give a visibly wrong number.
  int32_t CopyChartFontIndex(int32_t fontIndex) override { return fontIndex + 10; }
  int32_t FindOrAddFormat(int32_t formatIndex) override { return formatIndex + 100; }
};

}  // namespace

// The chart records kept for saving, copied into another workbook: FONTX, every run of ALRUNS and
// IFMT name the target's entries; counts, character positions and other records stay, and a copy
// within one workbook changes nothing.
TEST(ChartRecords, CopiedRecordsNameTheTargetsFontsAndFormats) {
  // The ALRUNS body is a count of 3 followed by pairs of character position and font: (0, 6), (4,
  // 7) and (9, 8). Only the second number of each pair may change.
  const std::vector<TChartTreeRec> source = {
      {ChartIds::FontX, {5, 0}},   {ChartIds::ALRuns, {3, 0, 0, 0, 6, 0, 4, 0, 7, 0, 9, 0, 8, 0}},
      {ChartIds::IFmt, {0xA4, 0}}, {ChartIds::ObjectLink, {5, 0, 1, 0}},
      {ChartIds::FontX, {7}},  // too short for its index: kept
  };
  // The fonts 6, 7 and 8 become 16, 17 and 18. The format 0xA4 is 164 and becomes 264, stored as
  // 08 01, so the carry into the high byte is tested too.
  const std::vector<Bytes> translated = {
      {15, 0}, {3, 0, 0, 0, 16, 0, 4, 0, 17, 0, 9, 0, 18, 0}, {0x08, 1}, {5, 0, 1, 0}, {7}};
  for (const bool same : {false, true}) {
    SCOPED_TRACE(same ? "same workbook" : "another workbook");
    Records records = Make(source);
    TShiftedWorkbook context;
    context.Same = same;
    TranslateCopiedChartRecords(records, &context);
    for (size_t i = 0; i < records.size(); ++i)
      EXPECT_EQ(records[i]->Data, same ? source[i].Data : translated[i]) << i;
  }
  Records untouched = Make(source);
  // Without a context there is nothing to translate to, and the records must stay as they are.
  TranslateCopiedChartRecords(untouched, nullptr);
  EXPECT_EQ(untouched[0]->Data, source[0].Data);
}

TEST(ChartRecords, LineFormatColourAndAutomaticAgree) {
  struct Case {
    uint8_t Flags;
    uint16_t Index;
    uint8_t WantFlags;
    uint16_t WantIndex;
  };
  // The flag bit 0x08 and the colour index 77 imply each other. Flags 0x08 with index 8 force the
  // index to 77, flags 0 with index 77 switch the bit on, and flags 0x01 with index 8 have
  // neither, so they stay as given.
  const Case cases[] = {{0x08, 8, 0x08, 77}, {0x00, 77, 0x08, 77}, {0x09, 3, 0x09, 77}, {0x01, 8, 0x01, 8}};
  for (const Case& c : cases) {
    Bytes body{1, 2, 3, 0, 0, 0, 0xFF, 0xFF, c.Flags, 0, static_cast<uint8_t>(c.Index), 0};
    auto rec = CreateChartRecord(kLineFormat, body, nullptr);
    auto* line = dynamic_cast<TChartLineFormatRecord*>(rec.get());
    ASSERT_NE(line, nullptr);
    EXPECT_EQ(line->LineFlags(), c.WantFlags) << int(c.Flags);
    EXPECT_EQ(line->ColorIndex(), c.WantIndex) << int(c.Flags);
    // The bytes FF FF are read as a signed word, giving -1. This weight yields 3175 EMU, a quarter
    // of a point at 12700 EMU to the point.
    EXPECT_EQ(line->Weight(), -1);
    EXPECT_EQ(line->WidthInEmu(), 3175);
  }
}

TEST(ChartRecords, ChartFormatReservedBytesCleared) {
  auto rec = CreateChartRecord(kChartFormat, Bytes(20, 0xFF), nullptr);
  // Of twenty bytes of FF the first sixteen are cleared, the flag word keeps only its lowest bit,
  // and the drawing order stays FF FF. It is read as unsigned, so it is 65535 and not -1.
  Bytes want(16, 0);
  want.insert(want.end(), {0x01, 0x00, 0xFF, 0xFF});
  EXPECT_EQ(static_cast<TxBaseRecord*>(rec.get())->Data, want);
  EXPECT_EQ(static_cast<TChartChartFormatRecord*>(rec.get())->DrawingOrder(), 0xFFFF);
}

TEST(ChartRecords, ShortFixedBodiesArePaddedWithATrace) {
  struct Case {
    int32_t Id;
    size_t Size;
    size_t Padded;
  };
  // Each kind of record has its own minimum size, and a body one byte short is filled up as well
  // as one that lacks nine. SERIES is left at its two bytes, so it must give no trace.
  const Case cases[] = {{kLineFormat, 3, 12}, {kChartFormat, 17, 18}, {0x1060, 9, 10}, {kTreeSeries, 2, 2}};
  for (const Case& c : cases) {
    TTraceLog log;
    auto rec = CreateChartRecord(c.Id, Bytes(c.Size, 0x08), nullptr);
    EXPECT_EQ(static_cast<TxBaseRecord*>(rec.get())->Data.size(), c.Padded) << c.Id;
    EXPECT_EQ(log.Messages.size(), c.Padded == c.Size ? 0u : 1u) << c.Id;
  }
  // The logs of the loop are gone by now, so installing another one is fine.
  TTraceLog log;
  // Kind and reference type come from the first two bytes. The formula length would start at byte
  // 6, past these five, and reads as 0.
  auto ai = LoadChartAIRecord(nullptr, kTreeAI, {1, 2, 3, 4, 5});
  EXPECT_EQ(ai->LinkKind, 1);
  EXPECT_EQ(ai->ReferenceType, 2);
  EXPECT_EQ(ai->FormulaLength, 0);
  EXPECT_EQ(log.Messages.size(), 1u);
}

TEST(ChartRecords, OfficeCrc) {
  const uint8_t abc[] = {'a', 'b', 'c'};
  EXPECT_EQ(OfficeCrc(abc, 3), 0x3EB041D1u);
  EXPECT_EQ(OfficeCrc(abc, 1), 0x3E8Fu);
  EXPECT_EQ(OfficeCrcTableEntry(1), 175);
  EXPECT_EQ(OfficeCrcTableEntry(255), 25957);
  // The record has a 24-byte header with the checksum at byte 16 and the XML length at byte 20,
  // and the XML follows it.
  Bytes body(24, 0);
  body[20] = 200;  // longer than the body holds
  body.insert(body.end(), abc, abc + 3);
  // These bytes are 0x3EB041D1 with the low byte first, the checksum of abc from above. They match
  // only if XmlBytes cuts the announced 200 down to the three bytes present.
  body[16] = 0xD1, body[17] = 0x41, body[18] = 0xB0, body[19] = 0x3E;
  TChartShapePropsStreamRecord rec(0x08A4, body);
  EXPECT_EQ(rec.XmlBytes(), (Bytes{'a', 'b', 'c'}));
  EXPECT_TRUE(rec.ChecksumMatches(rec.XmlBytes()));
}

// The DrawingML of a SHAPEPROPSSTREAM is read on the first request only; what cannot be read leaves no
// properties, with a trace.
TEST(ChartRecords, ShapePropertiesStreamParsesOnRequest) {
  // Writes the context at byte 12 and the true XML length at byte 20. The checksum stays zero, and
  // the properties are still expected to be read.
  auto make = [](uint16_t context, const std::string& xml) {
    Bytes body(24, 0);
    body[12] = static_cast<uint8_t>(context);
    body[20] = static_cast<uint8_t>(xml.size()), body[21] = static_cast<uint8_t>(xml.size() >> 8);
    body.insert(body.end(), xml.begin(), xml.end());
    return TChartShapePropsStreamRecord(0x08A4, body);
  };
  const std::string ns =
      "xmlns:c=\"http://schemas.openxmlformats.org/drawingml/2006/chart\" "
      "xmlns:a=\"http://schemas.openxmlformats.org/drawingml/2006/main\"";
  TChartShapePropsStreamRecord lineOnly = make(2, "<c:spPr " + ns +
                                                      "><a:noFill/><a:ln w=\"12700\"><a:solidFill><a:srgbClr "
                                                      "val=\"FF0000\"/></a:solidFill></a:ln></c:spPr>");
  // Parsed must be asked before any getter, since the first getter reads the XML and changes the
  // answer.
  EXPECT_FALSE(lineOnly.Parsed());
  EXPECT_TRUE(lineOnly.GetNoFill(nullptr));
  EXPECT_TRUE(lineOnly.Parsed());
  EXPECT_FALSE(lineOnly.GetNoLine(nullptr));
  // The context in the body is translated and not returned as stored: 2 gives 3 here, and 7 gives
  // 0 further down.
  EXPECT_EQ(lineOnly.GetObjectContext(nullptr), 3);
  ASSERT_NE(lineOnly.GetShapeProperties(nullptr), nullptr);
  auto copy = lineOnly.NewInstanceCopy();
  // The copy returns the same properties object as its source, not a duplicate, so a change made
  // through one would show in the other.
  EXPECT_EQ(static_cast<TChartShapePropsStreamRecord&>(*copy).GetShapeProperties(nullptr),
            lineOnly.GetShapeProperties(nullptr));

  TChartShapePropsStreamRecord filled =
      make(7, "<c:spPr " + ns + "><a:solidFill><a:srgbClr val=\"00FF00\"/></a:solidFill></c:spPr>");
  EXPECT_FALSE(filled.GetNoFill(nullptr));
  // This XML has a fill but no a:ln element, and a missing line counts as no line.
  EXPECT_TRUE(filled.GetNoLine(nullptr));
  EXPECT_EQ(filled.GetObjectContext(nullptr), 0);

  // Fifteen bytes do not even fill the header. GetNoFill is false here, while XML that is present
  // but unreadable, as in the last case, gives true.
  TChartShapePropsStreamRecord shortBody(0x08A4, Bytes(15, 0));
  EXPECT_FALSE(shortBody.GetNoFill(nullptr));
  EXPECT_EQ(shortBody.GetShapeProperties(nullptr), nullptr);

  TTraceLog log;
  // The text breaks off inside a tag although the announced length is right, so it is the parsing
  // that fails and not the cut to size.
  TChartShapePropsStreamRecord broken = make(0, "<c:spPr " + ns + "><a:solidFill><a:srgb");
  EXPECT_TRUE(broken.GetNoFill(nullptr));
  EXPECT_EQ(broken.GetShapeProperties(nullptr) != nullptr, false);
  EXPECT_FALSE(log.Messages.empty());
}

TEST(ChartRecords, GettersOverBodies) {
  auto make = [](int32_t id, Bytes body) { return CreateChartRecord(id, std::move(body), nullptr); };
  auto df = make(0x1006, {0xFF, 0xFF, 2, 0});
  // The word FF FF reads as the signed value -1. A field that starts beyond the body reads as 0
  // and raises no error.
  EXPECT_EQ(static_cast<TChartDataFormatRecord*>(df.get())->PointIndex(), -1);
  EXPECT_EQ(static_cast<TChartDataFormatRecord*>(df.get())->SeriesNumber(), 0);  // past the body
  auto marker = make(0x1009, {0x11, 0x22, 0x33, 0x44});
  // The first byte is the lowest: 11 22 33 gives 0x332211, and the fourth byte is left out.
  EXPECT_EQ(static_cast<TChartMarkerFormatRecord*>(marker.get())->Foreground(), 0x332211u);
  struct Err {
    uint8_t Code;
    int32_t Direction, Side;
  };
  // A single code byte carries both direction and side: 3 gives 0 and 2, 2 gives 1 and 3, and 5
  // gives 0 for both. The bodies end after that byte, so Value falls back to 0.0.
  for (const Err& e : {Err{3, 0, 2}, Err{5, 0, 0}, Err{2, 1, 3}}) {
    auto bar = make(0x105B, {e.Code});
    EXPECT_EQ(static_cast<TChartSerAuxErrBarRecord*>(bar.get())->Direction(), e.Direction) << int(e.Code);
    EXPECT_EQ(static_cast<TChartSerAuxErrBarRecord*>(bar.get())->Side(), e.Side) << int(e.Code);
    EXPECT_EQ(static_cast<TChartSerAuxErrBarRecord*>(bar.get())->Value(), 0.0);
  }
  // InvertIfNegative is bit 0x02 of the byte at offset 10, the only one set here.
  auto area = make(0x100A, Bytes{0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 2, 0});
  EXPECT_TRUE(static_cast<TChartAreaFormatRecord*>(area.get())->InvertIfNegative());
  // 9C FF is 0xFF9C, which as a signed word is -100. An unsigned read would give 65436.
  auto bar = make(0x1017, {0x9C, 0xFF});
  EXPECT_EQ(static_cast<TChartBarRecord*>(bar.get())->Overlap(), -100);
  EXPECT_EQ(static_cast<TChartBarRecord*>(bar.get())->Gap(), 0);
  auto xn = make(0x1043, {0xFF, 0xFF});
  EXPECT_EQ(static_cast<TChartLegendXnRecord*>(xn.get())->Entry(), -1);
  auto link = make(0x1027, {0, 0, 0, 0, 0xFF, 0xFF});
  EXPECT_EQ(static_cast<TChartObjectLinkRecord*>(link.get())->PointIndex(), -1);
  // The body grows in three steps: twelve bytes without any flags, then the flag word and a
  // separator length of 3, then the text. Each record gets its own copy, so the order of the steps
  // matters only for ext.
  Bytes ext(12, 0);
  auto labels = make(0x086B, ext);
  EXPECT_FALSE(static_cast<TChartDataLabExtContentsRecord*>(labels.get())->ShowValue());
  ext.insert(ext.end(), {0x04, 0, 3, 0});
  auto labels16 = make(0x086B, ext);
  EXPECT_TRUE(static_cast<TChartDataLabExtContentsRecord*>(labels16.get())->ShowValue());
  EXPECT_EQ(static_cast<TChartDataLabExtContentsRecord*>(labels16.get())->Separator(), u"");
  ext.insert(ext.end(), {0, ';', ' '});  // three characters announced, two present
  auto labels19 = make(0x086B, ext);
  EXPECT_EQ(static_cast<TChartDataLabExtContentsRecord*>(labels19.get())->Separator(), u"; ");
}

TEST(ChartRecords, LegendPositionFollowsItsLastFrame) {
  struct Case {
    std::vector<uint16_t> Frames;
    int32_t Want;
  };
  // The legend stores position 3. A frame with flags 0x0002 turns that into 7, while 0x0003 or no
  // frame leaves it. With both frames the later 0x0003 decides, so the result is 3 again.
  const Case cases[] = {{{0x0002}, 7}, {{0x0003}, 3}, {{}, 3}, {{0x0002, 0x0003}, 3}};
  for (const Case& c : cases) {
    Bytes legend(20, 0);
    legend[16] = 3;
    std::vector<TChartTreeRec> list{
        {kChartTreeChart, {}}, {kTreeBegin, {}}, {0x1015, legend}, {kTreeBegin, {}}};
    // The flags are the second word of the frame body, at offset 2.
    for (uint16_t f : c.Frames) list.push_back({0x1032, {0, 0, static_cast<uint8_t>(f), 0}});
    list.push_back({kTreeEnd, {}});
    list.push_back({kTreeEnd, {}});
    Records r = Make(list);
    auto top = LoadChartTree(r, 0, {});
    auto* rec = dynamic_cast<TChartLegendRecord*>(ChartAt(*top, 0)->Children()->GetItem(1));
    ASSERT_NE(rec, nullptr);
    EXPECT_EQ(rec->Position(), c.Want);
  }
}

TEST(ChartSeries, ReferencesFromTheAIFormulasAndTheLiteralTitle) {
  TWorkbook book;
  Bytes title{0, 0, 5, 0};  // SERIESTEXT: reserved word, count 5, compressed
  title.insert(title.end(), {'S', 'a', 'l', 'e', 's'});
  // The literal title follows the AI of kind 0 that it belongs to. Kind 1 supplies the values and
  // kind 2 the categories, and kind 3 has no formula.
  Records r = Make({{kChartTreeChart, {}},
                    {kTreeBegin, {}},
                    {kTreeSeries, Bytes(12, 0)},
                    {kTreeBegin, {}},
                    {kTreeAI, AIBody(0, 1)},
                    {kSeriesText, title},
                    {kTreeAI, AIBody(1, 2, Area(1, 4, 1, 1))},
                    {kTreeAI, AIBody(2, 2, Area(1, 4, 0, 0))},
                    {kTreeAI, AIBody(3, 0)},
                    {kTreeEnd, {}},
                    {kTreeEnd, {}}});
  TChartLoadContext context;
  context.Workbook = &book;
  auto top = LoadChartTree(r, 0, context);
  ASSERT_EQ(top->Cache().Series.Count(), 1);
  TChartSeriesRefs refs = GetSeriesRefs(*top->Cache().Series.GetItem(0), &book);
  EXPECT_EQ(refs.Name, u"Sales");
  // Rows 1 to 4 counted from 0 are rows 2 to 5 on the sheet, and column 1 is B.
  EXPECT_EQ(refs.Values, u"$B$2:$B$5");
  EXPECT_EQ(refs.Categories, u"$A$2:$A$5");
  // A formula whose expression runs past the body is refused: the chart is invalid.
  Bytes bad = AIBody(1, 2, Area(1, 4, 1, 1));
  // Byte 6 is the low byte of the formula length. It now announces 40 bytes where nine follow, and
  // unlike a separator or XML that is too short, a formula is not cut to fit.
  bad[6] = 40;
  Records r2 = Make({{kChartTreeChart, {}}, {kTreeBegin, {}}, {kTreeAI, bad}, {kTreeEnd, {}}});
  EXPECT_EQ(XlsErrorOf([&] { LoadChartTree(r2, 0, context); }), 68);
}

// Chart sheets: the sheet loads whatever its chart holds.
struct TScript {
  Bytes Stream;
  // Each record is the id and the body size as words with the low byte first, then the body.
  // Record(0x1033, {}) appends 33 10 00 00. The size field has 16 bits, so a body above 65535
  // bytes would be written with a wrong length.
  void Record(int32_t id, const Bytes& data) {
    Stream.push_back(static_cast<uint8_t>(id));
    Stream.push_back(static_cast<uint8_t>(id >> 8));
    Stream.push_back(static_cast<uint8_t>(data.size()));
    Stream.push_back(static_cast<uint8_t>(data.size() >> 8));
    Stream.insert(Stream.end(), data.begin(), data.end());
  }
};

TEST(ChartSheet, BrokenChartsAreDroppedWithATraceAndTheSheetLoads) {
  struct Case {
    const char* What;
    std::vector<int32_t> Ids;
    bool Kept;
  };
  // A chart with broken nesting is dropped, while one left open at the end of the stream is closed
  // and kept. Both leave exactly one trace.
  const Case cases[] = {
      {"whole", {kTreeBegin, kTreeSeries, kTreeBegin, kTreeAI, kTreeEnd, kTreeEnd}, true},
      {"BEGIN after AI", {kTreeBegin, kTreeAI, kTreeBegin, kTreeEnd, kTreeEnd}, false},
      {"END after CHART", {kTreeEnd}, false},
      {"open at EOF", {kTreeBegin, kTreeSeries}, true},
  };
  for (const Case& c : cases) {
    TTraceLog log;
    TScript s;
    s.Record(kChartTreeChart, Bytes(16, 0));
    for (int32_t id : c.Ids) s.Record(id, id == kTreeAI ? AIBody(1, 0) : Bytes{});
    s.Record(0x000A, {});
    TWorkbookGlobals g;
    TWbChart chart(&g);
    // The stream is given a bare pointer into s.Stream, so the script must be complete before this
    // line and must not grow afterwards.
    TBiffRecordStream stream(s.Stream.data(), s.Stream.size());
    chart.LoadFromStream(stream, nullptr);
    // Reaching EOF shows that the reader stays in step with the records even when the chart itself
    // is given up.
    EXPECT_NE(chart.Eof(), nullptr) << c.What;
    EXPECT_EQ(chart.ChartDef.Chart != nullptr, c.Kept) << c.What;
    // Building a std::string makes this a comparison of text; two character pointers would compare
    // addresses.
    EXPECT_EQ(log.Messages.size(), c.What == std::string("whole") ? 0u : 1u) << c.What;
  }
}

// An FBI names a font by its BIFF index (no index 4): that font leaves the reuse of equal fonts, so a
// cell format asking for an equal font gets a font of its own.
TEST(ChartSheet, FontOfAnFbiIsNoLongerShared) {
  TWorkbookGlobals g;
  TFontRecordList& fonts = g.Styles.Fonts;
  while (fonts.Count() < 6) fonts.Add(TFontRecord::BuildFromWbFont(TWbFont::CreateDefault()));
  const TWbFont chartFont = TWbFont::Create(u"Chart Font", 180, TExcelColor::Automatic(), 0,
                                            TWbUnderline::None, 0, 0, TFontScheme::None);
  fonts.SetItem(4, TFontRecord::BuildFromWbFont(chartFont));  // BIFF index 5
  // The returned number is the BIFF index and not the list position: position 4 answers as 5.
  // Before the FBI is read an equal font is reused, which the last check contrasts with.
  EXPECT_EQ(fonts.FindOrAddFont(chartFont), 5);
  const int32_t before = fonts.Count();
  // Index 200 names no font in this list, and the chart has to load all the same.
  for (const uint16_t index : {uint16_t(5), uint16_t(200)}) {
    TScript s;
    s.Record(kChartTreeChart, Bytes(16, 0));
    s.Record(kTreeBegin, {});
    Bytes fbi(10, 0);
    // The font index is the word at byte 8 of the ten-byte body.
    fbi[8] = static_cast<uint8_t>(index);
    s.Record(0x1060, fbi);
    s.Record(kTreeEnd, {});
    s.Record(0x000A, {});
    TWbChart chart(&g);
    TBiffRecordStream stream(s.Stream.data(), s.Stream.size());
    chart.LoadFromStream(stream, nullptr);
    ASSERT_NE(chart.ChartDef.Chart, nullptr);
  }
  EXPECT_FALSE(fonts.GetItem(4)->Shareable());
  EXPECT_TRUE(fonts.GetItem(0)->Shareable());
  // The new font is appended at position before, and its BIFF index is one higher because 4 is
  // skipped. With six fonts that means position 6 and index 7.
  EXPECT_EQ(fonts.FindOrAddFont(chartFont), before + 1);
}

TEST(ChartSheet, EmbeddedSubstreamLoadsFromItsRecords) {
  Records sub = Make({{0x0809, Bytes(16, 0)},
                      {0x1001, {0, 0}},
                      {kChartTreeChart, Bytes(16, 0)},
                      {kTreeBegin, {}},
                      {kTreeSeries, Bytes(12, 0)},
                      {kTreeEnd, {}},
                      {0x000A, {}}});
  TChartDef def;
  // The records ahead of CHART are passed over. The result tells whether a CHART was found, so the
  // substream below with only its first and last record gives false.
  EXPECT_TRUE(def.LoadFromSubstream(sub, {}));
  EXPECT_EQ(def.Chart->Cache().Series.Count(), 1);
  TChartDef none;
  EXPECT_FALSE(none.LoadFromSubstream(Make({{0x0809, {}}, {0x000A, {}}}), {}));
}

// Series and group edits on chart records a damaged file left without what they need raise the chart
// error, not the internal one, and change nothing.
TEST(ChartSeriesBlocks, DamagedChartRecordsAreTheChartError) {
  auto rec = [](int32_t id, std::vector<uint8_t> body = {}) {
    return TxBaseRecord::CreateFromData(id, std::move(body));
  };
  auto chartOnly = [&] {  // CHART with an empty block: no axis group, no series
    Records r;
    r.push_back(rec(ChartIds::Chart, std::vector<uint8_t>(16, 0)));
    r.push_back(rec(ChartIds::Begin));
    r.push_back(rec(ChartIds::End));
    return r;
  };
  auto seriesWithoutBlock = [&] {  // a SERIES no BEGIN follows
    Records r = chartOnly();
    // Position 2 is behind CHART and BEGIN, so the series lies inside the chart's block, directly
    // before its END.
    r.insert(r.begin() + 2, rec(ChartIds::Series, std::vector<uint8_t>(12, 0)));
    return r;
  };
  const int32_t invalidChart = static_cast<int32_t>(TXlsAdapterError::InvalidChart);
  struct Case {
    const char* What;
    std::function<void(Records&)> Edit;
    std::function<Records()> Make;
  };
  // Each edit lacks one thing it depends on: the CHART itself, an axis group to put the new group
  // in, or a block in series 0 to hold the link. The series exists in the last case, so it is the
  // missing block that is tested and not a wrong index.
  const Case cases[] = {
      {"new series, no CHART", [](Records& r) { InsertChartSeries(r, TNewChartSeries{}); },
       [] { return Records{}; }},
      {"new group, no CHART", [](Records& r) { AddChartGroupWithAxes(r, TChartType::Bar); },
       [] { return Records{}; }},
      {"new group, no axis group", [](Records& r) { AddChartGroupWithAxes(r, TChartType::Bar); }, chartOnly},
      {"link into a series without block",
       [](Records& r) {
         TChartAIRecord ai;
         InsertChartSeriesLink(r, 0, ai);
       },
       seriesWithoutBlock},
  };
  for (const Case& c : cases) {
    Records r = c.Make();
    // The count is compared after the error, so an edit has to check what it needs before it
    // inserts its first record.
    const size_t before = r.size();
    EXPECT_EQ(XlsErrorOf([&] { c.Edit(r); }), invalidChart) << c.What;
    EXPECT_EQ(r.size(), before) << c.What;
  }
}

}  // namespace
}  // namespace workbook
