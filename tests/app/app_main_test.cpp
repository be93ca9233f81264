// The program's start-up, main window state, options file and closing.
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QProcess>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QTableView>
#include <QTableWidget>
#include <QTreeWidget>

#include "app/centering_panel.h"
#include "app/copy_convert_tab.h"
#include "app/create_edit_tab.h"
#include "app/db_defaults.h"
#include "app/db_login.h"
#include "app/db_memo.h"
#include "app/email_windows.h"
#include "app/graph_win.h"
#include "app/gsheet.h"
#include "app/help_win.h"
#include "app/mail_panel.h"
#include "app/options.h"
#include "app/query_win.h"
#include "app/share_lan.h"
#include "app/style_list.h"
#include "platform/rtl/files.h"
#include "platform/rtl/memory.h"
#include "platform/ui/exception_box.h"
#include "tests/app/app_test_support.h"
#include "tests/app/text_contrast.h"

namespace {

using apptest::OpenCds;
using apptest::ProgramFolder;

// Holds the one application object of the whole test binary: Qt allows a single one per process,
// and it must exist before the first widget. The test framework calls SetUp before the first test
// and TearDown after the last.
class AppEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
    // Static because Qt keeps referring to argc and argv for as long as the application object
    // lives, which is long after SetUp has returned.
    static int argc = 1;
    static char name[] = "test_app";
    static char* argv[] = {name, nullptr};
    // Windows shown by the tests stay off the network (dozens run at once and would all pair with
    // each other); the exchange tests turn it on for their own copies.
    qputenv("TESSELYN_LAN_OFF", "1");
    app_ = new ui::TessApplication(argc, argv);
  }
  void TearDown() override { delete app_; }

 private:
  ui::TessApplication* app_ = nullptr;
};
// Registered while statics are initialized, before the tests run. The framework takes ownership of
// the environment and deletes it, so nothing here may.
const auto* const kEnv = ::testing::AddGlobalTestEnvironment(new AppEnvironment);

// Writes a client data set with the given fields and one record (values by field index, as text).
void WriteCds(const QString& path, const cds::TFieldDefs& defs,
              const std::vector<std::pair<int, std::u16string>>& values) {
  cds::TClientDataSet ds;
  ds.FieldDefs() = defs;
  ds.CreateDataSet();
  // Without values the file has its fields but no record. With values there is one record, and
  // fields not listed stay unset. The text is converted by the field's type, so {1, u"3"} puts the
  // number 3 into an integer field.
  if (!values.empty()) {
    ds.Append();
    for (const auto& [field, text] : values) ds.Fields(field).SetAsString(text);
    ds.Post();
  }
  ds.SaveToFile(path.toStdString());
}

