// The password question of encrypted workbooks on every road that opens a workbook in the windows:
// the dialog is answered through real key events, a wrong password asks again with the engine's
// message, Cancel leaves what was shown, and the default password of write-protected files asks
// nothing.
#include "grid_excel/workbook_password.h"

#include <QApplication>
#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QProgressDialog>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>
#include <QTimer>
#include <optional>
#include <vector>

#include "app/copy_convert_tab.h"
#include "app/create_edit_tab.h"
#include "app/workbook_password_dlg.h"
#include "platform/rtl/abort.h"
#include "platform/rtl/files.h"
#include "platform/ui/exception_box.h"
#include "tests/app/app_test_support.h"
#include "workbook/biff8/encrypted_xls_writer.h"
#include "workbook/model/facade/xls_file.h"

namespace {

const QString kEncrypted = QStringLiteral(TESS_SOURCE_DIR "/tests/fixtures/encryption/");
const QString kWrongMessage = QStringLiteral("Invalid password to open or create a file.");

// Answers the password dialogs that come up, in order: a password is typed into the edit key by key and
// Enter pressed; nullopt presses Escape. Records, for each dialog, the message it showed and whether
// its edit masked the typing and was empty when it came up.
class TDialogAnswers {
 public:
  explicit TDialogAnswers(std::vector<std::optional<QString>> answers) : answers_(std::move(answers)) {
    QObject::connect(&timer_, &QTimer::timeout, [this] { Poll(); });
    timer_.start(10);
  }
  struct TSeen {
    QString Message;
    bool Masked = false;
    bool StartedEmpty = false;
  };
  std::vector<TSeen> Seen;

 private:
  void Poll() {
    auto* dialog = qobject_cast<app::TWorkbookPassword1*>(QApplication::activeModalWidget());
    // Dialogs live on the stack, so a later one may take an earlier one's address: each is marked.
    if (!dialog || !dialog->isVisible() || dialog->property("answered").toBool()) return;
    dialog->setProperty("answered", true);
    TSeen seen;
    seen.Message = dialog->MessageLabel->isVisible() ? dialog->MessageLabel->text() : QString();
    seen.Masked = dialog->Password->echoMode() == QLineEdit::Password;
    seen.StartedEmpty = dialog->Password->text().isEmpty();
    Seen.push_back(seen);
    const size_t n = Seen.size() - 1;
    if (n >= answers_.size() || !answers_[n]) {
      QTest::keyClick(dialog, Qt::Key_Escape);
      return;
    }
    QTest::keyClicks(dialog->Password, *answers_[n]);
    QTest::keyClick(dialog->Password, Qt::Key_Return);
  }

  std::vector<std::optional<QString>> answers_;
  QTimer timer_;
};

class WorkbookPassword : public apptest::ProgramFolder {
 protected:
  QString Encrypted(const QString& name) {
    const QString target = File(name);
    QFile::remove(target);
    EXPECT_TRUE(QFile::copy(kEncrypted + name, target)) << name.toStdString();
    return target;
  }
  void ViewOpen(const QString& path) {
    ui::FileDialogResult r;
    r.accepted = true;
    r.path = path;
    script->QueueFile(r);
    Main().TOpenBtn->click();
  }
  std::u16string ViewCell(int col, int row) { return Main().GridExl1->GridData().Cells(col, row); }
  QString Messages() const {
    QStringList out;
    for (const auto& m : script->Messages()) out << m.text;
    return out.join(QLatin1Char('\n'));
  }
};

// Every encryption the engine reads, on View/Edit: a wrong password, then the right one.
TEST_F(WorkbookPassword, ViewEditAsksAgainAfterAWrongPasswordAndOpensWithTheRightOne) {
  struct TCase {
    const char* File;
  } cases[] = {{"cryptoapi40.xls"}, {"rc4md5.xls"}, {"standard_aes128.xlsx"}, {"agile_secret.xlsx"}};
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.File);
    Start();
    Main().show();
    const QString book = Encrypted(QString::fromLatin1(c.File));
    TDialogAnswers answers({QStringLiteral("wrong"), QStringLiteral("secret")});
    ViewOpen(book);
    ASSERT_EQ(answers.Seen.size(), 2u);
    EXPECT_EQ(answers.Seen[0].Message, QString());
    EXPECT_EQ(answers.Seen[1].Message, kWrongMessage);
    for (const auto& s : answers.Seen) {
      EXPECT_TRUE(s.Masked);
      EXPECT_TRUE(s.StartedEmpty);  // nothing typed before is offered again
    }
    EXPECT_EQ(Messages(), QString());
    EXPECT_EQ(Main().Label1->text(), book);
    EXPECT_EQ(ViewCell(1, 1), u"name");
    EXPECT_EQ(ViewCell(2, 2), u"12.5");
    EXPECT_EQ(Main().CMBDATATBL->currentText(), QStringLiteral("Data"));
    app::DestroyApplicationWindows();
  }
}

