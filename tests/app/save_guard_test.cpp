// Saving from View/Edit loses nothing unasked: Create Excel never proposes the open workbook, asks about
// the name it really writes, keeps the other sheets of a workbook it writes into and refuses read-only
// targets; a changed sheet asks Save / Discard / Cancel before another sheet, another file or closing.
#include <sys/stat.h>
#include <unistd.h>

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QProcess>
#include <QPushButton>
#include <QTabWidget>
#include <QTableView>
#include <QTest>
#include <functional>
#include <memory>
#include <string>

#include "app/copy_convert_tab.h"
#include "app/create_edit_tab.h"
#include "app/style_list.h"
#include "platform/cds/client_dataset.h"
#include "platform/data/connection.h"
#include "platform/data/table.h"
#include "platform/sheetgrid/sheet_grid_view.h"
#include "platform/ui/scripted_ui_service.h"
#include "tests/app/app_test_support.h"

namespace {

using apptest::ProgramFolder;

// The sheet names of an .xls and the cells of one sheet, as python3-xlrd reads them.
QString SaveGuardXlrd(const QString& book, const QString& sheet) {
  const QString script = QStringLiteral(
      "import sys, xlrd\n"
      "b = xlrd.open_workbook(sys.argv[1])\n"
      "s = b.sheet_by_name(sys.argv[2])\n"
      "print('|'.join(b.sheet_names()) + ' ' + ' '.join('%s%d=%r' % (chr(65 + c), r + 1, s.cell_value(r, "
      "c))\n"
      "      for r in range(s.nrows) for c in range(s.ncols) if s.cell_type(r, c) != 0))\n");
  QProcess p;
  p.start(QStringLiteral("/usr/bin/python3"), {QStringLiteral("-c"), script, book, sheet});
  p.waitForFinished(-1);
  return QString::fromUtf8(p.readAllStandardOutput() + p.readAllStandardError()).trimmed();
}

QByteArray Bytes(const QString& file) {
  QFile f(file);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

class SaveGuard : public ProgramFolder {
 protected:
  // keep_values.xls (sheets Values, Second, Third) opened on View/Edit.
  QString OpenBook() {
    QString book;
    EXPECT_TRUE(CopyGridFixture(QStringLiteral("keep_values.xls"), book));
    Start();
    Main().show();
    Main().OpenViewFile(book);
    Main().DATABASE_FILE = book;
    EXPECT_TRUE(Main().GridExl1->isVisible());
    return book;
  }
  // Types a text into a cell of a sheet grid (View/Edit's unless another is named), as a user does;
  // without Return the text stays in the cell editor.
  void Type(int col, int row, const QString& text, sheetgrid::TSheetGrid* grid = nullptr, bool enter = true) {
    if (!grid) grid = Main().GridExl1;
    grid->SetCurrent(col, row);
    grid->setFocus();
    QTest::keyClicks(grid, text.left(1));
    ASSERT_TRUE(grid->Editing());
    QLineEdit* editor = nullptr;
    for (QLineEdit* e : grid->viewport()->findChildren<QLineEdit*>())
      if (e->isVisible()) editor = e;
    ASSERT_NE(editor, nullptr);
    QTest::keyClicks(editor, text.mid(1));
    if (!enter) {
      ASSERT_TRUE(grid->Editing());
      return;
    }
    QTest::keyClick(editor, Qt::Key_Return);
    ASSERT_EQ(grid->GridData().Cells(col, row), text.toStdU16String());
  }
  // Fresh windows and a fresh dialog script, for one case of a table.
  void StartAgain() {
    app::DestroyApplicationWindows();
    auto fresh = std::make_unique<ui::ScriptedUiService>();
    script = fresh.get();
    ui::SetUi(std::move(fresh));
    Start();
    Main().show();
  }
  // A copy of a grid fixture under another name in the program folder.
  QString FixtureAs(const QString& fixture, const QString& name) {
    QString copy;
    EXPECT_TRUE(CopyGridFixture(fixture, copy));
    const QString as = File(name);
    QFile::remove(as);
    EXPECT_TRUE(QFile::rename(copy, as));
    return as;
  }
  bool Asked(const QString& part) const {
    for (const auto& m : script->Messages())
      if (m.text.contains(part)) return true;
    return false;
  }
};

TEST_F(SaveGuard, CreateExcelGuardsWhatIsAlreadyThere) {
  const bool asRoot = ::geteuid() == 0;
  struct TCase {
    const char* name;
    const char* chosen;   // the name the user gives
    const char* written;  // the name the program writes
    bool existing;        // a copy of the workbook is there first
    int mode;             // its mode (0: as copied)
    const char* folder;   // a sub-folder made read-only (empty: none)
    ui::MsgButton answer;
    const char* told;  // part of what the user is told
    bool sheetsStay;   // the written file holds Values, Second and Third (and Sheet1)
    bool unchanged;    // the existing file keeps its bytes
  } const cases[] = {
      {"the open multi-sheet file", "", "", false, 0, "", ui::MsgButton::Yes, "other sheets", true, false},
      {"an extension the program changes", "rich.xlsx", "rich.xls", true, 0, "", ui::MsgButton::No,
       "rich.xls already exists", false, true},
      {"a read-only file", "ro.xls", "ro.xls", true, 0444, "", ui::MsgButton::None, "read-only", false, true},
      {"a read-only folder", "locked/new.xls", "locked/new.xls", false, 0, "locked", ui::MsgButton::None,
       "read-only", false, true},
  };
  const QString book = OpenBook();
  // The open workbook is never proposed.
  script->QueueFileCancel();
  Main().TCrtExlBtnClick();
  ASSERT_FALSE(script->FileRequests().empty());
  EXPECT_NE(script->FileRequests().back().fileName, book);
  EXPECT_FALSE(script->FileRequests().back().fileName.isEmpty());

  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name);
    const QString target = *c.chosen ? File(QLatin1String(c.written)) : book;
    const QString chosen = *c.chosen ? File(QLatin1String(c.chosen)) : book;
    if (*c.folder) {
      QDir().mkpath(File(QLatin1String(c.folder)));
      ::chmod(File(QLatin1String(c.folder)).toLocal8Bit().constData(), 0555);
    }
    if (c.existing) {
      QFile::remove(target);
      ASSERT_TRUE(QFile::copy(book, target));
      if (c.mode) ::chmod(target.toLocal8Bit().constData(), static_cast<mode_t>(c.mode));
    }
    const QByteArray before = Bytes(target);
    const size_t messages = script->Messages().size();
    script->QueueFile({true, chosen, 1});
    if (c.answer != ui::MsgButton::None) script->QueueAnswer(c.answer);
    Main().TCrtExlBtnClick();
    EXPECT_GT(script->Messages().size(), messages);
    EXPECT_TRUE(Asked(QLatin1String(c.told)))
        << (script->Messages().empty() ? QString() : script->Messages().back().text).toStdString();
    if (c.unchanged) {
      EXPECT_EQ(Bytes(target), before);
    }
    if (c.sheetsStay) {
      EXPECT_TRUE(SaveGuardXlrd(target, QStringLiteral("Third"))
                      .startsWith(QStringLiteral("Values|Second|Third|Sheet1 A1=3.5")))
          << SaveGuardXlrd(target, QStringLiteral("Third")).toStdString();
    }
    EXPECT_FALSE(QFile::exists(File(QStringLiteral("rich.xlsx"))));
    EXPECT_EQ(script->PendingAnswers(), 0u);
    if (*c.folder) ::chmod(File(QLatin1String(c.folder)).toLocal8Bit().constData(), 0755);
    if (c.mode) ::chmod(target.toLocal8Bit().constData(), 0644);
  }
  (void)asRoot;
}