QByteArray ReadAll(const QString& path) {
  QFile f(path);
  // A file that cannot be opened reads as empty, so comparing two results of this function shows
  // nothing unless one of them is known to hold bytes.
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

using StartUp = ProgramFolder;

TEST_F(StartUp, AnEmptyFolderGetsTheFoldersAndTheFourDataFiles) {
  Start();
  for (const char* folder : {"Styles", "Bmps", "Temp", "RecvFiles", "EMailAttm"}) {
    EXPECT_TRUE(QFileInfo(File(QLatin1String(folder))).isDir()) << folder;
  }
  for (const char* file : {"Options.cds", "EMailCfg.cds", "History.cds", "EMailAddr.cds"}) {
    EXPECT_TRUE(QFileInfo::exists(File(QLatin1String(file)))) << file;
  }
  auto options = OpenCds(File(QStringLiteral("Options.cds")));
  // The order counts as well as the names: the loop below compares by position, and other tests
  // fill options records by these indexes (1 is StyleIndx, 2 LocalUser, 18 NumGMails).
  const char* expected[] = {"ID",       "StyleIndx",   "LocalUser",   "SaveFileFldr", "FromEMail",
                            "ToEMail1", "ToEMail2",    "ToEMail3",    "ToEMail4",     "ToEMail5",
                            "ToEMail6", "ToEMail7",    "ToEMail8",    "ToEMail9",     "ToEMail10",
                            "UseEMail", "FireBrdPath", "IntBasePath", "NumGMails",    "LastUpdated"};
  // Fatal, because the loop reads twenty fields by index.
  ASSERT_EQ(options->FieldCount(), 20);
  for (int i = 0; i < 20; ++i) {
    EXPECT_EQ(QString::fromStdU16String(options->Fields(i).FieldName()), QLatin1String(expected[i]));
  }
  // Index 0 is ID, 15 is UseEMail and 17 is IntBasePath. A new field put anywhere but at the end
  // shifts these and the indexes used by the tests that write options files.
  EXPECT_EQ(options->Fields(0).DataType(), cds::ftAutoInc);
  EXPECT_EQ(options->Fields(15).DataType(), cds::ftBoolean);
  EXPECT_EQ(options->Fields(17).Size(), 250);
  EXPECT_EQ(options->RecordCount(), 0);
  EXPECT_TRUE(script->Messages().empty());
}

TEST_F(StartUp, FirstStartUsesTheDefaults) {
  Start();
  auto& m = Main();
  EXPECT_EQ(m.ROOTPATH, QDir(root).absolutePath());
  EXPECT_EQ(m.STYLE_PATH, m.ROOTPATH + QStringLiteral("/Styles/"));
  EXPECT_EQ(m.TEMP_PATH, m.ROOTPATH + QStringLiteral("/Temp/"));
  EXPECT_EQ(m.Options().Edit9->text(), m.ROOTPATH + QStringLiteral("/RecvFiles/"));
  // No style is stored yet, so the first row of the list is the one chosen.
  EXPECT_EQ(m.ListBox7->currentRow(), 0);
  EXPECT_EQ(m.ListBox7->currentItem()->text(), QStringLiteral("Air.Style"));
  EXPECT_EQ(m.FRMTAB_FLG, QStringLiteral("1"));
  EXPECT_EQ(m.MULTPLYFONT.toInt(), 3);
  EXPECT_EQ(m.HandlerState().NUMEMAIL_READ, 10);
  EXPECT_EQ(m.Options().SpinBox1->value(), 10);
  EXPECT_EQ(m.Options().SpinBox2->value(), 3);
  EXPECT_EQ(m.Options().Edit26->text(), app::TOptionsTab::DefaultFirebirdLibrary());
  EXPECT_EQ(m.Options().Edit27->text(), app::TOptionsTab::DefaultInterBaseLibrary());
  EXPECT_EQ(m.Label1->text(), QString());    // no file yet: the status bar names none
  EXPECT_FALSE(m.Label2->text().isEmpty());  // the clock
  EXPECT_EQ(m.Mail().EMAIL_MODE, QStringLiteral("R"));
}

TEST_F(StartUp, TheFieldTypeTableHasSeventeenEntriesEachNamedOnce) {
  Start();
  auto& m = Main();
  // NUMTYPES is the highest index and not the count: entries 0 to 16 make seventeen, the number of
  // names the list is checked for below.
  EXPECT_EQ(m.HandlerState().NUMTYPES, 16);
  EXPECT_EQ(m.DATATYPSTR_ARR[10], QStringLiteral("String"));
  EXPECT_EQ(m.DATATYPSTR_ARR[12], QStringLiteral("WideString"));
  EXPECT_EQ(m.DATATYP_ARR[10], cds::ftString);
  EXPECT_EQ(m.DATATYP_ARR[12], cds::ftWideString);
  EXPECT_EQ(m.DATATYPSTR_ARR[8], QStringLiteral("Memo"));
  EXPECT_EQ(m.DATATYPSTR_ARR[13], QStringLiteral("WideMemo"));
  // The field-type list offers no name twice.
  QStringList names;
  for (int i = 0; i < m.CreateEdit().CMBFIELDTYP2->count(); ++i)
    names << m.CreateEdit().CMBFIELDTYP2->itemText(i);
  EXPECT_EQ(names.size(), 17);
  // removeDuplicates() returns how many names it took out, so 0 means that all seventeen differ.
  EXPECT_EQ(names.removeDuplicates(), 0);
  EXPECT_EQ(m.DATATYP_ARR[13], cds::ftWideMemo);
  EXPECT_EQ(m.DATATYPSTR_ARR[0], QStringLiteral("Blob"));
  EXPECT_EQ(m.DATATYPSTR_ARR[16], QStringLiteral("TimeStamp"));
  EXPECT_EQ(m.DATATYP_ARR[14], cds::ftAutoInc);
}

TEST_F(StartUp, TheNineWindowsExistWithTheirCaptions) {
  Start();
  ASSERT_NE(app::Tesselyn1, nullptr);
  struct Case {
    QWidget* window;
    const char* caption;
    int width, height;
  };
  // Eight windows stand here; the main window, checked above, is the ninth.
  const Case cases[] = {
      {app::DbMemo1, "Memo/Photos", 154, 246},
      {app::EMailSet1, "EMail Setup", 527, 370},
      {app::HelpWin1, "Tesselyn Help", 446, 448},
      {app::EMailAddr1, "EMail Contacts", 366, 212},
      {app::DBLogin1, "Sign onto Database", 325, 156},
      {app::Inqry1, "Database Table Inquiry", 648, 365},
      {app::GSheet1, "Share Table with Google Sheets", 1165, 634},
      {app::Graphs1, "Graph Data", 982, 598},
  };
  for (const auto& c : cases) {
    // Fatal, since the next two checks dereference the pointer.
    ASSERT_NE(c.window, nullptr) << c.caption;
    EXPECT_EQ(c.window->windowTitle(), QLatin1String(c.caption));
    EXPECT_EQ(c.window->size(), QSize(c.width, c.height)) << c.caption;
  }
  EXPECT_TRUE(Main().HELPWIN_FLG);
}

TEST_F(StartUp, TokenFilesOfThePreviousRunAreDeleted) {
  // Created before Start(), so that the start finds them as leftovers. Compare the start with file
  // names, which leaves gdrive.ini alone.
  for (const char* f : {"gdrive.ini", "google.ini"}) {
    QFile file(File(QLatin1String(f)));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  }
  Start();
  EXPECT_FALSE(QFileInfo::exists(File(QStringLiteral("gdrive.ini"))));
  EXPECT_FALSE(QFileInfo::exists(File(QStringLiteral("google.ini"))));
}

// A save killed half-way leaves its temporary file beside the target, wherever the target is; the next
// start removes it, and no file of the user's with a name of that kind.
TEST_F(StartUp, TheNextStartRemovesWhatASaveKilledHalfWayLeft) {
  Start();
  const QString folder = File(QStringLiteral("work"));
  ASSERT_TRUE(QDir().mkpath(folder));
  const QString target = folder + QStringLiteral("/book.xls");
  // Shaped like a temporary file of a save (name, sixteen hex digits, .tmp) but not made by one.
  // Its survival shows that the clean-up does not go by the name alone.
  const QString users = folder + QStringLiteral("/notes.txt.0123456789abcdef.tmp");
  for (const QString& f : {target, users}) {
    QFile file(f);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("kept");
  }
  // The save runs in a child process whose files may not grow past 4 KB: the limit kills it mid-write.
  const pid_t pid = ::fork();
  if (pid == 0) {
    // Soft and hard limit are both 4096 bytes. Passing the limit raises SIGXFSZ, and its default
    // action, restored below, ends the process with no chance to clean up; were the signal
    // ignored, the write would merely fail with an error.
    const struct rlimit limit { 4096, 4096 };
    ::setrlimit(RLIMIT_FSIZE, &limit);
    ::signal(SIGXFSZ, SIG_DFL);
    // 2 << 20 is 2097152 bytes, far past the 4096 allowed. The _exit after it is reached only if
    // the save was not killed; it leaves without running the exit handlers copied from the parent.
    rtl::WriteFileAtomic(target.toStdString(), std::vector<uint8_t>(2 << 20, 0x5A));
    ::_exit(0);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(pid, &status, 0), pid);
  // A normal exit would mean that the save was never interrupted, and the rest of the test would
  // prove nothing.
  ASSERT_TRUE(WIFSIGNALED(status));
  const QStringList left = QDir(folder).entryList(QDir::Files);
  // The three files are the target, the user's file and the temporary file the killed save left.
  // This must hold before the restart, or there would be nothing to clean up.
  ASSERT_EQ(left.size(), 3) << left.join(QLatin1Char(' ')).toStdString();

  Restart();
  // entryList() sorts by name by default, so the expected list has to be in that order too.
  EXPECT_EQ(QDir(folder).entryList(QDir::Files),
            (QStringList{QStringLiteral("book.xls"), QStringLiteral("notes.txt.0123456789abcdef.tmp")}));
  // The old content is whole: the interrupted save had written to its temporary file and had not
  // yet replaced the target.
  EXPECT_EQ(ReadAll(target), QByteArray("kept"));
}

TEST_F(StartUp, WithFileNamesOnlyTheLastIsOpenedAndNoConfigurationIsLoaded) {
  cds::TFieldDefs defs;
  defs.Add(u"Name", cds::ftString, 20);
  WriteCds(File(QStringLiteral("first.cds")), defs, {{0, u"one"}});
  WriteCds(File(QStringLiteral("second.cds")), defs, {{0, u"two"}});
  // A token file, which a start without file names would delete; here it must still exist after
  // the start.
  QFile token(File(QStringLiteral("gdrive.ini")));
  ASSERT_TRUE(token.open(QIODevice::WriteOnly));
  token.close();

  Start({File(QStringLiteral("first.cds")), File(QStringLiteral("second.cds"))});
  Main().show();
  EXPECT_EQ(Main().PARM_FILE, File(QStringLiteral("second.cds")));
  // Fatal, because the checks after it go through the data set.
  ASSERT_TRUE(Main().ClientDataSet1);
  EXPECT_EQ(QString::fromStdString(Main().ClientDataSet1->FileName()), File(QStringLiteral("second.cds")));
  EXPECT_TRUE(Main().ClientDataSet1->Active());
  EXPECT_EQ(Main().ClientDataSet1->Fields(0).AsString(), u"two");
  EXPECT_EQ(Main().DATABASE_FILE, File(QStringLiteral("second.cds")));  // the open file, as after Open
  for (const char* file : {"Options.cds", "EMailCfg.cds", "History.cds", "EMailAddr.cds"}) {
    EXPECT_FALSE(QFileInfo::exists(File(QLatin1String(file)))) << file;
  }
  EXPECT_TRUE(QFileInfo::exists(File(QStringLiteral("gdrive.ini"))));
  // Closing is checked on its own: it must not write the options file that the start left out.
  Main().close();
  EXPECT_FALSE(QFileInfo::exists(File(QStringLiteral("Options.cds"))));
}

TEST_F(StartUp, SavingInARunWithAFileNameStillKeepsTheOptions) {
  // The test writes no none.cds. Naming a file is enough to get a start without configuration, and
  // Save must then create Options.cds by itself.
  Start({File(QStringLiteral("none.cds"))});
  Main().Options().Edit2->setText(QStringLiteral("Cy"));
  Main().Options().TSaveOBtnClick();
  auto options = OpenCds(File(QStringLiteral("Options.cds")));
  ASSERT_EQ(options->RecordCount(), 1);
  EXPECT_EQ(options->FieldByName(u"LocalUser").AsString(), u"Cy");
}

// The memory one load may take is set at start, in a run with a file name too: LimitMB of [Memory] in
// Load.ini, else (no file, no key, a value that is no positive number) the default share.
TEST_F(StartUp, TheLoadMemoryLimitComesFromLoadIniElseTheDefault) {
  struct Case {
    const char* ini;  // nullptr: no Load.ini
    int64_t expected;
  };
  // Taken from the same function the program uses, so the test does not depend on the memory of
  // the machine it runs on.
  const int64_t fallback = rtl::DefaultLoadMemoryLimit();
  ASSERT_GT(fallback, 0);
  // The setting is in units of 2^20 bytes: 300 gives 300 << 20 = 314572800. Zero, a negative
  // number, a word, and the right key under another section all give the default.
  const Case cases[] = {
      {nullptr, fallback},
      {"[Memory]\nLimitMB=300\n", int64_t{300} << 20},
      {"[Memory]\nLimitMB=0\n", fallback},
      {"[Memory]\nLimitMB=-4\n", fallback},
      {"[Memory]\nLimitMB=much\n", fallback},
      {"[Other]\nLimitMB=300\n", fallback},
  };
  const QString ini = File(QStringLiteral("Load.ini"));
  for (const bool withFile : {false, true}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.ini ? c.ini : "no Load.ini") + (withFile ? " (a file named)" : ""));
      // The folder is shared by all twelve rounds (six cases, with and without a file name), so
      // the file of the round before has to go, or the case without Load.ini would read it.
      QFile::remove(ini);
      if (c.ini) {
        QFile f(ini);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(c.ini);
      }
      // A value no case expects. If the start did not set the limit, the 1 would remain and the
      // check would fail, instead of passing on what the round before had left.
      rtl::SetLoadMemoryLimit(1);
      // Only the first round finds no program running; the later ones have to close it and start
      // again.
      if (app::Tesselyn1)
        Restart(withFile ? QStringList{File(QStringLiteral("none.cds"))} : QStringList{});
      else
        Start(withFile ? QStringList{File(QStringLiteral("none.cds"))} : QStringList{});
      EXPECT_EQ(rtl::LoadMemoryLimit(), c.expected);
    }
  }
}

