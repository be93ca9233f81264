/*
 * Draws a line, bar or pie chart from two columns of data shown in the main window. Each time the
 * window is shown, it refills the axis boxes and its own grid from the main window's visible grid;
 * Go then reads the rows, turns every cell into a text with an optional number, and builds one
 * series of the chosen kind. The position in an axis box doubles as the field or column index, so
 * boxes and grid have to be filled from the same source in the same order. The point readers at
 * the end work on the chart's first series, not on the data.
 */
#include "app/graph_win.h"

#include <QBarCategoryAxis>
#include <QBarSeries>
#include <QBarSet>
#include <QChart>
#include <QChartView>
#include <QComboBox>
#include <QHBoxLayout>
#include <QHash>
#include <QHeaderView>
#include <QLabel>
#include <QLegend>
#include <QLegendMarker>
#include <QLineSeries>
#include <QListWidget>
#include <QPieSeries>
#include <QPieSlice>
#include <QPushButton>
#include <QScatterSeries>
#include <QSet>
#include <QSplitter>
#include <QStackedBarSeries>
#include <QTableView>
#include <QTableWidget>
#include <QVBoxLayout>
#include <QValueAxis>
#include <array>
#include <optional>
#include <utility>
#include <vector>

#include "app/app_windows.h"
#include "app/data_grid.h"
#include "app/help_win.h"
#include "app/style_list.h"
#include "app/tesselyn_m.h"
#include "platform/rtl/scope_exit.h"
#include "platform/sheetgrid/sheet_grid.h"
#include "platform/sheetgrid/sheet_grid_view.h"
#include "platform/ui/exception_box.h"
#include "platform/ui/ui_service.h"

