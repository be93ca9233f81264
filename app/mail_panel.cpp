// The mail panel of the Share Files tab: receive and list by POP3, show a message as plain text, save
// and unpack attachments inside the attachment folder, compose, reply, forward and send by SMTP.
#include "app/mail_panel.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDateTime>
#include <QDialog>
#include <QDir>
#include <QEvent>
#include <QFileInfo>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QLocale>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QShortcut>
#include <QSplitter>
#include <QTableWidget>
#include <QVBoxLayout>
#include <utility>

#include "app/app_windows.h"
#include "app/companion_windows.h"
#include "app/qt_text.h"
#include "app/share_cloud.h"
#include "app/tesselyn_m.h"
#include "platform/mail/mail_error.h"
#include "platform/ui/exception_box.h"
#include "platform/ui/ui_service.h"
#include "sharing/mail_attachments.h"

namespace app {

namespace {

// Item data of ListBox6: the full path of the file behind an entry. Empty means that the entry is
// only the name of an attachment held in Msg, which has to be saved or attached from memory.
constexpr int kPathRole = Qt::UserRole + 1;

// A server of the mail settings: the account's host, port and sign-on, and what both servers share.
mail::TMailServer MailServer(const QString& host, int port, const QString& user, const QString& password,
                             bool allowPlain, const QString& caFile) {
  mail::TMailServer s;
  s.Host = S(host);
  s.Port = port;
  s.User = S(user);
  s.Password = S(password);
  s.AllowPlain = allowPlain;
  s.CaFile = S(caFile);
  return s;
}

// The date of a message as the grid and the date label show it.
QString MessageDate(const std::string& text) {
  // A date that cannot be parsed is shown as it came. Otherwise it is turned into local time:
  // 14:00 +0000 shows as 16:00 on a machine two hours ahead. The C locale keeps the month names in
  // English.
  QDateTime dt = QDateTime::fromString(Q(text).trimmed(), Qt::RFC2822Date);
  if (!dt.isValid()) return Q(text);
  return QLocale::c().toString(dt.toLocalTime(), QStringLiteral("dd MMM yyyy hh:mm:ss"));
}

// Disables the mail buttons while an operation runs, and puts them back however it ends.
class TMailBusy {
 public:
  // Must not be nested: the inner object's end would clear MAIL_BUSY and enable the buttons while
  // the outer operation still runs. The clean-up sits in the destructor so that an exception
  // restores the panel too.
  explicit TMailBusy(TMailPanel& m) : m_(m) {
    m_.SetMailBusy(true);
    QApplication::setOverrideCursor(Qt::WaitCursor);
  }
  ~TMailBusy() {
    QApplication::restoreOverrideCursor();
    m_.SetMailBusy(false);
  }
  TMailBusy(const TMailBusy&) = delete;
  TMailBusy& operator=(const TMailBusy&) = delete;

 private:
  TMailPanel& m_;
};

// Event filter that calls a function on a double click, for widgets such as QLineEdit that have no
// double-click signal. Its parent owns it.
class TDoubleClicks : public QObject {
 public:
  TDoubleClicks(QObject* parent, std::function<void()> fn) : QObject(parent), fn_(std::move(fn)) {}

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::MouseButtonDblClick) {
      // Qt does not support exceptions passing through its event handling, so they are shown here
      // and go no further.
      try {
        fn_();
      } catch (...) {
        ui::ShowException(std::current_exception());
      }
      return true;
    }
    return QObject::eventFilter(watched, event);
  }

 private:
  std::function<void()> fn_;
};

}  // namespace

TMailPanel::TMailPanel(TTesselyn1& main) : m_(main) {}

TMailPanel::~TMailPanel() = default;

// Only names the folder; SaveAttBtnClick and SaveMessageAttachment create it before they write
// into it.
QString TMailPanel::AttachmentFolder() const { return m_.ProgramFile(QStringLiteral("EMailAttm")); }

