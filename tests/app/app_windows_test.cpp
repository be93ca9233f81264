// Window styles, the help window and the sign-on dialog.
#include "app/app_windows.h"

#include <QApplication>
#include <QComboBox>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSet>
#include <QTabWidget>
#include <QTableView>
#include <QTableWidget>
#include <QTextEdit>
#include <QTimer>
#include <QTreeWidget>

#include "app/copy_convert_tab.h"
#include "app/create_edit_tab.h"
#include "app/data_grid.h"
#include "app/db_login.h"
#include "app/gsheet.h"
#include "app/help_text.h"
#include "app/help_win.h"
#include "app/options.h"
#include "app/share_cloud.h"
#include "app/share_lan.h"
#include "app/style_list.h"
#include "platform/sheetgrid/sheet_grid_view.h"
#include "tests/app/app_test_support.h"

namespace {

using apptest::ProgramFolder;

// Drives the main window, the help window and the sign-on dialog through their own widgets and
// handlers, then reads back colours, fonts, texts and flags. The fixture tests start the program
// in a fresh folder; those that need real style sheets call InstallStyles first, because a style
// whose file is missing cannot be applied. The application object and its style sheet outlive a
// test, so a few tests clear the sheet before they look at it. Dialog answers and error messages
// go through the scripted service, while the sign-on dialog runs its own event loop and is acted
// on from a timer. The checks of the style list and the help manual need no window.
QRgb TextColorOf(QWidget* w) { return w->palette().color(QPalette::Text).rgba(); }

using Styles = ProgramFolder;

// Puts a hash of each style sheet into a set, which drops duplicates: two files with equal bytes
// would leave 35 entries instead of 36. It also ties the list to the source folder and to the
// copies beside the built program.
TEST(StyleFiles, EveryListEntryHasItsOwnStyleSheet) {
  const QDir src(QStringLiteral(TESS_SOURCE_DIR "/Styles"));
  const QDir built(QStringLiteral(TESS_BINARY_DIR "/app/Styles"));
  QSet<QByteArray> contents;
  const QStringList names = app::StyleFileNames();
  // Stops here on a wrong count, since the comparison at the end relies on 36 names going in.
  ASSERT_EQ(names.size(), 36);
  for (const QString& name : names) {
    QFile f(src.filePath(name));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly)) << name.toStdString();
    const QByteArray css = f.readAll();
    EXPECT_TRUE(css.contains("QTabBar::tab")) << name.toStdString();
    contents.insert(QCryptographicHash::hash(css, QCryptographicHash::Sha1));
    EXPECT_TRUE(built.exists(name)) << "not copied beside the program: " << name.toStdString();
  }
  EXPECT_EQ(contents.size(), 36);  // each looks different
}

TEST_F(Styles, ChoosingAStyleSetsTextColourAndToolbarFontSize) {
  InstallStyles();
  Start();
  auto& m = Main();
  // One row per style: its place in ListBox7, the text colour expected in the grids and the font
  // size in pixels expected on buttons and labels.
  struct Case {
    int index;
    QRgb color;
    int fontSize;
  };
  // Colours are 0xAARRGGBB: 0xFFFFA500 is opaque with red FF, green A5 and blue 00, which is
  // orange. Rows 5 to 7 are the large styles with 17 pixel fonts; the others listed use 13.
  const Case cases[] = {
      {0, 0xFFFFFFFF, 13},  {5, 0xFF0000FF, 17},  {6, 0xFF0000FF, 17},
      {7, 0xFF0000FF, 17},  {8, 0xFFFFA500, 13},  {15, 0xFFFF0000, 13},
      {16, 0xFF8A2BE2, 13}, {34, 0xFFF0FBFF, 13}, {35, 0xFF000080, 13},
  };
  for (const auto& c : cases) {
    // Moving the current row does not emit itemClicked, so the click handler has to be called as
    // well to apply the style.
    m.ListBox7->setCurrentRow(c.index);
    m.ListBox7ItemClick();
    // The casts give the braced list a single element type; without them the different widget
    // classes would not deduce to one.
    for (QWidget* g :
         {static_cast<QWidget*>(m.Grid1), static_cast<QWidget*>(m.Grid2), static_cast<QWidget*>(m.Grid3),
          static_cast<QWidget*>(m.Grid4), static_cast<QWidget*>(m.CreateEdit().StringGrid2)}) {
      EXPECT_EQ(TextColorOf(g), c.color) << c.index << " " << g->objectName().toStdString();
    }
    for (QWidget* w :
         {static_cast<QWidget*>(m.TOpenBtn), static_cast<QWidget*>(m.CopyConvert().ConvertBtn),
          static_cast<QWidget*>(m.CopyConvert().Label13), static_cast<QWidget*>(m.Options().TOHelpBtn)}) {
      EXPECT_EQ(w->font().pixelSize(), c.fontSize) << c.index << " " << w->objectName().toStdString();
    }
    EXPECT_EQ(ui::CurrentStyleFile(), m.STYLE_PATH + app::StyleAt(c.index).fileName);
    // The file name must appear in the text of the application's sheet, which shows that this
    // style was really applied and not just recorded as current.
    EXPECT_TRUE(qApp->styleSheet().contains(QLatin1String(app::StyleAt(c.index).fileName)));
  }
  // The choice is kept only by Save.
  EXPECT_EQ(m.HandlerState().STYLE_INDEX, 0);
}