TEST_F(WorkbookPassword, CancelKeepsTheWorkbookShownAndSaysNothing) {
  Start();
  Main().show();
  const QString plain = Encrypted(QStringLiteral("plain.xlsx"));
  ViewOpen(plain);
  ASSERT_EQ(ViewCell(1, 1), u"name");
  const QString before = Main().Label1->text();
  {
    TDialogAnswers answers({QStringLiteral("wrong"), std::nullopt});
    ViewOpen(Encrypted(QStringLiteral("agile_secret.xlsx")));
    EXPECT_EQ(answers.Seen.size(), 2u);
  }
  EXPECT_EQ(Messages(), QString());
  EXPECT_EQ(Main().Label1->text(), before);
  EXPECT_EQ(ViewCell(1, 1), u"name");
  EXPECT_EQ(ViewCell(1, 3), u"row 3");
  EXPECT_TRUE(Main().GridExl1->isVisible());
  EXPECT_EQ(Main().CMBDATATBL->currentText(), QStringLiteral("Data"));
}

// The sheet of an encrypted workbook changed on View/Edit and saved into it: its password is asked once
// for the save, and the workbook is written encrypted again with it.
TEST_F(WorkbookPassword, ASheetSavedIntoItsEncryptedWorkbookIsWrittenEncryptedAgain) {
  for (const char* name : {"cryptoapi40.xls", "rc4md5.xls"}) {
    SCOPED_TRACE(name);
    Start();
    Main().show();
    const QString book = Encrypted(QString::fromLatin1(name));
    {
      TDialogAnswers answers({QStringLiteral("secret")});
      ViewOpen(book);
      ASSERT_EQ(answers.Seen.size(), 1u);
    }
    ASSERT_EQ(ViewCell(1, 1), u"name");
    Main().GridExl1->GridData().SetCells(1, 1, u"changed");
    const size_t said = script->Messages().size();
    {
      TDialogAnswers answers({QStringLiteral("secret")});
      script->QueueAnswer(ui::MsgButton::Yes);
      EXPECT_TRUE(Main().KeepOrDropSheetChanges(QStringLiteral("leaving")));
      EXPECT_EQ(answers.Seen.size(), 1u);
    }
    ASSERT_EQ(script->Messages().size(), said + 1) << Messages().toStdString();  // the question alone
    EXPECT_TRUE(workbook::IsEncryptedXls(rtl::ReadFileBytes(book.toStdString())));
    workbook::TXlsFile xls;
    xls.Protection.OpenPassword = u"secret";
    xls.Open(book.toStdString());
    EXPECT_EQ(xls.GetStringFromCellOnSheet(1, 1, 1), u"changed");
    EXPECT_EQ(xls.GetStringFromCellOnSheet(1, 2, 2), u"12.5");
    app::DestroyApplicationWindows();
  }
}

