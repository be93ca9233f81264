// Custom table styles as values (sections, equality, hashes, clones) and through the file object (get,
// set, delete by name or position, clear); the chart entry points' checks.
#include "workbook/model/custom_table_style.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>

#include "platform/rtl/unicode.h"
#include "tests/workbook/foundations/xls_error_of.h"
#include "workbook/charts/chart_options.h"
#include "workbook/charts/xlsx_chart_space.h"
#include "workbook/foundations/exceptions.h"
#include "workbook/foundations/xls_adapter_errors.h"
#include "workbook/model/chart_access.h"
#include "workbook/model/excel_chart.h"
#include "workbook/model/facade/xls_file.h"
#include "workbook/model/facade/xls_file_internals.h"
#include "workbook/model/sheet.h"

namespace workbook {
namespace {

// Checks custom table styles as free-standing values, then as entries of a workbook's style list,
// and finally which chart a sheet or object hands over. A style has 28 section slots, counted from
// 0, that are null or hold a format; apply flags decide which font and border values count in
// comparisons. The file object matches styles by name without regard to case and counts styles,
// sheets and objects from 1, while the internal workbook counts sheets from 0. ChooseChart finds a
// chart and the cells it reads; GetChart hands over an adapter with both.
std::string CustomTableStyleFixture(const char* path) { return std::string(TESS_SOURCE_DIR) + path; }

TEST(CustomTableStyle, NewStyleAndSectionChecks) {
  std::shared_ptr<ICustomTableStyle> s = CreateCustomTableStyle();
  EXPECT_EQ(s->SectionCount(), 28);
  EXPECT_TRUE(s->GetName().empty());
  EXPECT_FALSE(s->GetPivot());
  EXPECT_FALSE(s->GetTable());
  // An unused slot within the range reads as null; an index off the range, such as 28 or -1, is an
  // error with code 5 for reading, creating and deleting alike.
  for (int32_t i = 0; i < 28; ++i) EXPECT_EQ(s->GetSection(i), nullptr);
  EXPECT_EQ(CoreOrXlsErrorOf([&] { s->GetSection(28); }), 5);
  EXPECT_EQ(CoreOrXlsErrorOf([&] { s->CreateSection(-1); }), 5);
  EXPECT_EQ(CoreOrXlsErrorOf([&] { s->DeleteSection(28); }), 5);
  // That the call throws is shown by the code check above; this reads the wording, which must
  // carry the parameter's name, the value and the range 0 - 27.
  try {
    s->GetSection(28);
  } catch (const EVadiDazCoreException& e) {
    EXPECT_EQ(e.Message(), u"Invalid value for parameter \"section\": 28 is not on the range 0 - 27");
  }
  // Treat this reference as gone once the slot is created again: the section it names is replaced,
  // and BandSize reads 0 instead of 2.
  TCustomTableStyleSection& first = s->CreateSection(5);
  first.BandSize = 2;
  EXPECT_EQ(s->CreateSection(5).BandSize, 0) << "creating again replaces the section with an empty one";
  s->DeleteSection(5);
  EXPECT_EQ(s->GetSection(5), nullptr);
}

TEST(CustomTableStyle, EqualityIgnoresNameCaseAndHashesAlike) {
  std::shared_ptr<ICustomTableStyle> a = CreateCustomTableStyle();
  std::shared_ptr<ICustomTableStyle> b = CreateCustomTableStyle();
  a->SetName(u"Striped");
  b->SetName(u"STRIPED");
  // A created section brings its Format with it, so the flags can be set at once.
  a->CreateSection(1).Format->ApplyFont.Style = true;
  b->CreateSection(1).Format->ApplyFont.Style = true;
  EXPECT_TRUE(a->Equals(*b));
  // Equal styles must hash alike, so the hash has to ignore the case of the name just as Equals
  // does.
  EXPECT_EQ(a->GetHashCode(), b->GetHashCode());
  b->SetPivot(true);
  EXPECT_FALSE(a->Equals(*b));
  b->SetPivot(false);
  // Even a section with nothing set in it differs from an empty slot.
  b->CreateSection(2);
  EXPECT_FALSE(a->Equals(*b)) << "a section present on one side only";

  // A clone changed afterwards leaves its source as it was.
  std::shared_ptr<ICustomTableStyle> c = a->Clone();
  EXPECT_TRUE(c->Equals(*a));
  c->SetName(u"Other");
  // Sections are reached through pointers, so a clone that copied only the pointers would write
  // this 3 into the source as well.
  c->GetSection(1)->BandSize = 3;
  c->SetTable(true);
  EXPECT_EQ(a->GetName(), u"Striped");
  EXPECT_EQ(a->GetSection(1)->BandSize, 0);
  EXPECT_FALSE(a->GetTable());
}

TEST(TableFormat, ValuesCountOnlyWhereTheirFlagsApply) {
  TTableFormat a, b;
  a.Font.Color = TExcelColor::FromArgb(0xFF0000);
  EXPECT_TRUE(a.Equals(b)) << "the colour flag is off in both";
  // The hash has to leave out the colour while its flag is off; otherwise two equal formats would
  // hash differently.
  EXPECT_EQ(a.GetHashCode(), b.GetHashCode());
  // With the flag on in both, the flags agree and the colour value alone makes the difference.
  a.ApplyFont.Color = b.ApplyFont.Color = true;
  EXPECT_FALSE(a.Equals(b));
  TTableFormat c, d;
  // None of the ApplyFill flags is on in either format, yet the pattern counts, unlike the font
  // colour above.
  c.Fill.Pattern = 2;
  EXPECT_FALSE(c.Equals(d)) << "the fill is always compared";
  TTableFormat e, f;
  // The shared horizontal flag lets that border's value count; the left border stays masked, so
  // its style 5 changes nothing.
  e.ApplyBorders.Horizontal = f.ApplyBorders.Horizontal = true;
  e.Borders.Left.Style = 5;  // its flag is off
  EXPECT_TRUE(e.Equals(f));
  // The flag is enough for this: no horizontal style has been set yet.
  EXPECT_TRUE(e.HasBorders());
  e.Borders.Horizontal.Style = 1;
  EXPECT_FALSE(e.Equals(f));
  std::unique_ptr<TTableFormat> clone = e.Clone();
  EXPECT_TRUE(clone->Equals(e));
  EXPECT_EQ(clone->GetHashCode(), e.GetHashCode());
  EXPECT_FALSE(clone->HasFont());
}

// Each apply flag on its own makes two formats differ, whatever their values; equal formats hash alike.
TEST(TableFormat, EachApplyFlagIsPartOfTheValue) {
  using TSet = void (*)(TTableFormat&);
  // The lambdas capture nothing, so they convert to the plain function pointer TSet. A flag added
  // to TTableFormat is tested here only once it has an entry of its own.
  const std::pair<const char*, TSet> flags[] = {
      {"font colour", [](TTableFormat& f) { f.ApplyFont.Color = true; }},
      {"font style", [](TTableFormat& f) { f.ApplyFont.Style = true; }},
      {"strike-out", [](TTableFormat& f) { f.ApplyFont.StrikeOut = true; }},
      {"underline", [](TTableFormat& f) { f.ApplyFont.Underline = true; }},
      {"fill pattern", [](TTableFormat& f) { f.ApplyFill.Pattern = true; }},
      {"fill foreground", [](TTableFormat& f) { f.ApplyFill.FgColor = true; }},
      {"fill background", [](TTableFormat& f) { f.ApplyFill.BgColor = true; }},
      {"left border", [](TTableFormat& f) { f.ApplyBorders.Left = true; }},
      {"top border", [](TTableFormat& f) { f.ApplyBorders.Top = true; }},
      {"right border", [](TTableFormat& f) { f.ApplyBorders.Right = true; }},
      {"bottom border", [](TTableFormat& f) { f.ApplyBorders.Bottom = true; }},
      {"vertical border", [](TTableFormat& f) { f.ApplyBorders.Vertical = true; }},
      {"horizontal border", [](TTableFormat& f) { f.ApplyBorders.Horizontal = true; }},
  };
  for (const auto& [name, set] : flags) {
    SCOPED_TRACE(name);
    // New formats in each round, so the flag under test is the only difference between them.
    TTableFormat a, b;
    set(a);
    EXPECT_FALSE(a.Equals(b));
    // Asked from both sides, because a comparison that looked only at the flags of its left
    // operand could pass one way and fail the other.
    EXPECT_FALSE(b.Equals(a));
    set(b);
    // Setting the flag in the second format too restores equality, which shows that the flag alone
    // made the difference.
    EXPECT_TRUE(a.Equals(b));
    EXPECT_EQ(a.GetHashCode(), b.GetHashCode());
  }
}

// Opens the workbook anew for each test, so styles replaced, added or cleared in one do not reach
// another.
class TableStylesFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    xls.Open(CustomTableStyleFixture("/tests/fixtures/tables/tables.xlsx"));
    xls.SetActiveSheet(1);
  }
  TXlsFile xls;
};

