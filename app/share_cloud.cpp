// The cloud side of the Share Files tab: the mail service in the mail panel (list, show as plain text,
// delete on the server, send with attachments) and the cloud storage box (folder tree, download,
// upload). Every address, the client id and the secret are the user's own (Cloud.ini); tokens live in
// owner-only files of the per-user configuration folder and go when the program ends.
#include "app/share_cloud.h"

#include <QApplication>
#include <QDateTime>
#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QLocale>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QTreeWidget>
#include <QUrl>
#include <QVBoxLayout>
#include <filesystem>

#include "app/mail_panel.h"
#include "app/qt_text.h"
#include "app/tesselyn_m.h"
#include "platform/cloud/cloud_error.h"
#include "platform/cloud/drive.h"
#include "platform/rtl/safe_file_name.h"
#include "platform/ui/exception_box.h"
#include "platform/ui/ui_service.h"
#include "sharing/cloud_share.h"

namespace app {

namespace {

// Data kept on column 0 of each tree node. AddDriveItems writes all of the roles, so the other
// methods can work from a node alone, without the drive item it came from.
enum TCloudRole {
  kIdRole = Qt::UserRole + 10,
  kFolderRole,
  kParentRole,
  kSizeRole,
  kCreatedRole,
  kModifiedRole
};

// Disables the cloud and mail buttons while an operation runs, and puts them back however it ends.
class TCloudBusy {
 public:
  // These objects must not be nested. The busy state is a plain flag, not a counter, so the end of
  // an inner object would enable the buttons while the outer operation still runs. That is why
  // callers close the block of one before they call a method that makes its own, such as
  // FillCloudTree or ListGMailInbox.
  explicit TCloudBusy(TShareCloud& m) : m_(m) {
    m_.SetCloudBusy(true);
    QApplication::setOverrideCursor(Qt::WaitCursor);
  }
  ~TCloudBusy() {
    QApplication::restoreOverrideCursor();
    m_.SetCloudBusy(false);
  }
  // A copy would restore the cursor and the buttons a second time.
  TCloudBusy(const TCloudBusy&) = delete;
  TCloudBusy& operator=(const TCloudBusy&) = delete;