namespace app {

// Each colour is 0xAARRGGBB: 0xFFD2691E is opaque with red 0xD2, green 0x69 and blue 0x1E.
// TGoBtnClick cycles its colour position over 0 to 20, and AddColouredBars sizes its arrays by the
// same 21, so a change of length has to be made in all these places.
const unsigned TGraphs1::kColors[21] = {
    0xFFF0FFFF, 0xFFFAEBD7, 0xFF00FFFF, 0xFFFFEBCD, 0xFFD2691E, 0xFFDEB887, 0xFFDC143C,
    0xFFFF00FF, 0xFF9ACD32, 0xFFFF00FF, 0xFFA0A0A0, 0xFF9932CC, 0xFFB22222, 0xFFE9967A,
    0xFF00FF00, 0xFFB0C4DE, 0xFF556B2F, 0xFF8A2BE2, 0xFF808000, 0xFFFFF0F5, 0xFFFFA500};

namespace {

// The run time's number parser: leading blanks allowed, "." as the decimal point, the whole rest a number.
bool ParseNumber(const QString& text, double& out) {
  QString s = text;
  while (!s.isEmpty() && s.front() == QLatin1Char(' ')) s.remove(0, 1);
  bool ok = false;
  out = QLocale::c().toDouble(s, &ok);
  return ok && !s.isEmpty() && s.back() != QLatin1Char(' ');
}

// A cell to plot: the text its grid shows (the labels) and, when the cell holds a number, that number
// (the value drawn: a shown text may be rounded, or carry a currency sign no number parser reads).
struct TPlotCell {
  QString Text;
  std::optional<double> Value;
};

// The number a cell holds, else its text read as a number.
bool NumberOf(const TPlotCell& cell, double& out) {
  if (cell.Value) {
    out = *cell.Value;
    return true;
  }
  return ParseNumber(cell.Text, out);
}

// Fields of other types get no Value from FieldCell, but can still be plotted when their text
// parses: a text field showing "42" counts as 42.
bool IsNumberField(cds::TFieldType t) {
  switch (t) {
    case cds::ftSmallint:
    case cds::ftInteger:
    case cds::ftLargeint:
    case cds::ftAutoInc:
    case cds::ftFloat:
    case cds::ftCurrency:
      return true;
    default:
      return false;
  }
}

TPlotCell FieldCell(cds::TField& f) {
  TPlotCell cell{TDataSetModel::CellText(f), std::nullopt};
  // A null is given no number, so that it is not drawn as a value the record does not have;
  // NumberOf then goes by the text alone.
  if (IsNumberField(f.DataType()) && !f.IsNull()) cell.Value = f.AsFloat();
  return cell;
}

// The role of a copied sheet cell's item that holds the number the cell holds.
constexpr int kNumberRole = Qt::UserRole;

// The button is made without a parent; it gets one, and with it an owner, when the layout becomes
// part of the window's layout.
QPushButton* Button(QLayout* layout, const char* name, const QString& text) {
  auto* b = new QPushButton(text);
  b->setObjectName(QLatin1String(name));
  layout->addWidget(b);
  return b;
}

// Qt Charts colours a whole bar set, so each bar gets its own colour through stacking: one set per
// colour position used, holding the bars of that colour and zero at every other bar.
void AddColouredBars(QStackedBarSeries& series, const std::vector<std::pair<double, int>>& bars,
                     const QString& name) {
  // For bars (5, colour 0) and (7, colour 1) this makes one set {5, 0} and another {0, 7};
  // stacked, each place shows just its own value. Colour positions must lie in 0 to 20, as they
  // index both arrays. The values are gathered in a first pass because a set can be filled only
  // when all bars of its colour are known.
  std::array<QBarSet*, 21> sets{};
  std::array<QList<qreal>, 21> values;
  for (size_t i = 0; i < bars.size(); ++i) {
    const int p = bars[i].second;
    if (!sets[static_cast<size_t>(p)]) {
      sets[static_cast<size_t>(p)] = new QBarSet(name);
      values[static_cast<size_t>(p)] = QList<qreal>(static_cast<qsizetype>(bars.size()), 0.0);
    }
    values[static_cast<size_t>(p)][static_cast<qsizetype>(i)] = bars[i].first;
  }
  for (size_t i = 0; i < bars.size(); ++i) {
    const size_t p = static_cast<size_t>(bars[i].second);
    QBarSet* set = sets[p];
    // A set is filled when its colour first comes up, so a count above zero marks it as already in
    // the series; without this test a colour used by several bars would be appended again.
    if (!set || set->count() > 0) continue;  // added already, in the order of first use
    const QColor colour = QColor::fromRgba(TGraphs1::kColors[p]);
    set->setColor(colour);
    set->setBorderColor(TGraphs1::OutlineColor());
    set->append(values[p]);
    series.append(set);
  }
}

// The category axis holds each label once; a repeated label is told apart by an invisible suffix
// (a word joiner and the repeat's number in zero-width characters), so every bar keeps its place.
QStringList UniqueCategories(const QStringList& labels) {
  QStringList out;
  out.reserve(labels.size());
  QSet<QString> seen;
  QHash<QString, int> repeats;
  for (const QString& label : labels) {
    QString unique = label;
    int& k = repeats[label];
    // With labels "A", "A", "A" the first stays as it is, the second gets the joiner and 0x200C
    // (1), the third the joiner, 0x200B and 0x200C (2, lowest bit first). The loop tries again
    // because a label may itself equal a name made earlier. The counter is kept per label, so a
    // later repeat goes on from the last number used.
    while (seen.contains(unique)) {
      ++k;
      unique = label + QChar(0x2060);
      for (int n = k; n > 0; n >>= 1) unique += QChar((n & 1) ? 0x200C : 0x200B);
    }
    seen.insert(unique);
    out << unique;
  }
  return out;
}

}  // namespace

// Only builds and connects the widgets; the grids start hidden and the axis boxes empty until
// FormShow fills them.
TGraphs1::TGraphs1(TTesselyn1* main) : TCompanionWindow(main, QStringLiteral("Graph Data"), 982, 598) {
  auto* v = new QVBoxLayout(this);
  auto* bar = new QHBoxLayout;
  Label1 = new QLabel(QStringLiteral("Select X Axis:"));
  CMBXAXIS = new QComboBox;
  CMBXAXIS->setObjectName(QStringLiteral("CMBXAXIS"));
  Label2 = new QLabel(QStringLiteral("Select Y Axis:"));
  CMBYAXIS = new QComboBox;
  CMBYAXIS->setObjectName(QStringLiteral("CMBYAXIS"));
  CMBGRPH = new QComboBox;
  CMBGRPH->setObjectName(QStringLiteral("CMBGRPH"));
  // The order matters: TGoBtnClick tests the index, 1 for bars, 2 for a pie and anything else for
  // a line.
  CMBGRPH->addItems({QStringLiteral("Line Graph"), QStringLiteral("Bar Graph"), QStringLiteral("Pie Chart")});
  CMBGRPH->setCurrentIndex(0);
  bar->addWidget(Label1);
  bar->addWidget(CMBXAXIS);
  bar->addWidget(Label2);
  bar->addWidget(CMBYAXIS);
  bar->addWidget(CMBGRPH);
  TGoBtn = Button(bar, "TGoBtn", QStringLiteral("Go"));
  TClearBtn = Button(bar, "TClearBtn", QStringLiteral("Clear"));
  bar->addStretch(1);
  HelpBtn = Button(bar, "HelpBtn", QStringLiteral("Help"));
  TCloseBtn = Button(bar, "TCloseBtn", QStringLiteral("Close"));
  v->addLayout(bar);
  auto* split = new QSplitter;
  auto* grids = new QWidget;
  auto* gl = new QVBoxLayout(grids);
  gl->setContentsMargins(0, 0, 0, 0);
  Grid1 = new QTableView;
  Grid1->setObjectName(QStringLiteral("Grid1"));
  Grid2 = new QTableView;
  Grid2->setObjectName(QStringLiteral("Grid2"));
  Grid3 = new QTableWidget;
  Grid3->setObjectName(QStringLiteral("Grid3"));
  // The cast gives the braced list one element type, which the loop needs. A double click widens
  // the clicked column by 10 pixels.
  for (QTableView* g : {Grid1, Grid2, static_cast<QTableView*>(Grid3)}) {
    gl->addWidget(g);
    g->hide();
    connect(g, &QTableView::doubleClicked, g,
            [g](const QModelIndex& i) { g->setColumnWidth(i.column(), g->columnWidth(i.column()) + 10); });
  }
  split->addWidget(grids);
  auto* chart = new QChart;
  Chart1 = new QChartView(chart);
  Chart1->setObjectName(QStringLiteral("Chart1"));
  Chart1->setMinimumWidth(500);
  split->addWidget(Chart1);
  // The chart's panel keeps its 500 pixels; the grid takes the rest of the window and what it gains.
  split->setStretchFactor(0, 1);
  split->setStretchFactor(1, 0);
  split->setSizes({width() - 500, 500});
  v->addWidget(split, 1);
  Label3 = new QLabel;
  Label3->setObjectName(QStringLiteral("Label3"));
  v->addWidget(Label3);

  connect(TGoBtn, &QPushButton::clicked, this, ui::Guard([this] { TGoBtnClick(); }));
  connect(TClearBtn, &QPushButton::clicked, this, ui::Guard([this] { TClearBtnClick(); }));
  connect(TCloseBtn, &QPushButton::clicked, this, ui::Guard([this] { TCloseBtnClick(); }));
  connect(HelpBtn, &QPushButton::clicked, this, ui::Guard([this] { HelpBtnClick(); }));
}

// The refill runs on every show event, so axis choices made before the window was hidden are not
// kept.
void TGraphs1::showEvent(QShowEvent* event) {
  FormShow();
  TCompanionWindow::showEvent(event);
}

void TGraphs1::FormShow() {
  TTesselyn1* m = Main();
  const QString style = m->STYLE_NAME.trimmed();
  const int size = style == QLatin1String("BlackLarge.style") || style == QLatin1String("BlueLarge.style") ||
                           style == QLatin1String("GreenLarge.style")
                       ? 17
                       : 13;
  for (QTableView* g : {Grid1, Grid2, static_cast<QTableView*>(Grid3)}) {
    g->hide();
    // The style's text colour, as the main window's grids have it.
    SetStyleTextColor(g, m->ListBox7->currentRow());
  }
  // Old models, cells and axis names go before the fill methods run: those append to the boxes,
  // and TGoBtnClick takes a grid without a model as one with nothing to plot.
  Grid1->setModel(nullptr);
  Grid2->setModel(nullptr);
  Grid3->clear();
  CMBXAXIS->clear();
  CMBYAXIS->clear();
  // Set before the fills, since each of them may replace it with the message that no file is open.
  // TGoBtnClick later uses this text as the chart's title.
  Label3->setText(m->Label1->text());
  if (m->Grid1->isVisible()) FillAxesFromTable();
  if (m->Grid2->isVisible()) FillAxesFromClientData();
  if (m->GridExl1->isVisible()) FillAxesFromExcelGrid();
  for (QWidget* w :
       {static_cast<QWidget*>(TGoBtn), static_cast<QWidget*>(TClearBtn), static_cast<QWidget*>(HelpBtn),
        static_cast<QWidget*>(TCloseBtn), static_cast<QWidget*>(Label1), static_cast<QWidget*>(Label2),
        static_cast<QWidget*>(Label3)}) {
    QFont f = w->font();
    f.setPixelSize(size);
    w->setFont(f);
  }
}

namespace {
const char* const kNoTable = "You must open a file on the previous window to draw graph.";
}

void TGraphs1::FillAxesFromTable() {
  TTesselyn1* m = Main();
  // Leaving here keeps the grid hidden and adds no names to the axis boxes.
  if (!m->FDTable1 || !m->FDTable1->Active()) {
    Label3->setText(QString::fromLatin1(kNoTable));
    return;
  }
  Grid1->show();
  QStringList names;
  // Names are added in field order because TGoBtnClick passes the box position straight to
  // Fields().
  for (int i = 0; i < m->FDTable1->FieldCount(); ++i)
    names << QString::fromStdU16String(m->FDTable1->Fields(i).FieldName());
  CMBXAXIS->addItems(names);
  CMBYAXIS->addItems(names);
  // The view shares the main window's model and does not own it.
  Grid1->setModel(m->BindSourceDB2);
}

// Works as FillAxesFromTable does, for the client data set and Grid2; here too the box position is
// the field index.
void TGraphs1::FillAxesFromClientData() {
  TTesselyn1* m = Main();
  if (!m->ClientDataSet1 || !m->ClientDataSet1->Active()) {
    Label3->setText(QString::fromLatin1(kNoTable));
    return;
  }
  Grid2->show();
  QStringList names;
  for (int i = 0; i < m->ClientDataSet1->FieldCount(); ++i)
    names << QString::fromStdU16String(m->ClientDataSet1->Fields(i).FieldName());
  CMBXAXIS->addItems(names);
  CMBYAXIS->addItems(names);
  Grid2->setModel(m->BindSourceDB1);
}

void TGraphs1::FillAxesFromExcelGrid() {
  const sheetgrid::TSheetGridData& src = Main()->GridExl1->GridData();
  if (src.RowCount() == 0 && src.TotalColCount() > 0) {
    Label3->setText(QString::fromLatin1(kNoTable));
    return;
  }
  Grid3->show();
  // A column's display name is its heading in the sheet grid: the sheet's column letters, and none
  // for the margin column 0 (which shows the row numbers).
  QStringList names;
  // Column 0, the margin, takes the first place in the boxes, so a box position equals the sheet
  // column number: C is at 3.
  for (int c = 0; c < src.TotalColCount(); ++c) names << sheetgrid::TSheetGrid::ColumnLetters(c);
  CMBXAXIS->addItems(names);
  CMBYAXIS->addItems(names);
  Grid3->setRowCount(src.RowCount());
  Grid3->setColumnCount(src.TotalColCount());
  Grid3->setHorizontalHeaderLabels(names);
  // This is a copy, so later edits in the main window's grid show up only after the next FormShow.
  // Empty cells get no item; TGoBtnClick reads a missing item as an empty cell.
  for (int r = 0; r < src.RowCount(); ++r)
    for (int c = 0; c < src.TotalColCount(); ++c)
      if (src.HasCell(c, r) && !src.Cells(c, r).empty()) {
        auto* item = new QTableWidgetItem(QString::fromStdU16String(src.Cells(c, r)));
        // A number read from the workbook (a formula's number result too) keeps the number it is.
        if (src.ShowsReadNumber(c, r)) {
          if (const std::optional<sheetgrid::TCellSource> source = src.Source(c, r))
            item->setData(kNumberRole, source->Number);
        }
        Grid3->setItem(r, c, item);
      }
}

// The title and axes stay; the next Go replaces them.
void TGraphs1::TClearBtnClick() { Chart1->chart()->removeAllSeries(); }

void TGraphs1::TCloseBtnClick() { close(); }

void TGraphs1::HelpBtnClick() {
  // The flag is set before the help window is shown, so it already holds when that window's show
  // handling runs.
  Main()->FRMGRAPH_FLG = true;
  if (HelpWin1) HelpWin1->show();
}

void TGraphs1::TGoBtnClick() {
  QChart* chart = Chart1->chart();
  Chart1->setUpdatesEnabled(false);
  // Turns painting back on however the method ends, including the throw below; otherwise the chart
  // view would stay frozen.
  const rtl::TScopeExit endUpdate([view = Chart1] { view->setUpdatesEnabled(true); });
  chart->removeAllSeries();
  // The chart hands removed axes back to the caller.
  for (QAbstractAxis* a : chart->axes()) {
    chart->removeAxis(a);
    delete a;
  }
  // The old chart is gone by now, so Go without chosen axes leaves an empty one. The boxes are
  // also without a choice when no file was open.
  if (CMBXAXIS->currentIndex() < 0 || CMBYAXIS->currentIndex() < 0)
    throw std::runtime_error("Select the columns of the X and Y axes first.");
  const QString xName = CMBXAXIS->currentText(), yName = CMBYAXIS->currentText();
  const int kind = CMBGRPH->currentIndex();
  chart->setTitle(Label3->text());
  const int X = CMBXAXIS->currentIndex(), Y = CMBYAXIS->currentIndex();
  QLineSeries* line = nullptr;
  QStackedBarSeries* barSeries = nullptr;
  // Bars: each bar's value and colour position, in order.
  std::vector<std::pair<double, int>> bars;
  QPieSeries* pie = nullptr;
  QStringList categories;
  QAbstractSeries* series = nullptr;
  if (kind == 1) {
    barSeries = new QStackedBarSeries;
    series = barSeries;
  } else if (kind == 2) {
    pie = new QPieSeries;
    series = pie;
  } else {
    line = new QLineSeries;
    // The colour given to each value is set on its point, so the points have to be drawn as well
    // as the line.
    line->setPointsVisible(true);
    series = line;
  }
  series->setName(xName + QStringLiteral(" x ") + yName);
  int p = 0;
  // Adds one value in the form the chosen kind needs. Bars are only collected, because their sets
  // need the number of all bars; slices and points go into the series at once. The label is not
  // used for a line.
  auto addValue = [&](double x, bool hasX, double y, const QString& label) {
    const QColor colour = QColor::fromRgba(kColors[p]);
    if (barSeries) {
      bars.emplace_back(y, p);
      categories << label;
    } else if (pie) {
      QPieSlice* s = pie->append(label, y);
      s->setColor(colour);
      s->setBorderColor(OutlineColor());
    } else {
      // Without a numeric X the point goes to the next free position: count() is read before the
      // append, so the first such value lands at 0 in an empty line.
      line->append(hasX ? x : line->count(), y);
      line->setPointConfiguration(static_cast<int>(line->count() - 1), QXYSeries::PointConfiguration::Color,
                                  colour);
    }
  };
  int drawn = 0;
  auto plotRow = [&](const TPlotCell& xc, const TPlotCell& yc, bool tableGrid) {
    const QString &xs = xc.Text, &ys = yc.Text;
    // A row with an empty cell is skipped before the colour advances, so it uses up no colour.
    if (xs.isEmpty() || ys.isEmpty()) return;
    double x = 0, y = 0;
    const bool xOk = NumberOf(xc, x), yOk = NumberOf(yc, y);
    const QString label = kind == 2 ? xs + QStringLiteral("  ") + ys : ys;
    // With both numbers, Y is drawn against X. With X "12" and Y "n/a", 12 itself is drawn and
    // labelled "12". With X "Jan" and Y "30", 30 is drawn; its label is "Jan", except for the
    // table grid, where it is "Jan  30" in a pie and "30" on a bar.
    if (xOk && yOk)
      addValue(x, true, y, xs);
    else if (xOk)
      addValue(0, false, x, xs);
    else if (yOk)
      addValue(0, false, y, tableGrid ? label : xs);
    if (xOk || yOk) ++drawn;
    // Advances for each row with two non-empty texts, even one that holds no number. After 20
    // comes 0, which keeps p a valid index into kColors: the 22nd such row has the first one's
    // colour again.
    p = p + 1 > 20 ? 0 : p + 1;
  };
  // The rows of a data set are its records, in the grid's order; the values are the fields'.
  auto plotRecords = [&](cds::TDataSet* ds, bool tableGrid) {
    // The data set may have been closed, or have fewer fields, since the axis boxes were filled;
    // the indexes are checked against it as it is now.
    if (!ds || !ds->Active() || X >= ds->FieldCount() || Y >= ds->FieldCount()) return;
    Main()->ForEachViewRecord(
        *ds, [&] { plotRow(FieldCell(ds->Fields(X)), FieldCell(ds->Fields(Y)), tableGrid); });
  };
  if (Grid1->isVisible() && Grid1->model()) plotRecords(Main()->FDTable1.get(), true);
  if (Grid2->isVisible() && Grid2->model()) plotRecords(Main()->ClientDataSet1.get(), false);
  if (Grid3->isVisible()) {
    auto cellOf = [this](int r, int c) {
      const QTableWidgetItem* item = Grid3->item(r, c);
      if (!item) return TPlotCell{};
      const QVariant number = item->data(kNumberRole);
      return TPlotCell{item->text(),
                       number.isValid() ? std::optional<double>(number.toDouble()) : std::nullopt};
    };
    // Row 0 is the sheet grid's margin, not data, so the rows start at 1.
    for (int r = 1; r < Grid3->rowCount(); ++r) plotRow(cellOf(r, X), cellOf(r, Y), false);
  }
  // Runs after all rows are read, as each set is padded with zeros to the full number of bars.
  if (barSeries) AddColouredBars(*barSeries, bars, yName);
  // The chart owns the series from here on. This has to come before the legend markers are looked
  // up and before axes are attached or created, since all of these work on series the chart
  // already has.
  chart->addSeries(series);
  if (barSeries) {
    // One legend entry for the graph, named like the other kinds' series.
    const QList<QLegendMarker*> markers = chart->legend()->markers(barSeries);
    for (qsizetype i = 0; i < markers.size(); ++i) {
      markers[i]->setVisible(i == 0);
      if (i == 0) markers[i]->setLabel(series->name());
    }
    auto* axisX = new QBarCategoryAxis;
    axisX->append(UniqueCategories(categories));
    axisX->setTitleText(xName);
    // An axis must belong to the chart before attachAxis can tie the series to it, hence add
    // first, then attach. A pie reaches neither branch, having no axes.
    chart->addAxis(axisX, Qt::AlignBottom);
    barSeries->attachAxis(axisX);
    auto* axisY = new QValueAxis;
    axisY->setTitleText(yName);
    chart->addAxis(axisY, Qt::AlignLeft);
    barSeries->attachAxis(axisY);
  } else if (line) {
    chart->createDefaultAxes();
    if (!chart->axes(Qt::Horizontal).isEmpty()) chart->axes(Qt::Horizontal).front()->setTitleText(xName);
    if (!chart->axes(Qt::Vertical).isEmpty()) chart->axes(Qt::Vertical).front()->setTitleText(yName);
  }
  // Rows may exist and still yield nothing, for instance two text columns; the user is told why
  // the chart is empty.
  if (drawn == 0) {
    ui::ShowMessage(this, QStringLiteral("No row holds a number in the columns %1 and %2: there is nothing "
                                         "to draw.")
                              .arg(xName, yName));
  }
}

// Several colours of the table are near white: every bar and slice is outlined so that it shows on
// the chart's white ground.
QColor TGraphs1::OutlineColor() { return QColor(0x60, 0x60, 0x60); }

// Reads the drawn value back, with i counted from 0 and not negative. For bars each place is
// non-zero in at most one set, so the first non-zero value found is the bar's. The result is 0 for
// an empty chart and for an i past the end, as well as for a value that is really 0.
double TGraphs1::PointValue(int i) const {
  const QList<QAbstractSeries*> all = Chart1->chart()->series();
  if (all.isEmpty()) return 0;
  if (auto* pie = qobject_cast<QPieSeries*>(all.front()))
    return i < pie->count() ? pie->slices().at(i)->value() : 0;
  if (auto* bars = qobject_cast<QAbstractBarSeries*>(all.front())) {
    for (QBarSet* set : bars->barSets())
      if (i < set->count() && set->at(i) != 0) return set->at(i);
    return 0;
  }
  if (auto* line = qobject_cast<QLineSeries*>(all.front())) return i < line->count() ? line->at(i).y() : 0;
  return 0;
}

// For bars the first set's count is enough: AddColouredBars gives each set one entry per bar,
// zeros included.
int TGraphs1::PointCount() const {
  const QList<QAbstractSeries*> all = Chart1->chart()->series();
  if (all.isEmpty()) return 0;
  QAbstractSeries* s = all.front();
  if (auto* l = qobject_cast<QLineSeries*>(s)) return static_cast<int>(l->count());
  if (auto* b = qobject_cast<QAbstractBarSeries*>(s))
    return b->barSets().isEmpty() ? 0 : static_cast<int>(b->barSets().front()->count());
  if (auto* pie = qobject_cast<QPieSeries*>(s)) return static_cast<int>(pie->count());
  return 0;
}

// Finds a bar through its non-zero value as PointValue does, so a bar of value 0 gives an invalid
// colour, as do an empty chart and an i past the last slice or bar.
QColor TGraphs1::PointColor(int i) const {
  const QList<QAbstractSeries*> all = Chart1->chart()->series();
  if (all.isEmpty()) return {};
  if (auto* pie = qobject_cast<QPieSeries*>(all.front()))
    return i < pie->count() ? pie->slices().at(i)->color() : QColor();
  if (auto* bars = qobject_cast<QAbstractBarSeries*>(all.front())) {
    // The bar is drawn by the set that holds its value (the others hold zero there).
    for (QBarSet* set : bars->barSets())
      if (i < set->count() && set->at(i) != 0) return set->color();
    return {};
  }
  if (auto* line = qobject_cast<QLineSeries*>(all.front())) {
    // The colour is the one TGoBtnClick stored for this point when it was appended; a point
    // without one gives an invalid colour.
    const auto config = line->pointConfiguration(i);
    const auto it = config.find(QXYSeries::PointConfiguration::Color);
    return it == config.end() ? QColor() : it->value<QColor>();
  }
  return {};
}

}  // namespace app