TEST_F(TableStylesFixture, TheFileStyleReadsBackSectionBySection) {
  // Looked up in lower case; the style found keeps the spelling of the file.
  std::shared_ptr<ICustomTableStyle> s = xls.GetTableStyle(u"mystyle");
  ASSERT_TRUE(s);
  EXPECT_EQ(s->GetName(), u"MyStyle");
  EXPECT_FALSE(s->GetPivot());
  // One comparison covers both directions: sections 0 and 5 must be there and the other 26 must be
  // null.
  for (int32_t i = 0; i < 28; ++i) EXPECT_EQ(s->GetSection(i) != nullptr, i == 0 || i == 5) << i;
  const TTableFormat& whole = *s->GetSection(0)->Format;
  EXPECT_TRUE(whole.ApplyFont.Style);
  EXPECT_EQ(whole.Font.Style & 2, 2) << "italic";
  EXPECT_FALSE(whole.ApplyFill.BgColor);
  // Refers into the style s, so it must not be used after section 5 of s is deleted further down.
  const TCustomTableStyleSection& stripe = *s->GetSection(5);
  EXPECT_EQ(stripe.BandSize, 2);
  EXPECT_TRUE(stripe.Format->ApplyFill.BgColor);
  EXPECT_EQ(stripe.Format->Fill.Pattern, 2);
  EXPECT_FALSE(xls.GetTableStyle(u"none"));
  EXPECT_TRUE(xls.GetTableStyleAt(1)->Equals(*s));
  EXPECT_EQ(CoreOrXlsErrorOf([&] { xls.GetTableStyleAt(2); }), 5);

  // Written back and read again, the style is equal; a new name is appended after it.
  xls.SetTableStyle(*s);
  EXPECT_EQ(xls.GetTableStyleCount(), 1) << "same name: replaced in its place";
  EXPECT_TRUE(xls.GetTableStyle(u"MyStyle")->Equals(*s));
  std::shared_ptr<ICustomTableStyle> copy = s->Clone();
  copy->SetName(u"Copy");
  copy->GetSection(5)->BandSize = 1;
  xls.SetTableStyle(*copy);
  // The changed name matches no style in the list, so this one is added at the end, as position 2.
  ASSERT_EQ(xls.GetTableStyleCount(), 2);
  EXPECT_TRUE(xls.GetTableStyleAt(2)->Equals(*copy));
  EXPECT_EQ(xls.GetTableStyleAt(1)->GetName(), u"MyStyle");
  s->SetName(u"MYSTYLE");
  s->DeleteSection(5);
  // The name still matches apart from case, so position 1 is replaced as a whole: it takes the new
  // spelling and loses section 5, with nothing merged from the old style.
  xls.SetTableStyle(*s);
  EXPECT_EQ(xls.GetTableStyleAt(1)->GetName(), u"MYSTYLE") << "replaced, keeping its position";
  EXPECT_EQ(xls.GetTableStyleAt(1)->GetSection(5), nullptr);

  std::shared_ptr<ICustomTableStyle> unnamed = CreateCustomTableStyle();
  // An empty name and one that is too long have their own codes. The limit is 255 characters: 256
  // is refused, and 255 is accepted below.
  EXPECT_EQ(CoreOrXlsErrorOf([&] { xls.SetTableStyle(*unnamed); }), 202);
  unnamed->SetName(std::u16string(256, u'n'));
  EXPECT_EQ(CoreOrXlsErrorOf([&] { xls.SetTableStyle(*unnamed); }), 158);
  unnamed->SetName(std::u16string(255, u'n'));
  xls.SetTableStyle(*unnamed);
  // Two styles before and one accepted make three, so the two refused calls added nothing.
  EXPECT_EQ(xls.GetTableStyleCount(), 3);

  xls.DeleteTableStyleAt(1);
  // Deleting moves the later styles up: "Copy" goes from position 2 to 1. Two styles are left, so
  // position 3 below is one past the end.
  EXPECT_EQ(xls.GetTableStyleAt(1)->GetName(), u"Copy");
  EXPECT_FALSE(xls.HasTableStyle(u"MyStyle"));
  EXPECT_EQ(CoreOrXlsErrorOf([&] { xls.DeleteTableStyleAt(3); }), 5);
  xls.ClearTableStyles();
  EXPECT_EQ(xls.GetTableStyleCount(), 0);
  EXPECT_EQ(CoreOrXlsErrorOf([&] { xls.GetTableStyleAt(1); }), 6) << "no style at all";
  // An empty list answers with 6, whereas a position past the end of a filled list gives 5.
  EXPECT_EQ(CoreOrXlsErrorOf([&] { xls.DeleteTableStyleAt(1); }), 6);
}

