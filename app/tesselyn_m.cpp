// The main window's creation, show, activation, closing, clock and tab bookkeeping.
#include "app/tesselyn_m.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QKeyEvent>
#include <QLabel>
#include <QLocale>
#include <QProgressBar>
#include <QPushButton>
#include <QRandomGenerator>
#include <QScrollBar>
#include <QTabWidget>
#include <QTableView>
#include <QTableWidget>
#include <QTimer>
#include <QTreeWidget>
#include <algorithm>
#include <functional>
#include <memory>
#include <optional>
#include <utility>

#include "app/app_windows.h"
#include "app/copy_convert_tab.h"
#include "app/create_edit_tab.h"
#include "app/data_grid.h"
#include "app/db_memo.h"
#include "app/design_file.h"
#include "app/excel_grid_panel.h"
#include "app/excel_out.h"
#include "app/graph_win.h"
#include "app/gsheet.h"
#include "app/help_win.h"
#include "app/mail_panel.h"
#include "app/options.h"
#include "app/share_cloud.h"
#include "app/share_lan.h"
#include "app/workbook_password_dlg.h"
#include "grid_excel/workbook_password.h"
#include "platform/rtl/files.h"
#include "platform/ui/exception_box.h"
#include "platform/ui/ui_service.h"

namespace app {

namespace {

// Runs a task once the window has been painted for the first time, so that no file work delays the
// window's first appearance; a window that is never painted runs it after two seconds all the same.
class TAfterFirstPaint final : public QObject {
 public:
  TAfterFirstPaint(QWidget* window, std::function<void()> task) : QObject(window), task_(std::move(task)) {
    window->installEventFilter(this);
    QTimer::singleShot(2000, this, [this] { Run(); });
  }
  bool eventFilter(QObject* /*watched*/, QEvent* event) override {
    // After the paint under way has ended and reached the screen.
    if (event->type() == QEvent::Paint) QTimer::singleShot(0, this, [this] { Run(); });
    return false;
  }