TEST_F(Styles, WithoutTheStyleFilesTextKeepsTheDefaultLooksColour) {
  // Started in a folder whose Styles folder is empty: no style sheet applies, so the light text colours
  // of the styles would draw white text on the default white cells.
  qApp->setStyleSheet(QString());
  Start();
  auto& m = Main();
  const QRgb text = QApplication::palette().color(QPalette::Text).rgba();
  // If the default text were white too, the check for style 0 could not tell the default colour
  // from the style's own.
  ASSERT_NE(text, 0xFFFFFFFF);
  // With their files present these styles give white, 0xFF8A2BE2 and 0xFFF0FBFF, so a style colour
  // that slipped through would show.
  for (int index : {0, 16, 34}) {
    m.ListBox7->setCurrentRow(index);
    // Calls the colouring step alone, because the click handler throws when the style's file is
    // missing.
    m.ApplyStyleColors();
    for (QWidget* g : {static_cast<QWidget*>(m.Grid1), static_cast<QWidget*>(m.Grid2),
                       static_cast<QWidget*>(m.CopyConvert().ListBox1),
                       static_cast<QWidget*>(m.CopyConvert().TreeView1)}) {
      EXPECT_EQ(TextColorOf(g), text) << index << " " << g->objectName().toStdString();
    }
  }
  // Once the files are there, choosing a style gives its colour.
  InstallStyles();
  m.ListBox7->setCurrentRow(0);
  m.ListBox7ItemClick();
  EXPECT_EQ(TextColorOf(m.Grid2), 0xFFFFFFFF);
}

TEST_F(Styles, TheLargeStylesWithAFileOpenKeepTheWindowWithinItsDesignedWidth) {
  // The View/Edit toolbar shows a navigator once a file is open; with the large fonts its buttons no
  // longer fit, and they must not push the window (and its Help button and clock) off the screen.
  InstallStyles();
  Start();
  auto& m = Main();
  m.show();
  // Showing the navigator by hand gives the toolbar its widest state without having to open a
  // file.
  m.BindNavigator1->show();
  // Style 0 has the 13 pixel font and serves as the base case; 5, 6 and 7 have the 17 pixel one.
  for (int index : {0, 5, 6, 7}) {
    m.ListBox7->setCurrentRow(index);
    m.ListBox7ItemClick();
    QCoreApplication::processEvents();
    // The layout's minimum is the real limit: were it above 1280, the resize below could not bring
    // the window down to that width.
    EXPECT_LE(m.minimumSizeHint().width(), 1280) << "style " << index;
    m.resize(1280, 760);
    QCoreApplication::processEvents();
    EXPECT_EQ(m.width(), 1280) << "style " << index;
    // Takes the button's top right corner in its own coordinates, (width, 0), and maps it into the
    // window, so that the x value can be compared with the window's width.
    const QPoint helpRight = m.THelpBtn->mapTo(&m, QPoint(m.THelpBtn->width(), 0));
    EXPECT_LE(helpRight.x(), m.width()) << "style " << index;
  }
}