// The change prompt: switching sheets, opening another file and closing each ask about a changed sheet;
// Cancel stays with the edit, No drops it, Yes saves it into the workbook, its other sheets kept.
TEST_F(SaveGuard, AChangedSheetAsksBeforeItGoes) {
  const QString book = OpenBook();
  QComboBox* sheets = Main().CMBDATATBL;
  ASSERT_EQ(sheets->currentText(), QStringLiteral("Values"));

  // Nothing changed: no question.
  sheets->setCurrentIndex(1);
  EXPECT_TRUE(script->Messages().empty());
  sheets->setCurrentIndex(0);
  ASSERT_EQ(Main().GridExl1->GridData().Cells(1, 12), u"007");

  // Switching sheets: Cancel keeps the sheet and the edit.
  Type(1, 2, QStringLiteral("kept"));
  script->QueueAnswer(ui::MsgButton::Cancel);
  sheets->setCurrentIndex(1);
  EXPECT_TRUE(Asked(QStringLiteral("\"Values\"")));
  EXPECT_EQ(sheets->currentText(), QStringLiteral("Values"));
  EXPECT_EQ(Main().GridExl1->GridData().Cells(1, 2), u"kept");

  // Opening another file: Cancel keeps it too.
  script->QueueFile({true, File(QStringLiteral("other.xls")), 5});
  script->QueueAnswer(ui::MsgButton::Cancel);
  Main().TOpenBtnClick();
  EXPECT_EQ(Main().ViewFile(), book);
  EXPECT_EQ(Main().GridExl1->GridData().Cells(1, 2), u"kept");

  // Closing: Cancel keeps the window open.
  script->QueueAnswer(ui::MsgButton::Cancel);
  Main().close();
  EXPECT_TRUE(Main().isVisible());

  // Yes saves the sheet into the workbook, then shows the other sheet.
  script->QueueAnswer(ui::MsgButton::Yes);
  sheets->setCurrentIndex(1);
  EXPECT_EQ(sheets->currentText(), QStringLiteral("Second"));
  EXPECT_EQ(Main().GridExl1->GridData().Cells(1, 1), u"second sheet");
  const QString values = SaveGuardXlrd(book, QStringLiteral("Values"));
  EXPECT_TRUE(values.startsWith(QStringLiteral("Values|Second|Third "))) << values.toStdString();
  EXPECT_TRUE(values.contains(QStringLiteral("A2='kept'"))) << values.toStdString();
  EXPECT_TRUE(values.contains(QStringLiteral("A3=123456789012345.6"))) << values.toStdString();

  // No drops an edit.
  const QByteArray saved = Bytes(book);
  Type(1, 1, QStringLiteral("dropped"));
  script->QueueAnswer(ui::MsgButton::No);
  sheets->setCurrentIndex(2);
  EXPECT_EQ(Main().GridExl1->GridData().Cells(1, 1), u"3.5");
  EXPECT_EQ(Bytes(book), saved);

  // Closing after an edit asks too; No closes.
  Type(1, 1, QStringLiteral("x"));
  const size_t before = script->Messages().size();
  script->QueueAnswer(ui::MsgButton::No);
  Main().close();
  EXPECT_GT(script->Messages().size(), before);
  EXPECT_EQ(script->PendingAnswers(), 0u);
  EXPECT_EQ(Bytes(book), saved);
}