// A data set that needs more memory than the setting gives is refused with the file's name and the
// limit when the program is started on it, and the program goes on.
TEST_F(StartUp, AFilePastTheLoadMemorySettingIsRefusedNamingTheLimit) {
  // 200000 records of eight 4-byte integers hold 6400000 bytes of values alone, well over the 1 MB
  // (1048576 bytes) set below.
  cds::TClientDataSet big;
  for (int f = 0; f < 8; ++f)
    big.FieldDefs().Add(u"N" + std::u16string(1, static_cast<char16_t>(u'1' + f)), cds::ftInteger);
  big.CreateDataSet();
  for (int r = 0; r < 200000; ++r) {
    big.Append();
    for (int f = 0; f < 8; ++f) big.Fields(f).SetAsInteger(r + f);
    big.Post();
  }
  const QString path = File(QStringLiteral("big.cds"));
  big.SaveToFile(path.toStdString());
  QFile ini(File(QStringLiteral("Load.ini")));
  ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
  ini.write("[Memory]\nLimitMB=1\n");
  // Closed before Start(), so that the buffered text is in the file when the program reads it.
  ini.close();
  Start({path});
  Main().show();
  QCoreApplication::processEvents();
  // Fatal, since back() on an empty list is undefined.
  ASSERT_FALSE(script->Messages().empty());
  EXPECT_TRUE(script->Messages().back().text.contains(
      QStringLiteral("is too large to open: reading it would take more than the 1 MB of memory")))
      << script->Messages().back().text.toStdString();
  EXPECT_TRUE(script->Messages().back().text.contains(QStringLiteral("big.cds")));
  // No data set, a closed one and one without records all count as refused; what must not happen
  // is that part of the file is shown.
  EXPECT_TRUE(!Main().ClientDataSet1 || !Main().ClientDataSet1->Active() ||
              Main().ClientDataSet1->RecordCount() == 0);
}