TEST(ChartAccess, ChecksComeBeforeTheChartIsHandedOver) {
  TXlsFile xls;
  xls.Open(CustomTableStyleFixture("/tests/fixtures/real/calamine/tests/any_sheets.xlsx"));
  xls.SetActiveSheet(4);
  ASSERT_EQ(xls.GetChartSheetFlag(), 1);
  const TClientAnchor anchor = TClientAnchor::Create(TWbAnchorType::MoveAndResize, 2, 0, 2, 0, 10, 0, 6, 0);
  // The anchor is valid and null options are accepted on worksheets in the next test, so the
  // refusal comes from the active sheet being a chart sheet.
  EXPECT_EQ(CoreOrXlsErrorOf([&] { xls.AddChart(anchor, nullptr, 0, false); }), 210);
  // A chart sheet's own chart is chosen without an object number.
  const std::shared_ptr<IExcelChart> own = xls.GetChart(0, u"");
  ASSERT_NE(own, nullptr);
  EXPECT_TRUE(own->IsXlsxChart());
  xls.SetActiveSheet(1);
  // Code 6 means that there are no objects to number; on a sheet that has some, a number past the
  // end gives 5.
  EXPECT_EQ(CoreOrXlsErrorOf([&] { xls.GetChart(1, u""); }), 6) << "a worksheet without objects";
  // A path skips the check; one that names no object holds no chart.
  EXPECT_EQ(xls.GetChart(1, u"\\path"), nullptr);
  EXPECT_EQ(CoreOrXlsErrorOf([&] { xls.AddChart(TClientAnchor::CreateNull(), nullptr, 0, false); }), 171);
  EXPECT_EQ(xls.GetObjectCount(), 0) << "nothing added when a check fails";
}

