// The mail panel of the Share Files tab (mail_panel.cpp, mail_accounts.cpp): the accounts of
// EMailCfg.cds, receiving and listing by POP3, the message shown as plain text, its attachments,
// composing, replying, forwarding and sending by SMTP. The main window owns one and reaches it as
// Mail(); the Share Files tab's layout makes its toolbar buttons.
#pragma once

#include <QObject>
#include <QString>
#include <functional>
#include <map>
#include <memory>

#include "platform/mail/mail_client.h"
#include "platform/mail/mime.h"

class QAction;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPlainTextEdit;
class QPushButton;

namespace app {

class TTesselyn1;

class TMailPanel : public QObject {
 public:
  explicit TMailPanel(TTesselyn1& main);
  ~TMailPanel() override;
  TMailPanel(const TMailPanel&) = delete;
  TMailPanel& operator=(const TMailPanel&) = delete;

  // The mail buttons of the Share Files tab's toolbar (the tab's grid StringGrid4 lists the messages).
  QPushButton *EMSetupBtn = nullptr, *EMRecvBtn = nullptr, *EMSendBtn = nullptr, *EMReplyBtn = nullptr,
              *EMFrwdBtn = nullptr, *EMAddress = nullptr;
  // The panel's mode: "R" reading, "N" composing, "S" a message sent.
  QString EMAIL_MODE = QStringLiteral("R");
  // The reply or forward being composed ("R", "F"; empty for a new message) and the mailbox's counts.
  QString REPLYFORWRD_FLG;
  int FMsgCount = 0;
  int FMailBoxSize = 0;
  // A mail operation is running: its buttons stay disabled and a second click does nothing.
  bool MAIL_BUSY = false;

  // The current account, the message shown or composed.
  QString POP_SERVER, POP_ACCOUNT, POP_PASSWORD, SMTP_SERVER, SMTP_ACCOUNT, SMTP_PASSWORD;
  int POP_PORT = 110, SMTP_PORT = 25, SMTP_AUTHTYPE = 1;
  // The current account lets its log-ins go unencrypted when the server offers no TLS.
  bool MAIL_ALLOWPLAIN = false;
  // Certificates trusted for mail servers (a PEM file); the system's store when empty.
  QString MAIL_CAFILE;
  // The attachment-list entry clicked last: the file behind it when it has one (chosen, saved or
  // unpacked), else its name.
  QString CURRENT_PATH;
  mail::TMailMessage Msg;
  std::unique_ptr<mail::TPop3Client> POP;
  QComboBox* CMBEMADDR = nullptr;
  QLineEdit *Edit15 = nullptr, *Edit16 = nullptr, *Edit17 = nullptr, *Edit18 = nullptr, *Edit20 = nullptr;
  QPlainTextEdit* Memo4 = nullptr;
  QListWidget* ListBox6 = nullptr;
  QPushButton *AttachBtn = nullptr, *SaveAttBtn = nullptr, *DellAttBtn = nullptr, *ViewBtn = nullptr,
              *DellMsgBtn = nullptr;
  QAction* SendBtn = nullptr;  // the attachment list's "Send" (its context menu)
  QCheckBox* CHKZIP = nullptr;
  QLabel *Label28 = nullptr, *Label29 = nullptr, *Image1 = nullptr;
  // The message text shown in a window of the program (never handed to a browser).
  QPlainTextEdit* MessageView = nullptr;

  void FillAccountList();
  void LoadEMailAccount();
  void CMBEMADDRChange();
  void EMSetupBtnClick();
  void ClientDataSet6BeforePost();
  void ClientDataSet6NewRecord();
  // The folder attachments are saved and unpacked in.
  QString AttachmentFolder() const;
  void EMRecvBtnClick();
  void ConnectPop3();
  void ListPop3Headers(int count);
  void StringGrid4Click();
  // A message chosen in the grid by the keyboard (or a click on another row) is shown too.
  void StringGrid4SelectedCell();
  void DellMsgBtnClick();
  void SaveAttBtnClick();
  void ListBox6Click();
  void ListBox6DblClick();
  void ViewBtnClick();
  void EMSendBtnClick();
  // The file of the attachment entry clicked last joins the attachment list as a file to send, and
  // the Share Files tab becomes the active tab (the attachment list's "Send" action).
  void SendBtnClick();
  // The attachment of the message shown that is named so, saved inside the attachment folder; its
  // path, empty when the message has none of that name.
  QString SaveMessageAttachment(const QString& name);
  void EMReplyBtnClick();
  void EMFrwdBtnClick();
  void SendSmtpMessage();
  bool ZipAttachments();
  void FillToAddresses();
  void AttachBtnClick();
  void DellAttBtnClick();
  void Edit20DblClick();
  void EMAddressClick();
  // The POP3 and SMTP settings of the current account as the mail clients take them.
  mail::TMailServer PopServer() const;
  mail::TMailServer SmtpServer() const;
  void SetMailBusy(bool busy);
  // A password the current account does not keep, asked once per run for each server and account
  // (kept in memory only); empty when the user gives none. Unset, a password box asks; tests answer.
  QString MailPasswordForRun(const QString& kind, const QString& server, const QString& account);
  std::function<QString(const QString& prompt)> AskMailPassword;
  std::map<QString, QString> RUN_PASSWORDS;
  // Builds the mail panel inside the Share Files tab's Panel10 and connects the mail buttons.
  void BuildMailPanel();
  void ConnectMailPanel();

 private:
  TTesselyn1& m_;
  // The message grid's row changed on the mouse press of a click: the click shows nothing more.
  bool shownBySelection_ = false;
};

}  // namespace app