// ---- Fault: a changed sheet of an .xlsx offered Yes to save it into the .xlsx, which the program then
// refused ----

// The question about a changed sheet of an .xlsx says the workbook cannot be written and offers Yes
// for an Excel 97-2003 copy: Yes asks for its name (proposing one beside the workbook); a cancelled
// name stays on the sheet with its edit; a name given writes the sheet there and goes on. The .xlsx
// itself is never touched.
TEST_F(SaveGuard, AChangedSheetOfAnXlsxIsOfferedAnXlsCopy) {
  QString book;
  ASSERT_TRUE(CopyGridFixture(QStringLiteral("sales_costs.xlsx"), book));
  const QByteArray original = Bytes(book);
  Start();
  Main().show();
  Main().OpenViewFile(book);
  Main().DATABASE_FILE = book;
  Main().Label1->setText(book);
  QComboBox* sheets = Main().CMBDATATBL;
  ASSERT_EQ(sheets->currentText(), QStringLiteral("Sales"));
  Type(2, 4, QStringLiteral("typed"));

  // Yes, then no name: nothing written, the sheet and its edit stay.
  script->QueueAnswer(ui::MsgButton::Yes);
  script->QueueFileCancel();
  sheets->setCurrentIndex(1);
  ASSERT_FALSE(script->Messages().empty());
  const QString question = script->Messages().front().text;
  EXPECT_TRUE(question.contains(QStringLiteral("cannot write"))) << question.toStdString();
  EXPECT_TRUE(question.contains(QStringLiteral("Excel 97-2003"))) << question.toStdString();
  EXPECT_FALSE(question.contains(QStringLiteral("save them into"))) << question.toStdString();
  ASSERT_EQ(script->FileRequests().size(), 1u);
  EXPECT_EQ(script->FileRequests().back().fileName, File(QStringLiteral("sales_costs.xls")));
  EXPECT_EQ(sheets->currentText(), QStringLiteral("Sales"));
  EXPECT_EQ(Main().GridExl1->GridData().Cells(2, 4), u"typed");
  EXPECT_FALSE(QFile::exists(File(QStringLiteral("sales_costs.xls"))));

  // Yes with a name (its extension made .xls): the sheet is written there, then the other one shows.
  script->QueueAnswer(ui::MsgButton::Yes);
  script->QueueFile({true, File(QStringLiteral("copy.xlsx")), 1});
  sheets->setCurrentIndex(1);
  EXPECT_EQ(sheets->currentText(), QStringLiteral("Costs"));
  EXPECT_EQ(Main().GridExl1->GridData().Cells(1, 1), u"Item");
  const QString copy = SaveGuardXlrd(File(QStringLiteral("copy.xls")), QStringLiteral("Sales"));
  EXPECT_TRUE(copy.startsWith(QStringLiteral("Sales "))) << copy.toStdString();
  EXPECT_TRUE(copy.contains(QStringLiteral("B4='typed'"))) << copy.toStdString();
  EXPECT_FALSE(QFile::exists(File(QStringLiteral("copy.xlsx"))));
  EXPECT_EQ(Bytes(book), original);
  EXPECT_EQ(script->PendingAnswers(), 0u);
}

// ---- Fault: with a style that colours the sheet grid, a workbook opened with the Open button was
// recoloured after it was read, and leaving its sheet asked about changes nobody made ----

// A style's colours in the sheet grid are no change of the sheet: chosen before the workbook is opened or
// while a sheet is shown, switching sheets and closing ask nothing; an edit made before a style is chosen
// is still asked about.
TEST_F(SaveGuard, AStylesColoursAreNoChangeOfTheSheet) {
  constexpr int kColouringStyle = 16;  // the styles from this one on colour every cell of the sheet grid
  InstallStyles();
  QString book;
  ASSERT_TRUE(CopyGridFixture(QStringLiteral("keep_values.xls"), book));
  Start();
  Main().show();
  Main().ListBox7->setCurrentRow(kColouringStyle);
  script->QueueFile({true, book, 5});
  Main().TOpenBtnClick();
  QComboBox* sheets = Main().CMBDATATBL;
  ASSERT_EQ(sheets->currentText(), QStringLiteral("Values"));
  EXPECT_EQ(Main().GridExl1->GridData().FontColors(1, 1), app::StyleTextColor(kColouringStyle));
  sheets->setCurrentIndex(1);
  EXPECT_EQ(sheets->currentText(), QStringLiteral("Second"));
  EXPECT_TRUE(script->Messages().empty()) << script->Messages().front().text.toStdString();

  Main().ListBox7->setCurrentRow(kColouringStyle + 1);
  Main().ListBox7ItemClick();
  sheets->setCurrentIndex(0);
  EXPECT_EQ(sheets->currentText(), QStringLiteral("Values"));
  EXPECT_TRUE(script->Messages().empty()) << script->Messages().front().text.toStdString();

  // An edit, then a style: the edit is asked about (Cancel keeps it).
  const QByteArray saved = Bytes(book);
  Type(1, 2, QStringLiteral("typed"));
  Main().ListBox7->setCurrentRow(kColouringStyle);
  Main().ListBox7ItemClick();
  script->QueueAnswer(ui::MsgButton::Cancel);
  Main().close();
  EXPECT_TRUE(Asked(QStringLiteral("\"Values\"")));
  EXPECT_TRUE(Main().isVisible());
  EXPECT_EQ(Main().GridExl1->GridData().Cells(1, 2), u"typed");

  // Dropped on the way to another sheet, that sheet closes without a question.
  script->QueueAnswer(ui::MsgButton::No);
  sheets->setCurrentIndex(2);
  const size_t asked = script->Messages().size();
  Main().close();
  EXPECT_FALSE(Main().isVisible());
  EXPECT_EQ(script->Messages().size(), asked);
  EXPECT_EQ(script->PendingAnswers(), 0u);
  EXPECT_EQ(Bytes(book), saved);
}