 private:
  TShareCloud& m_;
};

// Drops the alpha byte and pads to six digits: 0xFF008000 gives "color: #008000;".
QString Argb(quint32 argb) {
  return QStringLiteral("color: #%1;").arg(argb & 0xFFFFFF, 6, 16, QLatin1Char('0'));
}

// "a, b" (a header's list) as the edits show it: "a;b".
QString Semicolons(const std::string& list) {
  QStringList out;
  for (const std::string& a : mail::SplitAddressList(list)) out << Q(a);
  return out.join(QLatin1Char(';'));
}

// Adds the children of a folder and then goes down into each of them. A null parent puts the nodes
// at the top level; the folder passed in gets no node itself, but its id is kept as the parent of
// its children, so an upload beside a top-level file still finds its folder.
void AddDriveItems(QTreeWidgetItem* parent, QTreeWidget* tree, const cloud::TDriveItem& folder) {
  for (const cloud::TDriveItem& item : folder.Children) {
    auto* node = parent ? new QTreeWidgetItem(parent) : new QTreeWidgetItem(tree);
    node->setText(0, Q(item.Name));
    node->setData(0, kIdRole, Q(item.Id));
    node->setData(0, kFolderRole, item.IsFolder);
    node->setData(0, kParentRole, Q(folder.Id));
    node->setData(0, kSizeRole, static_cast<qlonglong>(item.Size));
    node->setData(0, kCreatedRole, Q(item.Created));
    node->setData(0, kModifiedRole, Q(item.Modified));
    AddDriveItems(node, tree, item);
  }
}

// Restores only the id, name, kind and size. Dates and children stay empty.
cloud::TDriveItem ItemOf(const QTreeWidgetItem* node) {
  cloud::TDriveItem item;
  item.Id = S(node->data(0, kIdRole).toString());
  item.Name = S(node->text(0));
  item.IsFolder = node->data(0, kFolderRole).toBool();
  item.Size = node->data(0, kSizeRole).toLongLong();
  return item;
}

}  // namespace

TShareCloud::TShareCloud(TTesselyn1& main) : m_(main) {}

TShareCloud::~TShareCloud() = default;

// A path set in CLOUD_SETTINGS_FILE takes precedence over the file in the user's configuration
// folder.
QString TShareCloud::CloudSettingsFile() const {
  return CLOUD_SETTINGS_FILE.isEmpty() ? Q(cloud::UserConfigFolder()) + QStringLiteral("/Cloud.ini")
                                       : CLOUD_SETTINGS_FILE;
}

cloud::TCloudSettings TShareCloud::CloudSettings() const {
  // Read anew at each call, so a changed file counts from the next sign-in without a restart. A
  // client that already exists keeps the settings it was made with.
  return cloud::ReadCloudSettings(S(CloudSettingsFile()));
}

QString TShareCloud::MissingApplicationIdText(const QString& component) const {
  return QStringLiteral(
             "Please provide a valid application ID for the %1 component\n\nThe application ID is the "
             "key ClientId (with ClientSecret beside it) of the section [Google] in %2.")
      .arg(component, CloudSettingsFile());
}

QString TShareCloud::CloudTokenFile(const char* name) const {
  const QString folder = CLOUD_TOKEN_FOLDER.isEmpty() ? Q(cloud::UserConfigFolder()) : CLOUD_TOKEN_FOLDER;
  return folder + QLatin1Char('/') + QLatin1String(name);
}

void TShareCloud::RemoveCloudTokens() {
  // The names must match those given to CloudTokenFile at the two sign-ins, or a token file would
  // stay behind.
  for (const char* name : {"google_tokens.json", "gdrive_tokens.json"}) {
    std::error_code ec;
    // The overload with an error code does not throw, so a missing or locked file does not stop
    // the removal of the next one.
    std::filesystem::remove(S(CloudTokenFile(name)), ec);
  }
}

// Works out the state of each button from scratch, so it can also be called with false just to
// refresh them, as after a connect. The buttons may still be null before BuildCloudBox has run.
void TShareCloud::SetCloudBusy(bool busy) {
  CLOUD_BUSY = busy;
  m_.Mail().SetMailBusy(busy);
  for (QPushButton* b : {EMGMailBtn, TCConnectBtn, m_.TGSheetsBtn2}) {
    if (b) b->setEnabled(!busy);
  }
  // The caption of the connect button is the record of the connection. A change to this text must
  // be made everywhere it is compared.
  const bool connected = TCConnectBtn && TCConnectBtn->text() == QLatin1String("DisConnect");
  if (TCUploadBtn) TCUploadBtn->setEnabled(!busy && connected);
  if (TCDwnLdBtn) {
    const QTreeWidgetItem* node = m_.TreeView2 ? m_.TreeView2->currentItem() : nullptr;
    // Download needs a selected node that has an id and is not a folder; ShowCloudFileInfo applies
    // the same rule when the selection changes.
    TCDwnLdBtn->setEnabled(!busy && connected && node && !node->data(0, kIdRole).toString().isEmpty() &&
                           !node->data(0, kFolderRole).toBool());
  }
}

// Tokens found in the file end the sign-in at once, with no browser. Otherwise the consent page is
// opened, and the call returns only when Authorize is done.
bool TShareCloud::SignIn(cloud::TOAuthClient& client, int port) {
  client.LoadTokens();
  if (client.HasTokens()) return true;
  // OpenConsentPage, when set, replaces the desktop's browser.
  const std::function<void(const std::string&)> open =
      OpenConsentPage ? OpenConsentPage : [](const std::string& url) {
        QDesktopServices::openUrl(QUrl(QString::fromStdString(url)));
      };
  m_.Label1->setText(QStringLiteral("Waiting for the sign-in in the browser..."));
  client.Authorize(
      CLOUD_REDIRECT_PORT >= 0 ? CLOUD_REDIRECT_PORT : port, open,
      [] {
        // Keeps the window painted during the wait. User input is left out, so no click can start
        // something else in the middle of the sign-in.
        QApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
        return true;
      },
      CLOUD_SIGNIN_TIMEOUT);
  return client.HasTokens();
}

// The box is returned without a parent, so the caller has to place it in a layout. TreeView2 must
// exist by then, because its selection signal is connected at the end.
QWidget* TShareCloud::BuildCloudBox() {
  auto* box = new QGroupBox(QStringLiteral("Cloud Storage Services"));
  box->setObjectName(QStringLiteral("CloudBox"));
  auto* v = new QVBoxLayout(box);
  auto* buttons = new QHBoxLayout;
  auto button = [&](const char* name, const QString& text, const QString& hint) {
    auto* b = new QPushButton(text);
    b->setObjectName(QLatin1String(name));
    b->setToolTip(hint);
    buttons->addWidget(b);
    return b;
  };
  TCConnectBtn = button("TCConnectBtn", QStringLiteral("Connect"),
                        QStringLiteral("Connect to Selected Cloud Storage Service"));
  TCUploadBtn = button("TCUploadBtn", QStringLiteral("Upload"),
                       QStringLiteral("Upload File Selected from Computer or Device to Cloud Services"));
  TCDwnLdBtn = button("TCDwnLdBtn", QStringLiteral("Download"),
                      QStringLiteral("Download selected file on View Below to your Disk."));
  // Both stay off until a connection is made, since neither has a meaning without a signed-in
  // client.
  TCUploadBtn->setEnabled(false);
  TCDwnLdBtn->setEnabled(false);
  v->addLayout(buttons);
  auto* info = new QGridLayout;
  FileName = new QLabel;
  Created = new QLabel;
  Size = new QLabel;
  int row = 0;
  // The caption and the value of a pair share one grid row; the row number moves on only with the
  // second addWidget.
  for (auto [caption, label] : {std::pair{"Name:", FileName}, {"Created:", Created}, {"Size:", Size}}) {
    label->setObjectName(label == FileName  ? QStringLiteral("FileName")
                         : label == Created ? QStringLiteral("Created")
                                            : QStringLiteral("Size"));
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    info->addWidget(new QLabel(QLatin1String(caption)), row, 0);
    info->addWidget(label, row++, 1);
  }
  v->addLayout(info);
  // The mail service's button sits with the mail buttons.
  EMGMailBtn = new QPushButton(QStringLiteral("GMail"));
  EMGMailBtn->setObjectName(QStringLiteral("EMGMailBtn"));
  EMGMailBtn->setToolTip(QStringLiteral("Send and Receive EMail using GMail Accounts."));
  v->addWidget(EMGMailBtn);

  connect(TCConnectBtn, &QPushButton::clicked, this, ui::Guard([this] { TCConnectBtnClick(); }));
  connect(TCUploadBtn, &QPushButton::clicked, this, ui::Guard([this] { TCUploadBtnClick(); }));
  connect(TCDwnLdBtn, &QPushButton::clicked, this, ui::Guard([this] { TCDwnLdBtnClick(); }));
  connect(EMGMailBtn, &QPushButton::clicked, this, ui::Guard([this] { EMGMailBtnClick(); }));
  connect(m_.TreeView2, &QTreeWidget::currentItemChanged, this, ui::Guard([this] { TreeView2Change(); }));
  return box;
}

// --- The mail service ---

void TShareCloud::EMGMailBtnClick() {
  // The sign-in handles events while it waits, so the flag is tested here as well as shown by the
  // disabled button.
  if (CLOUD_BUSY) return;
  const cloud::TCloudSettings settings = CloudSettings();
  if (settings.ClientId.empty()) {
    ui::ShowMessage(&m_, MissingApplicationIdText(QStringLiteral("client")));
    return;
  }
  std::vector<std::string> scopes;
  for (const char* s : {"/auth/userinfo.profile", "/auth/userinfo.email", "/auth/gmail.send",
                        "/auth/gmail.modify", "/auth/gmail.compose", "/auth/gmail.readonly"}) {
    // Each scope is the configured base followed by the path, so the list follows the settings
    // file if the base changes.
    scopes.push_back(settings.ScopeBase + s);
  }
  // Delete removes a message on the server for good, which only the full mail access allows.
  if (!settings.MailScope.empty()) scopes.push_back(settings.MailScope);
  // Replaces the client of an earlier sign-in. The new one is kept even when the sign-in fails, so
  // the methods below test for a client, not for a completed sign-in.
  CloudGMail1 =
      std::make_unique<cloud::TOAuthClient>(settings, scopes, S(CloudTokenFile("google_tokens.json")));
  bool signedIn = false;
  {
    // The block ends the busy state before the mail is fetched, because the listing sets its own.
    const TCloudBusy busy(*this);
    signedIn = SignIn(*CloudGMail1, 8882);
  }
  m_.Label1->setText(QStringLiteral("GMail Account Selected."));
  EMGMailBtn->setStyleSheet(Argb(0xFFFF0000));
  if (signedIn) {
    // The flag is set before the first receive, which follows at once.
    CloudGMail1ReceivedAccessToken();
    m_.Mail().EMRecvBtnClick();
  }
}

void TShareCloud::CloudGMail1ReceivedAccessToken() { m_.USEGMAIL_FLG = true; }

// Fetches the inbox and rebuilds the grid from it. Row 0 holds the headings and row r shows
// GMailList[r - 1]; the methods that show and delete a message rely on this, so the list and the
// grid must change together.
void TShareCloud::ListGMailInbox() {
  if (!CloudGMail1) throw cloud::ECloudError("Press GMail to sign in to the mail service first.");
  {
    const TCloudBusy busy(*this);
    // The request comes before the grid is touched. If it throws, the old list and the old rows
    // are both still there and still match.
    GMailList = cloud::TGmailClient(*CloudGMail1, CloudGMail1->Settings().GmailUrl)
                    .ListMessages("INBOX", m_.NUMEMAIL_READ);
  }
  m_.StringGrid4->setUpdatesEnabled(false);
  m_.StringGrid4->clearContents();
  // Cutting the grid to one row drops the old messages and leaves room for the headings.
  m_.StringGrid4->setRowCount(1);
  m_.StringGrid4->setItem(0, 0, new QTableWidgetItem(QStringLiteral("Date")));
  m_.StringGrid4->setItem(0, 1, new QTableWidgetItem(QStringLiteral("From")));
  m_.StringGrid4->setItem(0, 2, new QTableWidgetItem(QStringLiteral("Subject")));
  for (const cloud::TGmailMessage& m : GMailList) {
    const int r = m_.StringGrid4->rowCount();
    m_.StringGrid4->insertRow(r);
    m_.StringGrid4->setItem(r, 0, new QTableWidgetItem(Q(m.Message.DateText)));
    m_.StringGrid4->setItem(r, 1, new QTableWidgetItem(Q(m.Message.From)));
    m_.StringGrid4->setItem(r, 2, new QTableWidgetItem(Q(m.Message.Subject)));
  }
  m_.StringGrid4->setUpdatesEnabled(true);
  if (m_.StringGrid4->rowCount() > 1) {
    // Row 1 is the first message. With an empty inbox only the headings remain, and nothing is
    // selected.
    m_.StringGrid4->setCurrentCell(1, 0);
    ShowGMailMessage();
  }
  m_.ApplyStyleColors();
}

void TShareCloud::ShowGMailMessage() {
  const int r = m_.StringGrid4->currentRow();
  // The heading row, no selection (-1) and a row beyond the list are all ignored.
  if (m_.StringGrid4->rowCount() <= 1 || r < 1 || r > static_cast<int>(GMailList.size())) return;
  const mail::TMailMessage& m = GMailList[static_cast<size_t>(r - 1)].Message;
  m_.Mail().Msg = m;
  m_.Mail().Edit15->setText(Q(m.From));
  m_.Mail().Edit18->setText(Semicolons(m.To));
  m_.Mail().Edit16->setText(Semicolons(m.Cc));
  m_.Mail().Edit17->setText(Q(m.Subject));
  // Plain text only: an HTML message is turned into text, never rendered or handed to a browser.
  m_.Mail().Memo4->setPlainText(Q(sharing::MessagePlainText(m)));
  m_.Mail().ListBox6->clear();
  for (const mail::TMailPart& p : m.Parts) {
    // Only the name is stored, without a path. SendGMailMessage refuses such an entry until a path
    // has been set on it.
    if (p.IsAttachment) m_.Mail().ListBox6->addItem(Q(p.FileName));
  }
}

void TShareCloud::DeleteGMailMessage() {
  // The row picks the message as in the listing: row 3 deletes GMailList[2].
  const int r = m_.StringGrid4->currentRow();
  if (r < 1 || r > static_cast<int>(GMailList.size()) || !CloudGMail1) return;
  // Tested before the request, so a missing permission is explained with the key to set and
  // nothing is sent to the server.
  if (CloudGMail1->Settings().MailScope.empty())
    throw cloud::ECloudError(
        "A message is deleted on the server only with the full mail access: set MailScope in the section "
        "[Google] of " +
        S(CloudSettingsFile()) + " and sign in again with GMail. Nothing was deleted.");
  {
    const TCloudBusy busy(*this);
    cloud::TGmailClient(*CloudGMail1, CloudGMail1->Settings().GmailUrl)
        .DeleteMessage(GMailList[static_cast<size_t>(r - 1)].Id);
  }
  // Deleted on the server: the new listing no longer has it.
  ListGMailInbox();
  m_.Label1->setText(QStringLiteral("The message was deleted."));
}

// Collects the whole draft from the mail panel before anything is sent. A missing sign-in or an
// unusable attachment throws and sends nothing, while a failure of the sending itself is caught
// and shown in the label. With both To and Cc empty it returns without a word.
void TShareCloud::SendGMailMessage() {
  if (m_.Mail().Edit18->text().isEmpty() && m_.Mail().Edit16->text().isEmpty()) return;
  if (!CloudGMail1) throw cloud::ECloudError("Press GMail to sign in to the mail service first.");
  sharing::TCloudDraft d;
  d.From = S(m_.FROM_EMAIL);
  d.Subject = S(m_.Mail().Edit17->text());
  for (const QString& line : m_.Mail().Memo4->toPlainText().split(QLatin1Char('\n')))
    d.BodyLines.push_back(S(line));
  std::string to = S(m_.Mail().Edit18->text()), cc = S(m_.Mail().Edit16->text());
  d.To = sharing::SplitRecipients(to);
  d.Cc = sharing::SplitRecipients(cc);
  // The edits get back the lists as SplitRecipients leaves them, so the user sees the text that
  // was used.
  m_.Mail().Edit18->setText(Q(to));
  m_.Mail().Edit16->setText(Q(cc));
  for (int i = 0; i < m_.Mail().ListBox6->count(); ++i) {
    // The path sits in a role of its own, apart from the visible name.
    const QString path = m_.Mail().ListBox6->item(i)->data(Qt::UserRole + 1).toString();
    // Only files the user chose or saved: a bare name from a message never picks a local file.
    if (path.isEmpty())
      throw cloud::ECloudError("The attachment " + S(m_.Mail().ListBox6->item(i)->text()) +
                               " is not a file that can be read.");
    d.Attachments.push_back(S(path));
  }
  // Stands outside the try block, so the buttons come back after the outcome has been shown, in
  // either case.
  const TCloudBusy busy(*this);
  try {
    cloud::TGmailClient(*CloudGMail1, CloudGMail1->Settings().GmailUrl)
        .SendMessage(
            sharing::BuildCloudMessage(d, S(QDateTime::currentDateTime().toString(Qt::RFC2822Date))));
    m_.Label1->setText(QStringLiteral("Email was sent"));
    m_.Label1->setStyleSheet(Argb(0xFF008000));
  } catch (const std::exception& e) {
    m_.Label1->setText(QStringLiteral("Error sending email"));
    // The label shows only the short text; the reason for the failure goes into its tooltip.
    m_.Label1->setStyleSheet(Argb(0xFFFF0000));
    m_.Label1->setToolTip(Q(e.what()));
  }
}

// --- Cloud storage ---

void TShareCloud::TCConnectBtnClick() {
  if (CLOUD_BUSY) return;
  if (TCConnectBtn->text() != QLatin1String("Connect")) {
    TCConnectBtn->setText(QStringLiteral("Connect"));
    TCUploadBtn->setEnabled(false);
    TCDwnLdBtn->setEnabled(false);
    if (CloudGDrive1) CloudGDrive1->ClearTokens();
    return;
  }
  const cloud::TCloudSettings settings = CloudSettings();
  if (settings.ClientId.empty()) {
    ui::ShowMessage(&m_, MissingApplicationIdText(QStringLiteral("Storage")));
    return;
  }
  // The storage has its own client, token file and default port, apart from the mail service, so
  // the two can be signed in and out independently.
  CloudGDrive1 = std::make_unique<cloud::TOAuthClient>(
      settings,
      std::vector<std::string>{settings.ScopeBase + "/auth/drive", settings.ScopeBase + "/auth/drive.file"},
      S(CloudTokenFile("gdrive_tokens.json")));
  bool signedIn = false;
  {
    const TCloudBusy busy(*this);
    signedIn = SignIn(*CloudGDrive1, 8889);
  }
  if (signedIn) CloudGDrive1ReceivedAccessToken();
}

// The order matters. The tree is filled first, so a failed listing leaves the caption at
// "Connect". The selection is cleared while the caption still says so, and TreeView2Change ignores
// it.
void TShareCloud::CloudGDrive1ReceivedAccessToken() {
  FillCloudTree();
  m_.TreeView2->setCurrentItem(nullptr);
  TCConnectBtn->setText(QStringLiteral("DisConnect"));
  // The busy object in FillCloudTree ended before the caption changed and so left Upload disabled.
  // This call works out the buttons again with the connection in place.
  SetCloudBusy(false);
}

// Reads the whole folder tree from the server and replaces the nodes. If the request throws, the
// old tree stays as it was.
void TShareCloud::FillCloudTree() {
  cloud::TDriveItem root;
  {
    const TCloudBusy busy(*this);
    const cloud::TCloudSettings& s = CloudGDrive1->Settings();
    root = cloud::TDriveClient(*CloudGDrive1, s.DriveUrl, s.DriveUploadUrl).Tree();
  }
  m_.TreeView2->setUpdatesEnabled(false);
  // Deletes each node, so a node pointer taken before a call to this method must not be used after
  // it.
  m_.TreeView2->clear();
  m_.TreeView2->setRootIsDecorated(true);
  AddDriveItems(nullptr, m_.TreeView2, root);
  m_.TreeView2->setUpdatesEnabled(true);
  ColorCloudTree();
}

void TShareCloud::ColorCloudTree() {
  m_.TreeView2->expandAll();
  const QColor color = QColor::fromRgba(m_.FONT_COLOR);
  // A lambda cannot call itself by its own name without a declared type, hence the std::function
  // for the walk down the tree.
  std::function<void(QTreeWidgetItem*)> paint = [&](QTreeWidgetItem* n) {
    n->setFont(0, m_.TreeView2->font());
    n->setForeground(0, color);
    for (int i = 0; i < n->childCount(); ++i) paint(n->child(i));
  };
  for (int i = 0; i < m_.TreeView2->topLevelItemCount(); ++i) paint(m_.TreeView2->topLevelItem(i));
}

void TShareCloud::TreeView2Change() {
  // Selections count only while connected. The tree may still hold nodes after a disconnect, and
  // they must not enable the download.
  if (TCConnectBtn && TCConnectBtn->text() == QLatin1String("DisConnect")) ShowCloudFileInfo();
}

void TShareCloud::ShowCloudFileInfo() {
  const QTreeWidgetItem* node = m_.TreeView2->currentItem();
  if (!node || node->data(0, kIdRole).toString().isEmpty()) {
    TCDwnLdBtn->setEnabled(false);
    return;
  }
  FileName->setText(node->text(0));
  QString when = node->data(0, kCreatedRole).toString();
  // The time of the last change stands in when the service gave no creation time.
  if (when.isEmpty()) when = node->data(0, kModifiedRole).toString();
  // A text such as 2024-03-05T10:20:30.000Z is read as UTC and shown in local time; one that
  // cannot be parsed leaves the field empty.
  const QDateTime dt = QDateTime::fromString(when, Qt::ISODateWithMs);
  Created->setText(dt.isValid()
                       ? QLocale::system().toString(dt.toLocalTime().date(), QLocale::ShortFormat) +
                             QLatin1Char(' ') +
                             QLocale::system().toString(dt.toLocalTime().time(), QLocale::ShortFormat)
                       : QString());
  Size->setText(QString::number(node->data(0, kSizeRole).toLongLong()));
  // A folder shows its details too, but only a file can be downloaded.
  TCDwnLdBtn->setEnabled(!CLOUD_BUSY && !node->data(0, kFolderRole).toBool());
}

// Asks for a target path and then writes the selected file there. The folder test repeats the
// button's rule, so the method also holds when called in another way.
void TShareCloud::TCDwnLdBtnClick() {
  const QTreeWidgetItem* node = m_.TreeView2->currentItem();
  if (CLOUD_BUSY || !CloudGDrive1 || !node || node->data(0, kFolderRole).toBool()) return;
  // A copy of the node's data, so the download works from values, not from the tree.
  const cloud::TDriveItem item = ItemOf(node);
  // The dialog proposes the name's safe base name inside the received-files folder the user chose in
  // Options (the program's own folder while none is set).
  const QString safe = Q(rtl::SafeBaseName(item.Name));
  if (safe.isEmpty())
    throw cloud::ECloudError("The file's name cannot be used for a file here; nothing was written.");
  const QString folder = m_.SENDFILE_PATH.trimmed().isEmpty() ? m_.DWNLD_PATH : m_.SENDFILE_PATH;
  ui::FileDialogRequest req;
  req.title = QStringLiteral("Download");
  req.initialDir = folder;
  req.fileName = QDir(folder).filePath(safe);
  req.filters = QStringList{
      QStringLiteral("Bitmap (*.bmp)"),     QStringLiteral("Icon (*.ico)"), QStringLiteral("Jpg (*.jpg)"),
      QStringLiteral("Jpeg (*.jpeg)"),      QStringLiteral("Png (*.png)"),  QStringLiteral("Gif (*.gif)"),
      QStringLiteral("Tif (*.tif)"),        QStringLiteral("Wmf (*.wmf)"),  QStringLiteral("Txt (*.txt)"),
      QStringLiteral("Htm (*.htm *.html)"), QStringLiteral("All Files (*)")};
  // The dialog starts on its second filter, and a name typed without an extension becomes a .jpg.
  req.filterIndex = 2;
  req.defaultSuffix = QStringLiteral("jpg");
  const ui::FileDialogResult chosen = ui::Ui().SaveFile(&m_, req);
  if (!chosen.accepted) return;
  // Begins only after the dialog, so the wait cursor does not cover the choice of a path and a
  // cancelled dialog never disables the buttons.
  const TCloudBusy busy(*this);
  const cloud::TCloudSettings& s = CloudGDrive1->Settings();
  cloud::TDriveClient drive(*CloudGDrive1, s.DriveUrl, s.DriveUploadUrl);
  sharing::DownloadToPath(drive, item, S(chosen.path));
  m_.Label1->setText(QStringLiteral("File ") + node->text(0) + QStringLiteral(" downloaded"));
}

void TShareCloud::TCUploadBtnClick() {
  QTreeWidgetItem* node = m_.TreeView2->currentItem();
  if (CLOUD_BUSY || !CloudGDrive1) return;
  // Every file goes into the folder selected when the upload began (or the folder of the file
  // selected), however the tree is refilled on the way.
  const std::string folder =
      !node ? std::string()
            : S(node->data(0, kFolderRole).toBool() ? node->data(0, kIdRole).toString()
                                                    : node->data(0, kParentRole).toString());
  ui::FileDialogRequest req;
  req.title = QStringLiteral("Upload");
  req.filters = QStringList{QStringLiteral("All Files (*)")};
  req.multiSelect = true;
  const ui::FileDialogResult chosen = ui::Ui().OpenFile(&m_, req);
  if (!chosen.accepted || !node) return;
  const QStringList files = chosen.Files();
  for (qsizetype i = 0; i < files.size(); ++i) {
    const QString name = QFileInfo(files[i]).fileName();
    try {
      // Inside the try block, so the busy state has ended before the handler runs and before
      // FillCloudTree starts its own.
      const TCloudBusy busy(*this);
      const cloud::TCloudSettings& s = CloudGDrive1->Settings();
      cloud::TDriveClient drive(*CloudGDrive1, s.DriveUrl, s.DriveUploadUrl);
      sharing::UploadFile(drive, folder, S(files[i]));
    } catch (const std::exception& e) {
      QStringList left;
      // Names the failed file and those after it: if the second of a, b and c fails, the message
      // ends with "Not uploaded: b, c." and a stays on the server.
      for (qsizetype k = i; k < files.size(); ++k) left << QFileInfo(files[k]).fileName();
      throw cloud::ECloudError(std::string(e.what()) +
                               " Not uploaded: " + S(left.join(QStringLiteral(", "))) + ".");
    }
    // The tree shows each file as soon as it is there.
    FillCloudTree();
    m_.Label1->setText(QStringLiteral("File ") + name + QStringLiteral(" uploaded"));
  }
}

// Deletes one file after a question. Folders are refused, so a whole branch cannot be removed with
// one click.
void TShareCloud::TShrDelBtnClick() {
  const QTreeWidgetItem* node = m_.TreeView2->currentItem();
  if (CLOUD_BUSY) return;
  // The client is tested first. It is made only by a click on the connect button, so where it
  // exists the button does too, and its caption can be read.
  if (!CloudGDrive1 || TCConnectBtn->text() != QLatin1String("DisConnect") || !node ||
      node->data(0, kIdRole).toString().isEmpty() || node->data(0, kFolderRole).toBool()) {
    ui::ShowMessage(&m_, QStringLiteral("Connect to the cloud storage and choose a file to delete."));
    return;
  }
  // Copied now, because the refill below deletes the node and the last message still needs the
  // name.
  const QString name = node->text(0);
  if (!ui::AskYesNo(&m_, QStringLiteral("Delete \"%1\" from the cloud storage?").arg(name))) return;
  {
    // The block ends the busy state before FillCloudTree begins its own.
    const TCloudBusy busy(*this);
    const cloud::TCloudSettings& s = CloudGDrive1->Settings();
    cloud::TDriveClient(*CloudGDrive1, s.DriveUrl, s.DriveUploadUrl)
        .Delete(S(node->data(0, kIdRole).toString()));
  }
  // Deleted on the server: the tree is read again.
  FillCloudTree();
  m_.Label1->setText(QStringLiteral("File ") + name + QStringLiteral(" deleted"));
}

}  // namespace app