using Options = ProgramFolder;

TEST_F(Options, SaveKeepsOneRecordAndTheNextStartShowsTheUser) {
  Start();
  Main().Options().Edit2->setText(QStringLiteral("Ann"));
  Main().Options().Edit10->setText(QStringLiteral("ann@example.org"));
  Main().Options().Edit21->setText(QStringLiteral("last@example.org"));
  Main().Options().CHKTOEMAIL->setChecked(true);
  Main().Options().SpinBox1->setValue(25);
  Main().Options().TSaveOBtnClick();
  // Saved twice on purpose: the second Save has to change the record of the first, not add
  // another, as the count below checks.
  Main().Options().TSaveOBtnClick();
  {
    // The block closes this reader's data set before the restart.
    auto options = OpenCds(File(QStringLiteral("Options.cds")));
    ASSERT_EQ(options->RecordCount(), 1);
    EXPECT_EQ(options->FieldByName(u"LocalUser").AsString(), u"Ann");
    EXPECT_EQ(options->FieldByName(u"ToEMail10").AsString(), u"last@example.org");
    EXPECT_TRUE(options->FieldByName(u"UseEMail").AsBoolean());
    EXPECT_EQ(options->FieldByName(u"NumGMails").AsInteger(), 25);
    // The test never sets this field, so a value in it comes from Save.
    EXPECT_FALSE(options->FieldByName(u"LastUpdated").AsString().empty());
  }
  Restart();
  Main().show();
  // Only the beginning is compared, since what follows the name is not fixed.
  EXPECT_TRUE(Main().windowTitle().startsWith(QStringLiteral("Tesselyn 1 Ann ")))
      << Main().windowTitle().toStdString();
  // "Tesselyn1:Ann " has 14 characters: 9 for the program, the colon, 3 for the name and the
  // space.
  EXPECT_EQ(Main().Lan().TetheringAppProfile1.Text.left(14), QStringLiteral("Tesselyn1:Ann "));
  EXPECT_EQ(Main().Options().Edit10->text(), QStringLiteral("ann@example.org"));
  EXPECT_EQ(Main().Options().Edit21->text(), QStringLiteral("last@example.org"));
  EXPECT_TRUE(Main().HandlerState().USETOEMAIL_FLG);
  EXPECT_EQ(Main().HandlerState().NUMEMAIL_READ, 25);
}

