// Cell texts in the grid's pool: equal texts stored once, every text read back whole (long ones,
// ones that fill a block to its end, surrogates and NULs included), cells and their workbook sources
// keeping their texts through edits, copies, clearing and a grid taken over from another.
#include "platform/sheetgrid/text_pool.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/sheetgrid/sheet_grid.h"

namespace {

using sheetgrid::TCellSource;
using sheetgrid::TSheetGridData;
using sheetgrid::TTextPool;

TEST(TextPool, EqualTextsShareOneIdAndEveryTextReadsBackWhole) {
  TTextPool pool;
  EXPECT_EQ(pool.Add(u""), 0u);
  EXPECT_EQ(pool.Get(0), u"");
  const std::u16string cases[] = {
      u"a",
      u"Total",
      std::u16string(u"nul\0inside", 10),
      u"\xD83D\xDE00 surrogate pair",
      std::u16string(20000, u'x'),  // a block of its own
      std::u16string(16000, u'y'),  // fills most of a block
      std::u16string(16000, u'z'),  // does not fit what is left: a new block
      u"Total ",
  };
  std::vector<uint32_t> ids;
  for (const std::u16string& text : cases) ids.push_back(pool.Add(text));
  // Many more texts, so the look-up table grows several times while the first ones stay found.
  std::vector<uint32_t> numbers;
  for (int i = 0; i < 100000; ++i)
    numbers.push_back(pool.Add(u"n" + std::u16string(1, char16_t(u'0' + i % 10)) +
                               std::u16string(size_t(i % 7), u'.') + char16_t(0x100 + i / 10)));
  for (size_t i = 0; i < std::size(cases); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(pool.Get(ids[i]), cases[i]);
    EXPECT_EQ(pool.Add(cases[i]), ids[i]);  // found again, not stored twice
  }
  EXPECT_EQ(numbers[3], pool.Add(u"n3..." + std::u16string(1, char16_t(0x100))));
  for (size_t i = 0; i < std::size(cases); ++i) {
    for (size_t j = i + 1; j < std::size(cases); ++j) EXPECT_NE(ids[i], ids[j]);
  }
  const size_t count = pool.Count();
  const TTextPool copy = pool;
  EXPECT_EQ(copy.Count(), count);
  for (size_t i = 0; i < std::size(cases); ++i) EXPECT_EQ(copy.Get(ids[i]), cases[i]);
  pool.Clear();
  EXPECT_EQ(pool.Count(), 1u);
  EXPECT_EQ(pool.Add(u"Total"), 1u);
}

// Texts added together get the ids one by one would give: equal texts inside one batch, across
// batches and already in the pool share an id, empty texts are 0, and the table grows mid-batch.
TEST(TextPool, TextsAddedTogetherGetTheIdsOfTextsAddedOneByOne) {
  TTextPool together, alone;
  std::vector<std::u16string> texts;
  for (int i = 0; i < 3000; ++i) {
    texts.push_back(i % 5 == 0 ? u""
                               : u"t" + std::u16string(1, char16_t(u'a' + i % 7)) + char16_t(0x100 + i / 3));
  }
  texts.push_back(std::u16string(20000, u'q'));
  together.Add(u"t" + std::u16string(1, u'b') + char16_t(0x100));  // already there before the batch
  alone.Add(u"t" + std::u16string(1, u'b') + char16_t(0x100));
  std::vector<std::u16string_view> views(texts.begin(), texts.end());
  std::vector<uint32_t> ids(views.size());
  together.AddAll(views.data(), views.size(), ids.data());
  for (size_t i = 0; i < texts.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(ids[i], alone.Add(texts[i]));
    EXPECT_EQ(together.Get(ids[i]), texts[i]);
  }
  EXPECT_EQ(together.Count(), alone.Count());
}

// A row's cells set together read back as set one by one, and a bad style index changes nothing.
TEST(SheetGridData, RowCellsSetTogetherReadBackAndKeepSourcesShown) {
  TSheetGridData g;
  g.SetColumnCount(40);
  g.SetRowCount(3);
  const uint32_t bold = g.InternStyle([] {
    sheetgrid::TCellStyle s;
    s.FontStyle = sheetgrid::fsBold;
    return s;
  }());
  std::vector<int> cols;
  std::vector<std::u16string> texts;
  std::vector<uint32_t> styles;
  for (int c = 0; c < 37; ++c) {
    cols.push_back(c);
    texts.push_back(c % 3 == 0 ? u"same" : u"c" + std::u16string(1, char16_t(u'A' + c)));
    styles.push_back(c % 2 ? bold : 0);
  }
  TCellSource s;
  s.Kind = TCellSource::skText;
  s.Text = s.Shown = u"old";
  g.SetCells(5, 1, u"old");
  g.SetSource(5, 1, s);
  std::vector<std::u16string_view> views(texts.begin(), texts.end());
  g.SetRowCells(1, cols.data(), views.data(), styles.data(), cols.size());
  for (int c = 0; c < 37; ++c) {
    SCOPED_TRACE(c);
    EXPECT_EQ(g.CellText(c, 1), texts[static_cast<size_t>(c)]);
    EXPECT_EQ(g.StyleIndex(c, 1), styles[static_cast<size_t>(c)]);
  }
  EXPECT_FALSE(g.Unchanged(5, 1));
  EXPECT_EQ(g.Source(5, 1)->Shown, u"old");
  const uint32_t badStyle[] = {0, 99};
  const int badCols[] = {0, 1};
  const std::u16string_view badTexts[] = {u"x", u"y"};
  EXPECT_THROW(g.SetRowCells(2, badCols, badTexts, badStyle, 2), sheetgrid::ESheetGridError);
  EXPECT_EQ(g.CellText(0, 2), u"");
}

TEST(SheetGridData, CellTextsAndSourcesKeepTheirTextsThroughEditsCopiesAndClear) {
  TSheetGridData g;
  g.SetColumnCount(5);
  g.SetRowCount(5);
  g.SetCells(1, 1, u"same");
  g.SetCells(2, 1, std::u16string(u"same"));
  g.SetCells(3, 1, u"other");
  TCellSource s;
  s.Kind = TCellSource::skFormula;
  s.ResultKind = TCellSource::skNumber;
  s.Number = 2.5;
  s.Formula = u"=A1*2";
  s.NumberFormat = u"0.00";
  s.Shown = u"same";
  s.HAlign = 3;
  s.ShownHAlign = sheetgrid::TTextAlign::Trailing;
  s.WrapText = true;
  s.BorderStyles[2] = 5;
  s.BorderColors[2] = 0xFF112233;
  g.SetSource(1, 1, s);
  TCellSource t;
  t.Kind = TCellSource::skText;
  t.Text = u"other";
  t.Shown = u"other";
  g.SetSource(3, 1, t);
  EXPECT_EQ(g.SourceCount(), 2);
  EXPECT_TRUE(g.Unchanged(1, 1));
  EXPECT_TRUE(g.Unchanged(3, 1));
  EXPECT_FALSE(g.Unchanged(2, 1));  // a text but no source

  const std::optional<TCellSource> back = g.Source(1, 1);
  ASSERT_TRUE(back.has_value());
  EXPECT_EQ(back->Kind, TCellSource::skFormula);
  EXPECT_EQ(back->ResultKind, TCellSource::skNumber);
  EXPECT_EQ(back->Number, 2.5);
  EXPECT_EQ(back->Formula, u"=A1*2");
  EXPECT_EQ(back->NumberFormat, u"0.00");
  EXPECT_EQ(back->Shown, u"same");
  EXPECT_EQ(back->HAlign, 3);
  EXPECT_EQ(back->ShownHAlign, sheetgrid::TTextAlign::Trailing);
  EXPECT_TRUE(back->WrapText);
  EXPECT_EQ(back->BorderStyles[2], 5);
  EXPECT_EQ(back->BorderColors[2], 0xFF112233u);
  EXPECT_EQ(back->BorderStyles[0], 0);
  EXPECT_EQ(g.Source(3, 1)->BorderColors[2], sheetgrid::kBlack);
  EXPECT_FALSE(g.Source(2, 1).has_value());

  // An edit changes the cell, not its source, and not the cell that held the same text.
  g.SetCells(1, 1, u"edited");
  EXPECT_EQ(g.Cells(1, 1), u"edited");
  EXPECT_EQ(g.Cells(2, 1), u"same");
  EXPECT_FALSE(g.Unchanged(1, 1));
  EXPECT_EQ(g.Source(1, 1)->Shown, u"same");
  g.SetCells(1, 1, u"same");
  EXPECT_TRUE(g.Unchanged(1, 1));

  // A copy is a grid of its own.
  TSheetGridData copy = g;
  g.SetCells(3, 1, u"changed");
  EXPECT_EQ(copy.Cells(3, 1), u"other");
  EXPECT_TRUE(copy.Unchanged(3, 1));
  EXPECT_EQ(copy.Source(1, 1)->Formula, u"=A1*2");

  // Rows and columns cut away take their sources; RemoveSource forgets one.
  g.RemoveSource(3, 1);
  EXPECT_EQ(g.SourceCount(), 1);
  g.SetColumnCount(1);
  EXPECT_EQ(g.SourceCount(), 0);
  g.Clear();
  EXPECT_EQ(g.Cells(2, 1), u"");
  EXPECT_FALSE(g.HasCell(2, 1));
}

// Every kind of source reads back with the fields its kind uses, whether it was set before or after
// the cell's text, and the text it was shown with survives the cell's edits and a replaced source.
TEST(SheetGridData, SourcesOfEveryKindReadBackAndKeepTheirShownText) {
  struct TCase {
    TCellSource::TKind Kind, Result;
    double Number;
    std::u16string Text, Formula, Shown;
    bool TextFirst;  // the cell's text is set before its source
  };
  const TCase cases[] = {
      {TCellSource::skNumber, TCellSource::skBlank, -0.1, u"", u"", u"-0.10", true},
      {TCellSource::skNumber, TCellSource::skBlank, 1e300, u"", u"", u"1E+300", false},
      {TCellSource::skText, TCellSource::skBlank, 0, u" padded ", u"", u"padded", true},
      {TCellSource::skText, TCellSource::skBlank, 0, u"same", u"", u"same", false},
      {TCellSource::skBoolean, TCellSource::skBlank, 1, u"", u"", u"TRUE", true},
      {TCellSource::skError, TCellSource::skBlank, 0, u"#N/A", u"", u"#N/A", true},
      {TCellSource::skFormula, TCellSource::skText, 0, u"abc", u"=A1&\"c\"", u"abc", false},
      {TCellSource::skFormula, TCellSource::skError, 0, u"#DIV/0!", u"=1/0", u"#DIV/0!", true},
      {TCellSource::skFormula, TCellSource::skNumber, 41.5, u"", u"=SUM(1,", u"41.5", true},
      {TCellSource::skFormula, TCellSource::skBlank, 0, u"", u"=B9", u"", false},
      // Plain texts and numbers shown as themselves, and near misses.
      {TCellSource::skNumber, TCellSource::skBlank, 12.25, u"", u"", u"12.25", true},
      {TCellSource::skNumber, TCellSource::skBlank, -7, u"", u"", u"-7", true},
      {TCellSource::skNumber, TCellSource::skBlank, -0.0, u"", u"", u"0", true},
      {TCellSource::skNumber, TCellSource::skBlank, 0.1 + 0.2, u"", u"", u"0.3", true},
      {TCellSource::skNumber, TCellSource::skBlank, 1234, u"", u"", u"1,234", true},
      {TCellSource::skNumber, TCellSource::skBlank, 1.5, u"", u"", u"1.50", true},
      {TCellSource::skText, TCellSource::skBlank, 0, u"plain", u"", u"plain", true},
      {TCellSource::skText, TCellSource::skBlank, 0, u"", u"", u"", true},
      {TCellSource::skText, TCellSource::skBlank, 0, u"12", u"", u"12", true},
  };
  TSheetGridData g;
  g.SetColumnCount(2);
  g.SetRowCount(static_cast<int>(std::size(cases)));
  for (int i = 0; i < static_cast<int>(std::size(cases)); ++i) {
    const TCase& c = cases[i];
    TCellSource s;
    s.Kind = c.Kind;
    s.ResultKind = c.Result;
    s.Number = c.Number;
    s.Text = c.Text;
    s.Formula = c.Formula;
    s.Shown = c.Shown;
    s.NumberFormat = i % 2 ? u"0.00" : u"General";
    if (c.TextFirst) g.SetCells(1, i, c.Shown);
    g.SetSource(1, i, s);
    if (!c.TextFirst) g.SetCells(1, i, c.Shown);
  }
  for (int i = 0; i < static_cast<int>(std::size(cases)); ++i) {
    SCOPED_TRACE(i);
    const TCase& c = cases[i];
    EXPECT_TRUE(g.Unchanged(1, i));
    const std::optional<TCellSource> back = g.Source(1, i);
    ASSERT_TRUE(back.has_value());
    EXPECT_EQ(back->Kind, c.Kind);
    EXPECT_EQ(back->ResultKind, c.Result);
    EXPECT_EQ(std::bit_cast<uint64_t>(back->Number), std::bit_cast<uint64_t>(c.Number));
    EXPECT_EQ(back->Text, c.Text);
    EXPECT_EQ(back->Formula, c.Formula);
    EXPECT_EQ(back->Shown, c.Shown);
    EXPECT_EQ(back->NumberFormat, i % 2 ? u"0.00" : u"General");
    g.SetCells(1, i, u"typed");
    EXPECT_FALSE(g.Unchanged(1, i));
    EXPECT_EQ(g.Source(1, i)->Shown, c.Shown);
    g.SetCell(1, i, c.Shown, 0);
    EXPECT_TRUE(g.Unchanged(1, i));
  }
  // A source set again over an edited cell takes the new shown text.
  g.SetCells(1, 0, u"edited");
  TCellSource again = *g.Source(1, 0);
  again.Shown = u"edited";
  g.SetSource(1, 0, again);
  EXPECT_TRUE(g.Unchanged(1, 0));
  g.SetCells(1, 0, u"-0.10");
  EXPECT_FALSE(g.Unchanged(1, 0));
  EXPECT_EQ(g.Source(1, 0)->Shown, u"edited");
}

TEST(SheetGridData, TakenContentsReplaceTheGridAsOneChangeAndKeepItsListener) {
  TSheetGridData shown;
  shown.SetColumnCount(3);
  shown.SetRowCount(3);
  shown.SetCells(1, 1, u"before");
  int told = 0;
  shown.OnChange = [&told] { ++told; };
  const uint64_t version = shown.Version();

  TSheetGridData loaded;
  loaded.SetColumnCount(4);
  loaded.SetRowCount(200);
  loaded.SetCells(3, 199, u"after");
  loaded.MergeCells(1, 1, 2, 2);
  shown.TakeContents(std::move(loaded));
  EXPECT_EQ(told, 1);
  EXPECT_GT(shown.Version(), version);
  EXPECT_EQ(shown.RowCount(), 200);
  EXPECT_EQ(shown.Cells(3, 199), u"after");
  EXPECT_EQ(shown.Cells(1, 1), u"");
  EXPECT_EQ(shown.MergeInfo(2, 2).BaseCol, 1);
  EXPECT_EQ(loaded.RowCount(), 0);
  shown.SetCells(2, 2, u"x");
  EXPECT_EQ(told, 2);
}

// Swapped contents go both ways, sources and merges with them; each grid keeps its own listener and is
// told once, and neither version goes back (a version seen before never comes round again).
TEST(SheetGridData, SwappedContentsGoBothWaysAndEachGridKeepsItsListener) {
  TSheetGridData shown;
  shown.SetColumnCount(3);
  shown.SetRowCount(3);
  shown.SetCells(1, 1, u"before");
  TCellSource source;
  source.Kind = TCellSource::skText;
  source.Text = source.Shown = u"before";
  shown.SetSource(1, 1, source);
  int toldShown = 0, toldHeld = 0;
  shown.OnChange = [&toldShown] { ++toldShown; };

  TSheetGridData held;
  held.SetColumnCount(4);
  held.SetRowCount(200);
  held.SetCells(3, 199, u"after");
  held.MergeCells(1, 1, 2, 2);
  held.OnChange = [&toldHeld] { ++toldHeld; };
  const uint64_t before = std::max(shown.Version(), held.Version());

  shown.SwapContents(held);
  EXPECT_EQ(toldShown, 1);
  EXPECT_EQ(toldHeld, 1);
  EXPECT_GT(shown.Version(), before);
  EXPECT_GT(held.Version(), before);
  EXPECT_EQ(shown.RowCount(), 200);
  EXPECT_EQ(shown.Cells(3, 199), u"after");
  EXPECT_EQ(shown.MergeInfo(2, 2).BaseCol, 1);
  EXPECT_FALSE(shown.Source(1, 1).has_value());
  EXPECT_EQ(held.RowCount(), 3);
  EXPECT_EQ(held.Cells(1, 1), u"before");
  EXPECT_TRUE(held.Unchanged(1, 1));

  // Back again: the first grid is whole as it was, and still tells its own listener.
  const uint64_t swapped = shown.Version();
  shown.SwapContents(held);
  EXPECT_GT(shown.Version(), swapped);
  EXPECT_EQ(shown.Cells(1, 1), u"before");
  EXPECT_TRUE(shown.Unchanged(1, 1));
  EXPECT_EQ(shown.MergeInfo(2, 2).BaseCol, 2);
  EXPECT_EQ(held.Cells(3, 199), u"after");
  shown.SetCells(2, 2, u"x");
  EXPECT_EQ(toldShown, 3);
  EXPECT_EQ(toldHeld, 2);
}

// Cells read as plain texts, or as numbers whose shown text reads back as the number, keep their
// sources without room of their own; an edit moves such a source out of the cell, value intact.
TEST(SheetGridData, PlainTextsAndNumbersKeepTheirSourcesInTheCell) {
  constexpr int kRows = 20000;
  auto fill = [](TSheetGridData& g, bool plain) {
    g.SetColumnCount(2);
    g.SetRowCount(kRows);
    TCellSource s;
    s.NumberFormat = u"General";
    for (int r = 0; r < kRows; ++r) {
      s.Kind = TCellSource::skNumber;
      s.Number = r + 0.5;
      const std::string digits = std::to_string(r) + ".5";
      // "~12.5" is no plain number: the source needs room of its own.
      s.Shown = (plain ? u"" : u"~") + std::u16string(digits.begin(), digits.end());
      g.SetCells(0, r, s.Shown);
      g.SetSource(0, r, s);
      s.Kind = TCellSource::skText;
      s.Text = s.Shown = u"w" + std::u16string(digits.begin(), digits.end());
      if (!plain) s.Text += u"!";
      g.SetCells(1, r, s.Shown);
      g.SetSource(1, r, s);
    }
  };
  TSheetGridData plain, kept;
  fill(plain, true);
  fill(kept, false);
  // Two 16-byte sources a row saved.
  EXPECT_LE(plain.CellBytes() + kRows * 2 * 16, kept.CellBytes());
  EXPECT_EQ(plain.SourceCount(), 2 * kRows);
  EXPECT_TRUE(plain.ShowsReadNumber(0, 123));
  EXPECT_FALSE(plain.ShowsReadNumber(1, 123));
  plain.SetCells(0, 123, u"typed");
  plain.SetCells(1, 123, u"typed");
  EXPECT_FALSE(plain.ShowsReadNumber(0, 123));
  EXPECT_EQ(plain.Source(0, 123)->Number, 123.5);
  EXPECT_EQ(plain.Source(0, 123)->Shown, u"123.5");
  EXPECT_EQ(plain.Source(1, 123)->Text, u"w123.5");
  EXPECT_EQ(plain.Source(1, 123)->Kind, TCellSource::skText);
  EXPECT_EQ(plain.Source(1, 123)->NumberFormat, u"General");
  plain.SetCells(0, 123, u"123.5");
  EXPECT_TRUE(plain.ShowsReadNumber(0, 123));
  EXPECT_EQ(plain.Source(0, 124)->Number, 124.5);
}

// Two grids of two columns and `rows` rows, one given sources one way and one the other.
void SizeBoth(TSheetGridData& a, TSheetGridData& b, int rows) {
  for (TSheetGridData* g : {&a, &b}) {
    g->SetColumnCount(2);
    g->SetRowCount(rows);
  }
}

// A reader's plain sources kept in the cell with a look made once read back as SetSource keeps them; a
// number whose text does not read back as it is refused and nothing is kept.
TEST(SheetGridData, InlineSourcesOfAReaderAreTheSourcesSetSourceKeeps) {
  TCellSource look;
  look.NumberFormat = u"0.00";
  look.HAlign = 3;
  look.ShownHAlign = sheetgrid::TTextAlign::Trailing;
  look.BorderStyles[1] = 2;
  struct TCase {
    const char16_t* text;
    bool number;
    double value;
    bool inlined;
  } const cases[] = {{u"12.5", true, 12.5, true},   {u"-3", true, -3, true},
                     {u"12.50", true, 12.5, true},  {u"1,234", true, 1234, false},
                     {u"12.5", true, 12.25, false}, {u"2020-01-05", true, 43835, false},
                     {u"alpha", false, 0, true}};
  TSheetGridData viaLook, viaSource;
  SizeBoth(viaLook, viaSource, static_cast<int>(std::size(cases)));
  const uint32_t id = viaLook.SourceLook(look);
  for (int r = 0; r < static_cast<int>(std::size(cases)); ++r) {
    const TCase& c = cases[r];
    SCOPED_TRACE(r);
    TCellSource s = look;
    s.Kind = c.number ? TCellSource::skNumber : TCellSource::skText;
    s.Number = c.value;
    if (!c.number) s.Text = c.text;
    s.Shown = c.text;
    viaLook.SetCells(1, r, c.text);
    viaSource.SetCells(1, r, c.text);
    viaSource.SetSource(1, r, s);
    EXPECT_EQ(viaLook.SetInlineSource(1, r, c.number, c.value, id), c.inlined);
    if (!c.inlined) {
      EXPECT_FALSE(viaLook.Source(1, r).has_value());
      continue;
    }
    const std::optional<TCellSource> got = viaLook.Source(1, r), want = viaSource.Source(1, r);
    ASSERT_TRUE(got && want);
    EXPECT_EQ(got->Kind, want->Kind);
    EXPECT_EQ(got->Number, want->Number);
    EXPECT_EQ(got->Text, want->Text);
    EXPECT_EQ(got->Shown, want->Shown);
    EXPECT_EQ(got->NumberFormat, u"0.00");
    EXPECT_EQ(got->HAlign, 3);
    EXPECT_EQ(got->BorderStyles[1], 2);
    EXPECT_EQ(viaLook.ShowsReadNumber(1, r), viaSource.ShowsReadNumber(1, r));
  }
}

// A reader's number (or date) source set with a look made once is the source SetSource keeps: in the
// cell when its text reads back as the number, else kept apart; a cell that had a source shown with
// another text loses that text; an edit afterwards keeps the text the cell was read with.
TEST(SheetGridData, NumberSourcesOfAReaderAreTheSourcesSetSourceKeeps) {
  TCellSource look;
  look.NumberFormat = u"yyyy-mm-dd";
  look.HAlign = 2;
  look.ShownHAlign = sheetgrid::TTextAlign::Trailing;
  look.BorderStyles[3] = 1;
  struct TCase {
    const char16_t* text;
    double value;
    bool hadSource;  // the cell had a kept source shown with another text
  } const cases[] = {{u"43835", 43835, false}, {u"2020-01-05", 43835, false},  {u"12.50", 12.5, false},
                     {u"1,234", 1234, false},  {u"2020-01-05", 43835.5, true}, {u"7", 7, true}};
  TSheetGridData viaLook, viaSource;
  SizeBoth(viaLook, viaSource, static_cast<int>(std::size(cases)));
  const uint32_t id = viaLook.SourceLook(look);
  for (int r = 0; r < static_cast<int>(std::size(cases)); ++r) {
    const TCase& c = cases[r];
    SCOPED_TRACE(r);
    TCellSource s = look;
    s.Kind = TCellSource::skNumber;
    s.Number = c.value;
    s.Shown = c.text;
    for (TSheetGridData* g : {&viaLook, &viaSource}) {
      g->SetCells(1, r, c.text);
      if (c.hadSource) {
        TCellSource before = s;
        before.Kind = TCellSource::skText;
        before.Text = u"old";
        before.Shown = u"old";
        g->SetSource(1, r, before);
      }
    }
    viaSource.SetSource(1, r, s);
    viaLook.SetNumberSource(1, r, c.value, id);
    for (int edited = 0; edited < 2; ++edited) {
      SCOPED_TRACE(edited);
      const std::optional<TCellSource> got = viaLook.Source(1, r), want = viaSource.Source(1, r);
      ASSERT_TRUE(got && want);
      EXPECT_EQ(got->Kind, TCellSource::skNumber);
      EXPECT_EQ(got->Number, c.value);
      EXPECT_EQ(got->Shown, c.text);
      EXPECT_EQ(got->Shown, want->Shown);
      EXPECT_EQ(got->Text, want->Text);
      EXPECT_EQ(got->NumberFormat, u"yyyy-mm-dd");
      EXPECT_EQ(got->HAlign, 2);
      EXPECT_EQ(got->BorderStyles[3], 1);
      EXPECT_EQ(viaLook.Unchanged(1, r), edited == 0);
      EXPECT_EQ(viaLook.ShowsReadNumber(1, r), viaSource.ShowsReadNumber(1, r));
      viaLook.SetCells(1, r, u"typed");
      viaSource.SetCells(1, r, u"typed");
    }
  }
  EXPECT_EQ(viaLook.SourceCount(), viaSource.SourceCount());
  EXPECT_THROW(viaLook.SetNumberSource(1, 0, 1, id + 1), sheetgrid::ESheetGridError);
}

// A number text keeps its source in the cell only when it reads back as that very double: the value
// the full decimal conversion gives, to the last bit, whether the text is short or long, rounds up or
// down, or has a point at either end; the neighbouring double is refused.
TEST(SheetGridData, InlineNumbersReadBackAsTheFullDecimalConversion) {
  const char* const texts[] = {"0.1",
                               "0.3",
                               "2.675",
                               "123456789012.345",
                               "999999999999999",
                               "1e",
                               "-0",
                               "1.",
                               ".5",
                               "-.5",
                               "0.000000000000001",
                               "9007199254740993",
                               "0.12345678901234567",
                               "007",
                               "4.35",
                               "-1234.5678"};
  TSheetGridData g;
  g.SetColumnCount(1);
  g.SetRowCount(static_cast<int>(std::size(texts)));
  TCellSource look;
  look.NumberFormat = u"General";
  const uint32_t id = g.SourceLook(look);
  for (int r = 0; r < static_cast<int>(std::size(texts)); ++r) {
    const std::string text = texts[r];
    SCOPED_TRACE(text);
    const std::u16string shown(text.begin(), text.end());
    char* end = nullptr;
    const double exact = std::strtod(text.c_str(), &end);
    const bool number = *end == 0;
    g.SetCells(0, r, shown);
    EXPECT_FALSE(g.SetInlineSource(0, r, true, std::nextafter(exact, 1e300), id));
    EXPECT_EQ(g.SetInlineSource(0, r, true, exact, id), number);
    if (!number) continue;
    ASSERT_TRUE(g.Source(0, r).has_value());
    EXPECT_EQ(std::bit_cast<uint64_t>(g.Source(0, r)->Number), std::bit_cast<uint64_t>(exact));
    EXPECT_TRUE(g.ShowsReadNumber(0, r));
  }
}

// ---- Fault: a formula with a number result that the grid shows as its own text counted as a shown
// number, so a narrow column drew it as "####" ----

// A formula counts as a shown number when it shows its number result, not when it shows its text.
TEST(SheetGridData, AFormulaShownAsItsTextIsNoShownNumber) {
  struct TCase {
    const char16_t* Shown;
    TCellSource::TKind ResultKind;
    bool Number;
  } const cases[] = {
      {u"54", TCellSource::skNumber, true},
      {u"=SUM(A1:A8)", TCellSource::skNumber, false},
      {u"=A1&\"x\"", TCellSource::skText, false},
      {u"total", TCellSource::skText, false},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(&c - cases);
    TSheetGridData g;
    g.SetColumnCount(2);
    g.SetRowCount(2);
    TCellSource s;
    s.Kind = TCellSource::skFormula;
    s.ResultKind = c.ResultKind;
    s.Number = 54;
    s.Formula = u"=SUM(A1:A8)";
    s.Shown = c.Shown;
    g.SetCells(1, 1, s.Shown);
    g.SetSource(1, 1, s);
    EXPECT_EQ(g.ShowsReadNumber(1, 1), c.Number);
  }
}

}  // namespace