// Moves the existing message grid into the left half of a splitter and builds the message form on
// the right. The EM buttons and the grid must exist before the call, and ConnectMailPanel must
// come after it because it connects the widgets made here.
void TMailPanel::BuildMailPanel() {
  auto* pv = static_cast<QVBoxLayout*>(m_.Panel10->layout());
  // The grid leaves the old layout before the splitter takes it over. The cast holds only as long
  // as the layout of Panel10 is a QVBoxLayout.
  pv->removeWidget(m_.StringGrid4);
  auto* split = new QSplitter(Qt::Horizontal);
  split->setObjectName(QStringLiteral("MailSplitter"));
  m_.StringGrid4->setColumnCount(3);
  m_.StringGrid4->setColumnWidth(0, 80);
  m_.StringGrid4->setColumnWidth(1, 135);
  m_.StringGrid4->setColumnWidth(2, 84);
  m_.StringGrid4->horizontalHeader()->setStretchLastSection(true);
  m_.StringGrid4->verticalHeader()->hide();
  m_.StringGrid4->setSelectionBehavior(QAbstractItemView::SelectRows);
  m_.StringGrid4->setSelectionMode(QAbstractItemView::SingleSelection);
  m_.StringGrid4->setEditTriggers(QAbstractItemView::NoEditTriggers);
  m_.StringGrid4->setAlternatingRowColors(true);
  split->addWidget(m_.StringGrid4);

  auto* form = new QWidget;
  form->setObjectName(QStringLiteral("MailForm"));
  auto* fv = new QVBoxLayout(form);
  fv->setContentsMargins(4, 0, 0, 0);
  auto* head = new QHBoxLayout;
  CMBEMADDR = new QComboBox;
  CMBEMADDR->setObjectName(QStringLiteral("CMBEMADDR"));
  CMBEMADDR->setMinimumWidth(140);
  Label29 = new QLabel(QStringLiteral(" - Receive Mode - "));
  Label29->setObjectName(QStringLiteral("Label29"));
  Label28 = new QLabel;
  Label28->setObjectName(QStringLiteral("Label28"));
  Label28->hide();
  head->addWidget(new QLabel(QStringLiteral("Account:")));
  head->addWidget(CMBEMADDR);
  head->addWidget(Label29, 1);
  head->addWidget(Label28);
  fv->addLayout(head);
  auto* f = new QFormLayout;
  // Takes the pointer by reference, so that the call fills in the panel's own member as well as
  // adding the row.
  auto edit = [&](QLineEdit*& e, const char* name, const char* label) {
    e = new QLineEdit;
    e->setObjectName(QLatin1String(name));
    f->addRow(QString::fromUtf8(label), e);
  };
  edit(Edit15, "Edit15", "From EMail Address:");
  edit(Edit18, "Edit18", "To EMail Address:");
  edit(Edit16, "Edit16", "Cc:");
  edit(Edit17, "Edit17", "Subject:");
  Memo4 = new QPlainTextEdit;
  Memo4->setObjectName(QStringLiteral("Memo4"));
  f->addRow(QStringLiteral("Messages:"), Memo4);
  auto* att = new QHBoxLayout;
  ListBox6 = new QListWidget;
  ListBox6->setObjectName(QStringLiteral("ListBox6"));
  ListBox6->setMaximumHeight(90);
  att->addWidget(ListBox6, 1);
  auto* attButtons = new QVBoxLayout;
  auto button = [&](QPushButton*& b, const char* name, const char* caption, const char* hint) {
    b = new QPushButton(QString::fromUtf8(caption));
    b->setObjectName(QLatin1String(name));
    if (hint) b->setToolTip(QString::fromUtf8(hint));
  };
  button(AttachBtn, "AttachBtn", "Add", nullptr);
  button(SaveAttBtn, "SaveAttBtn", "Save", nullptr);
  button(DellAttBtn, "DellAttBtn", "Delete", nullptr);
  for (QPushButton* b : {AttachBtn, SaveAttBtn, DellAttBtn}) attButtons->addWidget(b);
  att->addLayout(attButtons);
  // An action and not a button: it appears in the context menu of the attachment list.
  SendBtn = new QAction(QStringLiteral("Send"), ListBox6);
  SendBtn->setObjectName(QStringLiteral("SendBtn"));
  SendBtn->setToolTip(QStringLiteral("Send This File in a Message"));
  ListBox6->addAction(SendBtn);
  ListBox6->setContextMenuPolicy(Qt::ActionsContextMenu);
  f->addRow(QStringLiteral("Attachments:"), att);
  edit(Edit20, "Edit20", "Zip File Attachment:");
  CHKZIP = new QCheckBox(QStringLiteral("Zip Files on List in Zip File Above:"));
  CHKZIP->setObjectName(QStringLiteral("CHKZIP"));
  f->addRow(QString(), CHKZIP);
  fv->addLayout(f, 1);
  auto* msgButtons = new QHBoxLayout;
  button(ViewBtn, "ViewBtn", "View", nullptr);
  button(DellMsgBtn, "DellMsgBtn", "Delete", "Delete Selected EMail Message");
  msgButtons->addWidget(ViewBtn);
  msgButtons->addWidget(DellMsgBtn);
  msgButtons->addStretch(1);
  fv->addLayout(msgButtons);
  Image1 = new QLabel;
  Image1->setObjectName(QStringLiteral("Image1"));
  Image1->hide();
  fv->addWidget(Image1);
  split->addWidget(form);
  // The form gets the extra width when the window grows; the grid keeps its own.
  split->setStretchFactor(1, 1);
  pv->addWidget(split);

  EMSetupBtn->setToolTip(QStringLiteral("Setup EMail Connection to POP3 and SMTP Servers"));
  EMRecvBtn->setToolTip(QStringLiteral("Get EMail"));
  EMSendBtn->setText(QStringLiteral("New"));
  EMSendBtn->setToolTip(QStringLiteral("Create New EMail"));
  EMReplyBtn->setToolTip(QStringLiteral("Reply to EMail"));
  EMFrwdBtn->setToolTip(QStringLiteral("Forward current EMail"));
  EMAddress->setToolTip(QStringLiteral("EMail Name and Address Book"));
  // Adding and deleting become possible when a new message is composed, saving when a message with
  // an attachment is shown.
  for (QPushButton* b : {AttachBtn, DellAttBtn, SaveAttBtn}) b->setEnabled(false);
}