// Create Excel into an existing encrypted workbook asks its password once, for the question about the
// file and the writing; Cancel there writes nothing and asks nothing more.
TEST_F(WorkbookPassword, CreateExcelIntoAnEncryptedWorkbookAsksOnce) {
  Start();
  Main().show();
  Main().OpenViewFile(Encrypted(QStringLiteral("plain.xlsx")));
  const QString book = Encrypted(QStringLiteral("cryptoapi40.xls"));
  const std::vector<uint8_t> before = rtl::ReadFileBytes(book.toStdString());
  {
    TDialogAnswers answers({std::nullopt});
    script->QueueFile({true, book, 1});
    Main().TCrtExlBtnClick();
    EXPECT_EQ(answers.Seen.size(), 1u);
  }
  EXPECT_EQ(Messages(), QString());
  EXPECT_EQ(rtl::ReadFileBytes(book.toStdString()), before);
  {
    TDialogAnswers answers({QStringLiteral("secret")});
    script->QueueFile({true, book, 1});
    script->QueueAnswer(ui::MsgButton::Yes);
    Main().TCrtExlBtnClick();
    EXPECT_EQ(answers.Seen.size(), 1u);
  }
  ASSERT_EQ(script->Messages().size(), 1u) << Messages().toStdString();
  EXPECT_TRUE(script->Messages()[0].text.contains(QStringLiteral("the sheet \"Sheet1\"")))
      << Messages().toStdString();
  workbook::TXlsFile xls;
  xls.Protection.OpenPassword = u"secret";
  xls.Open(book.toStdString());
  ASSERT_EQ(xls.SheetCount(), 2);
  EXPECT_EQ(xls.GetSheetName(2), u"Sheet1");
  EXPECT_EQ(xls.GetStringFromCellOnSheet(2, 1, 1), u"name");
}

// A password check that takes a moment says so in a window with a Cancel button; Cancel stops the key
// derivation and ends the open as a Cancel of the question does: nothing said, the workbook shown before
// stays. The check of View/Edit runs on the reading thread, that of Create/Edit on the window's.
TEST_F(WorkbookPassword, TheWindowOfAPasswordCheckStopsItWithCancel) {
  Start();
  Main().show();
  ASSERT_NE(Main().PasswordCheck1, nullptr);
  Main().PasswordCheck1->ShowAfterMs = 0;
  const QString plain = Encrypted(QStringLiteral("plain.xlsx"));
  ViewOpen(plain);
  ASSERT_EQ(ViewCell(1, 1), u"name");
  // Presses the Cancel button of the check's window as soon as it shows.
  int shown = 0;
  QString said;
  QTimer cancel;
  QObject::connect(&cancel, &QTimer::timeout, [&] {
    QProgressDialog* d = Main().PasswordCheck1->Dialog();
    if (!d || !d->isVisible()) return;
    ++shown;
    said = d->labelText();
    for (QPushButton* b : d->findChildren<QPushButton*>())
      if (b->text() == QStringLiteral("Cancel")) b->click();
  });
  cancel.start(5);
  TDialogAnswers answers({QStringLiteral("secret")});
  ViewOpen(Encrypted(QStringLiteral("agile_secret.xlsx")));
  EXPECT_GE(shown, 1);
  EXPECT_EQ(said, QStringLiteral("Checking the password of agile_secret.xlsx ..."));
  EXPECT_EQ(Messages(), QString());
  EXPECT_EQ(Main().Label1->text(), plain);
  EXPECT_EQ(ViewCell(1, 1), u"name");

  // On the window's thread (Create/Edit) the same.
  Main().TabControl1->setCurrentWidget(Main().TabItem2);
  shown = 0;
  script->QueueFile({true, Encrypted(QStringLiteral("standard_aes128.xlsx")), 1});
  Main().CreateEdit().TDsgnOpenBtn->click();
  EXPECT_GE(shown, 1);
  EXPECT_EQ(said, QStringLiteral("Checking the password of standard_aes128.xlsx ..."));
  EXPECT_EQ(Messages(), QString());
  EXPECT_NE(Main().DATABASE_FILE2, File(QStringLiteral("standard_aes128.xlsx")));
  EXPECT_FALSE(Main().PasswordCheck1->Dialog()->isVisible());
}

TEST_F(WorkbookPassword, TheDefaultPasswordOfWriteProtectedFilesAsksNothing) {
  Start();
  Main().show();
  TDialogAnswers answers({});
  ViewOpen(Encrypted(QStringLiteral("agile_default.xlsx")));
  EXPECT_TRUE(answers.Seen.empty());
  EXPECT_EQ(Messages(), QString());
  EXPECT_EQ(ViewCell(1, 1), u"name");
}