// The margin column left of the cells (column 0, empty in a sheet's grid) takes no room in the rows; a
// cell written into it later finds every other cell, style and source where it was.
TEST(SheetGridData, AnEmptyMarginColumnTakesNoRoomAndAWriteIntoItMovesNothing) {
  constexpr int kRows = 10000;
  auto fill = [](TSheetGridData& g, int first) {
    g.SetColumnCount(4);
    g.SetRowCount(kRows);
    const uint32_t bold = g.InternStyle([] {
      sheetgrid::TCellStyle s;
      s.FontStyle = sheetgrid::fsBold;
      return s;
    }());
    TCellSource s;
    s.Kind = TCellSource::skNumber;
    s.NumberFormat = u"0.0";
    for (int r = 0; r < kRows; ++r) {
      const std::string digits = std::to_string(r);
      const std::u16string text(digits.begin(), digits.end());
      for (int c = first; c < first + 3; ++c)
        g.SetCell(c, r, text + u"." + char16_t(u'1' + c - first), r % 2 ? bold : 0);
      s.Number = r;
      s.Shown = text + u".0";
      g.SetCells(first + 2, r, s.Shown);
      g.SetSource(first + 2, r, s);
    }
  };
  TSheetGridData fromOne, fromZero;
  fill(fromOne, 1);
  fill(fromZero, 0);
  // Three cells a row either way: no room for the empty column 0.
  EXPECT_EQ(fromOne.CellBytes(), fromZero.CellBytes());
  EXPECT_EQ(fromOne.CellText(0, 5), u"");
  EXPECT_FALSE(fromOne.HasCell(0, 5));

  fromOne.SetCells(0, 77, u"margin");
  fromOne.SetColors(0, 78, 0xFF00FF00);
  EXPECT_EQ(fromOne.Cells(0, 77), u"margin");
  EXPECT_EQ(fromOne.Colors(0, 78), 0xFF00FF00u);
  EXPECT_FALSE(fromOne.HasCell(0, 76));
  for (int r : {0, 76, 77, 78, kRows - 1}) {
    SCOPED_TRACE(r);
    const std::string digits = std::to_string(r);
    const std::u16string text(digits.begin(), digits.end());
    EXPECT_EQ(fromOne.Cells(1, r), text + u".1");
    EXPECT_EQ(fromOne.Cells(2, r), text + u".2");
    EXPECT_EQ(fromOne.FontStyles(2, r), r % 2 ? sheetgrid::fsBold : 0);
    EXPECT_EQ(fromOne.Cells(3, r), text + u".0");
    ASSERT_TRUE(fromOne.Source(3, r).has_value());
    EXPECT_EQ(fromOne.Source(3, r)->Number, r);
    EXPECT_TRUE(fromOne.Unchanged(3, r));
  }
  EXPECT_EQ(fromOne.SourceCount(), kRows);
  fromOne.SetColumnCount(2);  // cut to columns 0 and 1
  EXPECT_EQ(fromOne.Cells(1, 9), u"9.1");
  EXPECT_EQ(fromOne.Cells(2, 9), u"");
  fromOne.Clear();
  EXPECT_EQ(fromOne.Cells(1, 9), u"");
  fromOne.SetCells(1, 9, u"again");
  EXPECT_EQ(fromOne.Cells(1, 9), u"again");
}