void TMailPanel::ConnectMailPanel() {
  const std::pair<QPushButton*, void (TMailPanel::*)()> clicks[] = {
      {EMSetupBtn, &TMailPanel::EMSetupBtnClick}, {EMRecvBtn, &TMailPanel::EMRecvBtnClick},
      {EMSendBtn, &TMailPanel::EMSendBtnClick},   {EMReplyBtn, &TMailPanel::EMReplyBtnClick},
      {EMFrwdBtn, &TMailPanel::EMFrwdBtnClick},   {EMAddress, &TMailPanel::EMAddressClick},
      {AttachBtn, &TMailPanel::AttachBtnClick},   {SaveAttBtn, &TMailPanel::SaveAttBtnClick},
      {DellAttBtn, &TMailPanel::DellAttBtnClick}, {ViewBtn, &TMailPanel::ViewBtnClick},
      {DellMsgBtn, &TMailPanel::DellMsgBtnClick},
  };
  for (const auto& [b, handler] : clicks) {
    // The handler is copied into the lambda, which outlives the loop and its variables.
    connect(b, &QPushButton::clicked, this, ui::Guard([this, h = handler] { (this->*h)(); }));
  }
  connect(CMBEMADDR, &QComboBox::activated, this, ui::Guard([this] { CMBEMADDRChange(); }));
  // A click shows the message of its row; a move to another row (by the keyboard too) shows that row's
  // message, once for the click that made it.
  connect(m_.StringGrid4, &QTableWidget::currentCellChanged, this,
          [this](int row, int, int previousRow, int) {
            // A move within the same row changes only the column, and its message is already
            // shown.
            if (row == previousRow) return;
            // A mouse press changes the current row first and cellClicked follows on release. A
            // held button therefore means that a click is still to come, and the flag lets that
            // click pass without fetching the message again. With the keyboard no click follows,
            // so the flag stays false.
            shownBySelection_ = QApplication::mouseButtons() != Qt::NoButton;
            ui::Guard([this] { StringGrid4SelectedCell(); })();
          });
  connect(m_.StringGrid4, &QTableWidget::cellClicked, this, ui::Guard([this] {
            // Reads and resets the flag in one step, so a second click on the same row does fetch
            // the message.
            if (std::exchange(shownBySelection_, false)) return;
            StringGrid4Click();
          }));
  connect(SendBtn, &QAction::triggered, this, ui::Guard([this] { SendBtnClick(); }));
  auto* del = new QShortcut(QKeySequence(Qt::Key_Delete), m_.StringGrid4);
  // The shortcut works only while the grid itself has the focus; in the text fields the Delete key
  // goes on deleting text.
  del->setContext(Qt::WidgetShortcut);
  connect(del, &QShortcut::activated, this, ui::Guard([this] { DellMsgBtnClick(); }));
  connect(ListBox6, &QListWidget::itemClicked, this, ui::Guard([this] { ListBox6Click(); }));
  connect(ListBox6, &QListWidget::itemDoubleClicked, this, ui::Guard([this] { ListBox6DblClick(); }));
  Edit20->installEventFilter(new TDoubleClicks(this, [this] { Edit20DblClick(); }));
}

// Returns the password the user typed for this kind, server and account, asking only the first
// time in a run. The key joins all three, so accounts on one server, or POP3 and SMTP of one
// account, are asked for separately.
QString TMailPanel::MailPasswordForRun(const QString& kind, const QString& server, const QString& account) {
  const QString key = kind + QLatin1Char('|') + server + QLatin1Char('|') + account;
  if (const auto kept = RUN_PASSWORDS.find(key); kept != RUN_PASSWORDS.end()) return kept->second;
  const QString prompt =
      QStringLiteral("The %1 password of %2 on %3 (kept until the program ends):").arg(kind, account, server);
  QString answer;
  // When this function is set it answers in place of the dialog.
  if (AskMailPassword) {
    answer = AskMailPassword(prompt);
  } else {
    bool ok = false;
    answer =
        QInputDialog::getText(&m_, QStringLiteral("Password"), prompt, QLineEdit::Password, QString(), &ok);
    if (!ok) answer.clear();
  }
  RUN_PASSWORDS[key] = answer;
  return answer;
}

