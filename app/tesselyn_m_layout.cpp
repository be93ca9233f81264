// The main window's controls: five tabs at the bottom, a toolbar on each, and the status bar.
#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QFrame>
#include <QGridLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QSpinBox>
#include <QSplitter>
#include <QTabBar>
#include <QTabWidget>
#include <QTableView>
#include <QTableWidget>
#include <QTimer>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "app/centering_panel.h"
#include "app/copy_convert_tab.h"
#include "app/create_edit_tab.h"
#include "app/data_grid.h"
#include "app/excel_grid_panel.h"
#include "app/flow_layout.h"
#include "app/mail_panel.h"
#include "app/options.h"
#include "app/share_cloud.h"
#include "app/share_lan.h"
#include "app/style_list.h"
#include "app/tesselyn_m.h"
#include "platform/ui/exception_box.h"

namespace app {

namespace {

// Builds the empty toolbar frame and hands its flow layout back through layout, so the caller can
// add controls without looking the layout up again. The layout is installed on the frame, which
// owns it, and whatever is added to it becomes a child of the frame.
QFrame* MakeToolbar(QWidget* parent, TFlowLayout** layout) {
  auto* bar = new QFrame(parent);
  bar->setObjectName(QStringLiteral("Toolbar"));
  // The toolbar never widens the window past the screen: on a narrow window or with large fonts its
  // buttons keep their size and wrap onto another row.
  bar->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
  auto* l = new TFlowLayout(bar);
  l->setContentsMargins(4, 4, 4, 4);
  l->setSpacing(4);
  *layout = l;
  return bar;
}

// A tab page: its toolbar on top, the rest below it.
QWidget* MakeTabPage(QVBoxLayout** layout, TFlowLayout** toolbar) {
  // The page is made without a parent; BuildWindow hands it to the tab widget with addTab. The
  // toolbar goes into the vertical layout first, so whatever a tab builder adds to that layout
  // later lies below it.
  auto* page = new QWidget;
  auto* v = new QVBoxLayout(page);
  v->setContentsMargins(0, 0, 0, 0);
  v->addWidget(MakeToolbar(page, toolbar));
  *layout = v;
  return page;
}

// The button starts without a parent and gets one from its layout. In a layout already installed
// on a widget this happens at once; in a loose row, such as the one in BuildCopyTab's side, it
// happens when that row joins the page's layouts. A button whose layout is never attached would
// stay an orphan.
QPushButton* MakeButton(QLayout* layout, const char* name, const QString& text, const QString& hint = {}) {
  auto* b = new QPushButton(text);
  b->setObjectName(QLatin1String(name));
  if (!hint.isEmpty()) b->setToolTip(hint);
  layout->addWidget(b);
  return b;
}

// Makes a grid without a model or a parent, so the caller must both place it and fill it. Columns
// start 100 pixels wide and rows 30 high; these are default section sizes, so they also hold for
// columns and rows that appear once a model is set.
QTableView* MakeGrid(const char* name) {
  auto* g = new QTableView;
  g->setObjectName(QLatin1String(name));
  g->horizontalHeader()->setDefaultSectionSize(100);
  g->verticalHeader()->setDefaultSectionSize(30);
  // One line per cell: a long value is cut with an ellipsis rather than wrapped out of sight.
  g->setWordWrap(false);
  g->setTextElideMode(Qt::ElideRight);
  return g;
}

// A sheet grid of cols columns and rows rows: row and column 0 are the margin.
sheetgrid::TSheetGrid* MakeSheetGrid(const char* name, int rows, int cols) {
  auto* g = new sheetgrid::TSheetGrid;
  g->setObjectName(QLatin1String(name));
  // GridData returns the grid's own data, and the reference matters: sizing a copy would leave the
  // grid unchanged. Both counts include the margin row and column.
  sheetgrid::TSheetGridData& d = g->GridData();
  d.SetColumnCount(cols);
  d.SetRowCount(rows);
  return g;
}

// The table list of a data tab's toolbar, followed by the navigators of its two grids (hidden until
// a file opens).
QComboBox* AddTableList(QLayout* toolbar, const char* name, TBindNavigator* first, TBindNavigator* second) {
  auto* list = new QComboBox;
  list->setObjectName(QLatin1String(name));
  list->setMinimumWidth(180);
  toolbar->addWidget(list);
  // Both navigators must be constructed before the call, since they are passed by value and
  // dereferenced here. The explicit hide lasts when the window is first shown, because Qt does not
  // show a child that was hidden on purpose along with its parent.
  for (TBindNavigator* n : {first, second}) {
    toolbar->addWidget(n);
    n->hide();
  }
  return list;
}

// The panel beside a data tab's grids.
// A data tab's grids side by side: the table grid, the client data-set grid and the sheet grid share
// the width (only the table grid shows at first), the side panel keeps its own.
void AddGridRow(QHBoxLayout* row, QTableView* tableGrid, QTableView* clientGrid, QWidget* sheetGrid,
                QWidget* panel) {
  // A hidden widget takes no room in a box layout, so the table grid fills the row at first. The
  // equal stretch factors split the width among the grids on show: with 900 pixels left beside the
  // panel, one grid gets 900 and two get about 450 each.
  clientGrid->hide();
  sheetGrid->hide();
  row->addWidget(tableGrid, 1);
  row->addWidget(clientGrid, 1);
  row->addWidget(sheetGrid, 1);
  row->addWidget(panel);
}

// Calls back on double-clicks of the watched edits (the Options tab's pickers).
class DoubleClickFilter : public QObject {
 public:
  // The parent owns the filter, so it lives as long as that object. The callback receives the
  // object that was double-clicked, which lets one filter serve several edits.
  DoubleClickFilter(QObject* parent, std::function<void(QObject*)> fn)
      : QObject(parent), fn_(std::move(fn)) {}

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::MouseButtonDblClick) {
      // An exception must not travel through Qt's event dispatch, so it is caught here and shown
      // to the user instead.
      try {
        fn_(watched);
      } catch (...) {
        ui::ShowException(std::current_exception());
      }
      // Returning true consumes the double-click, even after an exception, so the edit does not
      // also select the word under the mouse. Other events go on to the base class and reach the
      // edit as usual.
      return true;
    }
    return QObject::eventFilter(watched, event);
  }