// Styles 15 and 34 lie on either side of the limit. The first must leave the cell's colour and the
// column width alone; the second replaces the colour and also resets column widths to 100 and row
// heights to 30.
TEST_F(Styles, SheetGridCellsTakeTheColourFromIndexSixteenOn) {
  InstallStyles();
  Start();
  auto& m = Main();
  sheetgrid::TSheetGridData& g = m.GridExl1->GridData();
  // Cells are addressed column first: this is column 3, row 2, which is why the checks below read
  // ColWidths(3) and RowHeights(2).
  g.SetCells(3, 2, u"x");
  g.SetFontColors(3, 2, QColor(0x11, 0x22, 0x33).rgba());
  // A width other than 100 makes both outcomes visible: kept at 40 by the first style, reset by
  // the second.
  g.SetColWidths(3, 40);
  m.ListBox7->setCurrentRow(15);  // RubyGraphite: the sheet grids keep their cells
  m.ListBox7ItemClick();
  EXPECT_EQ(QColor::fromRgba(g.FontColors(3, 2)), QColor(0x11, 0x22, 0x33));
  EXPECT_EQ(g.ColWidths(3), 40);
  m.ListBox7->setCurrentRow(34);  // Stellar
  m.ListBox7ItemClick();
  EXPECT_EQ(g.FontColors(3, 2), 0xFFF0FBFFu);
  EXPECT_EQ(g.ColWidths(3), 100);
  EXPECT_EQ(g.RowHeights(2), 30);
}

TEST_F(Styles, AfterAStyleChangeGridColumnsAreAHundredWideAndTheMessageListHasItsHeaders) {
  InstallStyles();
  Start();
  auto& m = Main();
  m.Grid1->setColumnWidth(0, 333);
  m.ListBox7->setCurrentRow(2);
  m.ListBox7ItemClick();
  EXPECT_EQ(m.Grid1->horizontalHeader()->defaultSectionSize(), 100);
  EXPECT_EQ(m.Grid1->verticalHeader()->defaultSectionSize(), 30);
  // The headings are ordinary items in row 0 of the table, not a header view, so a style change
  // must leave them filled in and coloured like other text.
  EXPECT_EQ(m.StringGrid4->item(0, 0)->text(), QStringLiteral("Date"));
  EXPECT_EQ(m.StringGrid4->item(0, 1)->text(), QStringLiteral("From EMail"));
  EXPECT_EQ(m.StringGrid4->item(0, 2)->text(), QStringLiteral("Subject"));
  EXPECT_EQ(m.StringGrid4->item(0, 2)->foreground().color().rgba(), 0xFFFFFFFFu);
}

// Calls the colouring directly with a colour of its own, so no style files are needed. It must
// reach child items as well as top-level ones, and it expands the parent on the way.
TEST_F(Styles, TreeItemsTakeTheTextColour) {
  Start();
  auto& m = Main();
  // The tree owns the items built with it as parent, so the test does not delete them.
  auto* top = new QTreeWidgetItem(m.CopyConvert().TreeView1, {QStringLiteral("a.cds")});
  auto* child = new QTreeWidgetItem(top, {QStringLiteral("Table1")});
  m.ColorTreeItems(0xFF556B2F);
  EXPECT_TRUE(top->isExpanded());
  EXPECT_EQ(top->foreground(0).color().rgba(), 0xFF556B2Fu);
  EXPECT_EQ(child->foreground(0).color().rgba(), 0xFF556B2Fu);
}

