// The two mail companion windows: the account editor and the address book.
#pragma once

#include <QStringList>
#include <functional>
#include <memory>

#include "app/companion_window.h"

class QCheckBox;
class QComboBox;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QTabWidget;
class QTableWidget;

namespace cds {
class TClientDataSet;
class TDataSet;
}  // namespace cds

namespace app {

// The mail account editor over EMailCfg.cds (email_setup.cpp). Passwords are shown and typed here but
// kept by the secret store, never in the file.
class TEMailSet1 : public TCompanionWindow {
 public:
  explicit TEMailSet1(TTesselyn1* main);
  ~TEMailSet1() override;

  QTabWidget* TabControl1 = nullptr;
  QLineEdit *Email = nullptr, *AccountName = nullptr, *POPServer = nullptr, *POPPort = nullptr,
            *POPAccount = nullptr, *POPPassword = nullptr;
  QLineEdit *SMTPServer = nullptr, *SMTPPort = nullptr, *SMTPAccount = nullptr, *SMTPPassword = nullptr;
  QCheckBox* CHKSECURE = nullptr;
  // "Allow plain text log-in": the account's log-ins may go unencrypted when a server offers no TLS.
  QCheckBox* CHKPLAIN = nullptr;
  QComboBox* cboAuthType = nullptr;
  QPushButton *AddBtn, *EditBtn, *SaveBtn, *DeleteBtn, *SendBtn, *NextBtn, *PriorBtn, *OKBtn, *CancelBtn,
      *HelpBtn, *GoBtn, *EMailBtn, *PasswordBtn, *PasswordBtn2;
  // The account list sent to a peer.
  QPlainTextEdit* Memo1 = nullptr;
  std::unique_ptr<cds::TClientDataSet> ClientDataSet10;
  // Sends the account list to the peer the user chose and paired with; false when there is none. Set
  // by the local-network exchange; nothing is sent while it is unset.
  std::function<bool(const QStringList& lines)> SendToPeer;

  void OpenDataSet10();
  void FormShow();
  void FormClose();
  void AddBtnClick();
  void EditBtnClick();
  void SaveBtnClick();
  void DeleteBtnClick();
  void NextBtnClick();
  void PriorBtnClick();
  void OKBtnClick();
  void CancelBtnClick();
  void HelpBtnClick();
  void GoBtnClick();
  void SendBtnClick();
  void EMailBtnClick();
  void EmailChange();
  void POPServerExit();
  void POPPasswordExit();
  void PasswordBtnClick();
  void PasswordBtn2Click();
  void CHKSECUREChange();
  void ClientDataSet10BeforePost();
  void ClientDataSet10NewRecord();
  void SyncSecureBox();
  bool CheckAccountFields();
  void SendAccountList();

 protected:
  void showEvent(QShowEvent* event) override;
  void done(int result) override;

 private:
  // The bound edits from the current record, and back.
  void ShowRecord();
  void WriteBoundFields();
  void EnsureEditing();
  // Whether the edits show something the current record does not hold (a typed change).
  bool ShowsChanges();
  // Before the record is left: a typed change is posted (it reaches the file), an untouched edit or
  // new record is cancelled (true when a new record was dropped: the move ends on the record shown
  // before it).
  bool LeaveRecord();
  bool loading_ = false;
};

// The address book window over the main window's EMailAddr.cds (email_addr.cpp).
class TEMailAddr1 : public TCompanionWindow {
 public:
  explicit TEMailAddr1(TTesselyn1* main);

  QLineEdit *Edit1 = nullptr, *Edit2 = nullptr;
  QTableWidget* Grid1 = nullptr;
  QPushButton *SelectBtn, *AddBtn, *SaveBtn, *DelBtn, *CancelBtn, *HelpBtn;

  void FormShow();
  void AddBtnClick();
  void SaveBtnClick();
  void DelBtnClick();
  void SelectBtnClick();
  void CancelBtnClick();
  void HelpBtnClick();
  void Grid1CellClick(int row);
  // The grid from the address book, the current record selected.
  void FillGrid();

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  cds::TDataSet* Book() const;
  void ShowRecord();
  // Writes the two edits into the current entry and posts it (the file has it at once).
  void PostEntry();
  // Before the entry is left: typed changes are posted, an untouched entry's edit is cancelled.
  void LeaveEntry();
};

}  // namespace app