void TMailPanel::SetMailBusy(bool busy) {
  MAIL_BUSY = busy;
  // The attachment buttons are left out because their state depends on the message and the mode,
  // not on a running operation. The null test allows a call before the buttons exist.
  for (QPushButton* b : {EMSetupBtn, EMRecvBtn, EMSendBtn, EMReplyBtn, EMFrwdBtn, DellMsgBtn, ViewBtn}) {
    if (b) b->setEnabled(!busy);
  }
}

// Built afresh from the members at each call, so a password asked for must be in POP_PASSWORD
// before this is called.
mail::TMailServer TMailPanel::PopServer() const {
  return MailServer(POP_SERVER, POP_PORT, POP_ACCOUNT, POP_PASSWORD, MAIL_ALLOWPLAIN, MAIL_CAFILE);
}

mail::TMailServer TMailPanel::SmtpServer() const {
  return MailServer(SMTP_SERVER, SMTP_PORT, SMTP_ACCOUNT, SMTP_PASSWORD, MAIL_ALLOWPLAIN, MAIL_CAFILE);
}

// --- Receiving ---

void TMailPanel::EMRecvBtnClick() {
  if (MAIL_BUSY) return;
  // Receiving ends any reply or forward, so the next message sent is reported as a new one.
  REPLYFORWRD_FLG.clear();
  if (m_.USEGMAIL_FLG) {
    EMAIL_MODE = QStringLiteral("R");
    m_.Cloud().ListGMailInbox();
    return;
  }
  ConnectPop3();
}

// Starts a new mail session and fills the grid. Any exception leaves through TMailBusy, which
// enables the buttons again, and the message count stays 0 if it comes before the count is read.
void TMailPanel::ConnectPop3() {
  const TMailBusy busy(*this);
  for (QPushButton* b : {AttachBtn, DellAttBtn, SaveAttBtn}) b->setEnabled(false);
  FMsgCount = 0;
  // A POP3 server locks the mailbox for the length of a session, so the old one is ended before
  // the new log-in.
  if (POP) POP->Disconnect();
  if (POP_SERVER.trimmed().isEmpty())
    throw mail::EMailError("No mail account is chosen: set one up with Setup.");
  // Asked before the client is made, since the client gets its settings from PopServer at that
  // moment.
  if (POP_PASSWORD.isEmpty() && !POP_ACCOUNT.isEmpty())
    POP_PASSWORD = MailPasswordForRun(QStringLiteral("POP3"), POP_SERVER, POP_ACCOUNT);
  POP = std::make_unique<mail::TPop3Client>(PopServer());
  POP->Connect();
  FMsgCount = POP->MessageCount();
  // Kept in whole units of 1024 with the rest cut off: 5000 becomes 4.
  FMailBoxSize = static_cast<int>(POP->MailboxSize() / 1024);
  if (FMsgCount > 0) ListPop3Headers(FMsgCount);
  m_.ApplyStyleColors();
}

void TMailPanel::ListPop3Headers(int count) {
  // Row 0 is kept free, so that row r holds message r. StringGrid4Click and DellMsgBtnClick use
  // the row as the POP3 message number, and sorting or removing rows would break that.
  m_.StringGrid4->setRowCount(1);
  for (int r = 1; r <= count; ++r) {
    QApplication::processEvents();  // the window answers; the mail buttons stay disabled meanwhile
    // Tested after the events have been handled, because one of them may have ended the session.
    if (!POP || !POP->Connected()) break;
    Msg.Clear();
    Msg = mail::ParseMessage(POP->RetrieveHeader(r));
    m_.StringGrid4->setRowCount(r + 1);
    m_.StringGrid4->setItem(r, 0, new QTableWidgetItem(MessageDate(Msg.DateText)));
    m_.StringGrid4->setItem(r, 1, new QTableWidgetItem(Q(Msg.From)));
    m_.StringGrid4->setItem(r, 2, new QTableWidgetItem(Q(Msg.Subject)));
  }
}

