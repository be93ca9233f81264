// The mail account editor: EMailCfg.cds record by record, the current account on OK, and the account
// list (without passwords) for a paired peer.
#include <QCheckBox>
#include <QComboBox>
#include <QFileInfo>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>

#include "app/companion_windows.h"
#include "app/mail_accounts.h"
#include "app/mail_panel.h"
#include "app/tesselyn_m.h"
#include "platform/cds/client_dataset.h"
#include "platform/ui/exception_box.h"
#include "platform/ui/ui_service.h"
#include "sharing/lan_accounts.h"

namespace app {

namespace {

// A public page that lists the port numbers of mail services.
constexpr const char* kServerListPage = "https://www.iana.org/assignments/service-names-port-numbers";

// The edit is made without a parent; adding it to the form hands it to the page that holds the
// form.
QLineEdit* AddEdit(QFormLayout* form, const char* name, const char* label, const QString& text = QString()) {
  auto* e = new QLineEdit(text);
  e->setObjectName(QLatin1String(name));
  form->addRow(QString::fromUtf8(label), e);
  return e;
}

QPushButton* AddButton(QHBoxLayout* row, const char* name, const char* caption) {
  auto* b = new QPushButton(QString::fromUtf8(caption));
  b->setObjectName(QLatin1String(name));
  row->addWidget(b);
  return b;
}

}  // namespace

// Builds both tabs and the button row and wires the signals. No account is read here: the dataset
// is created and opened by FormShow, so the handlers that use it rely on the window having been
// shown.
TEMailSet1::TEMailSet1(TTesselyn1* main) : TCompanionWindow(main, QStringLiteral("EMail Setup"), 527, 370) {
  // The account list goes to the paired computer chosen on the Share Files tab.
  SendToPeer = [main](const QStringList& lines) { return main->SendAccountList(lines); };
  auto* v = new QVBoxLayout(this);
  TabControl1 = new QTabWidget;
  TabControl1->setObjectName(QStringLiteral("TabControl1"));
  auto* pop = new QWidget;
  auto* pf = new QFormLayout(pop);
  Email = AddEdit(pf, "Email", "Your Email Address:");
  EMailBtn = new QPushButton(QStringLiteral("EMail"));
  EMailBtn->setObjectName(QStringLiteral("EMailBtn"));
  pf->addRow(QString(), EMailBtn);
  AccountName = AddEdit(pf, "AccountName", "EMail Account Name:");
  POPServer = AddEdit(pf, "POPServer", "Incoming Mail Server (POP):");
  POPPort = AddEdit(pf, "POPPort", "Port:", QStringLiteral("110"));
  POPAccount = AddEdit(pf, "POPAccount", "User Account:");
  POPPassword = AddEdit(pf, "POPPassword", "Password:");
  POPPassword->setEchoMode(QLineEdit::Password);
  PasswordBtn = new QPushButton(QStringLiteral("Password"));
  PasswordBtn->setObjectName(QStringLiteral("PasswordBtn"));
  pf->addRow(QString(), PasswordBtn);
  CHKSECURE = new QCheckBox(QStringLiteral("Use SSL Connection"));
  CHKSECURE->setObjectName(QStringLiteral("CHKSECURE"));
  pf->addRow(QString(), CHKSECURE);
  GoBtn = new QPushButton(QStringLiteral("Go"));
  GoBtn->setObjectName(QStringLiteral("GoBtn"));
  pf->addRow(QString::fromUtf8(kServerListPage), GoBtn);
  auto* smtp = new QWidget;
  auto* sf = new QFormLayout(smtp);
  SMTPServer = AddEdit(sf, "SMTPServer", "Outgoing Mail Server (SMTP):");
  SMTPPort = AddEdit(sf, "SMTPPort", "Port:", QStringLiteral("25"));
  cboAuthType = new QComboBox;
  cboAuthType->setObjectName(QStringLiteral("cboAuthType"));
  sf->addRow(QStringLiteral("Type:"), cboAuthType);
  SMTPAccount = AddEdit(sf, "SMTPAccount", "Account:");
  SMTPPassword = AddEdit(sf, "SMTPPassword", "Password:");
  SMTPPassword->setEchoMode(QLineEdit::Password);
  PasswordBtn2 = new QPushButton(QStringLiteral("Password"));
  PasswordBtn2->setObjectName(QStringLiteral("PasswordBtn2"));
  sf->addRow(QString(), PasswordBtn2);
  CHKPLAIN = new QCheckBox(QStringLiteral("Allow plain text log-in when a server offers no encryption"));
  CHKPLAIN->setObjectName(QStringLiteral("CHKPLAIN"));
  sf->addRow(QString(), CHKPLAIN);
  sf->addRow(QString::fromUtf8(kServerListPage), new QLabel);
  TabControl1->addTab(pop, QStringLiteral("POP 3 Settings"));
  TabControl1->addTab(smtp, QStringLiteral("SMTP Settings"));
  v->addWidget(TabControl1, 1);
  auto* row = new QHBoxLayout;
  AddBtn = AddButton(row, "AddBtn", "Add");
  EditBtn = AddButton(row, "EditBtn", "Edit");
  SaveBtn = AddButton(row, "SaveBtn", "Save");
  DeleteBtn = AddButton(row, "DeleteBtn", "Delete");
  SendBtn = AddButton(row, "SendBtn", "Send");
  NextBtn = AddButton(row, "NextBtn", "Next");
  PriorBtn = AddButton(row, "PriorBtn", "Prior");
  OKBtn = AddButton(row, "OKBtn", "OK");
  CancelBtn = AddButton(row, "CancelBtn", "Cancel");
  HelpBtn = AddButton(row, "HelpBtn", "Help");
  v->addLayout(row);
  // Stays hidden and in no layout, so it needs the window as its parent. It only holds the account
  // list between SendBtnClick and SendAccountList.
  Memo1 = new QPlainTextEdit(this);
  Memo1->setObjectName(QStringLiteral("Memo1"));
  Memo1->hide();

  // FormCreate
  cboAuthType->addItems({QStringLiteral("None"), QStringLiteral("Simple Login")});
  main->EMSETUP_FLG = true;

  const std::pair<QPushButton*, void (TEMailSet1::*)()> clicks[] = {
      {AddBtn, &TEMailSet1::AddBtnClick},
      {EditBtn, &TEMailSet1::EditBtnClick},
      {SaveBtn, &TEMailSet1::SaveBtnClick},
      {DeleteBtn, &TEMailSet1::DeleteBtnClick},
      {SendBtn, &TEMailSet1::SendBtnClick},
      {NextBtn, &TEMailSet1::NextBtnClick},
      {PriorBtn, &TEMailSet1::PriorBtnClick},
      {OKBtn, &TEMailSet1::OKBtnClick},
      {CancelBtn, &TEMailSet1::CancelBtnClick},
      {HelpBtn, &TEMailSet1::HelpBtnClick},
      {GoBtn, &TEMailSet1::GoBtnClick},
      {EMailBtn, &TEMailSet1::EMailBtnClick},
      {PasswordBtn, &TEMailSet1::PasswordBtnClick},
      {PasswordBtn2, &TEMailSet1::PasswordBtn2Click},
  };
  for (const auto& [button, handler] : clicks) {
    connect(button, &QPushButton::clicked, this, ui::Guard([this, h = handler] { (this->*h)(); }));
  }
  // textChanged also fires when ShowRecord fills the edit, which is why EmailChange tests
  // loading_.
  connect(Email, &QLineEdit::textChanged, this, ui::Guard([this] { EmailChange(); }));
  connect(POPServer, &QLineEdit::editingFinished, this, ui::Guard([this] { POPServerExit(); }));
  connect(POPPassword, &QLineEdit::editingFinished, this, ui::Guard([this] { POPPasswordExit(); }));
  // clicked comes from the user alone, not from setChecked, so setting the box to match a record
  // does not rewrite that record's ports.
  connect(CHKSECURE, &QCheckBox::clicked, this, ui::Guard([this] { CHKSECUREChange(); }));
}

// Defined here and not in the header, because destroying the unique_ptr needs the full type of
// TClientDataSet, which the header only declares.
TEMailSet1::~TEMailSet1() = default;

void TEMailSet1::showEvent(QShowEvent* event) {
  TCompanionWindow::showEvent(event);
  // An exception must not pass out of an event handler into Qt's event loop, so a failed load ends
  // as a message.
  try {
    FormShow();
  } catch (...) {
    ui::ShowException(std::current_exception());
  }
}

// OK and Cancel both end here, through accept and reject, so the dataset is closed on either way
// out. A failure while closing it is shown, and the window still closes.
void TEMailSet1::done(int result) {
  try {
    FormClose();
  } catch (...) {
    ui::ShowException(std::current_exception());
  }
  TCompanionWindow::done(result);
}

void TEMailSet1::FormShow() {
  OpenDataSet10();
  // Needs the port edit already filled by OpenDataSet10, because the box is derived from it.
  SyncSecureBox();
  TabControl1->setCurrentIndex(0);
}

void TEMailSet1::FormClose() {
  // Unposted changes are dropped; posted ones and deletions reach the file.
  if (ClientDataSet10) ClientDataSet10->Close();
}

// Runs at each show and starts from a closed dataset, so the file is read anew. It ends with a
// record open for typing, either the first by name or a new one when there are no accounts, and
// with the edits showing it.
void TEMailSet1::OpenDataSet10() {
  TTesselyn1& m = *Main();
  if (!ClientDataSet10) ClientDataSet10 = std::make_unique<cds::TClientDataSet>();
  cds::TClientDataSet& ds = *ClientDataSet10;
  const QString path = m.ProgramFile(QStringLiteral("EMailCfg.cds"));
  ds.Close();
  ds.SetFileName(path.toUtf8().toStdString());
  // Both hooks are set before the Append below, so the first record of an empty file already gets
  // its default ports and log-in type.
  ds.BeforePost = [this](cds::TDataSet&) { ClientDataSet10BeforePost(); };
  ds.OnNewRecord = [this](cds::TDataSet&) { ClientDataSet10NewRecord(); };
  if (!QFileInfo::exists(path)) {
    ds.FieldDefs() = EMailCfgFieldDefs();
    ds.CreateDataSet();
  } else {
    ds.Open();
  }
  // Ordered by name before the first record is taken, so "first" is the first by name.
  ds.SetIndexFieldNames(u"AccountName");
  if (ds.IsEmpty()) {
    ds.Append();
  } else {
    ds.First();
    ds.Edit();
  }
  ShowRecord();
}

void TEMailSet1::ShowRecord() {
  cds::TDataSet& ds = *ClientDataSet10;
  // Filling Email fires EmailChange; the flag makes it return at once, so showing a record does
  // not propose the current account's user names.
  loading_ = true;
  Email->setText(AccountField(ds, u"EMailAddress"));
  AccountName->setText(AccountField(ds, u"AccountName"));
  POPServer->setText(AccountField(ds, u"POPServer"));
  POPPort->setText(AccountField(ds, u"POPPort"));
  SMTPServer->setText(AccountField(ds, u"SMTPServer"));
  SMTPPort->setText(AccountField(ds, u"SMTPPort"));
  // A stored type that is not in the list gives index -1, which leaves the box without a
  // selection.
  cboAuthType->setCurrentIndex(cboAuthType->findText(AccountField(ds, u"SMTPType")));
  CHKPLAIN->setChecked(AccountField(ds, u"AllowPlain") == QLatin1String("True"));
  POPAccount->setText(AccountField(ds, u"POPAccount"));
  SMTPAccount->setText(AccountField(ds, u"SMTPAccount"));
  // The shown record's own passwords (never another account's).
  POPPassword->setText(AccountPassword(*Main(), ds, QStringLiteral("pop")));
  SMTPPassword->setText(AccountPassword(*Main(), ds, QStringLiteral("smtp")));
  loading_ = false;
}

// Opens the current record for writing, or starts one when there is none. An edit or insert
// already open is left alone, so it is harmless to call before each change or post.
void TEMailSet1::EnsureEditing() {
  cds::TDataSet& ds = *ClientDataSet10;
  if (ds.State() != cds::dsEdit && ds.State() != cds::dsInsert) {
    if (ds.IsEmpty()) {
      ds.Append();
    } else {
      ds.Edit();
    }
  }
}

// Copies the edits into the record, without the passwords and the SSL box, which have no field
// here. It is called from ClientDataSet10BeforePost, when the record is already open for writing.
void TEMailSet1::WriteBoundFields() {
  cds::TDataSet& ds = *ClientDataSet10;
  auto set = [&](const char16_t* name, const QString& text) {
    // A file that lacks one of the columns is accepted: the missing field is skipped.
    if (cds::TField* f = ds.FindField(name)) f->SetAsString(text.toStdU16String());
  };
  set(u"EMailAddress", Email->text());
  set(u"AccountName", AccountName->text());
  set(u"POPServer", POPServer->text());
  // A port text that is not a number is replaced by the default: for POPPort, " 995 " is stored as
  // 995, while "abc" or an empty edit is stored as 110.
  auto setPort = [&](const char16_t* name, const QString& text, int fallback) {
    bool ok = false;
    const int port = text.trimmed().toInt(&ok);
    if (cds::TField* f = ds.FindField(name)) f->SetAsInteger(ok ? port : fallback);
  };
  setPort(u"POPPort", POPPort->text(), 110);
  set(u"SMTPServer", SMTPServer->text());
  setPort(u"SMTPPort", SMTPPort->text(), 25);
  set(u"SMTPType", cboAuthType->currentText());
  set(u"POPAccount", POPAccount->text());
  set(u"SMTPAccount", SMTPAccount->text());
  if (cds::TField* f = ds.FindField(u"AllowPlain")) f->SetAsBoolean(CHKPLAIN->isChecked());
}

// Runs inside each Post, which is how the edits reach the record: SaveBtnClick and LeaveRecord
// only open an edit and post. The fields are written first, so the passwords are stored for the
// record as it now reads.
void TEMailSet1::ClientDataSet10BeforePost() {
  WriteBoundFields();
  StoreAccountPasswords(*Main(), this, *ClientDataSet10, POPPassword->text(), SMTPPassword->text());
}

void TEMailSet1::ClientDataSet10NewRecord() {
  cds::TDataSet& ds = *ClientDataSet10;
  ds.FieldByName(u"POPPort").SetAsInteger(110);
  ds.FieldByName(u"SMTPPort").SetAsInteger(25);
  ds.FieldByName(u"SMTPType").SetAsString(u"Simple Login");
  // Matches the default port 110, as SyncSecureBox would set it.
  CHKSECURE->setChecked(false);
}

// Acts at each change of the address but fills only empty user edits, so a name typed by the user
// is not overwritten.
void TEMailSet1::EmailChange() {
  if (loading_) return;
  // A new address proposes the current account's users where none is typed yet.
  if (POPAccount->text().isEmpty()) POPAccount->setText(Main()->Mail().POP_ACCOUNT);
  if (SMTPAccount->text().isEmpty()) SMTPAccount->setText(Main()->Mail().SMTP_ACCOUNT);
}

// Unlike EmailChange, this replaces both user names even when they are filled, as the user asked
// for it with the button.
void TEMailSet1::EMailBtnClick() {
  const QString address = Email->text().trimmed();
  if (address.isEmpty()) return;
  POPAccount->setText(address);
  SMTPAccount->setText(address);
}

// The SSL box is not stored with the account; it is worked out from the POP port. 110 clears it
// and 995 checks it, while another port, such as 2110, leaves it as it was.
void TEMailSet1::SyncSecureBox() {
  const QSignalBlocker block(CHKSECURE);
  if (POPPort->text() == QLatin1String("110")) CHKSECURE->setChecked(false);
  if (POPPort->text() == QLatin1String("995")) CHKSECURE->setChecked(true);
}

// Sets both ports as a pair, 995 and 465 when checked, 110 and 25 when not, and replaces a port
// typed by hand. The new ports are also what ShowsChanges notices, as it does not look at the box.
void TEMailSet1::CHKSECUREChange() {
  EnsureEditing();
  POPPort->setText(CHKSECURE->isChecked() ? QStringLiteral("995") : QStringLiteral("110"));
  SMTPPort->setText(CHKSECURE->isChecked() ? QStringLiteral("465") : QStringLiteral("25"));
}

// Proposes an outgoing server only while none is entered, by replacing the first "pop" in the
// name: for "in.pop.host" p is 3, so "in." + "smtp" + ".host" gives "in.smtp.host". The search is
// case-sensitive, and a name without "pop" proposes nothing.
void TEMailSet1::POPServerExit() {
  const QString pop = POPServer->text();
  const qsizetype p = pop.indexOf(QLatin1String("pop"));
  if (!SMTPServer->text().isEmpty() || p < 0) return;
  if (ClientDataSet10 && ClientDataSet10->State() != cds::dsInsert) EnsureEditing();
  SMTPServer->setText(pop.left(p) + QStringLiteral("smtp") + pop.mid(p + 3));
}

// Proposes the incoming password for outgoing mail too, but keeps one that is already there.
void TEMailSet1::POPPasswordExit() {
  if (SMTPPassword->text().isEmpty()) SMTPPassword->setText(POPPassword->text());
}

// Switches between dots and readable text; the password itself does not change.
void TEMailSet1::PasswordBtnClick() {
  POPPassword->setEchoMode(POPPassword->echoMode() == QLineEdit::Password ? QLineEdit::Normal
                                                                          : QLineEdit::Password);
}

void TEMailSet1::PasswordBtn2Click() {
  SMTPPassword->setEchoMode(SMTPPassword->echoMode() == QLineEdit::Password ? QLineEdit::Normal
                                                                            : QLineEdit::Password);
}

void TEMailSet1::AddBtnClick() {
  ClientDataSet10->Append();
  ShowRecord();
  // Cleared after ShowRecord, which has just put the new record's defaults into the edits, so the
  // name and both passwords start empty whatever it loaded.
  AccountName->clear();
  POPPassword->clear();
  SMTPPassword->clear();
  Email->setFocus();
}

void TEMailSet1::EditBtnClick() {
  EnsureEditing();
  POPServer->setFocus();
}

void TEMailSet1::DeleteBtnClick() {
  ClientDataSet10->Delete();
  // The edits still show the deleted account, so they are loaded again from the record that is now
  // current, and the box then follows its port.
  ShowRecord();
  SyncSecureBox();
}

// Compares the edits with the record as text, so a port typed as 0110 counts as a change from 110.
// The passwords are compared with the stored ones, since the record does not hold them.
bool TEMailSet1::ShowsChanges() {
  cds::TDataSet& ds = *ClientDataSet10;
  const std::pair<const char16_t*, QString> shown[] = {
      {u"EMailAddress", Email->text()},          {u"AccountName", AccountName->text()},
      {u"POPServer", POPServer->text()},         {u"POPPort", POPPort->text()},
      {u"SMTPServer", SMTPServer->text()},       {u"SMTPPort", SMTPPort->text()},
      {u"SMTPType", cboAuthType->currentText()}, {u"POPAccount", POPAccount->text()},
      {u"SMTPAccount", SMTPAccount->text()},
  };
  for (const auto& [field, text] : shown) {
    if (AccountField(ds, field) != text) return true;
  }
  // Compared as a yes or no, so an empty field equals an unchecked box and is not taken for a
  // change.
  if ((AccountField(ds, u"AllowPlain") == QLatin1String("True")) != CHKPLAIN->isChecked()) return true;
  return POPPassword->text() != AccountPassword(*Main(), ds, QStringLiteral("pop")) ||
         SMTPPassword->text() != AccountPassword(*Main(), ds, QStringLiteral("smtp"));
}

bool TEMailSet1::LeaveRecord() {
  cds::TDataSet& ds = *ClientDataSet10;
  if (!ShowsChanges()) {
    // An untouched new record goes (the record shown before it comes back); an untouched edit has
    // nothing to keep.
    const bool dropped = ds.State() == cds::dsInsert;
    // Ends the insert state, so that state has to be read before this call.
    ds.Cancel();
    return dropped;
  }
  // What the user typed is kept, as a move of bound controls keeps it: the record is posted, its
  // passwords to the secret store, the rest into the file.
  EnsureEditing();
  // The edits are not copied here: the post runs ClientDataSet10BeforePost, which writes them into
  // the record and stores the passwords.
  ds.Post();
  return false;
}

// Leaving comes first, while the edits still belong to the record being left; ShowRecord then
// overwrites them. SyncSecureBox goes last because it reads the port just shown.
void TEMailSet1::NextBtnClick() {
  cds::TDataSet& ds = *ClientDataSet10;
  if (!LeaveRecord()) ds.Next();
  ShowRecord();
  SyncSecureBox();
}

void TEMailSet1::PriorBtnClick() {
  cds::TDataSet& ds = *ClientDataSet10;
  if (!LeaveRecord()) ds.Prior();
  ShowRecord();
  SyncSecureBox();
}

// Hands the typed passwords to the running mail settings at once; the servers, ports and user
// names get there only through OKBtnClick. After the post the record is opened again, so typing
// can go on.
void TEMailSet1::SaveBtnClick() {
  TTesselyn1& m = *Main();
  m.Mail().POP_PASSWORD = POPPassword->text();
  m.Mail().SMTP_PASSWORD = SMTPPassword->text();
  EnsureEditing();
  ClientDataSet10->Post();  // the passwords go to the secret store, the rest into the record and its file
  ClientDataSet10->Edit();
}

// Checks only the tab in view, where index 0 is the POP tab, and puts the focus on the first blank
// edit in list order, so a blank Email is reported after the others. Spaces alone count as blank.
bool TEMailSet1::CheckAccountFields() {
  const std::vector<QLineEdit*> pop = {AccountName, POPServer, POPAccount, POPPassword, Email};
  const std::vector<QLineEdit*> smtp = {SMTPServer, SMTPAccount, SMTPPassword};
  for (QLineEdit* e : TabControl1->currentIndex() == 0 ? pop : smtp) {
    if (e->text().trimmed().isEmpty()) {
      e->setFocus();
      return false;
    }
  }
  return true;
}

// Makes the shown account the current one by copying the edits into the mail settings. Nothing is
// posted here: accept leads to done and FormClose, so a change not saved before is used for mail
// but does not reach the account file.
void TEMailSet1::OKBtnClick() {
  if (!CheckAccountFields()) return;
  TTesselyn1& m = *Main();
  bool ok = false;
  m.Mail().POP_SERVER = POPServer->text();
  m.Mail().POP_PORT = POPPort->text().toInt(&ok);
  // toInt gives 0 for a text that is not a number, so the default replaces it, the same one
  // WriteBoundFields uses.
  if (!ok) m.Mail().POP_PORT = 110;
  m.Mail().POP_ACCOUNT = POPAccount->text();
  m.Mail().POP_PASSWORD = POPPassword->text();
  m.Mail().SMTP_SERVER = SMTPServer->text();
  m.Mail().SMTP_PORT = SMTPPort->text().toInt(&ok);
  if (!ok) m.Mail().SMTP_PORT = 25;
  m.Mail().SMTP_ACCOUNT = SMTPAccount->text();
  m.Mail().SMTP_PASSWORD = SMTPPassword->text();
  m.FROM_EMAIL = Email->text();
  // The list index is the value used, so the order of the items matters: 0 is None, 1 is Simple
  // Login, and -1 means no selection.
  m.Mail().SMTP_AUTHTYPE = cboAuthType->currentIndex();
  m.Mail().MAIL_ALLOWPLAIN = CHKPLAIN->isChecked();
  accept();
}

void TEMailSet1::CancelBtnClick() { reject(); }

void TEMailSet1::HelpBtnClick() { Main()->THelpBtnClick(); }

void TEMailSet1::GoBtnClick() {
  const QString page = QString::fromUtf8(kServerListPage);
  if (!ui::Ui().ShellOpen(page, {}, QString())) ui::ShowMessage(this, ui::ShellOpenFailureText(page));
}

void TEMailSet1::SendBtnClick() {
  Memo1->clear();
  Memo1->setPlainText(sharing::AccountListLines(*ClientDataSet10).join(QLatin1Char('\n')));
  SendAccountList();
}

void TEMailSet1::SendAccountList() {
  const QStringList lines = Memo1->toPlainText().split(QLatin1Char('\n'));
  // The text is tested, not the list, because splitting an empty text still gives one empty line.
  if (Memo1->toPlainText().isEmpty() || !SendToPeer) return;
  SendToPeer(lines);
}

}  // namespace app
