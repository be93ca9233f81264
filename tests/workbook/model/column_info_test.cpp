// The run-length list of column settings and the column list built on it: adding, range updates,
// structural edits (checked against a per-column array model), the setters' creation rules, the
// autofit and keep-together lists, and whole-column edits of a workbook moving the settings.
#include "workbook/model/column_info.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "tests/workbook/foundations/xls_error_of.h"
#include "workbook/foundations/xls_adapter_errors.h"
#include "workbook/model/facade/xls_file.h"
#include "workbook/model/facade/xls_file_internals.h"
#include "workbook/model/sheet.h"

namespace workbook {
namespace {

// Position 16384, one past the last real column. An item that ends here runs to the end of the
// sheet.
constexpr int32_t kColumnInfoEnd = TColInfoList::EndPosition;
// Both are zero-based, as are the columns and rows in the tests below.
constexpr int32_t kColumnInfoLastCol = 16383, kLastRow = 1048575;

// A COLINFO body: first, last, width, XF, options, reserved.
std::vector<uint8_t> ColInfoRecord(int32_t first, int32_t last, int32_t width, int32_t xf, int32_t options) {
  // Each word goes in low byte first. The XF is the stored number, and the list answers it
  // unchanged when no XF map is given.
  std::vector<uint8_t> d;
  for (int32_t w : {first, last, width, xf, options, 0}) {
    d.push_back(static_cast<uint8_t>(w));
    d.push_back(static_cast<uint8_t>(w >> 8));
  }
  return d;
}

// Format and options are left out. Items that differ in those alone therefore show up as touching
// runs of one width.
struct TRun {
  int32_t First, Last, Width;
  bool operator==(const TRun&) const = default;
};

// Gives text such as "0..4:500 5..7:600 ", so that a failed comparison prints both lists whole.
std::string ColumnInfoShow(const std::vector<TRun>& runs) {
  std::string s;
  for (const TRun& r : runs)
    s += std::to_string(r.First) + ".." + std::to_string(r.Last) + ":" + std::to_string(r.Width) + " ";
  return s;
}

std::vector<TRun> Runs(const TColInfoList& list) {
  std::vector<TRun> runs;
  for (int32_t i = 0; i < list.Count(); ++i)
    runs.push_back({list.Item(i).First, list.Item(i).Last, list.Item(i).Width});
  return runs;
}

// ---- Edge cases, one table

struct TStep {
  enum TKind { Record, Add, Insert, Delete, Clear, Move, Copy } Kind;
  // The meaning of A and B depends on the kind: first and last column for Record, Add and Clear,
  // position and count for Insert and Delete, source and target column for Move and Copy. Width is
  // read by Record and Add alone.
  int32_t A, B, Width;
};

// The steps run in order on a new list, and Want is the complete list afterwards.
struct TEdgeCase {
  const char* What;
  std::vector<TStep> Steps;
  std::vector<TRun> Want;
};

// Record and Add go through the column list and its own rules. The other kinds act directly on its
// run list, so the keep-together and autofit lists take no part in these cases.
void Apply(TColInfoList& list, const TStep& s) {
  switch (s.Kind) {
    case TStep::Record:
      list.LoadRecord(TColInfoList::ColInfoId, ColInfoRecord(s.A, s.B, s.Width, 15, 0));
      break;
    case TStep::Add:
      list.AddColInfo(TColInfo(s.A, s.B, s.Width, 0, 0));
      break;
    case TStep::Insert:
      list.ColInfos.InsertRange(s.A, s.B);
      break;
    case TStep::Delete:
      list.ColInfos.DeleteRange(s.A, s.B);
      break;
    case TStep::Clear:
      list.ColInfos.ClearRange(s.A, s.B);
      break;
    case TStep::Move:
      list.ColInfos.MoveItem(s.A, s.B);
      break;
    case TStep::Copy:
      list.ColInfos.CopyItem(s.A, s.B);
      break;
  }
}

TEST(ColumnRuns, EdgeCases) {
  using S = TStep;
  // Some cases worked through. Inserting 300 columns at 0 moves 16000..16100 to 16300..16400, cut
  // off at 16384. Deleting 10 columns at 0 moves the start of 16380..16383 to 16370, but its end
  // stays because it reaches the last column. Deleting 5 columns at -3 covers -3..1, so just
  // columns 0 and 1 go and 0..9 becomes 0..7.
  const std::vector<TEdgeCase> cases = {
      {"a record through column 255 runs to the end",
       {{S::Record, 0, 255, 2340}},
       {{0, kColumnInfoEnd, 2340}}},
      {"equal touching records merge", {{S::Record, 0, 3, 500}, {S::Record, 4, 9, 500}}, {{0, 9, 500}}},
      {"touching records of other widths stay apart",
       {{S::Record, 0, 3, 500}, {S::Record, 4, 9, 600}},
       {{0, 3, 500}, {4, 9, 600}}},
      {"adding inside an item splits it",
       {{S::Add, 0, 9, 500}, {S::Add, 2, 5, 600}},
       {{0, 1, 500}, {2, 5, 600}, {6, 9, 500}}},
      {"adding over three items leaves one",
       {{S::Add, 0, 9, 500}, {S::Add, 2, 5, 600}, {S::Add, 0, 9, 700}},
       {{0, 9, 700}}},
      {"adding next to an equal item extends it", {{S::Add, 0, 4, 500}, {S::Add, 5, 7, 500}}, {{0, 7, 500}}},
      {"adding next to another item inserts one",
       {{S::Add, 0, 4, 500}, {S::Add, 5, 7, 600}},
       {{0, 4, 500}, {5, 7, 600}}},
      {"adding at an item's start merges with an equal left neighbour",
       {{S::Add, 0, 4, 500}, {S::Add, 5, 9, 600}, {S::Add, 5, 6, 500}},
       {{0, 6, 500}, {7, 9, 600}}},
      {"adding the values an item has already changes nothing",
       {{S::Add, 0, 9, 500}, {S::Add, 3, 4, 500}},
       {{0, 9, 500}}},
      {"a record whose last column is below its first is ignored", {{S::Record, 3, 2, 500}}, {}},
      {"a record through column 300 ends at the last position",
       {{S::Record, 3, 300, 500}},
       {{3, kColumnInfoEnd, 500}}},
      {"inserting splits the item", {{S::Add, 0, 9, 500}, {S::Insert, 5, 2, 0}}, {{0, 4, 500}, {7, 11, 500}}},
      {"inserting at an item's start moves it whole",
       {{S::Add, 5, 9, 500}, {S::Insert, 5, 2, 0}},
       {{7, 11, 500}}},
      {"deleting joins equal items at the seam",
       {{S::Add, 0, 1, 500}, {S::Add, 2, 3, 600}, {S::Add, 4, 9, 500}, {S::Delete, 2, 2, 0}},
       {{0, 7, 500}}},
      {"deleting from before an item that runs to the end keeps its end",
       {{S::Add, 5, kColumnInfoEnd, 500}, {S::Delete, 0, 10, 0}},
       {{0, kColumnInfoEnd, 500}}},
      {"deleting keeps the end of an item that reaches the last column",
       {{S::Add, 16380, kColumnInfoLastCol, 500}, {S::Delete, 0, 10, 0}},
       {{16370, kColumnInfoLastCol, 500}}},
      {"inserting keeps the end of an item that runs to the end",
       {{S::Add, 0, kColumnInfoEnd, 500}, {S::Insert, 5, 3, 0}},
       {{0, 4, 500}, {8, kColumnInfoEnd, 500}}},
      {"inserting drops what passes the last position",
       {{S::Add, 10, 20, 500}, {S::Add, 16000, 16100, 600}, {S::Insert, 0, 300, 0}},
       {{310, 320, 500}, {16300, 16384, 600}}},
      {"deleting before the first position deletes only what is there",
       {{S::Add, 0, 9, 500}, {S::Delete, -3, 5, 0}},
       {{0, 7, 500}}},
      {"clearing the middle of an item",
       {{S::Add, 0, 9, 500}, {S::Clear, 3, 5, 0}},
       {{0, 2, 500}, {6, 9, 500}}},
      {"clearing from before the first position",
       {{S::Add, 0, 9, 500}, {S::Add, 12, 14, 600}, {S::Clear, -5, 12, 0}},
       {{13, 14, 600}}},
      {"moving a column to an empty one",
       {{S::Add, 0, 9, 500}, {S::Move, 3, 20, 0}},
       {{0, 2, 500}, {4, 9, 500}, {20, 20, 500}}},
      {"moving an empty column clears the target",
       {{S::Add, 0, 9, 500}, {S::Move, 30, 4, 0}},
       {{0, 3, 500}, {5, 9, 500}}},
      {"moving a column onto itself keeps it", {{S::Add, 0, 9, 500}, {S::Move, 4, 4, 0}}, {{0, 9, 500}}},
      {"copying a column next to an equal one merges",
       {{S::Add, 0, 9, 500}, {S::Copy, 4, 10, 0}},
       {{0, 10, 500}}},
      {"copying past the last position does nothing",
       {{S::Add, 0, 9, 500}, {S::Copy, 4, kColumnInfoEnd + 1, 0}},
       {{0, 9, 500}}},
  };
  for (const TEdgeCase& c : cases) {
    TColInfoList list;
    for (const TStep& s : c.Steps) Apply(list, s);
    EXPECT_EQ(ColumnInfoShow(Runs(list)), ColumnInfoShow(c.Want)) << c.What;
  }
}

TEST(ColumnRuns, WholeSheetRecordGivesTheDefaultWidth) {
  // Width 2340 without the user bit stands for the sheet's default width, whatever that is.
  TColInfoList list(true);
  // The default for 10 characters is 2925, so an answer of 2340 would show that the stored width
  // was taken literally.
  list.DefColWidthChars = 10;
  list.LoadRecord(TColInfoList::ColInfoId, ColInfoRecord(0, 255, 2340, 15, 0));
  ASSERT_EQ(list.Count(), 1);
  EXPECT_EQ(list.Item(0).Last, kColumnInfoEnd);
  EXPECT_EQ(list.GetColWidth(300, false), 2925);
  EXPECT_EQ(list.GetColFormat(300), 15);
  // An item that covers the whole sheet leaves the column count at 0.
  EXPECT_EQ(list.ColCount(), 0);
}

// ---- Random edits against a per-column model

class TModel {
 public:
  // One slot for each position from 0 to 16384, the end position included.
  static constexpr int32_t Size = kColumnInfoEnd + 1;
  TModel() : v_(Size) {}
  // There is no range check here, unlike in Set: the caller must pass a position from 0 to
  // kColumnInfoEnd.
  std::optional<int32_t>& operator[](int32_t c) { return v_[static_cast<size_t>(c)]; }
  // The range is clipped to the positions at both ends, so callers may pass one that sticks out.
  // An empty value clears the columns.
  void Set(int32_t a, int32_t b, std::optional<int32_t> x) {
    for (int32_t c = std::max(a, 0); c <= std::min(b, kColumnInfoEnd); ++c) v_[static_cast<size_t>(c)] = x;
  }
  // Goes from the end downwards so that each slot is read before it is overwritten. With p = 5 and
  // n = 2, column 7 takes the old column 5, and then 5 and 6 are emptied. p must not be negative.
  void Insert(int32_t p, int32_t n) {
    for (int32_t c = kColumnInfoEnd; c >= p + n; --c)
      v_[static_cast<size_t>(c)] = v_[static_cast<size_t>(c - n)];
    Set(p, p + n - 1, std::nullopt);
  }
  // Goes upwards for the same reason, and slots with nothing left to their right become empty. The
  // run list instead keeps the end of an item that reaches the end of the sheet, so the two agree
  // only for items that stay clear of it.
  void Delete(int32_t p, int32_t n) {
    for (int32_t c = p; c <= kColumnInfoEnd; ++c)
      v_[static_cast<size_t>(c)] = c + n <= kColumnInfoEnd ? v_[static_cast<size_t>(c + n)] : std::nullopt;
  }

