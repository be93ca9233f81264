/*
 * Asks for a database password, and on request the user ID, exchanging both with the main object
 * through USER_ID, PASSWORD and CANCEL_FLG. Execute sets whether the user ID shows and runs the
 * dialog; showing it runs FormActivate, which fills the edits and clears the flag. OK writes the
 * edits back, while cancelling leaves both values alone and raises the flag.
 */
#include "app/db_login.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "app/tesselyn_m.h"
#include "platform/ui/exception_box.h"

namespace app {

// The dialog has no parent window and keeps only a pointer to main, which must outlive it.
TDBLogin1::TDBLogin1(TTesselyn1* main) : QDialog(nullptr), main_(main) {
  setWindowTitle(QStringLiteral("Sign onto Database"));
  setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowMinMaxButtonsHint |
                 Qt::WindowCloseButtonHint);
  setFixedSize(325, 156);
  Label3 = new QLabel(QStringLiteral("Enter User ID and Password. Click OK."), this);
  Label1 = new QLabel(QStringLiteral("Enter User ID:"), this);
  Label2 = new QLabel(QStringLiteral("Enter Password:"), this);
  UserID = new QLineEdit(this);
  UserID->setObjectName(QStringLiteral("UserID"));
  Password = new QLineEdit(this);
  Password->setObjectName(QStringLiteral("Password"));
  Password->setEchoMode(QLineEdit::Password);
  OKBtn = new QPushButton(QStringLiteral("OK"), this);
  CancelBtn = new QPushButton(QStringLiteral("Cancel"), this);
  HelpBtn = new QPushButton(QStringLiteral("Help"), this);
  // Enter in an edit is handled by the edits themselves, so no button is the automatic default.
  for (QPushButton* b : {OKBtn, CancelBtn, HelpBtn}) {
    b->setAutoDefault(false);
    b->setDefault(false);
  }

  auto* g = new QGridLayout(this);
  g->addWidget(Label3, 0, 0, 1, 2);
  g->addWidget(Label1, 1, 0);
  g->addWidget(UserID, 1, 1);
  g->addWidget(Label2, 2, 0);
  g->addWidget(Password, 2, 1);
  auto* buttons = new QHBoxLayout;
  buttons->addWidget(OKBtn);
  buttons->addWidget(CancelBtn);
  buttons->addWidget(HelpBtn);
  g->addLayout(buttons, 3, 0, 1, 2);

  connect(OKBtn, &QPushButton::clicked, this, ui::Guard([this] { OKBtnClick(); }));
  connect(CancelBtn, &QPushButton::clicked, this, ui::Guard([this] { CancelBtnClick(); }));
  connect(HelpBtn, &QPushButton::clicked, this, ui::Guard([this] { HelpBtnClick(); }));
  // UserIDKeyDown / PasswordKeyDown: Enter acts as OK.
  connect(UserID, &QLineEdit::returnPressed, this, ui::Guard([this] { OKBtnClick(); }));
  connect(Password, &QLineEdit::returnPressed, this, ui::Guard([this] { OKBtnClick(); }));
  SetUserIdShown(false);
  OKBtn->setFocus();
}

void TDBLogin1::SetUserIdShown(bool shown) {
  userIdShown_ = shown;
  UserID->setVisible(shown);
  Label1->setVisible(shown);
}

bool TDBLogin1::Execute(bool askUserId) {
  // Has to come before exec: FormActivate runs as the dialog appears and picks the focus from
  // userIdShown_.
  SetUserIdShown(askUserId);
  const int result = exec();
  SetUserIdShown(false);
  return result == QDialog::Accepted;
}

void TDBLogin1::FormActivate() {
  // Filled even while hidden, because OKBtnClick writes it back either way; a hidden edit thus
  // returns the user ID it was given.
  UserID->setText(main_->USER_ID);
  Password->setText(main_->PASSWORD);
  main_->CANCEL_FLG = false;
  // A user ID of spaces counts as empty. A hidden edit is passed over, so the password gets the
  // focus.
  if (userIdShown_ && UserID->text().trimmed().isEmpty()) {
    UserID->setFocus();
  } else {
    Password->setFocus();
  }
}

void TDBLogin1::OKBtnClick() {
  main_->USER_ID = UserID->text();
  main_->PASSWORD = Password->text();
  accept();
}

void TDBLogin1::CancelBtnClick() { reject(); }

// Escape and the window's close button cancel like the Cancel button.
void TDBLogin1::reject() {
  // CancelBtnClick comes through here too, so the flag is raised in one place.
  main_->CANCEL_FLG = true;
  QDialog::reject();
}

void TDBLogin1::HelpBtnClick() { main_->THelpBtnClick(); }

void TDBLogin1::showEvent(QShowEvent* event) {
  // Runs at each showing, so a repeated Execute starts from main's current values.
  QDialog::showEvent(event);
  FormActivate();
}

}  // namespace app