// The failing style must change nothing: neither the application's sheet nor the grid colours may
// move on to row 22 when its file cannot be loaded. Style 5, with blue text, provides a known look
// to compare with.
TEST_F(Styles, AMissingStyleFileIsReportedAndLeavesTheLook) {
  InstallStyles();
  Start();
  auto& m = Main();
  m.ListBox7->setCurrentRow(5);
  m.ListBox7ItemClick();
  const QString look = qApp->styleSheet();
  QFile::remove(m.STYLE_PATH + QStringLiteral("Jet.Style"));
  m.ListBox7->setCurrentRow(22);
  // Called directly, the handler lets the exception out to the caller. Through the list's click
  // signal the same failure ends as an error message instead.
  EXPECT_THROW(m.ListBox7ItemClick(), ui::EStyleError);
  EXPECT_EQ(qApp->styleSheet(), look);
  EXPECT_EQ(TextColorOf(m.Grid1), 0xFF0000FFu);  // colours not reapplied either
  // Loading and Save only apply files that exist, silently.
  m.Options().TSaveOBtnClick();
  EXPECT_EQ(qApp->styleSheet(), look);
  EXPECT_TRUE(script->Messages().empty());
}

TEST_F(Styles, TheSavedStyleIsAppliedAtTheNextStart) {
  InstallStyles();
  Start();
  Main().ListBox7->setCurrentRow(7);
  Main().Options().TSaveOBtnClick();
  // The application object survives the restart, so without this the old sheet would still be in
  // place and the check below would pass even if nothing were loaded.
  qApp->setStyleSheet(QString());
  Restart();
  // Index 7, the name GreenLarge.style and the 17 pixel font must agree: the number, the file and
  // the look all come back from the saved choice.
  EXPECT_EQ(Main().HandlerState().STYLE_INDEX, 7);
  EXPECT_EQ(Main().STYLE_NAME, QStringLiteral("GreenLarge.style"));
  EXPECT_TRUE(qApp->styleSheet().contains(QLatin1String("GreenLarge.style")));
  EXPECT_EQ(Main().Options().TSaveOBtn->font().pixelSize(), 17);
}

TEST_F(Styles, TheSheetsWindowTakesTheStyleSizeAndTheCloudFileNameOnActivation) {
  InstallStyles();
  Start();
  auto& m = Main();
  app::TGSheet1& w = *app::GSheet1;
  for (const auto& [style, size] : {std::pair{"GreenLarge.style", 17}, std::pair{"Air.Style", 13}}) {
    // Looks the row up by file name, so the test does not depend on where the two styles stand in
    // the list.
    m.ListBox7->setCurrentRow(static_cast<int>(app::StyleFileNames().indexOf(QLatin1String(style))));
    m.ListBox7ItemClick();
    // The style was changed while this window was hidden, so the sizes read below are those it has
    // once it is shown again.
    w.show();
    for (QPushButton* b : {w.OpenBtn, w.TSaveBtn, w.TClearBtn, w.TUplodBtn, w.ConnectBtn, w.TOpnBtn,
                           w.TCrtWkBook, w.TAddWkBook, w.TDwnBtn, w.HelpBtn})
      EXPECT_EQ(b->font().pixelSize(), size) << style << " " << b->text().toStdString();
    w.hide();
  }
  // A cloud file chosen on the main window while the window is open shows when it is activated again.
  w.show();
  w.CMBSHEETS->setEditText(QStringLiteral("Typed"));
  m.Cloud().FileName->setText(QStringLiteral("Budget 2024"));
  // Sending the event by hand runs the activation handling at once, without relying on a window
  // system to move the focus.
  QEvent activate(QEvent::WindowActivate);
  QApplication::sendEvent(&w, &activate);
  EXPECT_EQ(w.CMBSHEETS->currentText(), QStringLiteral("Budget 2024"));
  // Without a cloud file the combo keeps what it shows.
  m.Cloud().FileName->setText(QString());
  w.CMBSHEETS->setEditText(QStringLiteral("Typed"));
  QApplication::sendEvent(&w, &activate);
  EXPECT_EQ(w.CMBSHEETS->currentText(), QStringLiteral("Typed"));
  w.hide();
}

using Help = ProgramFolder;

// Both ends are included: (3, 5) gives three lines, and a last line before the first gives an
// empty list.
QStringList ManualLines(int first, int last) {
  QStringList out;
  for (int i = first; i <= last; ++i)
    out << QString::fromUtf8(app::HelpManualLines()[static_cast<size_t>(i)]);
  return out;
}