// ---- Fault: a save into an existing workbook wrote a temporary file of the default mode beside it and
// renamed that over the target: a 0600 file became 0644, a symbolic link was replaced by a file (its
// target never got the edit), and a temporary file left by a killed save stayed for good ----

// Every road that writes a workbook, into every kind of target: the mode stays, a link is written
// through to its file, files beside it stay as they are (also those named like temporary files of
// killed saves: only a save's own note lets the start-up clean-up remove one), and a read-only file is
// refused and keeps its bytes.
TEST_F(SaveGuard, EveryRoadKeepsModesWritesThroughLinksAndLeavesWhatLiesBesideIt) {
  struct TRoad {
    const char* name;
    const char* sheet;  // the sheet of the target that gets the marker
    std::function<void(const QString& target, bool writable)> save;
  };
  const TRoad roads[] = {
      {"Create Excel", "Sheet1",
       [this](const QString& target, bool writable) {
         Main().OpenViewFile(target);
         Main().DATABASE_FILE = target;
         Type(1, 2, QStringLiteral("marker"));
         script->QueueFile({true, target, 1});
         if (writable) script->QueueAnswer(ui::MsgButton::Yes);
         Main().TCrtExlBtnClick();
       }},
      {"the sheet switch's Yes", "Values",
       [this](const QString& target, bool) {
         Main().OpenViewFile(target);
         Main().DATABASE_FILE = target;
         Type(1, 2, QStringLiteral("marker"));
         script->QueueAnswer(ui::MsgButton::Yes);
         Main().CMBDATATBL->setCurrentIndex(1);
       }},
      {"Create/Edit's Save", "Values",
       [this](const QString& target, bool) {
         Main().TabControl1->setCurrentWidget(Main().TabItem2);
         script->QueueFile({true, target, 1});
         Main().CreateEdit().TDsgnOpenBtn->click();
         Main().GridExl2->GridData().SetCells(1, 2, u"marker");
         script->QueueAnswer(ui::MsgButton::Yes);
         Main().CreateEdit().TDsgnSaveBtn->click();
       }},
      {"Copy / Convert", "Values",
       [this](const QString& target, bool writable) {
         const QString db = File(QStringLiteral("marker.sdb"));
         QProcess::execute(QStringLiteral("sqlite3"),
                           {db, QStringLiteral("CREATE TABLE IF NOT EXISTS M (T varchar(10)); DELETE FROM M;"
                                               "INSERT INTO M VALUES ('marker');")});
         script->QueueFile({true, db, 1});
         Main().CopyConvert().OpenCopyFile(3);
         script->QueueFile({true, target, 1});
         Main().CopyConvert().OpenCopyFile(4);
         Main().CopyConvert().ListBox1->setCurrentRow(0);
         Main().CopyConvert().ListBox2->setCurrentRow(0);
         Main().CopyConvert().CpySelMatBtnClick();
         if (writable) script->QueueAnswer(ui::MsgButton::Yes);  // the To workbook is rewritten
         Main().CopyConvert().CpyCopyBtn->click();
       }},
  };
  enum TKind { kMode0600, kMode0640, kLink, kLeftovers, kReadOnly };
  const struct {
    const char* name;
    TKind kind;
  } targets[] = {{"mode 0600", kMode0600},
                 {"mode 0640", kMode0640},
                 {"a symbolic link", kLink},
                 {"leftovers of killed saves", kLeftovers},
                 {"a read-only file", kReadOnly}};
  for (const TRoad& road : roads) {
    for (const auto& target : targets) {
      SCOPED_TRACE(std::string(road.name) + ", " + target.name);
      app::DestroyApplicationWindows();
      auto fresh = std::make_unique<ui::ScriptedUiService>();
      script = fresh.get();
      ui::SetUi(std::move(fresh));
      Start();
      Main().show();
      const QString dir = File(QStringLiteral("case"));
      QDir(dir).removeRecursively();
      QDir().mkpath(dir);
      QString book;
      ASSERT_TRUE(CopyGridFixture(QStringLiteral("keep_values.xls"), book));
      const QString file = dir + QStringLiteral("/book.xls");
      ASSERT_TRUE(QFile::rename(book, file));
      QString target_ = file;
      const QStringList leftovers = {file + QStringLiteral(".0123456789abcdef.tmp"),
                                     file + QStringLiteral(".~4194305.tmp"),
                                     file + QStringLiteral(".~4194305.tmp.fedcba9876543210.tmp")};
      switch (target.kind) {
        case kMode0600:
          ::chmod(file.toLocal8Bit().constData(), 0600);
          break;
        case kMode0640:
          ::chmod(file.toLocal8Bit().constData(), 0640);
          break;
        case kLink:
          target_ = dir + QStringLiteral("/link.xls");
          ASSERT_TRUE(QFile::link(QStringLiteral("book.xls"), target_));
          break;
        case kLeftovers:
          for (const QString& l : leftovers) {
            QFile f(l);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write("half a save");
          }
          break;
        case kReadOnly:
          ::chmod(file.toLocal8Bit().constData(), 0444);
          break;
      }
      struct stat before {};
      ASSERT_EQ(::stat(file.toLocal8Bit().constData(), &before), 0);
      const QByteArray bytes = Bytes(file);
      road.save(target_, target.kind != kReadOnly);
      struct stat after {};
      ASSERT_EQ(::stat(file.toLocal8Bit().constData(), &after), 0);
      EXPECT_EQ(after.st_mode & 07777, before.st_mode & 07777);
      if (target.kind == kReadOnly) {
        EXPECT_TRUE(Asked(QStringLiteral("read-only")))
            << (script->Messages().empty() ? QString() : script->Messages().back().text).toStdString();
        EXPECT_EQ(Bytes(file), bytes);
      } else {
        const QString cells = SaveGuardXlrd(file, QLatin1String(road.sheet));
        EXPECT_TRUE(cells.contains(QStringLiteral("'marker'"))) << cells.toStdString();
        EXPECT_TRUE(cells.startsWith(QStringLiteral("Values|Second|Third"))) << cells.toStdString();
      }
      if (target.kind == kLink) {
        EXPECT_TRUE(QFileInfo(target_).isSymLink());
        EXPECT_EQ(QFileInfo(target_).symLinkTarget(), QFileInfo(file).absoluteFilePath());
      }
      // Nothing but the workbook (and the link, and the files that were beside it, as they were) is
      // left in the folder, beside the backup copy that Create/Edit makes of a file it opens.
      QStringList expected = {QStringLiteral("book.xls")};
      if (target.kind == kLink) expected << QStringLiteral("link.xls");
      if (target.kind == kLeftovers) {
        for (const QString& l : leftovers) {
          expected << QFileInfo(l).fileName();
          EXPECT_EQ(Bytes(l), QByteArray("half a save")) << l.toStdString();
        }
      }
      expected.sort();
      QStringList left = QDir(dir).entryList(QDir::Files | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
      left.removeIf([](const QString& name) { return name.endsWith(QStringLiteral("@1.XLS")); });
      left.sort();
      EXPECT_EQ(left, expected);
      EXPECT_EQ(script->PendingAnswers(), 0u);
      ::chmod(file.toLocal8Bit().constData(), 0644);
    }
  }
}

// ---- Fault: a sheet read on Copy / Convert went into View/Edit's sheet grid under the name of the file
// shown there, and the question about changes a later open asked saved it over that file ----

// A workbook shown on View/Edit, then another read as the copy's From file: View/Edit shows the From
// file as its open file, so nothing of it goes into the file shown before. Opening a third file asks
// nothing, and the first keeps every byte, whether the program can write its form or not.
TEST_F(SaveGuard, ACopySourceReadIntoTheSheetGridIsNeverSavedOverTheFileShownBefore) {
  const struct {
    const char* shown;
    const char* source;
  } cases[] = {{"keep_values.xls", "sales_costs.xls"}, {"sales_costs.xlsx", "keep_values.xls"}};
  Start();
  Main().show();
  QString other;
  ASSERT_TRUE(CopyGridFixture(QStringLiteral("layout.xls"), other));
  for (const auto& c : cases) {
    SCOPED_TRACE(c.shown);
    QString shown, source;
    ASSERT_TRUE(CopyGridFixture(QLatin1String(c.shown), shown));
    ASSERT_TRUE(CopyGridFixture(QLatin1String(c.source), source));
    const QByteArray before = Bytes(shown);
    const size_t messages = script->Messages().size();
    OpenWithButton(shown);
    ASSERT_EQ(Main().DATABASE_FILE, shown);

    Main().TabControl1->setCurrentWidget(Main().TabItem3);
    script->QueueFile({true, source, 5});
    Main().CopyConvert().TOpenFrBtn->click();
    ASSERT_EQ(Main().CopyConvert().Label14->text(), source);
    ASSERT_TRUE(Main().HandlerState().FREXL_FLG);
    // View/Edit shows the From file's first sheet as that file's, its sheets listed.
    Main().TabControl1->setCurrentWidget(Main().TabItem1);
    EXPECT_EQ(Main().DATABASE_FILE.toStdString(), source.toStdString());
    EXPECT_EQ(Main().Label1->text().toStdString(), source.toStdString());
    EXPECT_EQ(Main().CMBDATATBL->count(), Main().CopyConvert().CMBCOPYFRTBL->count());
    EXPECT_EQ(Main().CMBDATATBL->currentText(), Main().CopyConvert().CMBCOPYFRTBL->itemText(0));
    EXPECT_FALSE(Main().SheetChanged());

    OpenWithButton(other);
    EXPECT_EQ(Main().DATABASE_FILE, other);
    EXPECT_EQ(script->Messages().size(), messages) << script->Messages().back().text.toStdString();
    EXPECT_TRUE(Bytes(shown) == before);
  }
}

// An edit of the sheet shown on View/Edit is asked about before the copy's From file takes the grid:
// Cancel leaves both tabs as they were, Yes saves the edit into the workbook it was made in. An edit
// made afterwards in the From file's sheet is asked about as that file's and saved into it, its other
// cells kept.
TEST_F(SaveGuard, AnEditIsAskedAboutBeforeTheCopySourceTakesTheGridAndSavedWhereItWasMade) {
  const QString book = OpenBook();  // keep_values.xls
  QString source, other;
  ASSERT_TRUE(CopyGridFixture(QStringLiteral("sales_costs.xls"), source));
  ASSERT_TRUE(CopyGridFixture(QStringLiteral("layout.xls"), other));
  const QByteArray sourceBytes = Bytes(source);
  Type(1, 2, QStringLiteral("kept"));

  script->QueueFile({true, source, 5});
  script->QueueAnswer(ui::MsgButton::Cancel);
  Main().CopyConvert().TOpenFrBtn->click();
  EXPECT_TRUE(Asked(QStringLiteral("\"Values\" of ") + book));
  EXPECT_FALSE(Main().HandlerState().FREXL_FLG);
  EXPECT_EQ(Main().CopyConvert().CMBCOPYFRTBL->count(), 0);
  EXPECT_EQ(Main().ViewFile(), book);
  EXPECT_EQ(Main().GridExl1->GridData().Cells(1, 2), u"kept");
  EXPECT_TRUE(Main().SheetChanged());

  script->QueueFile({true, source, 5});
  script->QueueAnswer(ui::MsgButton::Yes);
  Main().CopyConvert().TOpenFrBtn->click();
  const QString values = SaveGuardXlrd(book, QStringLiteral("Values"));
  EXPECT_TRUE(values.startsWith(QStringLiteral("Values|Second|Third "))) << values.toStdString();
  EXPECT_TRUE(values.contains(QStringLiteral("A2='kept'"))) << values.toStdString();
  EXPECT_EQ(Main().ViewFile(), source);
  EXPECT_EQ(Main().GridExl1->GridData().Cells(2, 2), u"North");
  EXPECT_TRUE(Bytes(source) == sourceBytes);

  Type(2, 4, QStringLiteral("typed"));
  script->QueueAnswer(ui::MsgButton::Yes);
  OpenWithButton(other);
  EXPECT_TRUE(Asked(QStringLiteral("\"Sales\" of ") + source));
  EXPECT_EQ(Main().DATABASE_FILE, other);
  const QString sales = SaveGuardXlrd(source, QStringLiteral("Sales"));
  EXPECT_TRUE(sales.startsWith(QStringLiteral("Sales|Costs A1='Region' B2='North'"))) << sales.toStdString();
  EXPECT_TRUE(sales.contains(QStringLiteral("B4='typed'"))) << sales.toStdString();
  EXPECT_TRUE(sales.contains(QStringLiteral("E2=2.5"))) << sales.toStdString();
  EXPECT_EQ(SaveGuardXlrd(book, QStringLiteral("Values")), values);
  EXPECT_EQ(script->PendingAnswers(), 0u);
}

// ---- Fault: the Copy / Convert To file filled Create/Edit's sheet grid under the name of Create/Edit's
// own file, whose Save then wrote the other file's rows over it; an edit there was dropped unasked ----

// Create/Edit shows a.xls; Copy / Convert opens b.xls as its To file, which fills Create/Edit's sheet
// grid. An edit pending on Create/Edit is asked about first: Cancel leaves both tabs as they were, No
// drops the edit, Yes saves it into a.xls. Then Create/Edit shows b.xls as its file (name box, sheet
// list, status bar) and its Save writes into b.xls: a.xls keeps every byte, unless the user's own edit
// was saved into it.
TEST_F(SaveGuard, TheCopyTargetThatFillsCreateEditsGridBecomesItsFile) {
  const struct {
    bool edit;
    ui::MsgButton answer;  // to the question about the pending edit
  } cases[] = {{false, ui::MsgButton::No},
               {true, ui::MsgButton::Yes},
               {true, ui::MsgButton::No},
               {true, ui::MsgButton::Cancel}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.edit) + " " + std::to_string(static_cast<int>(c.answer)));
    StartAgain();
    const QString a = FixtureAs(QStringLiteral("keep_values.xls"), QStringLiteral("a.xls"));
    const QString b = FixtureAs(QStringLiteral("sales_costs.xls"), QStringLiteral("b.xls"));
    const QByteArray aBytes = Bytes(a), bBytes = Bytes(b);
    auto& m = Main();
    m.TabControl1->setCurrentWidget(m.TabItem2);
    script->QueueFile({true, a, 5});
    m.CreateEdit().TDsgnOpenBtn->click();
    ASSERT_EQ(m.DATABASE_FILE2, a);
    ASSERT_EQ(m.CreateEdit().CMBDATATBL2->currentText(), QStringLiteral("Values"));
    if (c.edit) Type(1, 2, QStringLiteral("mine"), m.GridExl2);
    const size_t asked = script->Messages().size();

    m.TabControl1->setCurrentWidget(m.TabItem3);
    script->QueueFile({true, b, 5});
    if (c.edit) script->QueueAnswer(c.answer);
    m.CopyConvert().TOpenToBtn->click();
    EXPECT_EQ(script->PendingAnswers(), 0u);
    EXPECT_EQ(Asked(QStringLiteral("\"Values\" of ") + a), c.edit);
    m.TabControl1->setCurrentWidget(m.TabItem2);
    if (c.answer == ui::MsgButton::Cancel) {
      // Both tabs as they were: no To file, Create/Edit on a.xls with the edit.
      EXPECT_EQ(m.CopyConvert().CMBCOPYTOTBL->count(), 0);
      EXPECT_FALSE(m.HandlerState().TOEXL_FLG);
      EXPECT_EQ(m.DATABASE_FILE2, a);
      EXPECT_EQ(m.CreateEdit().Edit3->text(), a);
      EXPECT_EQ(m.GridExl2->GridData().Cells(1, 2), u"mine");
      EXPECT_TRUE(m.DesignSheetChanged());
      EXPECT_EQ(Bytes(a), aBytes);
      continue;
    }
    EXPECT_EQ(m.DATABASE_FILE2.toStdString(), b.toStdString());
    EXPECT_EQ(m.CreateEdit().Edit3->text().toStdString(), b.toStdString());
    EXPECT_EQ(m.Label1->text().toStdString(), b.toStdString());
    ASSERT_EQ(m.CreateEdit().CMBDATATBL2->count(), 2);
    EXPECT_EQ(m.CreateEdit().CMBDATATBL2->itemText(1), QStringLiteral("Costs"));
    EXPECT_EQ(m.CreateEdit().CMBDATATBL2->currentText(), QStringLiteral("Sales"));
    EXPECT_EQ(m.GridExl2->GridData().Cells(1, 1), u"Region");
    EXPECT_FALSE(m.DesignSheetChanged());
    EXPECT_EQ(Bytes(b), bBytes);
    if (c.edit && c.answer == ui::MsgButton::Yes) {
      const QString values = SaveGuardXlrd(a, QStringLiteral("Values"));
      EXPECT_TRUE(values.startsWith(QStringLiteral("Values|Second|Third "))) << values.toStdString();
      EXPECT_TRUE(values.contains(QStringLiteral("A2='mine'"))) << values.toStdString();
      EXPECT_TRUE(values.contains(QStringLiteral("A3=123456789012345.6"))) << values.toStdString();
    } else {
      EXPECT_EQ(Bytes(a), aBytes);
    }
    const QByteArray aNow = Bytes(a);

    // Create/Edit's Save writes into b.xls's sheet, asked as b.xls's.
    Type(3, 4, QStringLiteral("saved"), m.GridExl2);
    script->QueueAnswer(ui::MsgButton::Yes);
    m.CreateEdit().TDsgnSaveBtn->click();
    EXPECT_TRUE(Asked(b + QStringLiteral(" already exists. Its sheet \"Sales\" will be replaced")));
    EXPECT_FALSE(Asked(a + QStringLiteral(" already exists.")));
    EXPECT_EQ(Bytes(a), aNow);
    const QString sales = SaveGuardXlrd(b, QStringLiteral("Sales"));
    EXPECT_TRUE(sales.startsWith(QStringLiteral("Sales|Costs A1='Region' B2='North'")))
        << sales.toStdString();
    EXPECT_TRUE(sales.contains(QStringLiteral("C4='saved'"))) << sales.toStdString();
    EXPECT_EQ(script->PendingAnswers(), 0u);
    EXPECT_GE(script->Messages().size(), asked);
  }
}