// A new chart on a worksheet: its chart space takes the workbook's date system, the style and the
// rounded corners, its plot area one group of the options' kind; it is the sheet's last object at the
// anchor and is handed over as an xlsx chart over the sheet's cells.
TEST(ChartAccess, AddChartPlacesANewDrawingMLChart) {
  for (const char* path : {"/tests/fixtures/charts/charts.xlsx", "/tests/fixtures/workbook/golden.xlsx"}) {
    SCOPED_TRACE(path);
    TXlsFile xls;
    xls.Open(CustomTableStyleFixture(path));
    xls.SetActiveSheet(1);
    // Must come before AddChart, since the new chart space takes the date system that the workbook
    // has at that moment.
    xls.SetDates1904(true);
    // The count depends on the file; the new chart is expected at this number plus one.
    const int32_t before = xls.GetObjectCount();
    const TClientAnchor anchor =
        TClientAnchor::Create(TWbAnchorType::MoveAndResize, 20, 0, 2, 0, 35, 0, 8, 0);
    const IChartOptions options = TChartGroupOptions::Create(TChartType::Line, 1, 0, 0, nullptr, nullptr);
    const std::shared_ptr<IExcelChart> chart = xls.AddChart(anchor, options, 105, true);
    ASSERT_NE(chart, nullptr);
    EXPECT_EQ(xls.GetObjectCount(), before + 1);
    ASSERT_TRUE(chart->IsXlsxChart());
    // An adapter holds one kind of chart, so the Biff8 pointer of an xlsx chart is null.
    EXPECT_EQ(chart->Biff8Chart(), nullptr);
    const TXlsxChartSpace& space = *chart->XlsxChart();
    EXPECT_TRUE(space.Date1904);
    EXPECT_EQ(space.Style, 105);
    EXPECT_TRUE(space.RoundedCorners);
    ASSERT_NE(space.Chart, nullptr);
    ASSERT_NE(space.Chart->PlotArea, nullptr);
    ASSERT_EQ(space.Chart->PlotArea->ChartGroups.size(), 1u);
    EXPECT_EQ(space.Chart->PlotArea->ChartGroups[0]->Kind, TChartType::Line);
    EXPECT_EQ(space.Chart->PlotArea->ChartGroups[0]->Element, u"lineChart");
    EXPECT_TRUE(space.Chart->PlotArea->ChartGroups[0]->VaryColors);
    // Compares addresses: the chart must read the sheet itself and not a copy, so that later cell
    // changes reach it. Sheet(0) is the active sheet 1.
    EXPECT_EQ(&chart->Cells(), &TXlsFileInternals::Workbook(xls).Sheet(0));
    EXPECT_TRUE(xls.GetObjectAnchor(before + 1, u"").Equals(anchor));
    // The new object hands over the same chart again.
    EXPECT_EQ(xls.GetChart(before + 1, u"")->XlsxChart(), chart->XlsxChart());
    // A plain style number stays as it is; a number past the styles is style 2.
    EXPECT_EQ(xls.AddChart(anchor, nullptr, 7, false)->XlsxChart()->Style, 7);
    // Style 2 appears here as 102, in the same numbering from 100 upwards as the 105 that was kept
    // above.
    EXPECT_EQ(xls.AddChart(anchor, nullptr, 400, false)->XlsxChart()->Style, 102);
    // Three calls succeeded in this round: the line chart and the two made with null options.
    EXPECT_EQ(xls.GetObjectCount(), before + 3);
  }
}