TEST(HelpManual, HasElevenTopicsCoveringEveryLineButTwo) {
  ASSERT_EQ(app::kHelpLineCount, 177);
  std::vector<int> uses(177, 0);
  for (int t = 1; t <= 11; ++t) {
    const auto r = app::HelpTopicLines(t);
    ASSERT_LE(r.first, r.last);
    for (int i = r.first; i <= r.last; ++i) ++uses[static_cast<size_t>(i)];
    EXPECT_STRNE(app::HelpManualLines()[static_cast<size_t>(r.first)], "")
        << "topic " << t << " starts empty";
  }
  for (int i = 0; i < 177; ++i) EXPECT_EQ(uses[static_cast<size_t>(i)], (i == 115 || i == 176) ? 0 : 1) << i;
  // Topic numbers outside 1 to 11 yield a last line of -1, so a loop over the range finds nothing
  // to show.
  EXPECT_EQ(app::HelpTopicLines(0).last, -1);
  EXPECT_EQ(app::HelpTopicLines(12).last, -1);
}

// Tabs count from 0 and topics from 1, so tab 2 opens topic 3. Opening help must not switch the
// tab.
TEST_F(Help, TheTopicFollowsTheActiveTab) {
  Start();
  auto& m = Main();
  for (int tab = 0; tab < 5; ++tab) {
    m.TabControl1->setCurrentIndex(tab);
    m.THelpBtnClick();
    const auto r = app::HelpTopicLines(tab + 1);
    EXPECT_EQ(app::HelpWin1->CurrentTopic(), tab + 1);
    EXPECT_EQ(app::HelpWin1->VisibleLines(), ManualLines(r.first, r.last)) << "tab " << tab;
    EXPECT_EQ(m.TabControl1->currentIndex(), tab);
    app::HelpWin1->hide();
  }
}

TEST_F(Help, WindowFlagsOverrideTheTabAndAreAllCleared) {
  Start();
  auto& m = Main();
  struct Case {
    const char* name;
    std::function<void()> set;
    int tab;
    int topic;
  };
  // Two rows raise two flags to fix the precedence: print wins over query, giving 10 and not 7,
  // and the entry form wins over sheets, giving 9 and not 8. The tab alone would give another
  // topic in each row, for instance 5 for the first.
  const Case cases[] = {
      {"graphs on Options", [&] { m.FRMGRAPH_FLG = true; }, 4, 11},
      {"print and query",
       [&] {
         m.FRMPRINT_FLG = true;
         m.FRMHELPWIN_FLG = true;
       },
       0, 10},
      {"query", [&] { m.FRMHELPWIN_FLG = true; }, 1, 7},
      {"sheets", [&] { m.FRMGSHEETS_FLG = true; }, 3, 8},
      {"entry form",
       [&] {
         m.FRMFORMENT_FLG = true;
         m.FRMGSHEETS_FLG = true;
       },
       2, 9},
  };
  for (const auto& c : cases) {
    m.TabControl1->setCurrentIndex(c.tab);
    c.set();
    m.THelpBtnClick();
    EXPECT_EQ(app::HelpWin1->CurrentTopic(), c.topic) << c.name;
    // Flags that lost must be cleared too. A print flag left up would make the following query
    // case show topic 10 instead of 7.
    EXPECT_FALSE(m.FRMHELPWIN_FLG || m.FRMGSHEETS_FLG || m.FRMFORMENT_FLG || m.FRMPRINT_FLG || m.FRMGRAPH_FLG)
        << c.name;
    app::HelpWin1->hide();
  }
}

TEST_F(Help, HelpFromTheSignOnDialogOnCopyConvertShowsTopicThree) {
  Start();
  Main().TabControl1->setCurrentIndex(2);
  app::DBLogin1->HelpBtnClick();
  EXPECT_EQ(app::HelpWin1->CurrentTopic(), 3);
  const auto r = app::HelpTopicLines(3);
  EXPECT_EQ(app::HelpWin1->VisibleLines(), ManualLines(r.first, r.last));
}