 private:
  std::function<void(QObject*)> fn_;
};

// Copy / Convert's column of the conversion: the files to convert, the target's type, folder and name.
QVBoxLayout* BuildConvertColumn(TCopyConvertTab& c) {
  // The returned layout has no parent yet. Its widgets are adopted by the page when BuildCopyTab
  // adds the column to its grid, so a caller must attach the result.
  auto* convert = new QVBoxLayout;
  c.TreeView1 = new QTreeWidget;
  c.TreeView1->setObjectName(QStringLiteral("TreeView1"));
  c.TreeView1->setHeaderHidden(true);
  // Label13 is not created here: BuildCopyTab must have made it before it calls this function.
  convert->addWidget(c.Label13);
  convert->addWidget(c.TreeView1, 1);
  c.CMBCNVTOFILE = new QComboBox;
  c.CMBCNVTOFILE->setObjectName(QStringLiteral("CMBCNVTOFILE"));
  c.CMBCNVTOFILE->setToolTip(QStringLiteral("Select Final Database File Type"));
  c.CMBCNVTOFILE->addItems({QStringLiteral("DataSnap"), QStringLiteral("DBExpress  (SQLite)"),
                            QStringLiteral("Interbase"), QStringLiteral("Firebird"),
                            QStringLiteral("MS Excel"), QStringLiteral("MySQL")});
  // Adding items to an empty combo box selects the first one. Clearing the index leaves the box
  // blank, so that no file type appears chosen before the user picks one.
  c.CMBCNVTOFILE->setCurrentIndex(-1);
  convert->addWidget(c.CMBCNVTOFILE);
  convert->addWidget(new QLabel(QStringLiteral("Double Click to Locate Folder")));
  c.Edit7 = new QLineEdit;
  c.Edit7->setObjectName(QStringLiteral("Edit7"));
  c.Edit7->setReadOnly(true);
  convert->addWidget(c.Edit7);
  c.Edit8 = new QLineEdit;
  c.Edit8->setObjectName(QStringLiteral("Edit8"));
  convert->addWidget(c.Edit8);
  return convert;
}

}  // namespace