// Which chart each object of a worksheet hands over (none for other objects), read against the
// worksheet's own cells.
TEST(ChartAccess, ChoosesTheObjectsChartAndItsCells) {
  for (const char* name : {"charts.xlsx", "charts.xls"}) {
    SCOPED_TRACE(name);
    TXlsFile xls;
    xls.Open(CustomTableStyleFixture("/tests/fixtures/charts/") + name);
    const bool xlsx = std::string(name).ends_with("xlsx");
    xls.SetActiveSheet(1);
    TSheet& data = TXlsFileInternals::Workbook(xls).Sheet(0);
    const int32_t objects = xls.GetObjectCount();
    // The sheet keeps xlsx charts and Biff8 charts in separate lists; the format of the file
    // decides which one to compare with.
    const size_t charts = xlsx ? data.XlsxCharts.size() : data.EmbeddedCharts.size();
    // With a single chart, the check of the order below would prove nothing.
    ASSERT_GE(charts, 2u);
    // Also the index of the next chart expected in the sheet's list; it moves on only for objects
    // that have a chart, because other objects stand between them in the numbering.
    size_t found = 0;
    int32_t firstChart = 0;
    for (int32_t i = 1; i <= objects; ++i) {
      const std::optional<TChartChoice> c = xls.ChooseChart(i, u"");
      if (!c) {
        EXPECT_EQ(xls.GetChart(i, u""), nullptr) << "an object without a chart";
        continue;
      }
      // Objects count from 1, so 0 can stand for "none found yet".
      if (firstChart == 0) firstChart = i;
      EXPECT_EQ(c->XlsxAdapter(), xlsx);
      if (xlsx)
        EXPECT_EQ(c->XlsxChart, data.XlsxCharts[found]);
      else
        EXPECT_EQ(c->Biff8Chart, data.EmbeddedCharts[found].get());
      // A worksheet's chart reads the worksheet directly, so there is no store for the choice to
      // own and OwnCells is null.
      EXPECT_EQ(c->Cells, &data);
      EXPECT_EQ(c->OwnCells, nullptr);
      ++found;
    }
    EXPECT_EQ(found, charts) << "every chart object, in order";
    // Addressed by shape id, the first chart again.
    const std::optional<TChartChoice> byId =
        xls.ChooseChart(0, u"|" + rtl::Utf8ToUtf16(std::to_string(xls.GetObjectShapeId(firstChart))));
    // Object number 0 leaves the choice to the path, here a bar followed by the shape id.
    ASSERT_TRUE(byId.has_value());
    // Both chart pointers are compared, so the same two lines serve either file format.
    EXPECT_EQ(byId->XlsxChart, xls.ChooseChart(firstChart, u"")->XlsxChart);
    EXPECT_EQ(byId->Biff8Chart, xls.ChooseChart(firstChart, u"")->Biff8Chart);
    // The chart adapter gets the chart and the cells.
    const std::shared_ptr<IExcelChart> adapter = xls.GetChart(firstChart, u"");
    ASSERT_NE(adapter, nullptr);
    EXPECT_EQ(adapter->IsXlsxChart(), xlsx);
    if (xlsx) {
      EXPECT_EQ(adapter->XlsxChart(), byId->XlsxChart.get());
    } else {
      EXPECT_EQ(adapter->Biff8Chart(), byId->Biff8Chart);
    }
    EXPECT_EQ(&adapter->Cells(), &data);
    // One past the last object; the sheet has objects, so the code is 5 and not 6.
    EXPECT_EQ(CoreOrXlsErrorOf([&] { xls.ChooseChart(objects + 1, u""); }), 5);
  }
}