// A style stored in the options is the one the lists are drawn in after a restart: their text takes
// the stored style's colour, readable on its backgrounds, not the colour of the style the start began
// with.
TEST_F(Options, TheListsOfAStoredStyleAreReadableAfterARestart) {
  InstallStyles();
  for (const char* style :
       {"Light.Style", "Copper.Style", "WedgewoodLight.Style", "Diamond.Style", "Dark.style", "Air.Style"}) {
    SCOPED_TRACE(style);
    // The options store a style as its position in this list, so the position is looked up by name
    // instead of being written here as a number.
    const int index = static_cast<int>(app::StyleFileNames().indexOf(QLatin1String(style)));
    ASSERT_GE(index, 0);
    QFile::remove(File(QStringLiteral("Options.cds")));
    WriteCds(File(QStringLiteral("Options.cds")), app::OptionsFieldDefs(),
             {{1, QString::number(index).toStdU16String()}});
    // Only the first style finds no program running. In both branches the options file was
    // replaced beforehand, so the start reads the new style.
    if (app::Tesselyn1) {
      Restart();
    } else {
      Start();
    }
    Main().show();
    QCoreApplication::processEvents();
    // Confirms that the stored style was taken up; otherwise the colours below would be compared
    // with the wrong style.
    ASSERT_EQ(Main().ListBox7->currentRow(), index);
    const QColor want = QColor::fromRgba(app::StyleTextColor(index));
    // Lists, a tree and grids from several tabs: each has its own palette, so one left in the
    // colour of the starting style shows up by its object name.
    const std::vector<QWidget*> lists = {Main().ListBox7,
                                         Main().CopyConvert().TreeView1,
                                         Main().CopyConvert().ListBox1,
                                         Main().CopyConvert().ListBox3,
                                         Main().Grid2,
                                         Main().CreateEdit().StringGrid2};
    for (QWidget* list : lists) {
      EXPECT_EQ(list->palette().color(QPalette::Text), want) << list->objectName().toStdString();
    }
    // The options tab is brought to the front and pending events are run before the contrasts are
    // taken; each of them has to reach 3.0.
    Main().TabControl1->setCurrentWidget(Main().TabItem5);
    QCoreApplication::processEvents();
    for (double c : apptest::ShownContrasts(Main().ListBox7)) EXPECT_GE(c, 3.0);
  }
}

TEST_F(Options, WithoutAUserNameTheIdentityIsTheNumberAlone) {
  Start();
  Main().show();
  const QString title = Main().windowTitle();
  ASSERT_TRUE(title.startsWith(QStringLiteral("Tesselyn 1 ")));
  bool ok = false;
  // "Tesselyn 1 " is 11 characters long, so everything from position 11 on has to be the number.
  // Any further text would make toInt() fail and clear ok.
  const int n = title.mid(11).toInt(&ok);
  EXPECT_TRUE(ok) << title.toStdString();
  EXPECT_GE(n, 0);
  EXPECT_LT(n, 150);
  EXPECT_EQ(Main().LOCAL_USER, title.mid(11));
  EXPECT_TRUE(Main().Lan().TetheringAppProfile1.Enabled);
  EXPECT_EQ(Main().TabControl1->currentIndex(), 0);
}

TEST_F(Options, BlankStoredValuesKeepTheDefaults) {
  // The options file is written before the first Start(), so the folder has to be made here.
  QDir().mkpath(root);
  // Stored: style 3, blank received-files folder, a recipient of spaces, blank InterBase path.
  WriteCds(File(QStringLiteral("Options.cds")), app::OptionsFieldDefs(),
           {{1, u"3"},
            {2, u"Bo"},
            {3, u"   "},
            {5, u"a@b.c"},
            {7, u"   "},
            {16, u"/opt/fb/libfbclient.so"},
            {17, u""},
            {18, u"7"}});
  Start();
  auto& m = Main();
  EXPECT_EQ(m.HandlerState().STYLE_INDEX, 3);
  EXPECT_EQ(m.ListBox7->currentRow(), 3);
  EXPECT_EQ(m.STYLE_NAME, QStringLiteral("Blend.Style"));
  EXPECT_EQ(m.LOCAL_USER, QStringLiteral("Bo"));
  // A folder of spaces counts as blank, just as the empty InterBase path does: received files go
  // to the default folder, and the edit shows that folder.
  EXPECT_EQ(m.SENDFILE_PATH, m.DWNLD_PATH);
  EXPECT_EQ(m.Options().Edit9->text(), m.DWNLD_PATH);
  EXPECT_EQ(m.Options().Edit11->text(), QStringLiteral("a@b.c"));
  // Field 7 held only spaces, and the edit is left empty instead of showing them.
  EXPECT_EQ(m.Options().Edit13->text(), QString());
  EXPECT_EQ(m.Options().Edit26->text(), QStringLiteral("/opt/fb/libfbclient.so"));
  EXPECT_EQ(m.Options().Edit27->text(), app::TOptionsTab::DefaultInterBaseLibrary());
  EXPECT_EQ(m.HandlerState().NUMEMAIL_READ, 7);
}