// Fetches the whole message of the current row, fills the form from it and keeps it in Msg, from
// which saving, replying and forwarding later take their data.
void TMailPanel::StringGrid4Click() {
  if (MAIL_BUSY) return;
  if (m_.USEGMAIL_FLG) return m_.Cloud().ShowGMailMessage();
  const int n = m_.StringGrid4->currentRow();
  // Row 0 is no message, and without a client nothing has been received yet.
  if (n < 1 || !POP) return;
  const TMailBusy busy(*this);
  Msg.Clear();
  // Switched on again below only if the message proves to have an attachment.
  SaveAttBtn->setEnabled(false);
  try {
    Msg = mail::ParseMessage(POP->Retrieve(n));
    // The body is shown first and serves when no part of the message is text.
    Memo4->setPlainText(Q(Msg.Body));
    Edit16->setText(Q(Msg.Cc));
    ListBox6->clear();
    for (const mail::TMailPart& part : Msg.Parts) {
      if (part.IsAttachment) {
        ListBox6->addItem(Q(part.FileName));
        SaveAttBtn->setEnabled(true);
      } else {
        Memo4->setPlainText(Q(part.Text));  // the last text part wins
      }
    }
    Edit15->setText(Q(Msg.From));
    Edit18->setText(Q(Msg.To));
    Edit17->setText(Q(Msg.Subject));
    Label28->setText(MessageDate(Msg.DateText));
    Label28->show();
  } catch (const std::exception& e) {
    // After a failed fetch the session is dropped, and deleting then requires the messages to be
    // received again.
    POP->Disconnect();
    m_.Label1->setText(QStringLiteral("The message could not be retrieved: ") + QString::fromUtf8(e.what()));
  }
}

void TMailPanel::StringGrid4SelectedCell() { StringGrid4Click(); }

void TMailPanel::DellMsgBtnClick() {
  if (MAIL_BUSY) return;
  if (m_.USEGMAIL_FLG) return m_.Cloud().DeleteGMailMessage();
  const int n = m_.StringGrid4->currentRow();
  if (n < 1) return;
  if (!POP || !POP->Connected()) throw mail::EMailError("Receive the messages again before deleting one.");
  // POP3 only marks a message here and removes it when the session is closed properly. The numbers
  // of the other messages do not move meanwhile, so the grid's rows still match.
  POP->Delete(n);
  m_.Label1->setText(QStringLiteral("Message %1 will be deleted when the mail session ends.").arg(n));
}

void TMailPanel::SaveAttBtnClick() {
  QListWidgetItem* item = ListBox6->currentItem();
  if (ListBox6->count() == 0 || !item || m_.USEGMAIL_FLG) return;
  QDir().mkpath(AttachmentFolder());
  for (const mail::TMailPart& part : Msg.Parts) {
    if (part.IsAttachment && Q(part.FileName) == item->text()) {
      // Remembers where the file went, so that opening, zipping or sending the entry later uses
      // the saved file.
      item->setData(kPathRole, sharing::SaveAttachment(part, AttachmentFolder()));
    }
  }
}

void TMailPanel::ListBox6Click() {
  QListWidgetItem* item = ListBox6->currentItem();
  if (!item) return;
  const QString path = item->data(kPathRole).toString();
  // CURRENT_PATH holds either a full path or a bare attachment name; SendBtnClick tells the two
  // apart by whether the path is absolute.
  CURRENT_PATH = path.isEmpty() ? item->text() : path;
}

// Saves the first attachment of Msg with this name and returns its path, or an empty string if the
// message has none.
QString TMailPanel::SaveMessageAttachment(const QString& name) {
  for (const mail::TMailPart& p : Msg.Parts) {
    if (p.IsAttachment && Q(p.FileName) == name) {
      QDir().mkpath(AttachmentFolder());
      return sharing::SaveAttachment(p, AttachmentFolder());
    }
  }
  return QString();
}

void TMailPanel::SendBtnClick() {
  if (CURRENT_PATH.isEmpty()) return;
  // A file on disk goes as it is; the name of an attachment of the message shown is saved first inside
  // the attachment folder. A bare name never picks a file of the program folder.
  QString path = QFileInfo(CURRENT_PATH).isAbsolute() ? CURRENT_PATH : SaveMessageAttachment(CURRENT_PATH);
  if (path.isEmpty() || !QFileInfo(path).isFile())
    throw mail::EMailError("The attachment " + S(CURRENT_PATH) + " is not a file that can be sent.");
  path = QFileInfo(path).absoluteFilePath();
  auto* item = new QListWidgetItem(path, ListBox6);
  // With its path set, the entry survives the start of a new message, where EMSendBtnClick drops
  // entries that are only names.
  item->setData(kPathRole, path);
  CURRENT_PATH = path;
  m_.TabControl1->setCurrentWidget(m_.TabItem4);
}