// Works in two passes: the five tab builders and the status bar create the controls and store
// their pointers, then the signals are connected. The connections use controls from several tabs,
// so they must stay behind all the builders.
void TTesselyn1::BuildWindow() {
  // The designed size, within the screen's working area (a 1024 x 768 screen too).
  QSize size(1280, 760);
  // Without a primary screen the designed size stands. With a working area of 1024 x 728, the
  // bounds are 1008 x 680, and since both are below 1280 x 760 the window takes that size.
  if (const QScreen* screen = QGuiApplication::primaryScreen()) {
    const QRect area = screen->availableGeometry();
    // Room for the title bar and frame the window manager adds.
    size = size.boundedTo(QSize(area.width() - 16, area.height() - 48));
  }
  // The lower limit is applied last and wins over the screen: a working area of 600 x 400 gives
  // 584 x 352, which is raised to 640 x 480 although it no longer fits.
  resize(size.expandedTo(QSize(640, 480)));
  auto* central = new QWidget(this);
  auto* outer = new QVBoxLayout(central);
  outer->setContentsMargins(0, 0, 0, 0);
  outer->setSpacing(0);

  TabControl1 = new QTabWidget(central);
  TabControl1->setObjectName(QStringLiteral("TabControl1"));
  TabControl1->setTabPosition(QTabWidget::South);
  TabControl1->tabBar()->setStyleSheet(QStringLiteral("QTabBar::tab { height: 28px; }"));
  TabItem1 = BuildViewTab();
  TabItem2 = BuildDesignTab();
  TabItem3 = BuildCopyTab();
  TabItem4 = BuildShareTab();
  TabItem5 = BuildOptionsTab();
  TabControl1->addTab(TabItem1, QStringLiteral("View/Edit"));
  TabControl1->addTab(TabItem2, QStringLiteral("Create/Edit"));
  TabControl1->addTab(TabItem3, QStringLiteral("Copy / Convert"));
  TabControl1->addTab(TabItem4, QStringLiteral("Share Files"));
  TabControl1->addTab(TabItem5, QStringLiteral("Options"));
  // The tabs get all spare height through their stretch factor; the status bar, added below
  // without one, keeps the height it asks for.
  outer->addWidget(TabControl1, 1);

  StatusBar1 = new QFrame(central);
  StatusBar1->setObjectName(QStringLiteral("StatusBar1"));
  StatusBar1->setFrameShape(QFrame::StyledPanel);
  auto* sl = new QHBoxLayout(StatusBar1);
  sl->setContentsMargins(6, 2, 6, 2);
  // Empty until a file is open: output dialogs propose no name taken from it.
  Label1 = new QLabel(StatusBar1);
  Label1->setObjectName(QStringLiteral("Label1"));
  // The file name takes the room the clock leaves; a long one is cut, never widening the window.
  Label1->setMinimumWidth(120);
  Label1->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
  Label2 = new QLabel(StatusBar1);
  Label2->setObjectName(QStringLiteral("Label2"));
  Label2->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  // A workbook load shows its progress here and can be cancelled.
  LoadProgress = new QProgressBar(StatusBar1);
  LoadProgress->setObjectName(QStringLiteral("LoadProgress"));
  LoadProgress->setMaximumWidth(240);
  LoadProgress->hide();
  LoadCancelBtn = new QPushButton(QStringLiteral("Cancel"), StatusBar1);
  LoadCancelBtn->setObjectName(QStringLiteral("LoadCancelBtn"));
  LoadCancelBtn->hide();
  // Label1 alone has a stretch factor, so when the progress bar and the Cancel button are shown
  // they take their width from the file name and the clock stays at the right edge.
  sl->addWidget(Label1, 1);
  sl->addWidget(LoadProgress);
  sl->addWidget(LoadCancelBtn);
  sl->addWidget(Label2);
  outer->addWidget(StatusBar1);
  setCentralWidget(central);

  Timer1 = new QTimer(this);
  Timer1->setInterval(1000);
  connect(Timer1, &QTimer::timeout, this, ui::Guard([this] { Timer1Timer(); }));
  Timer1->start();
  // Runs the first tick by hand, as the timer fires only after a full second. The status bar
  // labels must exist by now.
  Timer1Timer();

  connect(LoadCancelBtn, &QPushButton::clicked, this, [this] {
    // load_ is null when no load is running, and a click then changes nothing. Otherwise the load
    // is only asked to stop, and the label tells the user that the request was taken.
    if (!load_) return;
    load_->Cancel();
    Label1->setText(QStringLiteral("Cancelling..."));
  });
  // Adding the first tab changes the current index from -1 to 0 and emits currentChanged.
  // Connecting only now keeps TabControl1Change from running while the window is half built.
  connect(TabControl1, &QTabWidget::currentChanged, this, ui::Guard([this] { TabControl1Change(); }));
  // The Help buttons of the View/Edit, Share Files and Options tabs share one handler. Those of
  // the Create/Edit and Copy / Convert tabs are not connected in this method.
  for (QPushButton* help : {THelpBtn, TSHelpBtn, Options().TOHelpBtn}) {
    connect(help, &QPushButton::clicked, this, ui::Guard([this] { THelpBtnClick(); }));
  }
  connect(TGraphBtn, &QPushButton::clicked, this, ui::Guard([this] { TGraphBtnClick(); }));
  connect(GDriveBtn, &QPushButton::clicked, this, ui::Guard([this] { GDriveBtnClick(); }));
  connect(TGSheetsBtn2, &QPushButton::clicked, this, ui::Guard([this] { GDriveBtnClick(); }));
  // Sharing files (the network, mail and the cloud) is not built yet: its buttons say so.
  connect(TShrDelBtn, &QPushButton::clicked, this, ui::Guard([this] { Cloud().TShrDelBtnClick(); }));
  // Has to follow BuildShareTab, which creates the mail buttons and has the mail panel built.
  Mail().ConnectMailPanel();
  connect(Options().TSaveOBtn, &QPushButton::clicked, this,
          ui::Guard([this] { Options().TSaveOBtnClick(); }));
  // itemClicked comes from the mouse only, so selecting a style from code or with the arrow keys
  // does not run the handler.
  connect(ListBox7, &QListWidget::itemClicked, this, ui::Guard([this] { ListBox7ItemClick(); }));
  TOptionsTab& options = Options();
  // The spin boxes were given their starting values in BuildOptionsTab, before these connections,
  // so those defaults do not run the change handlers. A setValue call made after this point does,
  // whenever it changes the value.
  connect(options.SpinBox1, &QSpinBox::valueChanged, this, ui::Guard([this] { Options().SpinBox1Change(); }));
  connect(options.SpinBox2, &QSpinBox::valueChanged, this, ui::Guard([this] { Options().SpinBox2Change(); }));
  // One filter watches all three edits and finds the right picker by comparing pointers. An edit
  // added to the installEventFilter loop below also needs a branch here, or its double-click is
  // swallowed without any effect.
  auto* dbl = new DoubleClickFilter(this, [this](QObject* w) {
    TOptionsTab& o = Options();
    if (w == o.Edit9)
      o.Edit9DblClick();
    else if (w == o.Edit26)
      o.Edit26DblClick();
    else if (w == o.Edit27)
      o.Edit27DblClick();
  });
  for (QLineEdit* e : {options.Edit9, options.Edit26, options.Edit27}) e->installEventFilter(dbl);
}