// Options files the program cannot use: kept as Options.cds.old, defaults in force, the user told.
TEST_F(Options, AnUnusableOptionsFileIsKeptAsOldAndTheProgramStarts) {
  cds::TFieldDefs earlier;  // the earlier layout: no folder for received files, one recipient
  earlier.Add(u"ID", cds::ftAutoInc);
  earlier.Add(u"StyleIndx", cds::ftInteger);
  earlier.Add(u"LocalUser", cds::ftString, 50);
  earlier.Add(u"FromEMail", cds::ftString, 50);
  earlier.Add(u"ToEMail", cds::ftString, 50);
  struct Case {
    const char* name;
    std::function<void(const QString&)> write;
  };
  const Case cases[] = {
      {"earlier layout",
       [&](const QString& p) {
         // Index 2 is LocalUser in the earlier layout as well as in the present one, so the name
         // would be seen below if the file were used after all.
         WriteCds(p, earlier, {{2, u"Old"}});
       }},
      {"not a data packet",
       [](const QString& p) {
         QFile f(p);
         ASSERT_TRUE(f.open(QIODevice::WriteOnly));
         f.write("this is not an options file");
       }},
      {"cut short",
       [&](const QString& p) {
         // A good file first, then cut to its first 30 bytes, so it begins correctly but ends too
         // soon.
         WriteCds(p, app::OptionsFieldDefs(), {{2, u"Cut"}});
         QFile f(p);
         ASSERT_TRUE(f.open(QIODevice::ReadWrite));
         f.resize(30);
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const QString path = File(QStringLiteral("Options.cds"));
    // The cases share one folder: without this the .old file of the case before could pass for the
    // one this start has to make.
    QFile::remove(path);
    QFile::remove(path + QStringLiteral(".old"));
    c.write(path);
    // Read before the start replaces the file, to be compared byte for byte with the kept copy.
    const QByteArray original = ReadAll(path);
    // Messages add up over the cases, so each case counts from here and expects exactly one more.
    const size_t before = script->Messages().size();
    Start();
    ASSERT_EQ(script->Messages().size(), before + 1);
    EXPECT_TRUE(script->Messages().back().text.contains(QStringLiteral("Options.cds.old")));
    EXPECT_EQ(ReadAll(path + QStringLiteral(".old")), original);
    auto fresh = OpenCds(path);
    EXPECT_EQ(fresh->FieldCount(), 20);
    EXPECT_EQ(fresh->RecordCount(), 0);
    // Neither "Old" nor "Cut" was taken over. This is checked before show(): once the window is
    // shown without a user name, LOCAL_USER holds a number.
    EXPECT_TRUE(Main().LOCAL_USER.isEmpty());
    // The program keeps running: showing and activating the window does not close it.
    Main().show();
    Main().FormActivate();
    EXPECT_TRUE(Main().isVisible());
    Main().close();
    // Clears away the windows, so that the next case can call Start() afresh.
    app::DestroyApplicationWindows();
  }
}

TEST_F(Options, SpinBoxesFollowAtOnceAndTheFontFactorIsNotStored) {
  Start();
  Main().Options().SpinBox1->setValue(40);
  Main().Options().SpinBox2->setValue(6);
  // Both values are in force before any Save.
  EXPECT_EQ(Main().HandlerState().NUMEMAIL_READ, 40);
  EXPECT_EQ(Main().MULTPLYFONT.toInt(), 6);
  Main().Options().TSaveOBtnClick();
  Restart();
  EXPECT_EQ(Main().HandlerState().NUMEMAIL_READ, 40);
  // The options file has no field for the font factor, so after the restart it is back at its
  // default of 3, while the mail count of 40 was stored.
  EXPECT_EQ(Main().MULTPLYFONT.toInt(), 3);
}

TEST_F(Options, PickersFillTheirEditsAndCancelChangesNothing) {
  Start();
  auto& m = Main();
  // The answer is queued before the dialog is asked for: the handler runs to its end inside the
  // call, so it has to be there already.
  script->QueueFolder(QStringLiteral("/srv/Incoming"));
  m.Options().Edit9DblClick();
  // The picker adds the slash at the end, as the default folder paths have it.
  EXPECT_EQ(m.Options().Edit9->text(), QStringLiteral("/srv/Incoming/"));
  script->QueueFolder(QString());
  m.Options().Edit9DblClick();
  EXPECT_EQ(m.Options().Edit9->text(), QStringLiteral("/srv/Incoming/"));
  script->QueueFile({true, QStringLiteral("/opt/fb/lib/libfbclient.so.2"), 1});
  m.Options().Edit26DblClick();
  EXPECT_EQ(m.Options().Edit26->text(), QStringLiteral("/opt/fb/lib/libfbclient.so.2"));
  script->QueueFileCancel();
  m.Options().Edit27DblClick();
  EXPECT_EQ(m.Options().Edit27->text(), app::TOptionsTab::DefaultInterBaseLibrary());
  // The dialog was opened on the path that already stood in the edit.
  EXPECT_EQ(script->FileRequests().back().fileName, app::TOptionsTab::DefaultInterBaseLibrary());
  // The received-files folder takes effect at Save.
  EXPECT_EQ(m.SENDFILE_PATH, m.DWNLD_PATH);
  m.Options().TSaveOBtnClick();
  EXPECT_EQ(m.SENDFILE_PATH, QStringLiteral("/srv/Incoming/"));
}

TEST_F(Options, TheOptionPanelStaysCentred) {
  Start();
  auto& m = Main();
  struct Case {
    int panelWidth;
    int expectedLeft;  // half of the panel (to even) minus half of the 760-wide option panel
  };
  // 1001 / 2 = 500.5 rounds to the even 500, and 500 - 380 = 120; 1003 / 2 = 501.5 rounds to 502,
  // which gives 122. A panel narrower than 760 gives a negative left edge: 350 - 380 = -30.
  const Case cases[] = {{1000, 120}, {1001, 120}, {1003, 122}, {700, -30}};
  for (const auto& c : cases) {
    m.Options().Panel11->resize(c.panelWidth, 600);
    // Called directly, so that the check does not depend on when a resize event is delivered.
    m.Options().Panel11Resize();
    EXPECT_EQ(m.Options().Panel12->x(), c.expectedLeft) << c.panelWidth;
  }
}

using MainWindow = ProgramFolder;

TEST_F(MainWindow, InStrRevFindsTheLastOccurrence) {
  Start();
  struct Case {
    const char* text;
    char ch;
    int expected;
  };
  // Positions count from 1, and a missing character gives -1, not 0: in "aXa" the last a is at 3,
  // and a lone "/" is at 1. Case matters, so 'A' is not found in "abc".
  const Case cases[] = {
      {"C:\\Data\\a.cds", '\\', 8},
      {"/home/ann/a.cds", '/', 10},
      {"a.cds", '/', -1},
      {"", '/', -1},
      {"aXa", 'a', 3},
      {"abc", 'A', -1},
      {"/", '/', 1},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Main().InStrRev(QString::fromLatin1(c.text), QLatin1Char(c.ch)), c.expected) << c.text;
  }
}

TEST_F(MainWindow, TabBookkeepingFollowsTheDataTabsOnly) {
  Start();
  auto& m = Main();
  // Each data tab has a file of its own, so the status bar text shows which of the two the program
  // goes by.
  m.DATABASE_FILE = QStringLiteral("/d/view.cds");
  m.DATABASE_FILE2 = QStringLiteral("/d/design.cds");
  m.TabControl1->setCurrentIndex(1);
  EXPECT_EQ(m.FRMTAB_FLG, QStringLiteral("2"));
  EXPECT_EQ(m.Label1->text(), QStringLiteral("/d/design.cds"));
  // The other three tabs have no file and leave the state of the last data tab as it was, here
  // that of tab 1.
  for (int tab : {2, 3, 4}) {
    m.TabControl1->setCurrentIndex(tab);
    EXPECT_EQ(m.FRMTAB_FLG, QStringLiteral("2"));
    EXPECT_EQ(m.Label1->text(), QStringLiteral("/d/design.cds"));
  }
  m.TabControl1->setCurrentIndex(0);
  EXPECT_EQ(m.FRMTAB_FLG, QStringLiteral("1"));
  EXPECT_EQ(m.Label1->text(), QStringLiteral("/d/view.cds"));
}

TEST_F(MainWindow, TheTabsAreAtTheBottomWithTheirTexts) {
  Start();
  auto* tabs = Main().TabControl1;
  EXPECT_EQ(tabs->tabPosition(), QTabWidget::South);
  // The order is part of the check: the tests that switch tabs by index rely on View/Edit at 0 and
  // Create/Edit at 1.
  const QStringList texts = {QStringLiteral("View/Edit"), QStringLiteral("Create/Edit"),
                             QStringLiteral("Copy / Convert"), QStringLiteral("Share Files"),
                             QStringLiteral("Options")};
  ASSERT_EQ(tabs->count(), 5);
  for (int i = 0; i < 5; ++i) EXPECT_EQ(tabs->tabText(i), texts[i]);
}

TEST_F(MainWindow, ClosingPostsAPendingEditOfTheOptions) {
  Start();
  auto& ds = *Main().ClientDataSet5;
  ds.Append();
  ds.FieldByName(u"LocalUser").SetAsString(u"Pending");
  // Append() without Post() leaves the new record pending; without that state, closing would have
  // nothing to post.
  ASSERT_EQ(ds.State(), cds::dsInsert);
  EXPECT_TRUE(Main().close());
  auto options = OpenCds(File(QStringLiteral("Options.cds")));
  ASSERT_EQ(options->RecordCount(), 1);
  EXPECT_EQ(options->FieldByName(u"LocalUser").AsString(), u"Pending");
}

TEST_F(MainWindow, AnEditThatCannotBePostedIsDroppedOnlyWhenTheUserSaysSo) {
  Start();
  auto& ds = *Main().ClientDataSet7;  // the history
  // Thrown on each attempt to post, so closing can never save this record and has to ask.
  ds.BeforePost = [](cds::TDataSet&) { throw cds::EDatabaseError("Field 'FileName' must have a value"); };
  ds.Append();
  ds.FieldByName(u"RemoteUser").SetAsString(u"Bob");
  // No keeps the program open and the record in its insert state; the message has to name the file
  // concerned.
  script->QueueAnswer(ui::MsgButton::No);
  EXPECT_FALSE(Main().close());
  EXPECT_EQ(ds.State(), cds::dsInsert);  // still there to be completed
  ASSERT_FALSE(script->Messages().empty());
  EXPECT_TRUE(script->Messages().back().text.contains(QStringLiteral("History.cds")));
  script->QueueAnswer(ui::MsgButton::Yes);
  EXPECT_TRUE(Main().close());
  // The dropped record was not written, and the file is still a readable data set.
  EXPECT_EQ(OpenCds(File(QStringLiteral("History.cds")))->RecordCount(), 0);
}

TEST(DbDefaults, ThePasswordIsASettingWithTheUsualDefault) {
  // A value set in the environment of the test run would hide the default. The second check also
  // shows that the variable is read at each call and not remembered from the first; the last line
  // unsets it again for the tests that follow.
  qunsetenv("TESSELYN_DB_PASSWORD");
  EXPECT_EQ(app::DefaultDbPassword(), QStringLiteral("bluegrove"));
  qputenv("TESSELYN_DB_PASSWORD", "s3cret");
  EXPECT_EQ(app::DefaultDbPassword(), QStringLiteral("s3cret"));
  qunsetenv("TESSELYN_DB_PASSWORD");
}

}  // namespace