 private:
  void Run() {
    if (!task_) return;
    const std::function<void()> task = std::exchange(task_, nullptr);
    parent()->removeEventFilter(this);
    deleteLater();
    task();
  }
  std::function<void()> task_;
};

}  // namespace

TTesselyn1::TTesselyn1(const QStringList& args, const QString& rootPath, QWidget* parent)
    : QMainWindow(parent),
      args_(args),
      rootOverride_(rootPath),
      options_(std::make_unique<TOptionsTab>(*this)),
      copyConvert_(std::make_unique<TCopyConvertTab>(*this)),
      createEdit_(std::make_unique<TCreateEditTab>(*this)),
      lan_(std::make_unique<TShareLan>(*this)),
      cloud_(std::make_unique<TShareCloud>(*this)),
      mail_(std::make_unique<TMailPanel>(*this)) {
  setObjectName(QStringLiteral("TesselynWindow"));
  setWindowTitle(QStringLiteral("Tesselyn 1"));
  BuildWindow();
  BindGrids();
  CreateEdit().ConnectDesignTab();
  ConnectViewSheetGrid();
  EnsureCopyDataSets();
  CopyConvert().ConnectCopyTab();
  ConnectViewOutputs();
  Lan().ConnectLanControls();
  InstallGridExportServices();
  FormCreate();
}

void TTesselyn1::InstallGridExportServices() {
  // The grid exports ask their overwrite question and open what they wrote through the window's
  // dialogs and the shell.
  grid_excel::TGridExportServices& s = grid_excel::GridExportServices();
  s.Confirm = [this](const std::u16string& message) {
    // The bridge's texts break their lines with a carriage return; the box breaks them at line feeds.
    QString text = QString::fromStdU16String(message);
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return ui::AskYesNo(this, text);
  };
  s.ShellOpen = [this](const std::u16string& fileName) {
    // A workbook is a document: one whose file carries the executable mode is not opened at all,
    // since the shell would run it as a program.
    const QString file = QString::fromStdU16String(fileName);
    if (QFileInfo(file).isExecutable()) {
      ui::ShowMessage(this, QStringLiteral("%1 is marked as a program, so it is not opened.").arg(file));
      return;
    }
    if (!ui::Ui().ShellOpen(file, {}, {})) ui::ShowMessage(this, ui::ShellOpenFailureText(file));
  };
  // An encrypted workbook opened by any road of the windows asks for its password with a dialog.
  grid_excel::SetWorkbookPasswordRequest(
      [this](const std::u16string& fileName, const std::u16string& message, std::u16string& password) {
        return AskWorkbookPassword(this, fileName, message, password);
      });
  // A long export into a workbook tells in the status bar and its progress bar how far it is, while the
  // window repaints; the status bar's text comes back when it ends.
  auto before = std::make_shared<std::optional<QString>>();
  SetExportProgressReport([this, before](const TExportProgress& p) {
    if (p.Done) {
      if (*before) Label1->setText(**before);
      before->reset();
      LoadProgress->hide();
      LoadProgress->reset();
      return;
    }
    if (!*before) {
      *before = Label1->text();
      LoadProgress->show();
    }
    const QString file = QFileInfo(p.File).fileName();
    Label1->setText((p.Writing ? QStringLiteral("Writing sheet \"%1\" of %2: row %3 of %4")
                               : QStringLiteral("Reading the rows of sheet \"%1\" for %2: row %3 of %4"))
                        .arg(p.Sheet, file, QString::number(p.Row + 1), QString::number(p.LastRow + 1)));
    LoadProgress->setRange(0, std::max(1, p.LastRow + 1));
    LoadProgress->setValue(std::clamp(p.Row + 1, 0, std::max(1, p.LastRow + 1)));
  });
  // Checking a password can take a moment: a window says so and its Cancel ends the open.
  if (!PasswordCheck1) PasswordCheck1 = new TPasswordCheck1(this);
  grid_excel::SetWorkbookKeyProgress(
      [check = PasswordCheck1](const std::u16string& fileName, int64_t done, int64_t total) {
        return check->Report(fileName, done, total);
      });
}

TTesselyn1::~TTesselyn1() {
  rtl::SetSaveNoteFolder(std::string());
  grid_excel::GridExportServices() = {};
  SetExportProgressReport(nullptr);
  grid_excel::SetWorkbookPasswordRequest(nullptr);
  grid_excel::SetWorkbookKeyProgress(nullptr);
  // The grids let go of their data sets before these go.
  for (TDataSetModel* m : {BindSourceDB1, BindSourceDB2, BindSourceDB3, BindSourceDB4}) {
    if (m) m->SetDataSet(nullptr);
  }
  if (!closing_done_) {
    // Destroyed without a close (tests): nothing is posted or saved behind the user's back.
    for (auto* ds :
         {ClientDataSet5.get(), ClientDataSet6.get(), ClientDataSet7.get(), ClientDataSet8.get()}) {
      if (ds && (ds->State() == cds::dsEdit || ds->State() == cds::dsInsert)) ds->Cancel();
    }
  }
}

void TTesselyn1::FillFieldTypeTable() {
  // Every entry has a name of its own, so the user can tell the wide text kinds from the others.
  static const char* const kNames[17] = {
      "Blob",     "Boolean", "Date",    "DateTime",   "Float",    "Graphic", "Integer",  "LargeInt", "Memo",
      "SmallInt", "String",  "Variant", "WideString", "WideMemo", "AutoInc", "Currency", "TimeStamp"};
  static const cds::TFieldType kTypes[17] = {
      cds::ftBlob,       cds::ftBoolean,  cds::ftDate,    cds::ftDateTime, cds::ftFloat,    cds::ftGraphic,
      cds::ftInteger,    cds::ftLargeint, cds::ftMemo,    cds::ftSmallint, cds::ftString,   cds::ftVariant,
      cds::ftWideString, cds::ftWideMemo, cds::ftAutoInc, cds::ftCurrency, cds::ftTimeStamp};
  for (int i = 0; i < 17; ++i) {
    DATATYPSTR_ARR[static_cast<size_t>(i)] = QString::fromLatin1(kNames[i]);
    DATATYP_ARR[static_cast<size_t>(i)] = kTypes[i];
  }
}

void TTesselyn1::FormCreate() {
  FILE_DELIM = QStringLiteral("/");
  FILE_DELIM2 = QLatin1Char('/');
  ROOTPATH = rootOverride_.isEmpty() ? QDir::currentPath() : QDir(rootOverride_).absolutePath();
  while (ROOTPATH.size() > 1 && ROOTPATH.endsWith(FILE_DELIM)) ROOTPATH.chop(1);
  STYLE_PATH = ROOTPATH + QStringLiteral("/Styles/");
  TEMP_PATH = ROOTPATH + QStringLiteral("/Temp/");
  DWNLD_PATH = ROOTPATH + QStringLiteral("/RecvFiles/");
  BMP_PATH = ROOTPATH + QStringLiteral("/Bmps/");
  for (const char* name : {"/Styles", "/Bmps", "/Temp", "/RecvFiles", "/EMailAttm"}) {
    const QString folder = ROOTPATH + QLatin1String(name);
    if (!QFileInfo(folder).isDir() && !QDir().mkpath(folder)) {
      throw std::runtime_error("Cannot create the folder " + folder.toStdString());
    }
  }
  // Every save notes its temporary file in Temp/Saves while it runs: what a save killed half-way left
  // beside its target, in whatever folder, goes at the next start.
  const std::string notes = (TEMP_PATH + QStringLiteral("Saves")).toStdString();
  rtl::ForceDirectories(notes);
  rtl::RemoveTemporaryFilesOfKilledSaves(notes);
  rtl::SetSaveNoteFolder(notes);
  FillFieldTypeTable();
  FillPasswordTables();
  Options().SetDefaultOptions();
  ApplyLoadMemorySetting();

  for (const QString& a : args_) PARM_FILE = a;
  if (!args_.isEmpty()) return;  // a run that opens one file loads no configuration

  QFile::remove(ProgramFile(QStringLiteral("gdrive.ini")));
  // Each program file is opened on its own: one unreadable file must not keep the others closed.
  const std::pair<const char*, std::function<void()>> opens[] = {
      {"Options.cds", [this] { Options().LoadOptions(); }},
      {"EMailCfg.cds", [this] { OpenEMailConfig(); }},
      {"History.cds", [this] { OpenHistory(); }},
      {"EMailAddr.cds", [this] { OpenDataFile8(); }},
  };
  for (const auto& [name, open] : opens) {
    try {
      open();
    } catch (const std::exception& e) {
      ui::ShowMessage(
          this,
          QStringLiteral("Could not open %1: %2").arg(QLatin1String(name), QString::fromUtf8(e.what())));
    }
  }
  QFile::remove(ProgramFile(QStringLiteral("google.ini")));
  Cloud().RemoveCloudTokens();  // a previous run's cloud sign-ins are not kept
}

void TTesselyn1::FormShow() {
  const int number = static_cast<int>(QRandomGenerator::global()->bounded(150));
  const QString suffix = LOCAL_USER.trimmed().isEmpty()
                             ? QString::number(number)
                             : LOCAL_USER + QLatin1Char(' ') + QString::number(number);
  TShareLan& lan = Lan();
  lan.TetheringAppProfile1.Text = QStringLiteral("Tesselyn1:") + suffix;
  if (LOCAL_USER.trimmed().isEmpty()) LOCAL_USER = lan.TetheringAppProfile1.Text.mid(10);
  setWindowTitle(QStringLiteral("Tesselyn 1 ") + suffix);
  lan.TetheringAppProfile1.Enabled = true;
  // No free port leaves this copy off the network; the rest of the program works as before. Runs
  // that must not be seen by other copies (the window tests, many at once) keep it off altogether.
  // The network starts once the window is on screen (before a file named on the command line is
  // read), so the window does not wait for it.
  if (qEnvironmentVariableIsSet("TESSELYN_LAN_OFF")) {
    // Share Files stays empty until Connect is clicked.
  } else {
    new TAfterFirstPaint(this, [this] {
      if (Lan().TethMangr1.SetEnabled(true)) {
        Lan().DiscoverPeers();
      } else {
        Label1->setText(QStringLiteral("Sharing on the network is off: ") + Lan().TethMangr1.ErrorText());
      }
    });
  }
  Panel2->hide();
  Panel3->hide();
  for (QWidget* w :
       {static_cast<QWidget*>(Grid1), static_cast<QWidget*>(Grid2), static_cast<QWidget*>(GridExl1)}) {
    w->resize(width(), w->height());
  }
  Panel10Resize();
  Options().Panel11Resize();
  if (!PARM_FILE.isEmpty()) {
    // A file that cannot be opened is reported; the window comes up all the same. A workbook is read
    // once the window is on screen, with its progress shown. The file opened becomes the open file,
    // named in the status bar as after the Open button.
    auto open = [this, file = PARM_FILE] {
      try {
        if (OpenViewFile(file)) {
          DATABASE_FILE = file;
          Label1->setText(DATABASE_FILE);
        }
      } catch (...) {
        ui::ShowException(std::current_exception());
      }
    };
    if (IsWorkbookExtension(ExtensionOfFile(PARM_FILE))) {
      new TAfterFirstPaint(this, open);
    } else {
      open();
    }
  }
  CopyConvert().TClrCnvBtnClick();
  TabControl1->setCurrentIndex(0);
}

void TTesselyn1::FormActivate() {
  // A cancelled sign-on only abandons the open that asked for it; activation never closes the program.
  if (DBASE_FLG) {
    OpenConvertedDBaseFile();
    DBASE_FLG = false;
  }
}

bool TTesselyn1::FormCloseQuery() {
  if (closing_done_) return true;
  // Closing while a workbook loads cancels the load; the window closes when the load has ended.
  if (load_) {
    load_->Cancel();
    closeAfterLoad_ = true;
    return false;
  }
  // A changed workbook sheet is saved or dropped as the user says; Cancel keeps the program open.
  if (!KeepOrDropSheetChanges(QStringLiteral("closing"))) return false;
  if (!KeepOrDropDesignChanges(QStringLiteral("closing"))) return false;
  // Text still being typed in a grid cell goes into its record, like any other pending edit.
  for (TGridLink* link : {Grid1Link, Grid2Link, Grid3Link, Grid4Link}) {
    if (link) link->CommitEditor();
  }
  // An edited memo goes back into its record before anything closes.
  if (DbMemo1 && !DbMemo1->PostMemo()) return false;
  // Pending edits are posted first; when a post fails the user decides whether to lose the edit.
  auto postPending = [this](cds::TDataSet* ds, const QString& what) -> bool {
    if (!ds || (ds->State() != cds::dsEdit && ds->State() != cds::dsInsert)) return true;
    try {
      ds->Post();
      return true;
    } catch (const std::exception& e) {
      const QString text = QStringLiteral("The changes to %1 could not be saved: %2\nClose and lose them?")
                               .arg(what, QString::fromUtf8(e.what()));
      if (!ui::AskYesNo(this, text)) return false;
      ds->Cancel();
      return true;
    }
  };
  auto nameOf = [](cds::TClientDataSet* ds, const QString& fallback) {
    return ds && !ds->FileName().empty() ? QString::fromStdString(ds->FileName()) : fallback;
  };
  struct Entry {
    cds::TDataSet* ds;
    QString what;
  };
  const Entry all[] = {
      {FDTable1.get(), DATABASE_FILE.isEmpty() ? QStringLiteral("the View/Edit table") : DATABASE_FILE},
      {FDTable2.get(), DATABASE_FILE2.isEmpty() ? QStringLiteral("the Create/Edit table") : DATABASE_FILE2},
      {FDTable3.get(), QStringLiteral("the copy source")},
      {FDTable4.get(), QStringLiteral("the copy target")},
      {FDTable5.get(), QStringLiteral("the file being converted")},
      {ClientDataSet1.get(), nameOf(ClientDataSet1.get(), QStringLiteral("the View/Edit table"))},
      {ClientDataSet2.get(), nameOf(ClientDataSet2.get(), QStringLiteral("the Create/Edit table"))},
      {ClientDataSet3.get(), nameOf(ClientDataSet3.get(), QStringLiteral("the copy source"))},
      {ClientDataSet4.get(), nameOf(ClientDataSet4.get(), QStringLiteral("the copy target"))},
      {ClientDataSet5.get(), QStringLiteral("Options.cds")},
      {ClientDataSet6.get(), QStringLiteral("EMailCfg.cds")},
      {ClientDataSet7.get(), QStringLiteral("History.cds")},
      {ClientDataSet8.get(), QStringLiteral("EMailAddr.cds")},
  };
  for (const auto& e : all) {
    if (!postPending(e.ds, e.what)) return false;
  }
  auto closeGrid = [](QTableView* grid, bool disable) {
    if (grid->model()) grid->setCurrentIndex(grid->model()->index(grid->currentIndex().row(), 0));
    if (disable) grid->setEnabled(false);
  };
  // Each data set closes on its own: one that cannot write its file on close is reported and the user
  // decides, and the others still write theirs.
  auto closeOne = [this, &closeGrid](cds::TDataSet* ds, QTableView* grid, bool disable) -> bool {
    if (!ds || !ds->Active()) return true;
    try {
      if (grid) closeGrid(grid, disable);
      ds->Close();
      return true;
    } catch (const std::exception& e) {
      return ui::AskYesNo(this, QStringLiteral("%1\nClose anyway?").arg(QString::fromUtf8(e.what())));
    }
  };
  const struct {
    cds::TDataSet* ds;
    QTableView* grid;
    bool disable;
  } closes[] = {
      {FDTable1.get(), Grid1, true},          {FDTable2.get(), Grid3, true},
      {FDTable3.get(), nullptr, false},       {FDTable4.get(), nullptr, false},
      {FDTable5.get(), nullptr, false},       {ClientDataSet1.get(), Grid2, false},
      {ClientDataSet2.get(), Grid4, false},   {ClientDataSet3.get(), nullptr, false},
      {ClientDataSet4.get(), nullptr, false}, {ClientDataSet5.get(), nullptr, false},
      {ClientDataSet6.get(), nullptr, false}, {ClientDataSet7.get(), nullptr, false},
      {ClientDataSet8.get(), nullptr, false},
  };
  for (const auto& c : closes) {
    if (!closeOne(c.ds, c.grid, c.disable)) return false;
  }
  closing_done_ = true;
  return true;
}

void TTesselyn1::Timer1Timer() {
  const QLocale locale;
  const QDateTime now = QDateTime::currentDateTime();
  Label2->setText(locale.toString(now.date(), QLocale::ShortFormat) + QLatin1Char(' ') +
                  locale.toString(now.time(), QLocale::LongFormat));
}

void TTesselyn1::TabControl1Change() {
  const int tab = TabControl1->currentIndex();
  if (tab == 0) {
    FRMTAB_FLG = QStringLiteral("1");
    Label1->setText(DATABASE_FILE);
  } else if (tab == 1) {
    FRMTAB_FLG = QStringLiteral("2");
    Label1->setText(DATABASE_FILE2);
  }
}

void TTesselyn1::THelpBtnClick() {
  if (!HelpWin1) return;
  HelpWin1->show();
  HelpWin1->raise();
}

void TTesselyn1::TGraphBtnClick() {
  if (Graphs1) Graphs1->show();
}

void TTesselyn1::GDriveBtnClick() {
  if (!GSheet1) return;
  GSheet1->show();
  GSheet1->raise();
}

int TTesselyn1::InStrRev(const QString& WrkString, QChar WrkChar) const {
  for (qsizetype i = WrkString.size(); i >= 1; --i) {
    if (WrkString.at(i - 1) == WrkChar) return static_cast<int>(i);
  }
  return -1;
}

void TTesselyn1::Panel10Resize() {}

void TTesselyn1::FillPasswordTables() {
  // 92 printable characters and their substitutes. Changing either order makes older accounts files
  // unreadable. The tables only read passwords of older files: new ones go to the secret store.
  static const char16_t kPlain[] =
      u"!\"#$%&'()*+,-./0123456789:;<=>?@ABCDEFGHIJKLMNOPQRSTUVWXYZ[]^_abcdefghijklmnopqrstuvwxyz{|}~";
  static const char16_t kSubstitute[] =
      u",Qx?f-Ry@g.SzAh/T{Bi0U|Cj1V}Dk2W~El3X!Fm4Y\"Gn5Z#Ho6[$Ip7]%Jq8^&Kr9_'Ls:a(Mt;b)Nu<c*Ov=d+Pw>e";
  static_assert(sizeof(kPlain) / sizeof(char16_t) == 93 && sizeof(kSubstitute) / sizeof(char16_t) == 93);
  ALPHA_ARR[0].clear();
  ALPHCNV_ARR[0].clear();
  for (size_t i = 1; i < ALPHA_ARR.size(); ++i) {
    ALPHA_ARR[i] = QChar(kPlain[i - 1]);
    ALPHCNV_ARR[i] = QChar(kSubstitute[i - 1]);
  }
}

// A character outside the tables is kept as it is (never dropped), so every text comes back whole.
QString TTesselyn1::ConvertPassword(const QString& text) const {
  QString out;
  for (QChar c : text) {
    QString r(c);
    for (size_t i = 1; i < ALPHA_ARR.size(); ++i) {
      if (ALPHA_ARR[i] == QString(c)) {
        r = ALPHCNV_ARR[i];
        break;
      }
    }
    out += r;
  }
  return out;
}

QString TTesselyn1::UnConvertPassword(const QString& text) const {
  QString out;
  for (QChar c : text) {
    QString r(c);
    for (size_t i = 1; i < ALPHCNV_ARR.size(); ++i) {
      if (ALPHCNV_ARR[i] == QString(c)) {
        r = ALPHA_ARR[i];
        break;
      }
    }
    out += r;
  }
  return out;
}

void TTesselyn1::showEvent(QShowEvent* event) {
  QMainWindow::showEvent(event);
  if (!shown_) {
    shown_ = true;
    FormShow();
  }
}

// Input that only moves through the sheet being read, which shows in GridExl1: the wheel, the grid's
// scroll bars and the keys that move the current cell.
bool TTesselyn1::ScrollsLoadingSheet(QObject* watched, QEvent* event) const {
  if (!load_ || !load_->ShownEarly() || !GridExl1 || !watched->isWidgetType()) return false;
  auto* widget = static_cast<QWidget*>(watched);
  if (widget != GridExl1 && !GridExl1->isAncestorOf(widget)) return false;
  switch (event->type()) {
    case QEvent::Wheel:
      return true;
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseMove:
      for (QWidget* w = widget; w && w != GridExl1; w = w->parentWidget())
        if (qobject_cast<QScrollBar*>(w)) return true;
      return false;
    case QEvent::KeyPress:
    case QEvent::KeyRelease: {
      const auto* key = static_cast<QKeyEvent*>(event);
      if (key->modifiers() & ~(Qt::ControlModifier | Qt::KeypadModifier)) return false;
      switch (key->key()) {
        case Qt::Key_Up:
        case Qt::Key_Down:
        case Qt::Key_Left:
        case Qt::Key_Right:
        case Qt::Key_PageUp:
        case Qt::Key_PageDown:
        case Qt::Key_Home:
        case Qt::Key_End:
          return true;
        default:
          return false;
      }
    }
    default:
      return false;
  }
}

bool TTesselyn1::eventFilter(QObject* watched, QEvent* event) {
  // A question asked during the load (the password of an encrypted workbook) takes the input.
  if (!load_ || QApplication::activeModalWidget()) return QMainWindow::eventFilter(watched, event);
  if (ScrollsLoadingSheet(watched, event)) return QMainWindow::eventFilter(watched, event);
  switch (event->type()) {
    case QEvent::KeyPress:
      if (static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) {
        LoadCancelBtn->click();
        return true;
      }
      [[fallthrough]];
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::KeyRelease:
    case QEvent::Wheel:
    case QEvent::Shortcut:
    case QEvent::ShortcutOverride:
    case QEvent::ContextMenu:
      // Only the Cancel button answers the user while a workbook loads. The windows themselves pass
      // input on to their widgets, where it is sorted out.
      return watched->isWidgetType() && watched != LoadCancelBtn;
    default:
      return QMainWindow::eventFilter(watched, event);
  }
}

void TTesselyn1::changeEvent(QEvent* event) {
  QMainWindow::changeEvent(event);
  if (event->type() == QEvent::ActivationChange && isActiveWindow()) FormActivate();
}

void TTesselyn1::closeEvent(QCloseEvent* event) {
  if (!FormCloseQuery()) {
    event->ignore();
    return;
  }
  event->accept();
  Cloud().RemoveCloudTokens();
  // Closing the main window ends the program, whatever companion windows are still shown: they go
  // with it, so none keeps the program running unseen.
  for (QWidget* w : QApplication::topLevelWidgets()) {
    if (w != this && w->isVisible()) w->hide();
  }
  QTimer::singleShot(0, qApp, &QCoreApplication::quit);
}

}  // namespace app