// Closing the program with an edit of Create/Edit's sheet pending, its text still in the cell editor,
// asks as View/Edit does: Cancel keeps the program open and the edit, No closes and writes nothing,
// Yes writes the edit into its sheet, the workbook's other sheets kept.
TEST_F(SaveGuard, ClosingAsksAboutAChangedSheetOfCreateEdit) {
  for (const ui::MsgButton answer : {ui::MsgButton::Cancel, ui::MsgButton::No, ui::MsgButton::Yes}) {
    SCOPED_TRACE(static_cast<int>(answer));
    StartAgain();
    const QString a = FixtureAs(QStringLiteral("keep_values.xls"), QStringLiteral("a.xls"));
    const QByteArray before = Bytes(a);
    auto& m = Main();
    m.TabControl1->setCurrentWidget(m.TabItem2);
    script->QueueFile({true, a, 5});
    m.CreateEdit().TDsgnOpenBtn->click();
    Type(1, 2, QStringLiteral("typed"), m.GridExl2, false);
    script->QueueAnswer(answer);
    m.close();
    EXPECT_TRUE(Asked(QStringLiteral("The sheet \"Values\" of ") + a));
    EXPECT_EQ(script->PendingAnswers(), 0u);
    if (answer == ui::MsgButton::Cancel) {
      EXPECT_TRUE(m.isVisible());
      EXPECT_EQ(m.GridExl2->GridData().Cells(1, 2), u"typed");
      EXPECT_EQ(Bytes(a), before);
      continue;
    }
    EXPECT_FALSE(m.isVisible());
    if (answer == ui::MsgButton::No) {
      EXPECT_EQ(Bytes(a), before);
    } else {
      const QString values = SaveGuardXlrd(a, QStringLiteral("Values"));
      EXPECT_TRUE(values.startsWith(QStringLiteral("Values|Second|Third "))) << values.toStdString();
      EXPECT_TRUE(values.contains(QStringLiteral("A2='typed'"))) << values.toStdString();
      EXPECT_TRUE(values.contains(QStringLiteral("A3=123456789012345.6"))) << values.toStdString();
    }
  }
}