// Help opened from Options has a side effect on the main window: the tab flag goes from "2" to "1"
// and the label shows the open file, although the Options tab stays in front. The check before the
// click shows that the change comes from opening help.
TEST_F(Help, OpeningHelpFromOptionsRefreshesTheViewTabState) {
  Start();
  auto& m = Main();
  m.DATABASE_FILE = QStringLiteral("/d/v.cds");
  m.TabControl1->setCurrentIndex(1);
  m.TabControl1->setCurrentIndex(4);
  EXPECT_EQ(m.FRMTAB_FLG, QStringLiteral("2"));
  m.THelpBtnClick();
  EXPECT_EQ(m.FRMTAB_FLG, QStringLiteral("1"));
  EXPECT_EQ(m.Label1->text(), QStringLiteral("/d/v.cds"));
  EXPECT_EQ(m.TabControl1->currentIndex(), 4);
}

// List rows 0 to 5 stand for topics 1 to 6, and the buttons step through those rows. Topics 7 to
// 11 are not in the list, so Next stops at 6.
TEST_F(Help, ContentsNextAndPreviousMoveThroughTheFirstSixTopics) {
  Start();
  auto* h = app::HelpWin1;
  ASSERT_EQ(h->ListBox1->count(), 6);
  EXPECT_EQ(h->ListBox1->item(5)->text(), QStringLiteral("About Tesselyn"));
  h->ListBox1->setCurrentRow(0);
  h->ShowHelpTopic(1);
  h->PreviousBtnClick();  // first item: nothing
  EXPECT_EQ(h->CurrentTopic(), 1);
  h->NextBtnClick();
  EXPECT_EQ(h->ListBox1->currentRow(), 1);
  EXPECT_EQ(h->CurrentTopic(), 2);
  h->ListBox1->setCurrentRow(5);
  h->ListBox1ItemClick();
  EXPECT_EQ(h->CurrentTopic(), 6);
  h->NextBtnClick();  // last item: nothing
  EXPECT_EQ(h->CurrentTopic(), 6);
  h->PreviousBtnClick();
  EXPECT_EQ(h->CurrentTopic(), 5);
  // One past the last topic: the window must show no lines and not keep the previous topic's text.
  h->ShowHelpTopic(12);
  EXPECT_TRUE(h->VisibleLines().isEmpty());
}

TEST_F(Help, ContentsButtonTogglesTheListAndDoubleClickEnlarges) {
  Start();
  auto* h = app::HelpWin1;
  // A child widget counts as visible only when its window is shown, so the list checks below need
  // this.
  h->show();
  h->ContentBtnClick();
  EXPECT_TRUE(h->ListBox1->isVisible());
  EXPECT_EQ(h->ContentBtn->text(), QStringLiteral("Contents Off"));
  h->ContentBtnClick();
  EXPECT_FALSE(h->ListBox1->isVisible());
  EXPECT_EQ(h->ContentBtn->text(), QStringLiteral("Contents"));
  const int width = h->width();
  const QFont before = h->Memo1->font();
  h->Memo1DblClick();
  EXPECT_EQ(h->width(), width + 5);
  const QFont after = h->Memo1->font();
  // A font has its size either in pixels or in points, and pixelSize() is -1 in the second case.
  // The step of one is therefore checked in whichever unit is in use.
  if (before.pixelSize() > 0) {
    EXPECT_EQ(after.pixelSize(), before.pixelSize() + 1);
  } else {
    EXPECT_DOUBLE_EQ(after.pointSizeF(), before.pointSizeF() + 1);
  }
  h->resize(446, 448);
  EXPECT_EQ(h->ContentBtn->x(), 446 - h->ContentBtn->width() - 30);
  // The two quotients are rounded one by one, 207 and 48, which gives 159. Rounding their
  // difference, about 159.8, would give 160.
  EXPECT_EQ(h->NextBtn->x(), 207 - 48);  // 446/2.15 = 207.4, 100/2.1 = 47.6
}

using SignOn = ProgramFolder;