QWidget* TTesselyn1::BuildViewTab() {
  QVBoxLayout* v = nullptr;
  TFlowLayout* t = nullptr;
  QWidget* page = MakeTabPage(&v, &t);
  TOpenBtn = MakeButton(t, "TOpenBtn", QStringLiteral("Open"),
                        QStringLiteral("Open a database, client data-set or Excel file"));
  // The navigators are created ahead of AddTableList, which places them directly after the table
  // list in the order given: BindNavigator1, then BindNavigator4.
  BindNavigator1 = new TBindNavigator("BindNavigator1");
  BindNavigator4 = new TBindNavigator("BindNavigator4");
  CMBDATATBL = AddTableList(t, "CMBDATATBL", BindNavigator1, BindNavigator4);
  CMBDATATBL->setToolTip(QStringLiteral("Select table to View"));
  TPrintBtn = MakeButton(t, "TPrintBtn", QStringLiteral("Print"));
  TCrtHTMLBtn = MakeButton(t, "TCrtHTMLBtn", QStringLiteral("Create HTML"));
  TQueryBtn =
      MakeButton(t, "TQueryBtn", QStringLiteral("Query"), QStringLiteral("Create Query for current Table"));
  TCrtExlBtn = MakeButton(t, "TCrtExlBtn", QStringLiteral("Create Excel"));
  TCrtTxTBtn = MakeButton(t, "TCrtTxTBtn", QStringLiteral("Create Text"));
  GDriveBtn = MakeButton(t, "GDriveBtn", QStringLiteral("GSheets"));
  TGraphBtn = MakeButton(t, "TGraphBtn", QStringLiteral("Graphs"));
  t->addStretch(1);
  THelpBtn = MakeButton(t, "THelpBtn", QStringLiteral("Help"));

  auto* body = new QHBoxLayout;
  Grid1 = MakeGrid("Grid1");
  Grid2 = MakeGrid("Grid2");
  // Row and column 0 of the sheet grid are the sheet's headings.
  GridExl1 = MakeSheetGrid("GridExl1", 50, 26);
  // One row and one column of the 50 by 26 grid are fixed for headings, which leaves 49 rows and
  // 25 columns for cells.
  GridExl1->GridData().SetFixedRows(1);
  GridExl1->GridData().SetFixedColumns(1);
  GridExl1->ShowHeadings = true;
  Panel3 = new TExcelGridPanel(QStringLiteral("1"));
  Panel3->setObjectName(QStringLiteral("Panel3"));
  Panel3->setFixedWidth(340);
  // While hidden, the panel leaves the full width to the grids; once shown it takes a fixed 340
  // pixels, since AddGridRow gives it no stretch.
  Panel3->hide();
  AddGridRow(body, Grid1, Grid2, GridExl1, Panel3);
  v->addLayout(body, 1);
  return page;
}