TEST_F(WorkbookPassword, CreateEditAsksForThePasswordAndCancelKeepsTheFileShown) {
  Start();
  Main().show();
  const QString book = Encrypted(QStringLiteral("cryptoapi40.xls"));
  {
    TDialogAnswers answers({QStringLiteral("oops"), QStringLiteral("secret")});
    script->QueueFile({true, book, 1});
    Main().CreateEdit().TDsgnOpenBtn->click();
    ASSERT_EQ(answers.Seen.size(), 2u);
    EXPECT_EQ(answers.Seen[1].Message, kWrongMessage);
  }
  EXPECT_EQ(Messages(), QString());
  EXPECT_EQ(Main().DATABASE_FILE2, book);
  EXPECT_EQ(Main().GridExl2->GridData().Cells(1, 1), u"name");
  {
    TDialogAnswers answers({std::nullopt});
    script->QueueFile({true, Encrypted(QStringLiteral("rc4md5.xls")), 1});
    Main().CreateEdit().TDsgnOpenBtn->click();
    EXPECT_EQ(answers.Seen.size(), 1u);
  }
  EXPECT_EQ(Messages(), QString());
  EXPECT_EQ(Main().DATABASE_FILE2, book);
  EXPECT_EQ(Main().GridExl2->GridData().Cells(1, 1), u"name");
  EXPECT_FALSE(Main().GridExl2->isHidden());
}

TEST_F(WorkbookPassword, CopyConvertAsksOnceForTheSheetListAndTheGrid) {
  Start();
  Main().show();
  const QString book = Encrypted(QStringLiteral("agile_secret.xlsx"));
  {
    TDialogAnswers answers({QStringLiteral("nope"), QStringLiteral("secret")});
    script->QueueFile({true, book, 1});
    Main().CopyConvert().OpenCopyFile(3);
    ASSERT_EQ(answers.Seen.size(), 2u);
    EXPECT_EQ(answers.Seen[1].Message, kWrongMessage);
  }
  EXPECT_EQ(Main().CopyConvert().Label14->text(), book);
  EXPECT_EQ(Main().CopyConvert().CMBCOPYFRTBL->currentText(), QStringLiteral("Data"));
  EXPECT_EQ(Main().GridExl1->GridData().Cells(1, 2), u"alpha");
  // Cancel on the From side keeps the workbook chosen before.
  {
    TDialogAnswers answers({std::nullopt});
    script->QueueFile({true, Encrypted(QStringLiteral("standard_aes128.xlsx")), 1});
    // The button's handler shows nothing for the cancelled open.
    EXPECT_THROW(Main().CopyConvert().OpenCopyFile(3), rtl::EAbort);
    EXPECT_EQ(answers.Seen.size(), 1u);
    ui::ShowException(std::make_exception_ptr(rtl::EAbort("The open of the workbook was cancelled.")));
  }
  EXPECT_EQ(Messages(), QString());
  EXPECT_EQ(Main().CopyConvert().Label14->text(), book);
  EXPECT_EQ(Main().CopyConvert().CMBCOPYFRTBL->currentText(), QStringLiteral("Data"));
  EXPECT_EQ(Main().GridExl1->GridData().Cells(1, 2), u"alpha");
}

// The dialog itself: the password leaves through Execute only, and the edit is emptied after it.
TEST_F(WorkbookPassword, TheDialogHandsThePasswordOverAndKeepsNothing) {
  app::TWorkbookPassword1 dialog(nullptr, QStringLiteral("/tmp/book.xls"), QString());
  EXPECT_TRUE(dialog.MessageLabel->isHidden());
  EXPECT_NE(dialog.Label1->text().indexOf(QStringLiteral("book.xls")), -1);
  std::u16string password;
  QTimer::singleShot(0, &dialog, [&] {
    QTest::keyClicks(dialog.Password, QStringLiteral("Pass word 1!"));
    QTest::keyClick(dialog.Password, Qt::Key_Enter);
  });
  ASSERT_TRUE(dialog.Execute(password));
  EXPECT_EQ(password, u"Pass word 1!");
  EXPECT_TRUE(dialog.Password->text().isEmpty());
  password.clear();
  QTimer::singleShot(0, &dialog, [&] {
    QTest::keyClicks(dialog.Password, QStringLiteral("abc"));
    QTest::mouseClick(dialog.CancelBtn, Qt::LeftButton);
  });
  EXPECT_FALSE(dialog.Execute(password));
  EXPECT_TRUE(password.empty());
  EXPECT_TRUE(dialog.Password->text().isEmpty());
}

}  // namespace