// Runs the dialog and acts on it once it is up.
bool RunDialog(bool askUserId, const std::function<void(app::TDBLogin1&)>& act) {
  // Must be queued before Execute, which does not return until the dialog closes; the timer then
  // fires inside the dialog's event loop. The action is captured by copy, and it has to close the
  // dialog itself or the test would hang.
  QTimer::singleShot(0, [act] { act(*app::DBLogin1); });
  return app::DBLogin1->Execute(askUserId);
}

TEST_F(SignOn, FocusStartsInTheFieldToFill) {
  Start();
  auto& m = Main();
  struct Case {
    bool askUserId;
    const char* userId;
    const char* expectedFocus;
  };
  // A user ID of blanks counts as empty, so the focus goes to that field. When the user ID is not
  // asked for, the focus goes to the password even though no user ID is set.
  const Case cases[] = {
      {true, "sysdba", "Password"},
      {true, "   ", "UserID"},
      {false, "", "Password"},
  };
  for (const auto& c : cases) {
    m.USER_ID = QLatin1String(c.userId);
    // Focus and visibility have to be read while the dialog is up, so they are stored here and
    // compared after it has closed.
    QString focused;
    bool userIdVisible = false;
    RunDialog(c.askUserId, [&](app::TDBLogin1& d) {
      focused = d.focusWidget() ? d.focusWidget()->objectName() : QString();
      userIdVisible = d.UserID->isVisible() && d.Label1->isVisible();
      d.OKBtnClick();
    });
    EXPECT_EQ(focused, QLatin1String(c.expectedFocus)) << c.userId;
    EXPECT_EQ(userIdVisible, c.askUserId);
    EXPECT_FALSE(app::DBLogin1->UserIdShown());  // back to password only
  }
}

// The fields must first show the values held by the main window; what is typed over them must be
// written back there on acceptance.
TEST_F(SignOn, EnterInThePasswordAcceptsAndReturnsBothFields) {
  Start();
  auto& m = Main();
  m.USER_ID = QStringLiteral("sysdba");
  m.PASSWORD = QStringLiteral("preset");
  const bool ok = RunDialog(true, [](app::TDBLogin1& d) {
    EXPECT_EQ(d.UserID->text(), QStringLiteral("sysdba"));
    EXPECT_EQ(d.Password->text(), QStringLiteral("preset"));
    EXPECT_EQ(d.Password->echoMode(), QLineEdit::Password);
    d.UserID->setText(QStringLiteral("ann"));
    d.Password->setText(QStringLiteral("pw1"));
    emit d.Password->returnPressed();
  });
  EXPECT_TRUE(ok);
  EXPECT_EQ(m.USER_ID, QStringLiteral("ann"));
  EXPECT_EQ(m.PASSWORD, QStringLiteral("pw1"));
  EXPECT_FALSE(m.CANCEL_FLG);
}

TEST_F(SignOn, PasswordOnlyKeepsTheEarlierUserId) {
  Start();
  auto& m = Main();
  m.USER_ID = QStringLiteral("admin");
  m.PASSWORD.clear();
  const bool ok = RunDialog(false, [](app::TDBLogin1& d) {
    d.Password->setText(QStringLiteral("x"));
    // Enter in the user ID field must accept as well, even in the password-only form. The stored
    // user ID has to survive, since none was asked for.
    emit d.UserID->returnPressed();
  });
  EXPECT_TRUE(ok);
  EXPECT_EQ(m.USER_ID, QStringLiteral("admin"));
  EXPECT_EQ(m.PASSWORD, QStringLiteral("x"));
}