QWidget* TTesselyn1::BuildDesignTab() {
  QVBoxLayout* v = nullptr;
  TFlowLayout* t = nullptr;
  QWidget* page = MakeTabPage(&v, &t);
  // The toolbar's buttons, its table list and Edit3 are stored in the TCreateEditTab object, while
  // the navigators and both grids are fields of the window itself.
  TCreateEditTab& e = CreateEdit();
  e.TDsgnOpenBtn = MakeButton(t, "TDsgnOpenBtn", QStringLiteral("Open"));
  BindNavigator3 = new TBindNavigator("BindNavigator3");
  BindNavigator2 = new TBindNavigator("BindNavigator2");
  e.CMBDATATBL2 = AddTableList(t, "CMBDATATBL2", BindNavigator3, BindNavigator2);
  e.TDsgnNewBtn = MakeButton(t, "TDsgnNewBtn", QStringLiteral("New"));
  e.Edit3 = new QLineEdit;
  e.Edit3->setObjectName(QStringLiteral("Edit3"));
  e.Edit3->setMinimumWidth(260);
  t->addWidget(e.Edit3);
  e.TDsgnSaveBtn = MakeButton(t, "TDsgnSaveBtn", QStringLiteral("Save"));
  e.TDsgnFormBtn = MakeButton(t, "TDsgnFormBtn", QStringLiteral("Form"));
  e.TSendFileBtn = MakeButton(t, "TSendFileBtn", QStringLiteral("Send"));
  t->addStretch(1);
  e.TDsgnHelpBtn = MakeButton(t, "TDsgnHelpBtn", QStringLiteral("Help"));

  // The grids are created before BuildDesignArea is called and are not placed here; this method
  // adds only the widget which that call returns.
  Grid3 = MakeGrid("Grid3");
  Grid4 = MakeGrid("Grid4");
  v->addWidget(BuildDesignArea(), 1);
  return page;
}

QWidget* TTesselyn1::BuildCopyTab() {
  QVBoxLayout* v = nullptr;
  TFlowLayout* t = nullptr;
  QWidget* page = MakeTabPage(&v, &t);
  TCopyConvertTab& c = CopyConvert();
  c.TOpenFrBtn = MakeButton(t, "TOpenFrBtn", QStringLiteral("Open From File"));
  c.TQryBtn = MakeButton(t, "TQryBtn", QStringLiteral("Query"),
                         QStringLiteral("Run Query on File to be copied to select records"));
  c.TOpenToBtn = MakeButton(t, "TOpenToBtn", QStringLiteral("Open To File"));
  c.TOpnFileCvnBtn = MakeButton(t, "TOpnFileCvnBtn", QStringLiteral("Open File to Convert"));
  c.TDelFileBtn =
      MakeButton(t, "TDelFileBtn", QStringLiteral("Delete"), QStringLiteral("Delete File to Convert"));
  c.TClrCnvBtn = MakeButton(t, "TClrCnvBtn", QStringLiteral("Clear Convert"),
                            QStringLiteral("Clear all Files to Convert"));
  t->addStretch(1);
  c.TCpyHelpBtn = MakeButton(t, "TCpyHelpBtn", QStringLiteral("Help"));

  // The grid has three rows and four columns: headings in row 0, the lists and the conversion
  // column in row 1, and one button row across the full width in row 2.
  auto* body = new QGridLayout;
  c.Label9 = new QLabel(QStringLiteral("Copy From Fields"));
  c.Label10 = new QLabel(QStringLiteral("Copy To Fields"));
  c.Label11 = new QLabel(QStringLiteral("Matched Fields"));
  c.Label12 = new QLabel(QStringLiteral("Files to Convert"));
  c.Label13 = new QLabel(QStringLiteral("Select Files to Convert, the File Type and the File to Create"));
  // col runs from 0 to 3, so the order of the pairs decides which heading stands over which
  // column. Label13 is left out because it belongs inside the conversion column.
  int col = 0;
  for (auto [label, name] : {std::pair{c.Label9, "Label9"}, std::pair{c.Label10, "Label10"},
                             std::pair{c.Label11, "Label11"}, std::pair{c.Label12, "Label12"}}) {
    label->setObjectName(QLatin1String(name));
    body->addWidget(label, 0, col++);
  }
  c.Label13->setObjectName(QStringLiteral("Label13"));
  c.Label13->setWordWrap(true);
  // Each copy side: its table combo, file name and close button above its field list.
  auto side = [](const char* comboName, QComboBox** combo, const char* labelName, QLabel** label,
                 const char* closeName, QPushButton** close) {
    // The lambda writes the new controls through the addresses it is given, which fills the tab's
    // fields directly. The box comes back without its field list; the caller appends that with a
    // stretch factor, so the list takes the remaining height.
    auto* box = new QVBoxLayout;
    auto* row = new QHBoxLayout;
    *combo = new QComboBox;
    (*combo)->setObjectName(QLatin1String(comboName));
    row->addWidget(*combo, 1);
    *close = MakeButton(row, closeName, QStringLiteral("Close"));
    box->addLayout(row);
    *label = new QLabel;
    (*label)->setObjectName(QLatin1String(labelName));
    (*label)->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    // The label's width hint is ignored, so a long file name cannot push the column wider.
    box->addWidget(*label);
    return box;
  };
  auto* fromBox = side("CMBCOPYFRTBL", &c.CMBCOPYFRTBL, "Label14", &c.Label14, "TCloseFrBtn", &c.TCloseFrBtn);
  auto* toBox = side("CMBCOPYTOTBL", &c.CMBCOPYTOTBL, "Label15", &c.Label15, "TCloseToBtn", &c.TCloseToBtn);
  c.ListBox1 = new QListWidget;
  c.ListBox1->setObjectName(QStringLiteral("ListBox1"));
  c.ListBox2 = new QListWidget;
  c.ListBox2->setObjectName(QStringLiteral("ListBox2"));
  c.ListBox3 = new QListWidget;
  c.ListBox3->setObjectName(QStringLiteral("ListBox3"));
  fromBox->addWidget(c.ListBox1, 1);
  toBox->addWidget(c.ListBox2, 1);
  body->addLayout(fromBox, 1, 0);
  body->addLayout(toBox, 1, 1);
  body->addWidget(c.ListBox3, 1, 2);

  // Must come after Label13 is created above, because BuildConvertColumn puts that label at the
  // top of its column.
  body->addLayout(BuildConvertColumn(c), 1, 3);

  auto* buttons = new QHBoxLayout;
  c.CpySelMatBtn = MakeButton(buttons, "CpySelMatBtn", QStringLiteral("Select Match"),
                              QStringLiteral("Map From Table Field to To Table Field"));
  c.CpyCnclBtn = MakeButton(buttons, "CpyCnclBtn", QStringLiteral("Cancel Match"),
                            QStringLiteral("Delete Map From Table Field to To Table Field"));
  c.CpyAutoBtn = MakeButton(buttons, "CpyAutoBtn", QStringLiteral("Auto Match"),
                            QStringLiteral("Auto Match Fields by Name and Data Type"));
  c.CpyCopyBtn = MakeButton(buttons, "CpyCopyBtn", QStringLiteral("Copy"));
  c.CpyCopyCancelBtn =
      MakeButton(buttons, "CpyCopyCancelBtn", QStringLiteral("X"), QStringLiteral("Clear Matches"));
  buttons->addStretch(1);
  c.ConvertBtn = MakeButton(buttons, "ConvertBtn", QStringLiteral("Convert"));
  body->addLayout(buttons, 2, 0, 1, 4);
  // The stretch factors add up to 9. Leaving margins and spacing aside, a width of 1260 pixels
  // gives 280 to each copy side, 420 to the matched fields and 280 to the conversion column.
  body->setColumnStretch(0, 2);
  body->setColumnStretch(1, 2);
  body->setColumnStretch(2, 3);
  body->setColumnStretch(3, 2);
  v->addLayout(body, 1);
  return page;
}

