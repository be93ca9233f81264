/*
 * Asks for a workbook's password in a modal dialog and runs a cancellable progress window while a
 * password is checked. AskWorkbookPassword builds one dialog per question, and Execute hands the
 * typed text back on OK. TPasswordCheck1 is driven through Report, which shows or hides its window
 * on the thread the object lives on and answers whether to go on. A check has to report done 0
 * first, since that resets the start time and the cancel flag left by the previous one.
 */
#include "app/workbook_password_dlg.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QProgressDialog>
#include <QPushButton>
#include <QThread>
#include <chrono>

namespace app {

namespace {

// Overwrites the characters of a text that held a password before it is let go.
void WipeText(QString& text) {
  text.fill(QChar(0));
  text.clear();
}

// Read from the steady clock, so a change of the system time can't stretch or cut the delay; a
// value has meaning as the difference of two readings.
int64_t NowMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

}  // namespace

TWorkbookPassword1::TWorkbookPassword1(QWidget* parent, const QString& fileName, const QString& message)
    : QDialog(parent) {
  setObjectName(QStringLiteral("WorkbookPassword1"));
  setWindowTitle(QStringLiteral("Workbook Password"));
  setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowCloseButtonHint);
  Label1 = new QLabel(
      QStringLiteral("The workbook %1 is protected by a password.").arg(QFileInfo(fileName).fileName()),
      this);
  Label1->setToolTip(fileName);
  MessageLabel = new QLabel(message, this);
  MessageLabel->setObjectName(QStringLiteral("MessageLabel"));
  MessageLabel->setStyleSheet(QStringLiteral("color: #b00000;"));
  // A hidden label takes no room in the grid, so without a message row 1 collapses.
  MessageLabel->setVisible(!message.isEmpty());
  Label2 = new QLabel(QStringLiteral("Enter Password:"), this);
  Password = new QLineEdit(this);
  Password->setObjectName(QStringLiteral("Password"));
  Password->setEchoMode(QLineEdit::Password);
  // No completion, no context menu to copy from, nothing of the text kept for an undo.
  Password->setContextMenuPolicy(Qt::NoContextMenu);
  Password->setAttribute(Qt::WA_InputMethodEnabled, false);
  OKBtn = new QPushButton(QStringLiteral("OK"), this);
  CancelBtn = new QPushButton(QStringLiteral("Cancel"), this);
  // Enter in the edit is OK; Escape and the close button are Cancel.
  OKBtn->setDefault(true);
  // Buttons in a dialog are auto-default unless told otherwise; a focused Cancel would then take
  // Enter away from OK.
  CancelBtn->setAutoDefault(false);

  auto* g = new QGridLayout(this);
  g->addWidget(Label1, 0, 0, 1, 2);
  g->addWidget(MessageLabel, 1, 0, 1, 2);
  g->addWidget(Label2, 2, 0);
  g->addWidget(Password, 2, 1);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  buttons->addWidget(OKBtn);
  buttons->addWidget(CancelBtn);
  g->addLayout(buttons, 3, 0, 1, 2);
  setMinimumWidth(360);

  connect(OKBtn, &QPushButton::clicked, this, &QDialog::accept);
  connect(CancelBtn, &QPushButton::clicked, this, &QDialog::reject);
  Password->setFocus();
}

// The edit is a child that the base class deletes later, so it can still be cleared here.
TWorkbookPassword1::~TWorkbookPassword1() { ClearPassword(); }

bool TWorkbookPassword1::Execute(std::u16string& password) {
  Password->setFocus();
  const bool accepted = exec() == QDialog::Accepted;
  if (accepted) {
    QString text = Password->text();
    // size() counts UTF-16 units, so a character outside the BMP counts as two. The units are
    // copied, and after Cancel password keeps what the caller had in it.
    password.assign(reinterpret_cast<const char16_t*>(text.utf16()), static_cast<size_t>(text.size()));
    WipeText(text);
  }
  ClearPassword();
  return accepted;
}

void TWorkbookPassword1::ClearPassword() {
  // The edit's text is overwritten before it is emptied.
  if (!Password->text().isEmpty()) Password->setText(QString(Password->text().size(), QChar(0)));
  Password->clear();
}

bool AskWorkbookPassword(QWidget* parent, const std::u16string& fileName, const std::u16string& message,
                         std::u16string& password) {
  TWorkbookPassword1 dialog(parent, QString::fromStdU16String(fileName), QString::fromStdU16String(message));
  return dialog.Execute(password);
}

TPasswordCheck1::TPasswordCheck1(QWidget* parent) : QObject(parent), parent_(parent) {}

// The dialog is a child of parent_, which may have deleted it already; the QPointer is then null
// and the delete does nothing.
TPasswordCheck1::~TPasswordCheck1() { delete dialog_; }

bool TPasswordCheck1::Report(const std::u16string& fileName, int64_t done, int64_t total) {
  const bool here = QThread::currentThread() == thread();
  if (done == 0) {
    cancel_ = false;
    startedMs_ = NowMs();
  }
  // A total of 0 ends here too, before the percentage is worked out.
  if (done >= total) {
    if (here)
      Hide();
    else
      QMetaObject::invokeMethod(
          this, [this] { Hide(); }, Qt::QueuedConnection);
    return !cancel_;
  }
  if (NowMs() - startedMs_ >= ShowAfterMs) {
    const QString file = QString::fromStdU16String(fileName);
    // done is below total here, so 30,000 of 100,000 gives 30 and the result stops at 99.
    const int percent = total > 0 ? static_cast<int>(done * 100 / total) : 0;
    if (here) {
      // The window's events run meanwhile, so that Cancel can be pressed; nothing else of the window
      // can be, as the dialog is modal.
      Show(file, percent);
      // A click on Cancel is handled inside this call, so the return below already sees cancel_
      // set.
      QCoreApplication::processEvents();
    } else {
      // The call is queued and Report doesn't wait for it, so file and percent are captured by
      // value; a Cancel is noticed by a later report.
      QMetaObject::invokeMethod(
          this, [this, file, percent] { Show(file, percent); }, Qt::QueuedConnection);
    }
  }
  return !cancel_;
}

void TPasswordCheck1::Show(const QString& fileName, int percent) {
  if (!dialog_) {
    dialog_ = new QProgressDialog(parent_);
    dialog_->setObjectName(QStringLiteral("PasswordCheck1"));
    dialog_->setWindowTitle(QStringLiteral("Workbook Password"));
    dialog_->setRange(0, 100);
    // Report has already waited ShowAfterMs, so the dialog's own delay is switched off.
    dialog_->setMinimumDuration(0);
    dialog_->setAutoClose(false);
    dialog_->setAutoReset(false);
    dialog_->setWindowModality(Qt::ApplicationModal);
    // The Cancel button, the close button and Escape all stop the check.
    connect(dialog_, &QProgressDialog::canceled, this, [this] { cancel_ = true; });
    connect(dialog_, &QDialog::rejected, this, [this] { cancel_ = true; });
  }
  dialog_->setLabelText(
      QStringLiteral("Checking the password of %1 ...").arg(QFileInfo(fileName).fileName()));
  if (!dialog_->isVisible()) dialog_->show();
  // With a modal progress dialog setValue may process events itself, so cancel_ can change during
  // this call.
  dialog_->setValue(percent);
}

void TPasswordCheck1::Hide() {
  if (dialog_) dialog_->hide();
}

}  // namespace app