// Deleting a chart object leaves every other object with its own chart.
TEST(ChartAccess, AChartKeepsItsObjectAfterAnEarlierChartIsDeleted) {
  TXlsFile xls;
  xls.Open(CustomTableStyleFixture("/tests/fixtures/charts/charts.xls"));
  xls.SetActiveSheet(1);
  std::vector<int32_t> chartObjects;
  // Collected in rising order, so the first entry stands before the second and deleting it shifts
  // the second.
  for (int32_t i = 1; i <= xls.GetObjectCount(); ++i)
    if (xls.ChooseChart(i, u"")) chartObjects.push_back(i);
  ASSERT_GE(chartObjects.size(), 2u);
  const int32_t first = chartObjects[0];
  const int32_t second = chartObjects[1];
  // Kept across the deletion and compared by address. The sheet holds its embedded charts through
  // owning pointers, so removing an earlier one does not move this chart.
  const TChartDef* secondChart = xls.ChooseChart(second, u"")->Biff8Chart;
  ASSERT_NE(secondChart, nullptr);
  // Were both objects to share one chart, the last check would pass even if the wrong object
  // answered.
  ASSERT_NE(secondChart, xls.ChooseChart(first, u"")->Biff8Chart);
  xls.DeleteObject(first, u"");
  // The second chart's object moved up one place; it still hands over its own chart.
  const std::optional<TChartChoice> after = xls.ChooseChart(second - 1, u"");
  ASSERT_TRUE(after.has_value());
  EXPECT_EQ(after->Biff8Chart, secondChart);
}

// A chart sheet's own chart, read against a new empty cell store.
TEST(ChartAccess, AChartSheetsOwnChartReadsANewCellStore) {
  for (const char* path :
       {"/tests/fixtures/charts/charts.xlsx", "/tests/fixtures/real/calamine/tests/any_sheets.xls"}) {
    SCOPED_TRACE(path);
    TXlsFile xls;
    xls.Open(CustomTableStyleFixture(path));
    const bool xlsx = std::string(path).ends_with("xlsx");
    int32_t chartSheet = 0;
    // Stops as soon as a chart sheet is found and so leaves that sheet active, which
    // ChooseChart(0) below relies on.
    for (int32_t s = 1; s <= xls.SheetCount() && chartSheet == 0; ++s) {
      xls.SetActiveSheet(s);
      if (xls.GetChartSheetFlag() == 1) chartSheet = s;
    }
    ASSERT_NE(chartSheet, 0);
    const std::optional<TChartChoice> own = xls.ChooseChart(0, u"");
    ASSERT_TRUE(own.has_value());
    EXPECT_EQ(own->XlsxAdapter(), xlsx);
    if (!xlsx) {
      // The cast to a reference throws if the sheet is not a TWbChart. The chart must be the
      // sheet's own definition, not a copy.
      EXPECT_EQ(own->Biff8Chart,
                &dynamic_cast<TWbChart&>(TXlsFileInternals::Workbook(xls).Sheet(chartSheet - 1)).ChartDef);
    }
    // The choice owns the new store and Cells only points into it, so Cells must not be used after
    // the choice and its OwnCells are gone.
    ASSERT_NE(own->OwnCells, nullptr);
    EXPECT_EQ(own->Cells, own->OwnCells.get());
    EXPECT_NE(own->Cells, &TXlsFileInternals::Workbook(xls).Sheet(chartSheet - 1));
    // The store has the type of a worksheet although the sheet that holds the chart is a chart
    // sheet.
    EXPECT_EQ(own->Cells->SheetType(), TSheetType::Worksheet);
    // The adapter owns the new store: it outlives the choice.
    const std::shared_ptr<IExcelChart> adapter = xls.GetChart(0, u"");
    // GetChart is a separate call, so its store is not compared with the one above; it only has to
    // be a worksheet and not the chart sheet.
    ASSERT_NE(adapter, nullptr);
    EXPECT_EQ(adapter->Cells().SheetType(), TSheetType::Worksheet);
    EXPECT_NE(&adapter->Cells(), &TXlsFileInternals::Workbook(xls).Sheet(chartSheet - 1));
    if (!xlsx) {
      // The chart, unlike the cells, is the same object in both calls, because it belongs to the
      // workbook.
      EXPECT_EQ(adapter->Biff8Chart(), own->Biff8Chart);
    }
  }
}

}  // namespace
}  // namespace workbook