// Create/Edit asks about a changed sheet before another sheet, another file or a new table takes its
// place: Cancel stays on the sheet with the edit and writes nothing; No lets the next one come.
TEST_F(SaveGuard, CreateEditAsksBeforeAChangedSheetGivesWay) {
  const struct {
    const char* road;
    bool fileLeft;  // whether a Cancel leaves the file the road queued unasked for
    std::function<void(const QString& other)> go;
  } roads[] = {
      {"another sheet", false,
       [this](const QString&) {
         Main().CreateEdit().CMBDATATBL2->setCurrentIndex(
             Main().CreateEdit().CMBDATATBL2->findText(QStringLiteral("Second")));
       }},
      {"another file", false,
       [this](const QString& other) {
         script->QueueFile({true, other, 5});
         Main().CreateEdit().TDsgnOpenBtn->click();
       }},
      {"a new table", true,
       [this](const QString& other) {
         script->QueueFile({true, other, 5});
         Main().CreateEdit().TDsgnNewBtn->click();
       }},
  };
  for (const auto& road : roads) {
    for (const ui::MsgButton answer : {ui::MsgButton::Cancel, ui::MsgButton::No}) {
      SCOPED_TRACE(std::string(road.road) + " " + std::to_string(static_cast<int>(answer)));
      StartAgain();
      const QString a = FixtureAs(QStringLiteral("keep_values.xls"), QStringLiteral("a.xls"));
      const QString b = FixtureAs(QStringLiteral("sales_costs.xls"), QStringLiteral("b.xls"));
      const QByteArray before = Bytes(a);
      auto& m = Main();
      m.TabControl1->setCurrentWidget(m.TabItem2);
      script->QueueFile({true, a, 5});
      m.CreateEdit().TDsgnOpenBtn->click();
      Type(1, 2, QStringLiteral("mine"), m.GridExl2);
      script->QueueAnswer(answer);
      road.go(b);
      EXPECT_TRUE(Asked(QStringLiteral("The sheet \"Values\" of ") + a));
      EXPECT_EQ(Bytes(a), before);
      if (answer == ui::MsgButton::Cancel) {
        EXPECT_EQ(m.DATABASE_FILE2, a);
        EXPECT_EQ(m.CreateEdit().CMBDATATBL2->currentText(), QStringLiteral("Values"));
        EXPECT_EQ(m.GridExl2->GridData().Cells(1, 2), u"mine");
        EXPECT_EQ(script->PendingAnswers(), road.fileLeft ? 1u : 0u);
      } else {
        EXPECT_NE(m.GridExl2->GridData().Cells(1, 2), u"mine");
      }
    }
  }
}