QWidget* TTesselyn1::BuildShareTab() {
  QVBoxLayout* v = nullptr;
  TFlowLayout* t = nullptr;
  QWidget* page = MakeTabPage(&v, &t);
  // The toolbar is shared by several owners: network buttons are stored through Lan(), mail
  // buttons through Mail(), and the Delete, GSheets and Help buttons in the window itself. The
  // order of the calls is their order on the toolbar.
  Lan().TConnectBtn = MakeButton(t, "TConnectBtn", QStringLiteral("Connect"));
  Lan().TShrOpnBtn = MakeButton(t, "TShrOpnBtn", QStringLiteral("Open"));
  Lan().TShrSendBtn = MakeButton(t, "TShrSendBtn", QStringLiteral("Send"));
  TShrDelBtn = MakeButton(t, "TShrDelBtn", QStringLiteral("Delete"));
  Mail().EMSetupBtn = MakeButton(t, "EMSetupBtn", QStringLiteral("Setup"));
  Mail().EMRecvBtn = MakeButton(t, "EMRecvBtn", QStringLiteral("Receive"));
  Mail().EMSendBtn = MakeButton(t, "EMSendBtn", QStringLiteral("Send EMail"));
  Mail().EMReplyBtn = MakeButton(t, "EMReplyBtn", QStringLiteral("Reply"));
  Mail().EMFrwdBtn = MakeButton(t, "EMFrwdBtn", QStringLiteral("Forward"));
  Mail().EMAddress = MakeButton(t, "EMAddress", QStringLiteral("Addresses"));
  TGSheetsBtn2 = MakeButton(t, "TGSheetsBtn2", QStringLiteral("GSheets"));
  t->addStretch(1);
  TSHelpBtn = MakeButton(t, "TSHelpBtn", QStringLiteral("Help"));

  // The peers found on the network and the file to send to the chosen one.
  auto* peers = new QHBoxLayout;
  Lan().CMBUSERS = new QComboBox;
  Lan().CMBUSERS->setObjectName(QStringLiteral("CMBUSERS"));
  Lan().CMBUSERS->setMinimumWidth(240);
  Lan().Edit1 = new QLineEdit;
  Lan().Edit1->setObjectName(QStringLiteral("Edit1"));
  peers->addWidget(new QLabel(QStringLiteral("Available Connections")));
  peers->addWidget(Lan().CMBUSERS);
  peers->addWidget(new QLabel(QStringLiteral("File To Send - Double Click to Locate")));
  peers->addWidget(Lan().Edit1, 1);
  v->addLayout(peers);

  auto* body = new QHBoxLayout;
  ListBox4 = new QListWidget;
  ListBox4->setFixedWidth(260);
  Panel10 = new QWidget;
  Panel10->setObjectName(QStringLiteral("Panel10"));
  auto* pv = new QVBoxLayout(Panel10);
  pv->setContentsMargins(0, 0, 0, 0);
  StringGrid4 = new QTableWidget(1, 3);
  StringGrid4->setObjectName(QStringLiteral("StringGrid4"));
  StringGrid4->horizontalHeader()->hide();
  pv->addWidget(StringGrid4);
  auto* left = new QVBoxLayout;
  left->addWidget(ListBox4, 1);
  body->addLayout(left);
  body->addWidget(Panel10, 1);
  v->addLayout(body, 1);
  TreeView2 = new QTreeWidget;
  TreeView2->setObjectName(QStringLiteral("TreeView2"));
  TreeView2->setHeaderHidden(true);
  // Top-level entries get no expand arrows, so the tree looks like a flat list. The height limit
  // below keeps it from taking room from the lists above.
  TreeView2->setRootIsDecorated(false);
  TreeView2->setMaximumHeight(160);
  v->addWidget(TreeView2);
  // Inserted at index 0, the cloud box stands above ListBox4 although it is built after it.
  left->insertWidget(0, Cloud().BuildCloudBox());
  // Called once Panel10, StringGrid4, TreeView2 and the mail buttons exist; keep it behind them.
  Mail().BuildMailPanel();
  return page;
}