// Both ways out must behave alike: the typed password is dropped, the earlier sign-on values stay
// and the cancel flag goes up.
TEST_F(SignOn, CancelAbandonsOnlyTheSignOnAndTheProgramGoesOn) {
  Start();
  auto& m = Main();
  m.show();
  m.USER_ID = QStringLiteral("sysdba");
  m.PASSWORD = QStringLiteral("before");
  for (const char* how : {"button", "escape"}) {
    const bool ok = RunDialog(true, [how](app::TDBLogin1& d) {
      d.Password->setText(QStringLiteral("typed"));
      if (QLatin1String(how) == QLatin1String("button")) {
        d.CancelBtn->click();
      } else {
        d.reject();
      }
    });
    EXPECT_FALSE(ok) << how;
    EXPECT_TRUE(m.CANCEL_FLG) << how;
    EXPECT_EQ(m.USER_ID, QStringLiteral("sysdba"));
    EXPECT_EQ(m.PASSWORD, QStringLiteral("before"));
    // Runs with the cancel flag still up, the moment at which the window could take the cancelled
    // sign-on as a reason to close.
    m.FormActivate();  // the activation that follows the dialog
    EXPECT_TRUE(m.isVisible()) << how;
  }
  // The next sign-on starts with the flag cleared.
  RunDialog(false, [&m](app::TDBLogin1& d) {
    // Read before OK is pressed, so accepting the dialog cannot be what cleared the flag.
    EXPECT_FALSE(m.CANCEL_FLG);
    d.OKBtnClick();
  });
}

}  // namespace

namespace {

TEST_F(Styles, ClickingAMissingStyleShowsTheErrorAndTheWindowGoesOn) {
  Start();  // no style files installed
  auto& m = Main();
  m.ListBox7->setCurrentRow(9);
  // Goes through the signal as a real click does, so the exception that a direct call of the
  // handler throws has to be turned into a message on this path.
  emit m.ListBox7->itemClicked(m.ListBox7->currentItem());
  ASSERT_EQ(script->Messages().size(), 1u);
  EXPECT_EQ(script->Messages()[0].kind, ui::MsgKind::Error);
  EXPECT_TRUE(script->Messages()[0].text.contains(QStringLiteral("Copper.Style")));
  EXPECT_EQ(TextColorOf(m.Grid1), 0xFFFFFFFFu);  // the colours of the earlier style stay
}

}  // namespace

namespace {

// Each topic starts with its own heading, so an added or lost line shows up as a shifted topic.
TEST(HelpManual, EachTopicStartsWithItsHeading) {
  const char* headings[11] = {
      "Welcome to Tesselyn 1", "CREATE/EDIT",    "COPY / CONVERT", "SHARE FILES",
      "TESSELYN OPTIONS",      "ABOUT TESSELYN", "QUERY WINDOW",   "GOOGLE SHEETS WINDOW",
      "DATA-ENTRY FORM",       "PRINTING",       "GRAPHS WINDOW"};
  for (int t = 1; t <= 11; ++t) {
    // Compares the characters, not the pointers, of each topic's first line with the heading at
    // place t - 1.
    EXPECT_STREQ(app::HelpManualLines()[static_cast<size_t>(app::HelpTopicLines(t).first)], headings[t - 1]);
    if (t < 11) {
      // The line after a topic's last line is the next topic's heading or one of the two unused lines.
      const int next = app::HelpTopicLines(t).last + 1;
      EXPECT_TRUE(next == 115 || next == app::HelpTopicLines(t + 1).first) << t;
    }
  }
}

// ---- Fault: choosing the file to send used a save dialog, which asked whether to replace the file ----

// The file to send is chosen with an open dialog: nothing is asked about replacing it, and the name
// chosen is the file to send.
using ShareFiles = ProgramFolder;

TEST_F(ShareFiles, TheFileToSendIsChosenWithAnOpenDialog) {
  Start();
  const QString file = File(QStringLiteral("items.sdb"));
  {
    // The file has to exist, because a save dialog asks about replacing only for a name already
    // there. The inner block closes it before it is chosen.
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  }
  // The answer is queued before the click, since the handler asks the scripted service for it
  // straight away.
  script->QueueFile({true, file, 1});
  Main().Lan().TShrOpnBtnClick();
  ASSERT_EQ(script->SaveDialogs().size(), 1u);
  // The service records one entry per file dialog; false here means that it was opened as an open
  // dialog.
  EXPECT_FALSE(script->SaveDialogs().back());
  EXPECT_EQ(script->FileRequests().back().title, QStringLiteral("Select File to Send"));
  EXPECT_EQ(Main().Lan().Edit1->text(), file);
  EXPECT_TRUE(script->Messages().empty());
}

}  // namespace