// Text typed into View/Edit's cell editor and not yet entered is an edit like any other: Copy /
// Convert's Open From File asks about it, and Yes writes the typed value into its workbook.
TEST_F(SaveGuard, TextStillInTheCellEditorIsAskedAboutBeforeTheCopySourceTakesTheGrid) {
  const QString book = OpenBook();  // keep_values.xls
  QString source;
  ASSERT_TRUE(CopyGridFixture(QStringLiteral("sales_costs.xls"), source));
  Type(1, 2, QStringLiteral("typed"), Main().GridExl1, false);
  script->QueueFile({true, source, 5});
  script->QueueAnswer(ui::MsgButton::Yes);
  Main().CopyConvert().TOpenFrBtn->click();
  EXPECT_TRUE(Asked(QStringLiteral("\"Values\" of ") + book));
  EXPECT_EQ(script->PendingAnswers(), 0u);
  const QString values = SaveGuardXlrd(book, QStringLiteral("Values"));
  EXPECT_TRUE(values.contains(QStringLiteral("A2='typed'"))) << values.toStdString();
  EXPECT_EQ(Main().ViewFile(), source);
}

// A table or client data set shown on View/Edit closes when Copy / Convert's From workbook takes the
// sheet grid: the workbook is View/Edit's open file from then on, and nothing of the table stays open
// under it.
TEST_F(SaveGuard, TheFileShownBeforeClosesWhenTheCopySourceTakesTheGrid) {
  Start();
  Main().show();
  const QString db = File(QStringLiteral("shown.sdb"));
  QProcess::execute(QStringLiteral("sqlite3"),
                    {db, QStringLiteral("CREATE TABLE T (A varchar(5)); INSERT INTO T VALUES ('x');")});
  cds::TClientDataSet ds;
  ds.FieldDefs().Add(u"A", cds::ftString, 5);
  ds.CreateDataSet();
  const QString cds = File(QStringLiteral("shown.cds"));
  ds.SaveToFile(cds.toStdString());
  ds.Close();
  QString source;
  ASSERT_TRUE(CopyGridFixture(QStringLiteral("sales_costs.xls"), source));
  for (const QString& shown : {db, cds}) {
    SCOPED_TRACE(shown.toStdString());
    auto& m = Main();
    OpenWithButton(shown);
    ASSERT_TRUE((m.FDTable1 && m.FDTable1->Active()) || (m.ClientDataSet1 && m.ClientDataSet1->Active()));
    script->QueueFile({true, source, 5});
    m.CopyConvert().TOpenFrBtn->click();
    EXPECT_EQ(m.ViewFile(), source);
    EXPECT_FALSE(m.FDTable1->Active());
    EXPECT_FALSE(m.FDConnection1->Connected());
    EXPECT_FALSE(m.ClientDataSet1->Active());
    EXPECT_TRUE(m.GridExl1->isVisibleTo(&m));
    EXPECT_FALSE(m.Grid1->isVisibleTo(&m));
    EXPECT_FALSE(m.Grid2->isVisibleTo(&m));
  }
}

}  // namespace
