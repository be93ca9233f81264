// The sign-on dialog: asks for a database user name (when the caller wants it) and a password,
// starting from and returning the main window's USER_ID and PASSWORD.
#pragma once

#include <QDialog>

class QLabel;
class QLineEdit;
class QPushButton;

namespace app {

class TTesselyn1;

class TDBLogin1 : public QDialog {
  Q_OBJECT

 public:
  explicit TDBLogin1(TTesselyn1* main);

  QLabel *Label3, *Label1, *Label2;
  QLineEdit *UserID, *Password;
  QPushButton *OKBtn, *CancelBtn, *HelpBtn;

  // Shows the user-ID edit and its label (true) or hides both (password only, the initial mode).
  void SetUserIdShown(bool shown);
  bool UserIdShown() const { return userIdShown_; }

  // Shows the dialog modally in the given mode and returns to password-only afterwards. True when
  // the user accepted; on Cancel USER_ID and PASSWORD keep their values and CANCEL_FLG is set, and
  // the caller abandons the open that asked.
  bool Execute(bool askUserId);

  void FormActivate();
  void OKBtnClick();
  void CancelBtnClick();
  void HelpBtnClick();
  void reject() override;

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  TTesselyn1* main_;
  bool userIdShown_ = false;
};

}  // namespace app
