/*
 * Checks the user interface layer from two sides: tests on the ScriptedUi fixture install a
 * scripted service that records calls and answers from a queue, while others drive the real Qt
 * dialogs and shell opener. A fixture test queues its answers first, acts through the ui
 * functions, then reads the records. Real dialogs block their caller, so those tests arm a zero
 * timer beforehand that inspects and closes the dialog from within its own event loop. One
 * application object carries the event loop and the style sheet for the whole run.
 */
#include "platform/ui/ui_service.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <stdexcept>

#include "platform/ui/exception_box.h"
#include "platform/ui/qt_ui_service.h"
#include "platform/ui/scripted_ui_service.h"

namespace {

// One application object for the whole test program, of the program's own class.
class AppEnvironment : public ::testing::Environment {
 public:
  // Qt keeps referring to argc and argv for as long as the application lives, so they are static
  // and outlast this call. The array ends in a null pointer, as a real argv does.
  void SetUp() override {
    static int argc = 1;
    static char name[] = "test_platform_ui";
    static char* argv[] = {name, nullptr};
    app_ = new ui::TessApplication(argc, argv);
  }
  // Runs after the last test but before static objects are destroyed, so the application goes
  // while the rest of Qt is still usable.
  void TearDown() override {
    delete app_;
    app_ = nullptr;
  }

