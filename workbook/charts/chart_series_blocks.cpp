/*
 * Edits a chart as one flat list of records, in which nesting exists only as BEGIN and END pairs.
 * The editing functions find the CHART block, walk its direct members by position, and then insert
 * or erase whole runs of records. A series has no stored identity beyond its place among the
 * SERIES records, so removing one means rewriting the numbers that the remaining records hold.
 * Positions and spans describe the list as it was when they were taken: an insertion or erasure
 * shifts what follows, so they must be taken again afterwards. A group added here yields the
 * number that a new series then names as its group.
 */
#include "workbook/charts/chart_series_blocks.h"

#include <algorithm>
#include <string>

#include "platform/rtl/byte_writer.h"
#include "workbook/charts/chart_records.h"
#include "workbook/charts/chart_typed_records.h"
#include "workbook/foundations/biff8_record_ids.h"
#include "workbook/foundations/messages.h"
#include "workbook/foundations/xls_adapter_errors.h"

namespace workbook {

namespace {

// A DATAFORMAT's point index for the whole series.
constexpr uint16_t WholeSeries = 0xFFFF;
// An OBJECTLINK's object kind of a data label (its first variable is the series).
constexpr uint16_t LinkDataLabel = 4;
// The object kind and context of a future-record block inside a series' data label.
constexpr uint16_t FrtObjectDataLabel = 2, FrtContextSeries = 5;

// Answers -1 both past the end and for an empty slot, so callers may ask about `at + 1` without a
// bounds check of their own.
int32_t IdAt(const TChartKeptRecords& records, size_t at) {
  return at < records.size() && records[at] ? records[at]->Id() : -1;
}

// Words are addressed by byte offset, and a record too short to hold the word reads as 0. For
// ParentOf that means a truncated SERPARENT counts as no parent.
uint16_t WordOf(const TxBaseRecord& r, size_t offset) {
  return r.Data.size() >= offset + 2 ? r.GetWord(static_cast<int64_t>(offset)) : 0;
}

// A record too short for the word is left as it is; the body is not grown.
void SetWordOf(TxBaseRecord& r, size_t offset, uint16_t value) {
  if (r.Data.size() >= offset + 2) r.SetWord(static_cast<int64_t>(offset), value);
}

TRecordPtr<TxBaseRecord> Record(int32_t id, std::vector<uint8_t> body = {}) {
  return TxBaseRecord::CreateFromData(id, std::move(body));
}

std::vector<uint8_t> Words(std::initializer_list<uint16_t> words) {
  std::vector<uint8_t> out;
  for (uint16_t w : words) rtl::AppendLE<uint16_t>(out, w);
  return out;
}

// The records directly inside the block of the record at `at` (positions), skipping nested blocks.
std::vector<size_t> BlockMembers(const TChartKeptRecords& records, size_t at) {
  std::vector<size_t> out;
  const size_t end = ChartBlockEnd(records, at);
  if (end <= at + 1) return out;
  // Starts past the record and its BEGIN and stops before the closing END. Each step jumps to the
  // end of the member's own block, so a nested record is not mistaken for a direct member.
  for (size_t i = at + 2; i + 1 < end;) {
    out.push_back(i);
    i = ChartBlockEnd(records, i);
  }
  return out;
}

// Raises InvalidChart unless the CHART record is directly followed by BEGIN, so the editing
// functions can count on a block to insert into.
size_t ChartPosition(const TChartKeptRecords& records) {
  const size_t chart = FindChartRecord(records);
  if (chart >= records.size() || IdAt(records, chart + 1) != ChartIds::Begin)
    RaiseXlsAdapterError(TXlsAdapterError::InvalidChart);
  return chart;
}

// The series' number for its SERPARENT (-1 without one).
int32_t ParentOf(const TChartKeptRecords& records, const TChartSeriesSpan& span) {
  // SERPARENT counts series from 1, so a stored 3 means series number 2 here and a stored 0 means
  // no parent.
  int32_t parent = -1;
  for (size_t i : BlockMembers(records, span.First))
    if (IdAt(records, i) == ChartIds::SerParent) parent = WordOf(*records[i], 0) - 1;
  return parent;
}

// A literal link keeps its text in a separate SERIESTEXT, which has to follow its AI directly.
// Other links, and a literal without children or without a text among them, append the AI alone.
void AppendLink(TChartKeptRecords& out, const TChartAIRecord& ai) {
  out.push_back(Record(ChartIds::AI, ai.Body()));
  if (ai.ReferenceType != TChartAIRecord::RefLiteral || !ai.Children()) return;
  if (const TChartSeriesTextRecord* text = FindSeriesText(*ai.Children()))
    out.push_back(Record(ChartIds::SeriesText, text->Data));
}

// Records from `at` on move back by the size of the block; positions before `at` stay valid.
void InsertAt(TChartKeptRecords& records, size_t at, TChartKeptRecords block) {
  records.insert(records.begin() + static_cast<std::ptrdiff_t>(at), std::make_move_iterator(block.begin()),
                 std::make_move_iterator(block.end()));
}

// These cell records hold their column in the second word, which DeleteChartSeries takes as the
// series number.
bool IsCachedCell(int32_t id) {
  return id == Biff8Id::Blank || id == Biff8Id::Number || id == Biff8Id::Label || id == Biff8Id::BoolErr ||
         id == Biff8Id::LabelSst || id == Biff8Id::Rk;
}

// The type record of a chart group of the kind.
TRecordPtr<TxBaseRecord> GroupTypeRecord(TChartType kind) {
  // Stock shares the LINE record with line charts, and bubble shares SCATTER with scatter,
  // differing in the last word alone. Kinds not listed become columns.
  switch (kind) {
    case TChartType::Line:
    case TChartType::Stock:
      return Record(ChartIds::Line, Words({0}));
    case TChartType::Pie:
      return Record(ChartIds::Pie, Words({0, 0, 0}));
    case TChartType::Area:
      return Record(ChartIds::Area, Words({0}));
    case TChartType::Scatter:
      return Record(ChartIds::Scatter, Words({100, 1, 0}));
    case TChartType::Bubble:
      return Record(ChartIds::Scatter, Words({100, 1, 1}));
    case TChartType::Radar:
      return Record(ChartIds::Radar, Words({0, 0}));
    case TChartType::Surface:
      return Record(ChartIds::Surface, Words({0}));
    default:
      // Columns: no overlap, a gap of 150% of a column.
      return Record(ChartIds::Bar, Words({0, 150, 0}));
  }
}

// An axis of the kind (0 categories, 1 values) with its range and its ticks left automatic.
void AppendAxis(TChartKeptRecords& out, uint16_t kind) {
  std::vector<uint8_t> axis = Words({kind});
  // The body has a fixed size of 18 bytes: the kind in the first word, the rest zero.
  axis.resize(18, 0);
  out.push_back(Record(ChartIds::Axis, std::move(axis)));
  out.push_back(Record(ChartIds::Begin));
  if (kind == 0) {
    out.push_back(Record(ChartIds::CatSerRange, Words({1, 1, 1, 1})));
  } else {
    // 40 zero bytes and the flags word make a body of 42 bytes. The flags are what leave the range
    // automatic, so the zeros before them are not taken as limits.
    std::vector<uint8_t> range(40, 0);
    const std::vector<uint8_t> flags = Words({0x011F});
    range.insert(range.end(), flags.begin(), flags.end());
    out.push_back(Record(ChartIds::ValueRange, std::move(range)));
  }
  // Ticks outside, labels next to the axis, transparent; colour and rotation automatic.
  std::vector<uint8_t> tick = {2, 0, 3, 1};
  tick.resize(24, 0);
  const std::vector<uint8_t> rest = Words({0x0023, 0x004D, 0});
  tick.insert(tick.end(), rest.begin(), rest.end());
  out.push_back(Record(ChartIds::Tick, std::move(tick)));
  out.push_back(Record(ChartIds::End));
}

}  // namespace

size_t FindChartRecord(const TChartKeptRecords& records) {
  for (size_t i = 0; i < records.size(); ++i)
    if (IdAt(records, i) == ChartIds::Chart) return i;
  return records.size();
}

size_t ChartBlockEnd(const TChartKeptRecords& records, size_t at) {
  // The depth starts at 0 and the BEGIN right after the record raises it to 1. With BEGIN at 6 and
  // 8 and END at 9 and 10, it runs 1, 2, 1, 0, and the answer for the record at 5 is 11.
  if (IdAt(records, at + 1) != ChartIds::Begin) return at + 1;
  int32_t depth = 0;
  for (size_t i = at + 1; i < records.size(); ++i) {
    const int32_t id = IdAt(records, i);
    if (id == ChartIds::Begin) ++depth;
    if (id == ChartIds::End && --depth == 0) return i + 1;
  }
  return records.size();
}

std::vector<TChartSeriesSpan> ChartSeriesSpans(const TChartKeptRecords& records) {
  std::vector<TChartSeriesSpan> out;
  const size_t chart = FindChartRecord(records);
  if (chart >= records.size()) return out;
  for (size_t i : BlockMembers(records, chart))
    if (IdAt(records, i) == ChartIds::Series) out.push_back({i, ChartBlockEnd(records, i)});
  return out;
}

std::vector<int32_t> ChartGroupNumbers(const TChartKeptRecords& records) {
  std::vector<int32_t> out;
  const size_t chart = FindChartRecord(records);
  if (chart >= records.size()) return out;
  const size_t end = ChartBlockEnd(records, chart);
  // Scans at every depth, since CHARTFORMAT records sit inside the axis groups and not directly in
  // the chart's block. The group number is the word at byte 18.
  for (size_t i = chart; i < end; ++i)
    if (IdAt(records, i) == ChartIds::ChartFormat) out.push_back(WordOf(*records[i], 18));
  return out;
}

int32_t InsertChartSeries(TChartKeptRecords& records, const TNewChartSeries& series) {
  const size_t chart = ChartPosition(records);
  const std::vector<TChartSeriesSpan> spans = ChartSeriesSpans(records);
  // Falls back to the position of the chart's closing END when there is neither a series nor one
  // of the records looked for below.
  size_t at = ChartBlockEnd(records, chart) - 1;
  if (!spans.empty()) {
    at = spans.back().End;
  } else {
    // The first of these records in the list decides, so the new series stands before all of them.
    for (size_t i : BlockMembers(records, chart)) {
      const int32_t id = IdAt(records, i);
      if (id == ChartIds::ShtProps || id == ChartIds::DefaultText || id == ChartIds::AxesUsed ||
          id == ChartIds::AxisParent) {
        at = i;
        break;
      }
    }
  }
  // Plotted after every series: one past the highest plot number of a whole-series format.
  int32_t plot = static_cast<int32_t>(spans.size());
  int32_t highest = -1;
  for (const TChartSeriesSpan& span : spans)
    for (size_t i : BlockMembers(records, span.First))
      if (IdAt(records, i) == ChartIds::DataFormat && WordOf(*records[i], 0) == WholeSeries)
        highest = std::max<int32_t>(highest, WordOf(*records[i], 4));
  // The plot number and the file number can differ. With three series plotted as 0, 1 and 4, the
  // new one has number 3 and plot number 5. Without any whole-series format the count of series
  // serves for both.
  if (highest >= 0) plot = highest + 1;
  const auto number = static_cast<uint16_t>(spans.size());

  TChartKeptRecords block;
  // The SERIES body through the record's setters (the bubble-size count has none).
  TRecordPtr<TChartSeriesRecord> head =
      MakeRecord<TChartSeriesRecord>(ChartIds::Series, std::vector<uint8_t>(12, 0));
  head->SetCategoryType(series.CategoryType);
  head->SetValueType(1);
  head->SetCategoryCount(series.CategoryCount);
  head->SetValueCount(series.ValueCount);
  head->SetBubbleType(1);
  head->SetWord(10, series.BubbleCount);
  block.push_back(Record(ChartIds::Series, head->Data));
  block.push_back(Record(ChartIds::Begin));
  // Absent links are skipped. The order of the array, title first, is the order of the AIs in the
  // block, and InsertChartSeriesLink relies on ascending link kinds when it looks for a place.
  for (const TChartAIRecord* link : series.Links)
    if (link) AppendLink(block, *link);
  block.push_back(Record(ChartIds::DataFormat, Words({WholeSeries, number, static_cast<uint16_t>(plot), 0})));
  block.push_back(Record(ChartIds::Begin));
  block.push_back(Record(ChartIds::Chart3DBarShape, Words({0})));
  block.push_back(Record(ChartIds::End));
  block.push_back(Record(ChartIds::SerToCrt, Words({static_cast<uint16_t>(series.Group)})));
  block.push_back(Record(ChartIds::End));
  InsertAt(records, at, std::move(block));
  return number;
}

std::vector<int32_t> DeleteChartSeries(TChartKeptRecords& records, int32_t number) {
  const size_t chart = ChartPosition(records);
  const std::vector<TChartSeriesSpan> spans = ChartSeriesSpans(records);
  // Checked before anything is changed, so a bad number leaves the list untouched.
  if (number < 0 || number >= static_cast<int32_t>(spans.size())) RaiseCoreError(TCoreError::InternalError);
  // The series and, through their SERPARENTs, its trendlines and error bars (theirs too).
  std::vector<bool> gone(spans.size(), false);
  gone[static_cast<size_t>(number)] = true;
  // Repeats until a pass marks nothing new, because a dependent series may stand before its
  // parent. If series 0 belongs to 1 and 1 to 2, deleting 2 marks 1 in the first pass and 0 in the
  // second. A series is marked at most once, so the loop ends even when parents form a circle.
  for (bool more = true; more;) {
    more = false;
    for (size_t s = 0; s < spans.size(); ++s) {
      const int32_t parent = ParentOf(records, spans[s]);
      if (!gone[s] && parent >= 0 && parent < static_cast<int32_t>(spans.size()) &&
          gone[static_cast<size_t>(parent)])
        gone[s] = more = true;
    }
  }
  std::vector<int32_t> removed;
  for (size_t s = 0; s < spans.size(); ++s)
    if (gone[s]) removed.push_back(static_cast<int32_t>(s));
  // The new number is the old one less the removed numbers below it. With 1 and 3 removed, 2
  // becomes 1 and 4 becomes 2. Meant for series that stay, hence the isGone checks before its
  // uses.
  const auto renumbered = [&](int32_t old) {
    return old - static_cast<int32_t>(
                     std::count_if(removed.begin(), removed.end(), [&](int32_t r) { return r < old; }));
  };
  const auto isGone = [&](int32_t old) {
    return std::find(removed.begin(), removed.end(), old) != removed.end();
  };

  // Plot numbers only the series that go held, so that those after them close up (a trendline
  // may share its parent's).
  std::vector<int32_t> goneOrders, keptOrders;
  for (size_t s = 0; s < spans.size(); ++s)
    for (size_t i : BlockMembers(records, spans[s].First))
      if (IdAt(records, i) == ChartIds::DataFormat && WordOf(*records[i], 0) == WholeSeries)
        (gone[s] ? goneOrders : keptOrders).push_back(WordOf(*records[i], 4));
  // A plot number still used by a remaining series leaves no gap. Deleting just a trendline that
  // shares plot number 2 with its parent must not move the series plotted as 3.
  std::erase_if(goneOrders, [&](int32_t o) {
    return std::find(keptOrders.begin(), keptOrders.end(), o) != keptOrders.end();
  });
  std::sort(goneOrders.begin(), goneOrders.end());
  // Two removed series with the same plot number leave one gap, so the number must count once.
  goneOrders.erase(std::unique(goneOrders.begin(), goneOrders.end()), goneOrders.end());
  for (size_t s = 0; s < spans.size(); ++s) {
    if (gone[s]) continue;
    // Only words inside records change in this loop. The list keeps its length, so the spans taken
    // at the start still hold when the cuts are collected.
    for (size_t i : BlockMembers(records, spans[s].First)) {
      TxBaseRecord& r = *records[i];
      if (r.Id() == ChartIds::DataFormat) {
        const int32_t yi = WordOf(r, 2);
        if (!isGone(yi)) SetWordOf(r, 2, static_cast<uint16_t>(renumbered(yi)));
        if (WordOf(r, 0) == WholeSeries) {
          const int32_t order = WordOf(r, 4);
          const auto before =
              std::count_if(goneOrders.begin(), goneOrders.end(), [&](int32_t o) { return o < order; });
          // With plot number 1 gone, 2 becomes 1 and 3 becomes 2, while 0 stays.
          SetWordOf(r, 4, static_cast<uint16_t>(order - before));
        }
      } else if (r.Id() == ChartIds::SerParent) {
        const int32_t parent = WordOf(r, 0) - 1;
        // Goes back to counting from 1: with series 1 removed, a stored 4 (series 3) becomes 3
        // (series 2).
        if (parent >= 0 && !isGone(parent)) SetWordOf(r, 0, static_cast<uint16_t>(renumbered(parent) + 1));
      }
    }
  }

  // What goes, from the end so that positions before stay: the series' blocks, the data labels
  // of those series (TEXT blocks linked to them), and their cached data after the chart.
  std::vector<std::pair<size_t, size_t>> cuts;
  cuts.reserve(removed.size());
  for (int32_t r : removed)
    cuts.emplace_back(spans[static_cast<size_t>(r)].First, spans[static_cast<size_t>(r)].End);
  for (size_t i : BlockMembers(records, chart)) {
    if (IdAt(records, i) != ChartIds::Text) continue;
    const std::vector<size_t> members = BlockMembers(records, i);
    const auto link = std::find_if(members.begin(), members.end(), [&](size_t j) {
      return IdAt(records, j) == ChartIds::ObjectLink && WordOf(*records[j], 0) == LinkDataLabel;
    });
    // TEXT blocks without a data label link, such as titles, belong to no series and stay
    // unchanged.
    if (link == members.end()) continue;
    // The old number is kept in a local, because the link is rewritten before the future-record
    // blocks are compared with it.
    const int32_t linked = WordOf(*records[*link], 2);
    if (isGone(linked)) {
      cuts.emplace_back(i, ChartBlockEnd(records, i));
      continue;
    }
    SetWordOf(*records[*link], 2, static_cast<uint16_t>(renumbered(linked)));
    // The label's future-record blocks name the series too (a data label's object kind and context).
    for (size_t j : members) {
      const int32_t id = IdAt(records, j);
      if ((id == ChartIds::StartBlock || id == ChartIds::EndBlock) &&
          WordOf(*records[j], 4) == FrtObjectDataLabel && WordOf(*records[j], 6) == FrtContextSeries &&
          WordOf(*records[j], 10) == linked)
        SetWordOf(*records[j], 10, static_cast<uint16_t>(renumbered(linked)));
    }
  }
  // The cached cells follow the chart's closing END, one column for each series. Columns of
  // removed series are cut and the others renumbered, so that the cache still matches the series.
  for (size_t i = ChartBlockEnd(records, chart); i < records.size(); ++i) {
    if (!IsCachedCell(IdAt(records, i))) continue;
    const int32_t column = WordOf(*records[i], 2);
    if (isGone(column))
      cuts.emplace_back(i, i + 1);
    else
      SetWordOf(*records[i], 2, static_cast<uint16_t>(renumbered(column)));
  }
  // The cuts do not overlap: they are separate members of the chart's block, or single records
  // after it. Erasing the highest position first keeps the remaining pairs valid.
  std::sort(cuts.begin(), cuts.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
  for (const auto& [first, end] : cuts)
    records.erase(records.begin() + static_cast<std::ptrdiff_t>(first),
                  records.begin() + static_cast<std::ptrdiff_t>(end));
  return removed;
}

void InsertChartSeriesLink(TChartKeptRecords& records, int32_t number, const TChartAIRecord& ai) {
  const std::vector<TChartSeriesSpan> spans = ChartSeriesSpans(records);
  if (number < 0 || number >= static_cast<int32_t>(spans.size())) RaiseCoreError(TCoreError::InternalError);
  const TChartSeriesSpan& span = spans[static_cast<size_t>(number)];
  // A SERIES record without a BEGIN has a span of one record and offers no block to insert into.
  if (span.End <= span.First + 1) RaiseXlsAdapterError(TXlsAdapterError::InvalidChart);
  size_t at = span.First + 2;
  // With AI kind 0 at 22, its SERIESTEXT at 23 and AI kind 2 at 24, a link of kind 1 moves `at` to
  // 23, then 24, and stops there. An AI of the same kind also stops the walk: the new one goes
  // before it and does not replace it.
  for (size_t i : BlockMembers(records, span.First)) {
    const int32_t id = IdAt(records, i);
    if (id == ChartIds::AI && !records[i]->Data.empty() && records[i]->Data[0] < ai.LinkKind) {
      at = i + 1;
    } else if (id == ChartIds::SeriesText && at == i) {
      at = i + 1;
    } else if (id != ChartIds::SeriesText) {
      break;
    }
  }
  TChartKeptRecords link;
  AppendLink(link, ai);
  InsertAt(records, at, std::move(link));
}

int32_t AddChartGroupWithAxes(TChartKeptRecords& records, TChartType kind) {
  const size_t chart = ChartPosition(records);
  size_t primary = records.size();
  size_t used = records.size();
  for (size_t i : BlockMembers(records, chart)) {
    const int32_t id = IdAt(records, i);
    if (id == ChartIds::AxesUsed) used = i;
    if (id != ChartIds::AxisParent) continue;
    // A nonzero first word marks the second axis group, which this function can add only once.
    if (WordOf(*records[i], 0) != 0)
      RaiseCoreError(TCoreError::ParameterOutOfRange, {std::u16string(u"axis group"), 2, 0, 1});
    if (primary == records.size()) primary = i;
  }
  if (primary == records.size()) RaiseXlsAdapterError(TXlsAdapterError::InvalidChart);
  const std::vector<int32_t> groups = ChartGroupNumbers(records);
  // One past the highest number in use, not the count: groups 0 and 2 give 3, so no existing
  // SERTOCRT comes to name the new group.
  const int32_t group = groups.empty() ? 0 : *std::max_element(groups.begin(), groups.end()) + 1;

  // The second axis group over the same plot rectangle as the first.
  std::vector<uint8_t> parent = Words({1});
  const std::vector<uint8_t>& first = records[primary]->Data;
  // Bytes 2 to 17 come from the first axis group, with zeros where its record is shorter, giving a
  // body of 18 bytes.
  for (size_t b = 2; b < 18; ++b) parent.push_back(b < first.size() ? first[b] : 0);
  TChartKeptRecords block;
  block.push_back(Record(ChartIds::AxisParent, std::move(parent)));
  block.push_back(Record(ChartIds::Begin));
  if (kind != TChartType::Pie) {
    AppendAxis(block, 0);
    AppendAxis(block, 1);
  }
  // 16 zero bytes and two words put the group number at byte 18, where ChartGroupNumbers reads it.
  std::vector<uint8_t> format(16, 0);
  const std::vector<uint8_t> tail = Words({0, static_cast<uint16_t>(group)});
  format.insert(format.end(), tail.begin(), tail.end());
  block.push_back(Record(ChartIds::ChartFormat, std::move(format)));
  block.push_back(Record(ChartIds::Begin));
  block.push_back(GroupTypeRecord(kind));
  block.push_back(Record(ChartIds::End));
  block.push_back(Record(ChartIds::End));
  InsertAt(records, ChartBlockEnd(records, primary), std::move(block));
  // The position was taken before the insertion and holds because AXESUSED stands ahead of the
  // axis groups. The chart now declares two of them.
  if (used < records.size()) SetWordOf(*records[used], 0, 2);
  return group;
}

}  // namespace workbook