void TMailPanel::ListBox6DblClick() {
  QListWidgetItem* item = ListBox6->currentItem();
  if (!item) return;
  // Lower case with the dot, to match the list below: "Photo.JPG" gives ".jpg".
  const QString ext = QStringLiteral(".") + QFileInfo(item->text()).suffix().toLower();
  // Only a file saved from the message (or chosen by the user) is opened: never a path the message names.
  if (item->data(kPathRole).toString().isEmpty()) SaveAttBtnClick();
  // Read again because SaveAttBtnClick may just have set it. It stays empty when nothing was
  // saved, as for Gmail, and then nothing is opened.
  const QString path = item->data(kPathRole).toString();
  if (path.isEmpty()) return;
  static const QStringList pictures = {
      QStringLiteral(".jpg"),  QStringLiteral(".jpeg"), QStringLiteral(".gif"), QStringLiteral(".tif"),
      QStringLiteral(".tiff"), QStringLiteral(".png"),  QStringLiteral(".bmp"), QStringLiteral(".ico"),
      QStringLiteral(".icns"), QStringLiteral(".psd"),  QStringLiteral(".wmp")};
  if (pictures.contains(ext)) {
    QPixmap pixmap;
    // Whether a format in the list can be read depends on Qt's image plugins, so a failure is
    // reported.
    if (!pixmap.load(path)) throw std::runtime_error("The picture " + S(path) + " cannot be loaded.");
    Image1->setPixmap(pixmap);
    Image1->show();
  } else if (ext == QLatin1String(".zip")) {
    const sharing::TZipExtraction got = sharing::ExtractZip(path, AttachmentFolder());
    // Clearing deletes the entry that was clicked, so the item must not be used after this; its
    // path and extension were copied above.
    ListBox6->clear();
    for (const QString& entry : got.Entries) {
      auto* it = new QListWidgetItem(entry, ListBox6);
      // The entry names are relative to the attachment folder, and the full path makes each one
      // usable like a chosen file.
      it->setData(kPathRole, QDir(AttachmentFolder()).filePath(entry));
    }
    if (!got.Refused.isEmpty()) {
      ui::ShowMessage(&m_, QStringLiteral("These zip entries would have been written outside %1 and were not "
                                          "extracted:\n%2")
                               .arg(AttachmentFolder(), got.Refused.join(QLatin1Char('\n'))));
    }
    if (!got.Stopped.isEmpty()) ui::ShowMessage(&m_, got.Stopped);
  }
}

void TMailPanel::ViewBtnClick() {
  // The message is shown as plain text in a window of the program: nothing of it reaches a browser.
  if (!MessageView) {
    auto* dlg = new QDialog(&m_);
    dlg->setWindowTitle(QStringLiteral("Message"));
    dlg->resize(640, 480);
    auto* v = new QVBoxLayout(dlg);
    MessageView = new QPlainTextEdit(dlg);
    MessageView->setObjectName(QStringLiteral("MessageView"));
    MessageView->setReadOnly(true);
    v->addWidget(MessageView);
  }
  MessageView->setPlainText(Memo4->toPlainText());
  MessageView->window()->show();
  MessageView->window()->raise();
}

// --- Composing and sending ---

void TMailPanel::EMSendBtnClick() {
  if (MAIL_BUSY) return;
  // One button drives the modes: "R" starts composing and goes to "N"; "N" sends and goes to "S";
  // "S" returns to "R". A reply or forward enters at "N" and goes back to "R" as soon as it is
  // sent.
  if (EMAIL_MODE == QLatin1String("R")) {
    REPLYFORWRD_FLG.clear();
    EMSendBtn->setText(QStringLiteral("Send"));
    AttachBtn->setEnabled(true);
    DellAttBtn->setEnabled(true);
    EMAIL_MODE = QStringLiteral("N");
    Label29->setText(QStringLiteral(" - Compose New - "));
    Edit15->setText(m_.FROM_EMAIL);
    Edit16->clear();
    Edit17->clear();
    Edit18->clear();
    Memo4->clear();
    // A new message starts empty: nothing of the message shown before goes with it, and list entries
    // that are only names of its attachments (no file behind them) are dropped.
    Msg.Clear();
    // Runs from the end, because taking an entry out moves the later ones up.
    for (int i = ListBox6->count() - 1; i >= 0; --i) {
      if (ListBox6->item(i)->data(kPathRole).toString().isEmpty()) delete ListBox6->takeItem(i);
    }
    if (m_.USETOEMAIL_FLG) FillToAddresses();
    Edit18->setFocus();
  } else if (EMAIL_MODE == QLatin1String("N")) {
    EMSendBtn->setText(QStringLiteral("Send"));
    if (m_.USEGMAIL_FLG) {
      m_.Cloud().SendGMailMessage();
    } else {
      SendSmtpMessage();
    }
    // Reached only if sending did not throw, so after a failure the mode is still "N" and the same
    // text can be sent again.
    EMAIL_MODE = QStringLiteral("S");
    if (REPLYFORWRD_FLG.isEmpty()) {
      Label29->setText(QStringLiteral(" - New Message Sent - "));
    } else if (REPLYFORWRD_FLG == QLatin1String("R")) {
      Label29->setText(QStringLiteral(" - Reply Message Sent - "));
      EMAIL_MODE = QStringLiteral("R");
    } else if (REPLYFORWRD_FLG == QLatin1String("F")) {
      Label29->setText(QStringLiteral(" - Forward Message Sent - "));
      EMAIL_MODE = QStringLiteral("R");
    }
  } else if (EMAIL_MODE == QLatin1String("S")) {
    REPLYFORWRD_FLG.clear();
    EMAIL_MODE = QStringLiteral("R");
    EMSendBtn->setText(QStringLiteral("New"));
    Label29->setText(QStringLiteral(" - Receive Mode - "));
    Label28->setText(QLocale::system().toString(QDate::currentDate(), QLocale::ShortFormat));
    Label29->repaint();
  } else {
    Label29->repaint();
  }
}