namespace {

// The program itself, started offscreen in an empty folder, makes its folders and data files.
TEST(Program, StartedInAnEmptyFolderCreatesItsFoldersAndFiles) {
  QTemporaryDir dir;
  QProcess program;
  // The program takes its working directory as its folder, so everything it creates lands in the
  // temporary one.
  program.setWorkingDirectory(dir.path());
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  // Lets the program run on a machine without a display.
  env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
  program.setProcessEnvironment(env);
  program.start(QStringLiteral(TESS_BINARY_DIR "/app/tesselyn1"), {});
  ASSERT_TRUE(program.waitForStarted());
  const QStringList files = {QStringLiteral("Options.cds"), QStringLiteral("EMailCfg.cds"),
                             QStringLiteral("History.cds"), QStringLiteral("EMailAddr.cds")};
  auto allThere = [&] {
    for (const QString& f : files) {
      if (!QFileInfo::exists(dir.filePath(f))) return false;
    }
    return true;
  };
  // Wait for start-up to finish (bounded; the program keeps running until it is closed).
  for (int i = 0; i < 300 && !allThere() && program.state() == QProcess::Running; ++i)
    program.waitForFinished(100);
  EXPECT_TRUE(allThere());
  // Having written its files, the program must still be running; a crash right after start-up
  // would fail here.
  EXPECT_EQ(program.state(), QProcess::Running);
  for (const char* folder : {"Styles", "Bmps", "Temp", "RecvFiles", "EMailAttm"}) {
    EXPECT_TRUE(QFileInfo(dir.filePath(QLatin1String(folder))).isDir()) << folder;
  }
  program.terminate();
  // The program gets ten seconds to close by itself before it is killed. The wait after this line
  // is for the killed case, so that no process is left when the folder is removed.
  if (!program.waitForFinished(10000)) program.kill();
  program.waitForFinished();
  // Opened only after the program has ended, so the file is no longer being written.
  EXPECT_EQ(apptest::OpenCds(dir.filePath(QStringLiteral("Options.cds")))->FieldCount(), 20);
}

}  // namespace

