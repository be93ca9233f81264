#include "app/workbook_password_dlg.h"

#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace app {

namespace {

// Overwrites the characters of a text that held a password before it is let go.
void WipeText(QString& text) {
  text.fill(QChar(0));
  text.clear();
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

TWorkbookPassword1::~TWorkbookPassword1() { ClearPassword(); }

bool TWorkbookPassword1::Execute(std::u16string& password) {
  Password->setFocus();
  const bool accepted = exec() == QDialog::Accepted;
  if (accepted) {
    QString text = Password->text();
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

}  // namespace app