 private:
  std::vector<std::optional<int32_t>> v_;
};

// Sorted, inside the positions, not overlapping, no touching equal neighbours, and every column as
// the model has it.
::testing::AssertionResult Matches(const TRleList& list, TModel& model, int32_t upTo) {
  // This pass covers the whole list, whatever upTo is; the comparison with the model further down
  // stops at upTo.
  for (int32_t i = 0; i < list.GetCount(); ++i) {
    const TRleItem& it = *list.GetItem(i);
    if (it.First < 0 || it.First > it.Last || it.Last > kColumnInfoEnd)
      return ::testing::AssertionFailure() << "bad range " << it.First << ".." << it.Last;
    if (i > 0) {
      const TRleItem& prev = *list.GetItem(i - 1);
      // Catches items out of order as well as overlapping ones, since either way the previous end
      // is not below this start.
      if (prev.Last >= it.First) return ::testing::AssertionFailure() << "overlap at " << it.First;
      if (prev.Last + 1 == it.First && prev.SameValueAs(&it))
        return ::testing::AssertionFailure() << "equal neighbours not merged at " << it.First;
    }
  }
  for (int32_t c = 0; c <= upTo; ++c) {
    // A column without an item gives null, which matches an empty slot of the model. The cast
    // holds because the random test puts nothing but TColInfo items in the list.
    const auto* it = static_cast<const TColInfo*>(list.GetItemAt(c));
    const std::optional<int32_t> got = it ? std::optional<int32_t>(it->Width) : std::nullopt;
    // An empty optional equals only another empty one, so an item of width 0 is not mistaken for a
    // missing item. The message shows a missing item as -1.
    if (got != model[c])
      return ::testing::AssertionFailure()
             << "column " << c << ": list " << (got ? *got : -1) << ", model " << (model[c] ? *model[c] : -1);
  }
  return ::testing::AssertionSuccess();
}

// Each edit is made on the run list and on the model, and the two are compared after every step.
// The fixed seeds repeat a failure, but only with the same standard library, as the results of
// uniform_int_distribution differ between implementations.
TEST(ColumnRuns, RandomEditsFollowAColumnModel) {
  for (uint32_t seed : {1u, 7u, 42u, 2024u}) {
    std::mt19937 rng(seed);
    auto pick = [&](int32_t lo, int32_t hi) { return std::uniform_int_distribution<int32_t>(lo, hi)(rng); };
    TRleList list(kColumnInfoEnd);
    TModel model;
    // Inserts push items right by at most 3 columns a step. Over 3000 steps that is 9000, still
    // far below 16384.
    constexpr int32_t span = 120;  // positions well inside the list, so no item reaches its end
    std::string last;
    for (int step = 0; step < 3000; ++step) {
      // The draws happen in this order, so a change here changes every later step of a seed. x
      // serves as a width or a column count, and having just three widths makes equal neighbours
      // common.
      const int32_t a = pick(0, span), b = a + pick(0, 12), x = pick(1, 3), kind = pick(0, 7);
      switch (kind) {
        case 0:
          list.AddItem(std::make_unique<TColInfo>(a, b, x, 0, 0));
          model.Set(a, b, x);
          last = "add";
          break;
        case 1:
          list.ClearRange(a, b);
          model.Set(a, b, std::nullopt);
          last = "clear";
          break;
        case 2: {
          // Covered columns are changed from their old value (not idempotent); gaps get a new item
          // or stay empty.
          const bool create = pick(0, 1) == 1;
          // The first function changes covered columns. The second is asked for an item for each
          // gap, and null leaves the gap empty. A new item then goes through the first function
          // too, which is why the model stores x + 1 for a filled gap.
          list.UpdateRange(
              a, b, [](TRleItem& it) { static_cast<TColInfo&>(it).Width += 1; },
              [&](int32_t f, int32_t l) -> std::unique_ptr<TRleItem> {
                if (!create) return nullptr;
                return std::make_unique<TColInfo>(f, l, x, 0, 0);
              });
          for (int32_t c = a; c <= b; ++c) {
            if (model[c])
              model[c] = *model[c] + 1;
            else if (create)
              model[c] = x + 1;
          }
          last = "update";
          break;
        }
        case 3:
          list.InsertRange(a, x);
          model.Insert(a, x);
          last = "insert";
          break;
        case 4:
          // Deletes 2 to 4 columns where an insert adds 1 to 3, so that items are not steadily
          // pushed to the right.
          list.DeleteRange(a, x + 1);
          model.Delete(a, x + 1);
          last = "delete";
          break;
        case 5:
          list.MoveItem(a, b);
          // A move onto itself must keep the column. Without this check the model would empty it.
          if (a != b) {
            model[b] = model[a];
            model[a] = std::nullopt;
          }
          last = "move";
          break;
        case 6:
          list.CopyItem(a, b);
          // Copying a column that has no settings clears the target, just as the empty value does
          // here.
          model[b] = model[a];
          last = "copy";
          break;
        default:
          // Values drift up through updates; bring them back so that equal neighbours keep appearing.
          list.UpdateRange(
              0, span + 20, [](TRleItem& it) { static_cast<TColInfo&>(it).Width %= 4; }, nullptr);
          // The same columns as the update above, 0 to 140. Gaps stay empty on both sides, since
          // the list was given no function to fill them. A width may become 0 and is still an
          // item.
          for (int32_t c = 0; c <= span + 20; ++c)
            if (model[c]) model[c] = *model[c] % 4;
          last = "reduce";
          break;
      }
      // Column 160 lies beyond anything an edit names directly. The test stops at the first
      // difference, because every later step would only repeat it.
      ASSERT_TRUE(Matches(list, model, span + 40))
          << "seed " << seed << " step " << step << " " << last << " " << a << " " << b << " " << x;
    }
  }
}

// ---- The column list's setters

TEST(ColumnList, SettersCreateItemsOnlyWhereNeeded) {
  // This has to stay a constant with a constant initializer, since the lambdas below use it
  // without capturing it.
  const int32_t d = 2340;
  struct TCase {
    const char* What;
    std::function<void(TColInfoList&)> Edit;
    std::vector<TRun> Want;
    int32_t Options;  // options of column 3 afterwards
  };
  // In the options, 1 is hidden, 2 is a width set by hand, and the outline level starts at 0x100.
  // Hiding an empty column therefore gives 1 + 2 = 3, and outline level 9 keeps 9 & 7 = 1, which
  // is 0x100. Setting what an empty column already answers creates no item.
  const std::vector<TCase> cases = {
      {"the default width on empty columns", [](TColInfoList& l) { l.SetColWidth(2, 4, d); }, {}, 0},
      {"another width on empty columns",
       [](TColInfoList& l) { l.SetColWidth(2, 4, 3000); },
       {{2, 4, 3000}},
       2},
      {"the default width on an item is stored as set by hand",
       [](TColInfoList& l) {
         l.AddColInfo(TColInfo(3, 3, 3000, 0, 0));
         l.SetColWidth(3, 3, d);
       },
       {{3, 3, d}},
       2},
      {"hiding an empty column", [](TColInfoList& l) { l.SetColHidden(3, 3, true); }, {{3, 3, d}}, 3},
      {"showing an empty column", [](TColInfoList& l) { l.SetColHidden(3, 3, false); }, {}, 0},
      {"showing a hidden column of width 0 restores the default width",
       [](TColInfoList& l) {
         // Hidden with width 0: showing it must also give it a width, or the column would still
         // not be seen.
         l.AddColInfo(TColInfo(3, 3, 0, 0, 3));
         l.SetColHidden(3, 3, false);
       },
       {{3, 3, d}},
       0},
      {"outline level 0 on empty columns", [](TColInfoList& l) { l.SetColOutlineLevel(0, 9, 0); }, {}, 0},
      {"outline level 9 keeps 3 bits",
       [](TColInfoList& l) { l.SetColOutlineLevel(3, 3, 9); },
       {{3, 3, d}},
       0x100},
      {"a negative format on empty columns", [](TColInfoList& l) { l.SetColFormat(0, 9, -1); }, {}, 0},
      {"options 0 on an empty column", [](TColInfoList& l) { l.SetColOptions(3, 0); }, {}, 0},
      {"options on an item replace its options",
       [](TColInfoList& l) {
         // The new options apply to column 3 alone, so the item splits in three. They replace the
         // old value 2 instead of being combined with it, which would give 0x1003.
         l.AddColInfo(TColInfo(2, 4, 3000, 7, 2));
         l.SetColOptions(3, 0x1001);
       },
       {{2, 2, 3000}, {3, 3, 3000}, {4, 4, 3000}},
       0x1001},
  };
  for (const TCase& c : cases) {
    TColInfoList list(true);
    c.Edit(list);
    EXPECT_EQ(ColumnInfoShow(Runs(list)), ColumnInfoShow(c.Want)) << c.What;
    // A column without an item answers options 0, so the cases that create nothing expect 0 here.
    EXPECT_EQ(list.GetColOptions(3), c.Options) << c.What;
  }
}

TEST(ColumnList, UpdatingAColumnRangeKeepsTheOtherValuesOfItsItems) {
  // The first piece takes the second item's width and merges with it; the second item must still
  // keep its own format.
  TColInfoList list(true);
  list.AddColInfo(TColInfo(0, 4, 100, 5, 2));
  list.AddColInfo(TColInfo(5, 9, 200, 6, 2));
  // Gives both items format 6, so the width is then their only difference and setting it must
  // leave one item.
  list.SetColFormat(0, 9, 6);
  list.SetColWidth(0, 9, 200);
  ASSERT_EQ(list.Count(), 1);
  EXPECT_EQ(list.Item(0).Last, 9);
  EXPECT_EQ(list.GetColFormat(7), 6);

  TColInfoList two(true);
  two.AddColInfo(TColInfo(0, 4, 100, 5, 2));
  two.AddColInfo(TColInfo(5, 9, 200, 6, 2));
  // Here the formats 5 and 6 differ, so the items must stay apart although their widths become
  // equal.
  two.SetColWidth(0, 9, 200);
  EXPECT_EQ(two.GetColFormat(2), 5);
  EXPECT_EQ(two.GetColFormat(7), 6);
  EXPECT_EQ(two.GetColWidth(2, false), 200);
}

TEST(ColumnList, OutlineLevelsAndHiddenStates) {
  TColInfoList list(true);
  list.SetColOutlineLevel(2, 5, 2);
  // A later level replaces an earlier one where they overlap: columns 4 and 5 go from 2 to 3, and
  // column 3 keeps 2.
  list.SetColOutlineLevel(4, 8, 3);
  EXPECT_EQ(list.GetMaxOutlineLevel(), 3);
  EXPECT_EQ(list.FindColInfo(3)->GetOutlineLevel(), 2);
  EXPECT_EQ(list.FindColInfo(8)->GetOutlineLevel(), 3);
  list.SetColHidden(0, 9, true);
  // With true as the second argument a hidden column answers 0; with false it answers the width it
  // keeps while hidden.
  for (int32_t c : {0, 3, 9}) EXPECT_EQ(list.GetColWidth(c, true), 0) << c;
  EXPECT_EQ(list.GetColWidth(3, false), 2340);
  list.SetColOutlineLevel(0, 9, 0);
  EXPECT_EQ(list.GetMaxOutlineLevel(), 0);
  EXPECT_EQ(list.Count(), 1);  // one hidden run again once the levels are gone
}

TEST(ColumnList, StandardWidthChanges) {
  TColInfoList list(true);
  list.AddColInfo(TColInfo(0, 1, 3000, 0, 0));  // no user width
  list.AddColInfo(TColInfo(2, 3, 3100, 0, 0));
  list.AddColInfo(TColInfo(4, 4, 5000, 0, TColInfo::UserWidth));
  // The first standard width: the items keep their widths, from now on as set by hand.
  list.SetDefaultColWidth(2000);
  EXPECT_EQ(list.GetColWidth(0, false), 3000);
  EXPECT_EQ(list.GetColOptions(0) & TColInfo::UserWidth, TColInfo::UserWidth);
  EXPECT_EQ(list.GetDefaultColWidth(), 2000);

  // A later change: items without a user width follow it, and equal neighbours merge.
  TColInfoList follow(true);
  // Set directly, not through SetDefaultColWidth, so that the items added next are not marked as
  // set by hand and the later change counts as the second one.
  follow.StandardWidth = 2500;
  follow.AddColInfo(TColInfo(0, 1, 3000, 0, 0));
  follow.AddColInfo(TColInfo(2, 3, 3100, 0, 0));
  follow.AddColInfo(TColInfo(4, 4, 5000, 0, TColInfo::UserWidth));
  follow.SetDefaultColWidth(2600);
  // Columns 0..1 and 2..3 both become 2600 and merge into one run, while column 4 keeps its 5000.
  EXPECT_EQ(ColumnInfoShow(Runs(follow)), ColumnInfoShow({{0, 3, 2600}, {4, 4, 5000}}));
  EXPECT_EQ(follow.GetColOptions(0) & TColInfo::UserWidth, 0);
}

// Formatted columns widen a saved used range; a format running to the end of the sheet does not,
// beyond the column next to its run (from the front: the column after the run, past the sheet when
// the run covers it all).
TEST(ColumnList, TrailingFormatAndFormattedColumns) {
  struct TFormatRun {
    int32_t First, Last, XF;
  };
  struct TCase {
    const char* Name;
    std::vector<TFormatRun> Runs;
    // Trailing is the format of a run that reaches column 16383 or the end, else 0. Runs of that
    // same format further left do not count as formatted: with 3..5 and 10..16384 in format 20 and
    // 6..9 in format 16, the answer is 6 to 9. If nothing else is formatted, the first column is
    // the one after the run and the last the one before it.
    int32_t Trailing, FirstFormatted, LastFormatted;
  } cases[] = {
      {"empty", {}, 0, -1, -1},
      {"whole sheet", {{0, 16384, 15}}, 15, 16385, -1},
      {"whole sheet, format 0", {{0, 16384, 0}}, 0, -1, -1},
      {"ends before the last column", {{2, 5, 20}}, 0, 2, 5},
      {"a run to the end", {{4, 16384, 20}}, 20, 16385, 3},
      {"another format before it", {{1, 2, 21}, {4, 16384, 20}}, 20, 1, 2},
      {"touching run of the trailing format", {{3, 5, 20}, {6, 9, 16}, {10, 16384, 20}}, 20, 6, 9},
      {"trailing format at the start too", {{0, 2, 20}, {3, 3, 16}, {4, 16384, 20}}, 20, 3, 3},
      {"reaching column 16383", {{7, 16383, 20}}, 20, 16384, 6},
  };
  for (const TCase& c : cases) {
    TColInfoList list;
    for (const TFormatRun& r : c.Runs) list.AddColInfo(TColInfo(r.First, r.Last, 3000, r.XF, 0));
    EXPECT_EQ(list.TrailingXF(), c.Trailing) << c.Name;
    EXPECT_EQ(list.FirstFormattedColumn(), c.FirstFormatted) << c.Name;
    EXPECT_EQ(list.LastFormattedColumn(), c.LastFormatted) << c.Name;
  }
}

TEST(ColumnList, GutsTakesTheDeepestColumnLevel) {
  TColInfoList list;
  list.SetColOutlineLevel(2, 4, 1);
  list.SetColOutlineLevel(3, 3, 3);
  TRecordPtr<TGutsRecord> guts = TGutsRecord::Create();
  list.UpdateGutsColLevel(*guts);
  EXPECT_EQ(guts->GetColOutlineLevels(), 4);  // levels count the outermost one
  EXPECT_EQ(guts->GetColGutterSize(), 29 + 12 * 3);
  // The same guts record is updated again, so this also shows that its earlier level is reset and
  // not just raised.
  list.SetColOutlineLevel(0, 10, 0);
  list.UpdateGutsColLevel(*guts);
  EXPECT_EQ(guts->GetColOutlineLevels(), 0);
}

TEST(ColumnList, KeepTogetherLevels) {
  TColInfoList list;
  EXPECT_FALSE(list.HasKeepColsTogether());
  list.KeepColsTogether(1, 3, 2, false);
  // Columns 1..3 keep their level 2, and just 0, 4 and 5 get level 1. That leaves the three items
  // counted below: 0, 1..3 and 4..5.
  list.KeepColsTogether(0, 5, 1, false);  // raises only where lower
  const int32_t want[] = {1, 2, 2, 2, 1, 1, 0};
  for (int32_t c = 0; c < 7; ++c) EXPECT_EQ(list.GetKeepColsTogether(c), want[c]) << c;
  list.KeepColsTogether(7, 9, 0, false);  // nothing for level 0 on uncovered columns
  EXPECT_EQ(list.KeepTogetherInfos.GetCount(), 3);
  // With true the level is stored even where it is lower, so the 2 on columns 1..3 goes down to 0.
  list.KeepColsTogether(0, 9, 0, true);  // set as given
  EXPECT_EQ(list.GetKeepColsTogether(2), 0);
  EXPECT_FALSE(list.HasKeepColsTogether());
}

TEST(ColumnList, AutofitSettings) {
  TColInfoList list;
  EXPECT_TRUE(list.GetColAutofitAllowed(3));
  EXPECT_FALSE(list.HasColAutofit(3));
  list.SetColAutofitInfo(3, true, 1.5, 10, 20, 30, false);
  // The last argument forbids autofit. The column then has a setting, but its flag reads false and
  // autofit is not allowed.
  list.SetColAutofitInfo(4, true, 1.5, 10, 20, 30, true);
  EXPECT_TRUE(list.GetColAutofitFlag(3));
  EXPECT_FALSE(list.GetColAutofitFlag(4));
  EXPECT_TRUE(list.HasColAutofit(4));
  EXPECT_FALSE(list.GetColAutofitAllowed(4));
  const TColAutofitParams p = list.GetColAutofitParams(3);
  EXPECT_EQ(p.Factor, 1.5);
  EXPECT_EQ(p.Value3, 30);
  EXPECT_EQ(list.GetColAutofitParams(5).Value1, 0);
  // Equal settings merge; NaN factors never compare equal.
  list.SetColAutofitInfo(5, true, 1.5, 10, 20, 30, true);
  EXPECT_EQ(list.AutofitInfos.GetCount(), 2);
  const double nan = std::numeric_limits<double>::quiet_NaN();
  // Columns 7 and 8 touch and get the same arguments, yet NaN keeps them as two items, so the
  // count goes from 2 to 4.
  list.SetColAutofitInfo(7, true, nan, 0, 0, 0, false);
  list.SetColAutofitInfo(8, true, nan, 0, 0, 0, false);
  EXPECT_EQ(list.AutofitInfos.GetCount(), 4);
}

TEST(ColumnList, CopyAndStructuralEditsCoverAllThreeLists) {
  TColInfoList source(true);
  source.DefColWidthChars = 10;
  source.AddColInfo(TColInfo(2, 4, 3000, 7, 2));
  source.KeepColsTogether(3, 3, 2, true);
  source.SetColAutofitInfo(4, true, 1.0, 1, 2, 3, false);
  // Copying a list onto itself is an error with code 0. An edit that succeeds gives -1, as in the
  // insertion cases further down.
  EXPECT_EQ(XlsErrorOf([&] { source.CopyFrom(source); }), 0);

  TColInfoList copy(true);
  copy.CopyFrom(source);
  EXPECT_EQ(copy.DefColWidthChars, 10);
  EXPECT_EQ(ColumnInfoShow(Runs(copy)), ColumnInfoShow(Runs(source)));

  // Two columns at 0 shift all three lists alike: widths from 2..4 to 4..6, the keep-together
  // level from 3 to 5, the autofit setting from 4 to 6.
  copy.ArrangeInsertCols(0, 2);
  EXPECT_EQ(copy.GetColWidth(5, false), 3000);
  EXPECT_EQ(copy.GetKeepColsTogether(5), 2);
  EXPECT_TRUE(copy.GetColAutofitFlag(6));
  // The second argument is a count. Columns 0 to 2 go, so the widths end up on 1..3, the level on
  // 2 and the autofit setting on 3.
  copy.ArrangeDeleteCols(0, 3);
  EXPECT_EQ(copy.GetKeepColsTogether(2), 2);
  EXPECT_TRUE(copy.GetColAutofitFlag(3));

  copy.ArrangeMoveCols(1, 3, 10);  // settings go to 10..12; 1..3 are left without any
  EXPECT_EQ(copy.GetColWidth(12, false), 3000);
  EXPECT_EQ(copy.GetKeepColsTogether(11), 2);
  EXPECT_TRUE(copy.GetColAutofitFlag(12));
  EXPECT_FALSE(copy.HasColInfo(2));
  EXPECT_EQ(copy.GetKeepColsTogether(2), 0);

  // The target is 11..13. Column 11 passes its level to 12 and takes the level 0 of column 10;
  // copying from the left without care would spread column 10 over all three.
  copy.ArrangeCopyCols(10, 12, 11);  // overlapping copy to the right reads each column before it changes
  EXPECT_EQ(copy.GetKeepColsTogether(12), 2);
  EXPECT_TRUE(copy.GetColAutofitFlag(13));
  EXPECT_EQ(copy.GetKeepColsTogether(11), 0);

  copy.ArrangeClearCols(0, kColumnInfoEnd);
  // No count can be negative, so a sum of 0 means that all three lists are empty.
  EXPECT_EQ(copy.Count() + copy.KeepTogetherInfos.GetCount() + copy.AutofitInfos.GetCount(), 0);
}

TEST(ColumnList, InsertingPastTheLastColumn) {
  struct TCase {
    const char* What;
    // First and Last are the columns of the item, At and Count the insertion. Error is 50 for a
    // refused one and -1 for one that succeeds. Pushing 100..16000 by 500 would end at 16500, past
    // 16383, and is refused. An item that already reaches the last column may give up its tail,
    // but not if it starts there, as nothing of it would be left.
    int32_t First, Last, At, Count, Error;
  } cases[] = {
      {"a range pushed past the last column", 100, 16000, 0, 500, 50},
      {"the insertion itself passing the last column", 0, 0, 16380, 10, 50},
      {"a range running to the end", 0, kColumnInfoEnd, 5, 3, -1},
      {"a range reaching the last column", 10, kColumnInfoLastCol, 5, 3, -1},
      {"a range starting at the last column", kColumnInfoLastCol, kColumnInfoLastCol, 5, 1, 50},
      {"a range before the insertion", 0, 16000, 16001, 100, -1},
  };
  for (const TCase& c : cases) {
    TColInfoList list;
    list.AddColInfo(TColInfo(c.First, c.Last, 3000, 0, 2));
    // A second list with a setting near the start. Had any list moved before the check, this level
    // would no longer be on column 1 after the refused insertion at 0.
    list.KeepColsTogether(1, 1, 3, true);
    EXPECT_EQ(XlsErrorOf([&] { list.ArrangeInsertCols(c.At, c.Count); }), c.Error) << c.What;
    if (c.Error >= 0) {
      // Nothing moved.
      EXPECT_EQ(list.Item(0).First, c.First) << c.What;
      EXPECT_EQ(list.GetKeepColsTogether(1), 3) << c.What;
    }
  }
}

// ---- Whole-column edits of a workbook

std::string ColumnInfoFixture(const char* name) {
  return std::string(TESS_SOURCE_DIR) + "/tests/fixtures/biff8/" + name;
}

// All rows from 0 to the last: the edits move column settings only when the range covers whole
// columns.
TXlsCellRange WholeCols(int32_t first, int32_t last) {
  return TXlsCellRange::Create(0, first, kLastRow, last);
}

TEST(ColumnList, WorkbookEditsOfWholeColumnsMoveTheSettings) {
  TXlsFile xls;
  xls.Open(ColumnInfoFixture("names.xlsx"));
  TWorkbook& book = workbook::TXlsFileInternals::Workbook(xls);
  TColInfoList& cols = book.Sheet(0).Columns;
  // Removes the settings that came with the fixture, so that each one checked below was made by
  // this test.
  cols.ArrangeClearCols(0, kColumnInfoEnd);
  cols.SetColWidth(2, 2, 3000);
  cols.SetColWidth(5, 5, 4000);
  cols.KeepColsTogether(5, 5, 2, true);

  // Two empty columns at D: F's settings move to H, C stays.
  book.InsertAndCopyRange(0, WholeCols(3, 3), 0, 3, 0, 2, 2);
  EXPECT_EQ(cols.GetColWidth(2, false), 3000);
  EXPECT_FALSE(cols.HasColInfo(3));
  EXPECT_EQ(cols.GetColWidth(7, false), 4000);
  EXPECT_EQ(cols.GetKeepColsTogether(7), 2);

  // Cells inserted in some rows only leave the columns alone.
  book.InsertAndCopyRange(0, TXlsCellRange::Create(0, 0, 10, 0), 0, 0, 0, 1, 2);
  EXPECT_EQ(cols.GetColWidth(7, false), 4000);

  // Deleting the two columns brings F back.
  book.DeleteRange(0, WholeCols(3, 4), 3);
  EXPECT_EQ(cols.GetColWidth(5, false), 4000);
  EXPECT_FALSE(cols.HasColInfo(7));

  // A copy of column C inserted at A: the new column takes C's width (C itself moved to D).
  book.InsertAndCopyRange(0, WholeCols(2, 2), 0, 0, 0, 1, 0);
  EXPECT_EQ(cols.GetColWidth(0, false), 3000);
  EXPECT_EQ(cols.GetColWidth(3, false), 3000);
  EXPECT_EQ(cols.GetColWidth(6, false), 4000);

  // Moving whole columns G..G to J.
  book.MoveRange(0, WholeCols(6, 6), 0, 9, true);
  EXPECT_FALSE(cols.HasColInfo(6));
  EXPECT_EQ(cols.GetColWidth(9, false), 4000);
  EXPECT_EQ(cols.GetKeepColsTogether(9), 2);

  // A width at the last column cannot be pushed off the sheet: nothing changes.
  cols.SetColWidth(kColumnInfoLastCol, kColumnInfoLastCol, 5000);
  EXPECT_EQ(XlsErrorOf([&] { book.InsertAndCopyRange(0, WholeCols(0, 0), 0, 0, 0, 1, 2); }), 50);
  EXPECT_EQ(cols.GetColWidth(9, false), 4000);
  EXPECT_EQ(cols.GetColWidth(0, false), 3000);
}

TEST(ColumnList, PageBreaksPushedOffTheSheetStopTheEditBeforeAnythingMoves) {
  struct TCase {
    const char* What;
    bool Columns;
    // The error expected for breaks pushed off the sheet: 50 for columns, 49 for rows.
    int32_t Error;
  } cases[] = {{"a column break at the last columns", true, 50}, {"a row break at the last rows", false, 49}};
  for (const TCase& c : cases) {
    TXlsFile xls;
    xls.Open(ColumnInfoFixture("names.xlsx"));
    TWorkbook& book = workbook::TXlsFileInternals::Workbook(xls);
    TSheet& sheet = book.Sheet(0);
    // A column setting near the last column would raise error 50 by itself, so the columns are
    // cleared and the breaks are left as the cause.
    sheet.Columns.ArrangeClearCols(0, kColumnInfoEnd);
    // A marker in the first cell: it would move by five columns or rows if the edit began before
    // the breaks were checked.
    sheet.Cells.SetCellValue(0, 0, TCellValue(7.0), -1);
    // Both sides are cast to the common base, because the conditional needs one type for its two
    // break lists.
    TPageBreakList& breaks = c.Columns ? static_cast<TPageBreakList&>(sheet.SheetGlobals.VPageBreaks)
                                       : static_cast<TPageBreakList&>(sheet.SheetGlobals.HPageBreaks);
    const int32_t last = c.Columns ? kColumnInfoLastCol : kLastRow;
    breaks.AddBreak(20, false);
    // Five more columns or rows would put this break at last + 3, off the sheet. The break at 20
    // could move to 25 without trouble, so finding it at 20 shows that no break was moved before
    // the check.
    breaks.AddBreak(last - 2, false);
    const TXlsCellRange whole =
        c.Columns ? WholeCols(0, 0) : TXlsCellRange::Create(0, 0, 0, kColumnInfoLastCol);
    EXPECT_EQ(
        XlsErrorOf([&] { book.InsertAndCopyRange(0, whole, 0, 0, c.Columns ? 0 : 5, c.Columns ? 5 : 0, 2); }),
        c.Error)
        << c.What;
    TCellValue v;
    int32_t xf = -1;
    sheet.Cells.GetCellValueAndXF(0, 0, -1, nullptr, v, xf);
    EXPECT_EQ(v.AsNumber(), 7.0) << c.What << ": the cell stays where it was";
    // Both breaks must still be there before they are read by index below, so a wrong count ends
    // the test here.
    ASSERT_EQ(breaks.Count(), 2) << c.What;
    EXPECT_EQ(breaks.GetItem(0).GetPosition(), 20) << c.What;
    EXPECT_EQ(breaks.GetItem(1).GetPosition(), last - 2) << c.What;
  }
}

}  // namespace
}  // namespace workbook