 private:
  ui::TessApplication* app_ = nullptr;
};
// The constant exists for its initializer: the registration happens before main, while SetUp waits
// until the tests are run. GoogleTest takes ownership of the environment and deletes it, so
// nothing here may.
const auto* const kEnv = ::testing::AddGlobalTestEnvironment(new AppEnvironment);

// Gives each test a recorder of its own, so messages and queued answers do not carry over. SetUi
// takes ownership; script is a borrowed pointer, to be used between SetUp and TearDown.
class ScriptedUi : public ::testing::Test {
 protected:
  void SetUp() override {
    auto s = std::make_unique<ui::ScriptedUiService>();
    // The address has to be taken before the move, which leaves s empty.
    script = s.get();
    ui::SetUi(std::move(s));
  }
  void TearDown() override { ui::SetUi(nullptr); }
  ui::ScriptedUiService* script = nullptr;
};

// The desktop's opener starts, then finds no program for the file: the user is told in a message,
// with what the opener said. An opener that succeeds tells nothing; with no opener at all, nothing
// starts and the call says so.
TEST_F(ScriptedUi, AFileNoProgramOpensIsToldToTheUser) {
  // Serves as the whole PATH while a case starts its opener, so one installed on the machine is
  // not found there. The scripts still run, since /bin/sh is named by its full path and echo and
  // exit are built into the shell.
  QTemporaryDir bin;
  const QByteArray path = qgetenv("PATH");
  struct Case {
    const char* name;
    const char* opener;  // the script's body; nullptr: no opener on the path
    bool started;
    const char* told;  // in the message; nullptr: no message
  };
  const Case cases[] = {
      {"no program for the kind", "echo 'xdg-open: no method available for opening' >&2; exit 3", true,
       "xdg-open: no method available for opening"},
      {"a program opens it", "exit 0", true, nullptr},
      {"no opener", nullptr, false, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const QString opener = bin.path() + QStringLiteral("/xdg-open");
    // Without this the third case would find the second one's script and start it.
    QFile::remove(opener);
    if (c.opener) {
      QFile f(opener);
      ASSERT_TRUE(f.open(QIODevice::WriteOnly));
      f.write(QByteArray("#!/bin/sh\n") + c.opener + "\n");
      // Closing writes the script out and ends the write access; Linux refuses to execute a file
      // that is still open for writing.
      f.close();
      // A file without the execute bit is passed over in the PATH lookup, and the case would look
      // like the one with no opener.
      f.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    qputenv("PATH", bin.path().toLocal8Bit());
    // The recorder lives through the three cases, so a case is judged by what it adds to this
    // count and not by the total.
    const size_t before = script->Messages().size();
    const QString book = bin.path() + QStringLiteral("/book.xls");
    // The real service does the opening, yet its message is expected in script: it reports through
    // the installed service.
    ui::QtUiService shell;
    const bool started = shell.ShellOpen(book, {}, QString());
    // Restored before the first check, so a failing assertion cannot leave later tests with the
    // reduced PATH.
    qputenv("PATH", path);
    EXPECT_EQ(started, c.started);
    if (!started) continue;
    // The opener's end arrives as an event: events are handled until the message comes (or, where
    // none is to come, for a while after the opener ended).
    for (int i = 0; i < (c.told ? 500 : 20) && script->Messages().size() == before; ++i) {
      // Each round runs events for about 20 ms. A message thus has up to 500 * 20 ms = 10 s to
      // come and ends the wait early, while silence is accepted after 20 * 20 ms = 400 ms.
      QEventLoop wait;
      QTimer::singleShot(20, &wait, &QEventLoop::quit);
      wait.exec();
    }
    if (c.told) {
      // Has to stop the test on a wrong count, because back() on an empty list is undefined.
      ASSERT_EQ(script->Messages().size(), before + 1);
      const QString text = script->Messages().back().text;
      EXPECT_TRUE(text.startsWith(ui::ShellOpenFailureText(book))) << text.toStdString();
      EXPECT_TRUE(text.contains(QLatin1String(c.told))) << text.toStdString();
    } else {
      EXPECT_EQ(script->Messages().size(), before);
    }
  }
}

// With nothing queued, ShowMessage still returns, where a question would throw. The leading space
// must survive, and the kind is Warning although the caller names none.
TEST_F(ScriptedUi, OkOnlyMessagesAreRecordedWithoutAnAnswer) {
  ui::ShowMessage(nullptr, QStringLiteral(" File not found"));
  ASSERT_EQ(script->Messages().size(), 1u);
  EXPECT_EQ(script->Messages()[0].text, QStringLiteral(" File not found"));
  EXPECT_EQ(script->Messages()[0].kind, ui::MsgKind::Warning);
  EXPECT_EQ(script->PendingAnswers(), 0u);
}

// Answers leave the queue first in, first out. AskYesNo turns the button into a bool (No is false,
// Yes is true), while AskYesNoCancel hands the button itself back, since three outcomes do not fit
// a bool.
TEST_F(ScriptedUi, QuestionsTakeTheQueuedAnswersInOrder) {
  script->QueueAnswer(ui::MsgButton::No);
  script->QueueAnswer(ui::MsgButton::Yes);
  script->QueueAnswer(ui::MsgButton::Cancel);
  EXPECT_FALSE(ui::AskYesNo(nullptr, QStringLiteral("first?")));
  EXPECT_TRUE(ui::AskYesNo(nullptr, QStringLiteral("second?")));
  EXPECT_EQ(ui::AskYesNoCancel(nullptr, QStringLiteral("third?")), ui::MsgButton::Cancel);
  EXPECT_EQ(script->Messages().size(), 3u);
}

// An empty queue throws instead of inventing an answer or waiting for a user, so a dialog a test
// did not plan for cannot pass unnoticed. This holds for questions, folder choices and file
// dialogs.
TEST_F(ScriptedUi, AnUnexpectedQuestionFailsLoudly) {
  EXPECT_THROW(ui::AskYesNo(nullptr, QStringLiteral("unplanned?")), ui::EUnscriptedDialog);
  EXPECT_THROW(ui::Ui().SelectFolder(nullptr, QStringLiteral("folder"), QString()), ui::EUnscriptedDialog);
  ui::FileDialogRequest r;
  EXPECT_THROW(ui::Ui().OpenFile(nullptr, r), ui::EUnscriptedDialog);
}

// OpenFile and SaveFile draw on the same queue: the first call takes the path, the second the
// cancel. A cancelled dialog is recorded too, hence two requests.
TEST_F(ScriptedUi, FileDialogsReturnQueuedChoicesAndRecordTheRequest) {
  script->QueueFile({true, QStringLiteral("/data/a.cds"), 2});
  script->QueueFileCancel();
  ui::FileDialogRequest r;
  r.title = QStringLiteral("Open");
  r.filters = {QStringLiteral("All (*)"), QStringLiteral("Tables (*.cds)")};
  const auto first = ui::Ui().OpenFile(nullptr, r);
  EXPECT_TRUE(first.accepted);
  EXPECT_EQ(first.path, QStringLiteral("/data/a.cds"));
  EXPECT_EQ(first.filterIndex, 2);
  EXPECT_FALSE(ui::Ui().SaveFile(nullptr, r).accepted);
  ASSERT_EQ(script->FileRequests().size(), 2u);
  EXPECT_EQ(script->FileRequests()[0].title, QStringLiteral("Open"));
}

// SetShellResult fixes what ShellOpen returns; the call is recorded with its arguments and folder
// even when that result is false.
TEST_F(ScriptedUi, ShellOpenIsRecorded) {
  script->SetShellResult(false);
  EXPECT_FALSE(
      ui::Ui().ShellOpen(QStringLiteral("/prog/conv"), {QStringLiteral("x.dbf")}, QStringLiteral("/prog")));
  ASSERT_EQ(script->ShellCalls().size(), 1u);
  EXPECT_EQ(script->ShellCalls()[0].args, QStringList{QStringLiteral("x.dbf")});
  EXPECT_EQ(script->ShellCalls()[0].workDir, QStringLiteral("/prog"));
}

// The style sheet and the current style file belong to the application and are not reset here, so
// they are still set when a later test starts.
TEST(StyleFiles, AStyleFileBecomesTheApplicationStyleSheet) {
  QTemporaryDir dir;
  const QString path = dir.filePath(QStringLiteral("Mine.Style"));
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write("QPushButton { color: #123456; }");
  f.close();
  ui::SetStyleFromFile(path);
  EXPECT_EQ(qApp->styleSheet(), QStringLiteral("QPushButton { color: #123456; }"));
  EXPECT_EQ(ui::CurrentStyleFile(), path);
}

// Sets a sheet of its own and notes the current file first, so it passes whatever an earlier test
// left behind. The error must come before either of the two is changed.
TEST(StyleFiles, AMissingStyleFileLeavesTheCurrentLook) {
  qApp->setStyleSheet(QStringLiteral("QWidget { color: red; }"));
  const QString before = ui::CurrentStyleFile();
  EXPECT_THROW(ui::SetStyleFromFile(QStringLiteral("/nonexistent/Nope.Style")), ui::EStyleError);
  EXPECT_EQ(qApp->styleSheet(), QStringLiteral("QWidget { color: red; }"));
  EXPECT_EQ(ui::CurrentStyleFile(), before);
}

// An exception's own text is used only when there is some: an empty what(), a thrown int and a
// null pointer all give the general sentence. The null case needs a check of its own, since
// rethrowing a null exception_ptr is undefined.
TEST(ExceptionBox, MessageTextOfKnownAndUnknownExceptions) {
  struct Case {
    std::exception_ptr error;
    QString expected;
  };
  const Case cases[] = {
      {std::make_exception_ptr(std::runtime_error("Disk full")), QStringLiteral("Disk full")},
      {std::make_exception_ptr(std::runtime_error("")), QStringLiteral("An unknown error occurred.")},
      {std::make_exception_ptr(42), QStringLiteral("An unknown error occurred.")},
      {nullptr, QStringLiteral("An unknown error occurred.")},
  };
  for (const auto& c : cases) EXPECT_EQ(ui::ExceptionMessage(c.error), c.expected);
}

// An object whose event handler fails, as a window's click handler can.
class Failing : public QObject {
 public:
  // Fails for the one event type the test sends; other events go to QObject, which needs them for
  // its own work.
  bool event(QEvent* e) override {
    if (e->type() == QEvent::User) throw std::runtime_error("Cannot open file /x/y.cds");
    return QObject::event(e);
  }
};

TEST_F(ScriptedUi, AnExceptionFromAnEventHandlerIsShownAndTheProgramGoesOn) {
  Failing target;
  QEvent ev(QEvent::User);
  // sendEvent runs the handler on this very call stack, by way of the application object. That
  // nothing is thrown here shows the exception was stopped there, before it could reach the
  // sender.
  EXPECT_NO_THROW(QCoreApplication::sendEvent(&target, &ev));
  // Handles whatever was posted meanwhile, so the check below holds whether the message is shown
  // at once or from the event loop.
  QCoreApplication::processEvents();
  ASSERT_EQ(script->Messages().size(), 1u);
  EXPECT_EQ(script->Messages()[0].kind, ui::MsgKind::Error);
  EXPECT_EQ(script->Messages()[0].text, QStringLiteral("Cannot open file /x/y.cds"));
  // Events keep being delivered afterwards.
  bool ran = false;
  QTimer::singleShot(0, [&ran] { ran = true; });
  QCoreApplication::processEvents();
  EXPECT_TRUE(ran);
}

}  // namespace

namespace {

// Guard wraps a callable into a handler that takes any arguments and drops them, so one wrapper
// fits signals of different signatures. Both calls of the failing handler return and report
// separately, giving two messages; the handler that succeeds runs once and adds none.
TEST_F(ScriptedUi, AGuardedHandlerShowsItsErrorAndReturns) {
  bool after = false;
  auto handler = ui::Guard([] { throw std::runtime_error("Table 'T' not found"); });
  handler();
  after = true;
  handler(1, QStringLiteral("signal arguments are ignored"));
  EXPECT_TRUE(after);
  ASSERT_EQ(script->Messages().size(), 2u);
  EXPECT_EQ(script->Messages()[0].text, QStringLiteral("Table 'T' not found"));
  int calls = 0;
  ui::Guard([&calls] { ++calls; })();
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(script->Messages().size(), 2u);
}

TEST(QtMessageBox, FileNamesThatLookLikeMarkupAreShownAsWritten) {
  const QString texts[] = {
      QStringLiteral(" The file /tmp/<b>sales</b>.cds cannot be opened: truncated"),
      QStringLiteral(" The table <img src=\"x.png\"> of a.sdb cannot be opened"),
      QStringLiteral(" Could not open a&lt;b.cds"),
  };
  for (const QString& text : texts) {
    // Guards the test's own data: a text that Qt would not take for markup anyway would prove
    // nothing.
    ASSERT_TRUE(Qt::mightBeRichText(text)) << text.toStdString();
    QString shown;
    // Starts as AutoText, so PlainText can only have come from the label.
    Qt::TextFormat format = Qt::AutoText;
    // MessageBox does not return until a button is pressed, so this is queued first and fires
    // inside the box's event loop, when the box is the active modal widget.
    QTimer::singleShot(0, [&] {
      auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
      ASSERT_NE(box, nullptr);
      // This is the name Qt gives the box's text label. If it is not found, shown stays empty and
      // the comparison below fails.
      if (auto* label = box->findChild<QLabel*>(QStringLiteral("qt_msgbox_label"))) {
        shown = label->text();
        format = label->textFormat();
      }
      box->button(QMessageBox::Ok)->click();
    });
    ui::QtUiService service;
    EXPECT_EQ(service.MessageBox(nullptr, ui::MsgKind::Warning, QString(), text,
                                 static_cast<int>(ui::MsgButton::Ok)),
              ui::MsgButton::Ok);
    EXPECT_EQ(shown, text);
    EXPECT_EQ(format, Qt::PlainText) << text.toStdString();
  }
}

// ---- The file dialogs: a save dialog on another filter keeps the proposed name's extension (the
// dialog rewrites it to the filter's once it is shown with it) and adds the default extension to a bare
// name; an open dialog that takes several files hands them all back in the order given ----

TEST(QtFileDialogs, ASaveDialogKeepsTheProposedNameAndAddsTheDefaultExtension) {
  QTemporaryDir dir;
  ui::FileDialogRequest r;
  r.title = QStringLiteral("Download");
  r.initialDir = dir.path();
  r.fileName = dir.filePath(QStringLiteral("a.txt"));
  r.filters = {QStringLiteral("Bitmap (*.bmp)"), QStringLiteral("Icon (*.ico)"),
               QStringLiteral("All Files (*)")};
  // Filter indexes count from 1, so 2 is the Icon filter, as the check on the selected filter
  // confirms.
  r.filterIndex = 2;
  // Differs from the filter's extension on purpose: photo has to become photo.jpg and not
  // photo.ico.
  r.defaultSuffix = QStringLiteral("jpg");
  QString proposed, filter;
  QTimer::singleShot(0, [&] {
    auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
    ASSERT_NE(dialog, nullptr);
    // Read before the name is overwritten below; this is the proposal as the user would first see
    // it.
    proposed = dialog->selectedFiles().value(0);
    filter = dialog->selectedNameFilter();
    // Qt's own dialog names its input field so; a native system dialog has no such child, and the
    // test would stop here.
    auto* name = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
    ASSERT_NE(name, nullptr);
    name->setText(QStringLiteral("photo"));
    // QFileDialog declares accept as protected, so it is called by name through the meta-object.
    QMetaObject::invokeMethod(dialog, "accept");
  });
  ui::QtUiService service;
  const ui::FileDialogResult chosen = service.SaveFile(nullptr, r);
  EXPECT_EQ(QFileInfo(proposed).fileName(), QStringLiteral("a.txt"));
  EXPECT_EQ(filter, QStringLiteral("Icon (*.ico)"));
  ASSERT_TRUE(chosen.accepted);
  EXPECT_EQ(QFileInfo(chosen.path).fileName(), QStringLiteral("photo.jpg"));
  EXPECT_EQ(chosen.filterIndex, 2);
}

TEST(QtFileDialogs, AnOpenDialogForSeveralFilesHandsThemAllBackInOrder) {
  QTemporaryDir dir;
  // The files must exist, because a dialog in ExistingFiles mode does not accept names it cannot
  // find.
  for (const char* name : {"a.txt", "b.txt", "c.txt"}) {
    QFile f(dir.filePath(QLatin1String(name)));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  }
  ui::FileDialogRequest r;
  r.title = QStringLiteral("Upload");
  r.initialDir = dir.path();
  r.filters = {QStringLiteral("All Files (*)")};
  r.multiSelect = true;
  QTimer::singleShot(0, [&] {
    auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->fileMode(), QFileDialog::ExistingFiles);
    auto* name = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
    ASSERT_NE(name, nullptr);
    // Several names are typed quoted and separated by spaces. The order c, a, b is not
    // alphabetical, so a dialog result that had been sorted would be noticed.
    name->setText(QStringLiteral("\"c.txt\" \"a.txt\" \"b.txt\""));
    QMetaObject::invokeMethod(dialog, "accept");
  });
  ui::QtUiService service;
  const ui::FileDialogResult chosen = service.OpenFile(nullptr, r);
  ASSERT_TRUE(chosen.accepted);
  QStringList names;
  for (const QString& p : chosen.Files()) names << QFileInfo(p).fileName();
  EXPECT_EQ(names, (QStringList{"c.txt", "a.txt", "b.txt"}));
  // A caller that reads just path gets the first of the chosen files.
  EXPECT_EQ(chosen.path, chosen.paths.first());
}

}  // namespace

namespace {

// A web or mail address goes to the shell as that address; a file name, however it looks, as a local
// file (a file named "http:x" in the current folder stays that file).
TEST(ShellOpenUrl, AddressesStayAddressesAndFilesStayFiles) {
  struct Case {
    const char* path;
    const char* url;  // nullptr: the local file's URL
  };
  // An http address needs a host to count as one: http:book.xls has none and stays a file. Scheme
  // and host come back in lower case. The file: and javascript: texts are not taken as addresses
  // either, but as names of local files.
  const Case cases[] = {
      {"https://www.iana.org/domains/root/db", "https://www.iana.org/domains/root/db"},
      {"http://example.com/a?b=1", "http://example.com/a?b=1"},
      {"HTTPS://Example.com/", "https://example.com/"},
      {"mailto:someone@example.com", "mailto:someone@example.com"},
      {"/tmp/book.xls", nullptr},
      {"book.xls", nullptr},
      {"http:book.xls", nullptr},
      {"file:///etc/passwd", nullptr},
      {"javascript:alert(1)", nullptr},
  };
  for (const Case& c : cases) {
    const QUrl url = ui::ShellOpenUrl(QString::fromUtf8(c.path));
    if (c.url) {
      EXPECT_EQ(url.toString(), QString::fromUtf8(c.url)) << c.path;
    } else {
      EXPECT_TRUE(url.isLocalFile()) << c.path;
      // A relative name is resolved against the current folder, so book.xls is expected as that
      // folder's path followed by /book.xls.
      EXPECT_EQ(url.toLocalFile(), QFileInfo(QString::fromUtf8(c.path)).absoluteFilePath()) << c.path;
    }
  }
}

}  // namespace