QWidget* TTesselyn1::BuildOptionsTab() {
  QVBoxLayout* v = nullptr;
  TFlowLayout* t = nullptr;
  QWidget* page = MakeTabPage(&v, &t);
  TOptionsTab& o = Options();
  o.TSaveOBtn = MakeButton(t, "TSaveOBtn", QStringLiteral("Save"));
  t->addStretch(1);
  o.TOHelpBtn = MakeButton(t, "TOHelpBtn", QStringLiteral("Help"));

  auto* body = new QHBoxLayout;
  ListBox7 = new QListWidget;
  ListBox7->setObjectName(QStringLiteral("ListBox7"));
  ListBox7->addItems(StyleFileNames());
  ListBox7->setFixedWidth(230);
  body->addWidget(ListBox7);

  o.Panel11 = new TCenteringPanel;
  o.Panel11->setObjectName(QStringLiteral("Panel11"));
  // Panel12 is a plain child of Panel11 and no layout places it there. That is why its size and
  // position are set by hand at the end of this method.
  o.Panel12 = new QWidget(o.Panel11);
  o.Panel12->setObjectName(QStringLiteral("Panel12"));
  auto* g = new QGridLayout(o.Panel12);
  g->setVerticalSpacing(6);
  auto edit = [](const char* name) {
    auto* e = new QLineEdit;
    e->setObjectName(QLatin1String(name));
    return e;
  };
  // row is the next free grid row and is shared with the lambda below, which captures it by
  // reference. Every addition has to advance it, or two controls land in the same cell.
  int row = 0;
  // Uses two rows per field, both spanning the two columns: the first call puts its label in row 0
  // and its edit in row 1. The six calls fill rows 0 to 11, so the heading for the To addresses
  // lands in row 12.
  auto labelled = [&](const QString& label, QWidget* w) {
    g->addWidget(new QLabel(label), row++, 0, 1, 2);
    g->addWidget(w, row++, 0, 1, 2);
  };
  o.Edit2 = edit("Edit2");
  o.Edit9 = edit("Edit9");
  o.Edit26 = edit("Edit26");
  o.Edit27 = edit("Edit27");
  o.Edit10 = edit("Edit10");
  labelled(QStringLiteral("Enter Name of User to Display on Local Area Network"), o.Edit2);
  o.PairingSecretEdit = edit("PairingSecretEdit");
  // Masks the characters on screen only; text() still returns what was typed.
  o.PairingSecretEdit->setEchoMode(QLineEdit::Password);
  labelled(QStringLiteral("Pairing Secret shared with the other computers (never sent)"),
           o.PairingSecretEdit);
  labelled(QStringLiteral("Select Location for Received Database Files"), o.Edit9);
  labelled(QStringLiteral("Select Location for Firebird Server eg. FBClient.dll"), o.Edit26);
  labelled(QStringLiteral("Select Location for Interbase Server eg. gds32.dll"), o.Edit27);
  labelled(QStringLiteral("From EMail Address:"), o.Edit10);
  g->addWidget(new QLabel(QStringLiteral("To EMail Addresses:")), row++, 0, 1, 2);
  o.Edit11 = edit("Edit11");
  o.Edit12 = edit("Edit12");
  o.Edit13 = edit("Edit13");
  o.Edit14 = edit("Edit14");
  o.Edit19 = edit("Edit19");
  o.Edit24 = edit("Edit24");
  o.Edit25 = edit("Edit25");
  o.Edit23 = edit("Edit23");
  o.Edit22 = edit("Edit22");
  o.Edit21 = edit("Edit21");
  // The edits are paired by position, not by the number in their names: i = 0 puts Edit11 beside
  // Edit24 in row 13, and i = 4 puts Edit19 beside Edit21 in row 17.
  QLineEdit* left[5] = {o.Edit11, o.Edit12, o.Edit13, o.Edit14, o.Edit19};
  QLineEdit* right[5] = {o.Edit24, o.Edit25, o.Edit23, o.Edit22, o.Edit21};
  for (int i = 0; i < 5; ++i) {
    g->addWidget(left[i], row, 0);
    g->addWidget(right[i], row, 1);
    ++row;
  }
  o.CHKTOEMAIL = new QCheckBox(QStringLiteral("Automatically Fill To EMail Address with above Addresses"));
  o.CHKTOEMAIL->setObjectName(QStringLiteral("CHKTOEMAIL"));
  g->addWidget(o.CHKTOEMAIL, row++, 0, 1, 2);
  o.SpinBox1 = new QSpinBox;
  o.SpinBox1->setObjectName(QStringLiteral("SpinBox1"));
  // The range is set before the value because a spin box clamps its value to the range in force.
  // Here 0 to 1000 starts at 10, and SpinBox2 below goes from 2 to 7 and starts at 3.
  o.SpinBox1->setRange(0, 1000);
  o.SpinBox1->setValue(10);
  o.SpinBox2 = new QSpinBox;
  o.SpinBox2->setObjectName(QStringLiteral("SpinBox2"));
  o.SpinBox2->setRange(2, 7);
  o.SpinBox2->setValue(3);
  // The label uses row without advancing it and the spin box advances it afterwards, so both share
  // a line: row 19 here and row 20 for the font size.
  g->addWidget(new QLabel(QStringLiteral("Select Number of EMails to Read on Receive:")), row, 0);
  g->addWidget(o.SpinBox1, row++, 1, Qt::AlignLeft);
  g->addWidget(new QLabel(QStringLiteral("Select Font Size for Printout:")), row, 0);
  g->addWidget(o.SpinBox2, row++, 1, Qt::AlignLeft);
  o.Panel12->setFixedWidth(760);
  // The height is taken from the size hint, so this must stay after the last control is added to
  // the grid; a row added later would be squeezed into the old height.
  o.Panel12->setFixedHeight(o.Panel12->sizeHint().height());
  o.Panel12->move(0, 10);
  // The callback runs Panel11Resize when Panel11 reports a new size, so the position set just
  // above is only a starting point. It is assigned after Panel12 has its final size.
  o.Panel11->OnResize = [this] { Options().Panel11Resize(); };
  body->addWidget(o.Panel11, 1);
  v->addLayout(body, 1);
  return page;
}