namespace {

using SharingButtons = apptest::ProgramFolder;

// ---- Fault: the sharing buttons did nothing and GSheets opened an empty window ----

TEST_F(SharingButtons, SayWhatTheyNeedOrShowTheSpreadsheetWindow) {
  Start();
  auto& m = Main();
  m.show();
  // The network, mail and cloud buttons are built: lan_share_test.cpp, mail_test.cpp and
  // cloud_share_test.cpp cover them. Delete without a cloud connection says what it needs.
  const size_t before = script->Messages().size();
  m.TShrDelBtn->click();
  // Fatal, since the next check reads the newest message.
  ASSERT_EQ(script->Messages().size(), before + 1);
  EXPECT_EQ(script->Messages().back().text,
            QStringLiteral("Connect to the cloud storage and choose a file to delete."));
  // Both buttons lead to the same window.
  for (QPushButton* b : {m.TGSheetsBtn2, m.GDriveBtn}) {
    SCOPED_TRACE(b->objectName().toStdString());
    // Hidden before each click; otherwise the second button would pass merely because the first
    // had shown the window.
    app::GSheet1->hide();
    b->click();
    EXPECT_TRUE(app::GSheet1->isVisible());
    EXPECT_EQ(app::GSheet1->windowTitle(), QStringLiteral("Share Table with Google Sheets"));
  }
  // Neither button raised a message: the count still includes only the one from Delete.
  EXPECT_EQ(script->Messages().size(), before + 1);
}

}  // namespace