void TMailPanel::EMReplyBtnClick() {
  // With one row or none the grid lists no message, as row 0 is not one.
  if (MAIL_BUSY || m_.StringGrid4->rowCount() <= 1) return;
  // The addresses of the message shown change places: its recipient becomes the sender and its
  // sender the recipient.
  Edit15->setText(Q(Msg.To));
  Edit18->setText(Q(Msg.From));
  if (EMAIL_MODE == QLatin1String("R")) {
    EMSendBtn->setText(QStringLiteral("Send"));
    EMAIL_MODE = QStringLiteral("N");
    Label29->setText(QStringLiteral(" - Compose Reply - "));
    REPLYFORWRD_FLG = QStringLiteral("R");
    Msg.Body.clear();
    Msg.Parts.clear();
    Memo4->setFocus();
  }
}

void TMailPanel::EMFrwdBtnClick() {
  if (MAIL_BUSY) return;
  Edit18->setText(Q(Msg.From));
  Msg.ClearBody();  // the attachments stay and go with the forward
  if (EMAIL_MODE == QLatin1String("R")) {
    EMSendBtn->setText(QStringLiteral("Send"));
    EMAIL_MODE = QStringLiteral("N");
    Label29->setText(QStringLiteral(" - Forward Message - "));
    REPLYFORWRD_FLG = QStringLiteral("F");
    Edit18->setFocus();
  }
}

// Collects the message from the form, then the recipients, then the password if one is needed, and
// sends last. An exception on the way reaches the caller, whose mode then stays at composing.
void TMailPanel::SendSmtpMessage() {
  const TMailBusy busy(*this);
  mail::TMailMessage out;
  // Mail lines end in CR LF while the edit box uses a single line feed: "a\nb" becomes "a\r\nb".
  out.Body = S(Memo4->toPlainText().replace(QLatin1Char('\n'), QStringLiteral("\r\n")));
  // The sender is the address of the loaded account; the text in Edit15 is not used.
  out.From = S(m_.FROM_EMAIL);
  out.ReplyTo = S(m_.FROM_EMAIL);
  out.To = S(Edit18->text());
  out.Subject = S(Edit17->text());
  out.Cc = S(Edit16->text());
  // Each entry is a file on disk (chosen by the user, or saved from a message), or an attachment of
  // the message being forwarded, attached from memory: a bare name never picks a file of the program
  // folder.
  auto entryPart = [&](QListWidgetItem* item) {
    // Turns one list entry into a message part. An entry with a path refers to the file on disk;
    // one without is looked up by name in Msg and copied with its content.
    mail::TMailPart part;
    part.IsAttachment = true;
    const QString path = item->data(kPathRole).toString();
    if (!path.isEmpty()) {
      part.SourcePath = S(path);
      part.FileName = S(QFileInfo(path).fileName());
      return part;
    }
    for (const mail::TMailPart& p : Msg.Parts) {
      if (p.IsAttachment && Q(p.FileName) == item->text()) return p;
    }
    throw mail::EMailError("The attachment " + S(item->text()) + " is not a file that can be read.");
  };
  if (ListBox6->count() > 0) {
    if (!CHKZIP->isChecked()) {
      for (int i = 0; i < ListBox6->count(); ++i) out.Parts.push_back(entryPart(ListBox6->item(i)));
    } else if (ZipAttachments() && QFileInfo::exists(Edit20->text())) {
      mail::TMailPart zip;
      zip.IsAttachment = true;
      zip.SourcePath = S(Edit20->text());
      zip.ContentType = "application/zip";
      out.Parts.push_back(zip);
    } else {
      m_.Label1->setText(
          QStringLiteral("Could Not Create Zip File - Invalid Folder Location - Double Click to Locate"));
      Edit20->setFocus();
    }
  }
  std::vector<std::string> recipients;
  // SMTP delivers to the addresses handed over separately and not to those in the headers, so the
  // Cc addresses must be listed here as well.
  for (const std::string& list : {out.To, out.Cc}) {
    for (const std::string& a : mail::SplitAddressList(list)) recipients.push_back(mail::BareAddress(a));
  }
  // This ends the receiving session, so messages marked for deletion go now, and the mail has to
  // be received again before another can be deleted.
  if (POP) POP->Disconnect();
  const std::string date = S(QDateTime::currentDateTime().toString(Qt::RFC2822Date));
  if (SMTP_AUTHTYPE != 0 && SMTP_PASSWORD.isEmpty() && !SMTP_ACCOUNT.isEmpty())
    SMTP_PASSWORD = MailPasswordForRun(QStringLiteral("SMTP"), SMTP_SERVER, SMTP_ACCOUNT);
  // Built after the password question, as it copies SMTP_PASSWORD.
  mail::TMailServer server = SmtpServer();
  mail::SendMail(server, SMTP_AUTHTYPE != 0, mail::BareAddress(out.From), recipients,
                 mail::BuildMessage(out, date));
  m_.Label1->setText(QStringLiteral("Email was sent"));
}