// Collects the pointers anew on each call, so it is of use only after BuildWindow has created the
// controls. The list is kept by hand: a new button does not join it by itself. The five Copy /
// Convert labels are in it too, hence the QWidget element type, while the small Close and X
// buttons of that tab are not.
QList<QWidget*> TTesselyn1::StyleSizedControls() const {
  return {TOpenBtn,
          TPrintBtn,
          TCrtHTMLBtn,
          TQueryBtn,
          TCrtExlBtn,
          TCrtTxTBtn,
          GDriveBtn,
          TGraphBtn,
          THelpBtn,
          CreateEdit().TDsgnOpenBtn,
          CreateEdit().TDsgnFormBtn,
          CreateEdit().TDsgnNewBtn,
          CreateEdit().TSendFileBtn,
          CreateEdit().TDsgnSaveBtn,
          CreateEdit().TDsgnHelpBtn,
          CopyConvert().TOpenFrBtn,
          CopyConvert().TQryBtn,
          CopyConvert().TOpenToBtn,
          CopyConvert().TOpnFileCvnBtn,
          CopyConvert().TDelFileBtn,
          CopyConvert().TClrCnvBtn,
          CopyConvert().TCpyHelpBtn,
          CopyConvert().CpySelMatBtn,
          CopyConvert().CpyCnclBtn,
          CopyConvert().CpyAutoBtn,
          CopyConvert().CpyCopyBtn,
          CopyConvert().ConvertBtn,
          CopyConvert().Label9,
          CopyConvert().Label10,
          CopyConvert().Label11,
          CopyConvert().Label12,
          CopyConvert().Label13,
          Lan().TConnectBtn,
          Lan().TShrOpnBtn,
          Lan().TShrSendBtn,
          TShrDelBtn,
          Mail().EMSetupBtn,
          Mail().EMRecvBtn,
          Mail().EMSendBtn,
          Mail().EMReplyBtn,
          Mail().EMFrwdBtn,
          Mail().EMAddress,
          TGSheetsBtn2,
          TSHelpBtn,
          Options().TSaveOBtn,
          Options().TOHelpBtn};
}

}  // namespace app