// Packs every entry of the list into the file named in Edit20. Returns false if the name is blank
// or its folder does not exist, and throws if an entry has no file and cannot be saved.
bool TMailPanel::ZipAttachments() {
  const QString zip = Edit20->text();
  // Only the folder part is checked: for "out/files.zip" it is "out". A name without a slash has
  // no folder to check and lies in the current folder.
  const qsizetype slash = zip.lastIndexOf(QLatin1Char('/'));
  if (zip.trimmed().isEmpty() || (slash >= 0 && !QFileInfo(zip.left(slash)).isDir())) return false;
  QStringList files;
  for (int i = 0; i < ListBox6->count(); ++i) {
    QListWidgetItem* item = ListBox6->item(i);
    QString path = item->data(kPathRole).toString();
    if (path.isEmpty()) {
      // An attachment of the message being forwarded is saved first, inside the attachment folder.
      path = SaveMessageAttachment(item->text());
      if (!path.isEmpty()) item->setData(kPathRole, path);
    }
    if (path.isEmpty())
      throw mail::EMailError("The attachment " + S(item->text()) + " is not a file that can be read.");
    files << path;
  }
  // Written only after every path has been found, so an entry without a file leaves no half-made
  // zip.
  sharing::ZipFiles(zip, files);
  return true;
}

void TMailPanel::FillToAddresses() {
  const auto to = m_.ToEMailEdits();
  // Each address gets a semicolon after it and blank boxes are skipped: "a", "" and "c" give
  // "a;c;". The first box replaces the text of Edit18 and the others add to it, so the field
  // should be empty beforehand, as it is in EMSendBtnClick.
  if (!to[0]->text().trimmed().isEmpty()) Edit18->setText(to[0]->text() + QLatin1Char(';'));
  for (size_t i = 1; i < to.size(); ++i) {
    if (!to[i]->text().trimmed().isEmpty())
      Edit18->setText(Edit18->text() + to[i]->text() + QLatin1Char(';'));
  }
}

void TMailPanel::AttachBtnClick() {
  ui::FileDialogRequest request;
  request.title = QStringLiteral("Attach File");
  request.filters = {QStringLiteral("All Files (*)")};
  const ui::FileDialogResult r = ui::Ui().OpenFile(&m_, request);
  if (!r.accepted || r.path.isEmpty()) return;
  const QString path = QFileInfo(r.path).absoluteFilePath();
  auto* item = new QListWidgetItem(path, ListBox6);
  // The absolute path goes both on display and into the item data, which marks the entry as a file
  // on disk.
  item->setData(kPathRole, path);
}

void TMailPanel::DellAttBtnClick() {
  if (ListBox6->count() == 0 || !ListBox6->currentItem()) return;
  // Removes the entry from the list only; a file on disk stays. takeItem hands the item over to
  // the caller, so it is deleted here.
  delete ListBox6->takeItem(ListBox6->currentRow());
}

void TMailPanel::Edit20DblClick() {
  ui::FileDialogRequest request;
  request.title = QStringLiteral("Zip File");
  request.filters = {QStringLiteral("Zip Files (*.zip)")};
  const ui::FileDialogResult r = ui::Ui().OpenFile(&m_, request);
  if (!r.accepted) return;
  // Adds the extension when it is absent, in either case of letters: "docs" becomes "docs.zip" and
  // "docs.ZIP" stays.
  Edit20->setText(
      r.path.endsWith(QLatin1String(".zip"), Qt::CaseInsensitive) ? r.path : r.path + QStringLiteral(".zip"));
}

void TMailPanel::EMAddressClick() {
  // Without an address book window the button does nothing.
  if (EMailAddr1) {
    EMailAddr1->show();
    EMailAddr1->raise();
  }
}

}  // namespace app
