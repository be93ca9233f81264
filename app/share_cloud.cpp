// The cloud side of the Share Files tab: the mail service in the mail panel (list, show as plain text,
// delete on the server, send with attachments) and the cloud storage box (folder tree, download,
// upload). Every address, the client id and the secret are the user's own (Cloud.ini); tokens live in
// owner-only files of the per-user configuration folder and go when the program ends.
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
  explicit TCloudBusy(TTesselyn1& m) : m_(m) {
    m_.SetCloudBusy(true);
    QApplication::setOverrideCursor(Qt::WaitCursor);
  }
  ~TCloudBusy() {
    QApplication::restoreOverrideCursor();
    m_.SetCloudBusy(false);
  }
  TCloudBusy(const TCloudBusy&) = delete;
  TCloudBusy& operator=(const TCloudBusy&) = delete;

 private:
  TTesselyn1& m_;
};

QString Argb(quint32 argb) {
  return QStringLiteral("color: #%1;").arg(argb & 0xFFFFFF, 6, 16, QLatin1Char('0'));
}

// "a, b" (a header's list) as the edits show it: "a;b".
QString Semicolons(const std::string& list) {
  QStringList out;
  for (const std::string& a : mail::SplitAddressList(list)) out << Q(a);
  return out.join(QLatin1Char(';'));
}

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

cloud::TDriveItem ItemOf(const QTreeWidgetItem* node) {
  cloud::TDriveItem item;
  item.Id = S(node->data(0, kIdRole).toString());
  item.Name = S(node->text(0));
  item.IsFolder = node->data(0, kFolderRole).toBool();
  item.Size = node->data(0, kSizeRole).toLongLong();
  return item;
}

}  // namespace

QString TTesselyn1::CloudSettingsFile() const {
  return CLOUD_SETTINGS_FILE.isEmpty() ? Q(cloud::UserConfigFolder()) + QStringLiteral("/Cloud.ini")
                                       : CLOUD_SETTINGS_FILE;
}

cloud::TCloudSettings TTesselyn1::CloudSettings() const {
  return cloud::ReadCloudSettings(S(CloudSettingsFile()));
}

QString TTesselyn1::MissingApplicationIdText(const QString& component) const {
  return QStringLiteral(
             "Please provide a valid application ID for the %1 component\n\nThe application ID is the "
             "key ClientId (with ClientSecret beside it) of the section [Google] in %2.")
      .arg(component, CloudSettingsFile());
}

QString TTesselyn1::CloudTokenFile(const char* name) const {
  const QString folder = CLOUD_TOKEN_FOLDER.isEmpty() ? Q(cloud::UserConfigFolder()) : CLOUD_TOKEN_FOLDER;
  return folder + QLatin1Char('/') + QLatin1String(name);
}

void TTesselyn1::RemoveCloudTokens() {
  for (const char* name : {"google_tokens.json", "gdrive_tokens.json"}) {
    std::error_code ec;
    std::filesystem::remove(S(CloudTokenFile(name)), ec);
  }
}

void TTesselyn1::SetCloudBusy(bool busy) {
  CLOUD_BUSY = busy;
  SetMailBusy(busy);
  for (QPushButton* b : {EMGMailBtn, TCConnectBtn, TGSheetsBtn2}) {
    if (b) b->setEnabled(!busy);
  }
  const bool connected = TCConnectBtn && TCConnectBtn->text() == QLatin1String("DisConnect");
  if (TCUploadBtn) TCUploadBtn->setEnabled(!busy && connected);
  if (TCDwnLdBtn) {
    const QTreeWidgetItem* node = TreeView2 ? TreeView2->currentItem() : nullptr;
    TCDwnLdBtn->setEnabled(!busy && connected && node && !node->data(0, kIdRole).toString().isEmpty() &&
                           !node->data(0, kFolderRole).toBool());
  }
}

bool TTesselyn1::SignIn(cloud::TOAuthClient& client, int port) {
  client.LoadTokens();
  if (client.HasTokens()) return true;
  const std::function<void(const std::string&)> open =
      OpenConsentPage ? OpenConsentPage : [](const std::string& url) {
        QDesktopServices::openUrl(QUrl(QString::fromStdString(url)));
      };
  Label1->setText(QStringLiteral("Waiting for the sign-in in the browser..."));
  client.Authorize(
      CLOUD_REDIRECT_PORT >= 0 ? CLOUD_REDIRECT_PORT : port, open,
      [] {
        QApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
        return true;
      },
      CLOUD_SIGNIN_TIMEOUT);
  return client.HasTokens();
}

QWidget* TTesselyn1::BuildCloudBox() {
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
  TCUploadBtn->setEnabled(false);
  TCDwnLdBtn->setEnabled(false);
  v->addLayout(buttons);
  auto* info = new QGridLayout;
  FileName = new QLabel;
  Created = new QLabel;
  Size = new QLabel;
  int row = 0;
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
  connect(TreeView2, &QTreeWidget::currentItemChanged, this, ui::Guard([this] { TreeView2Change(); }));
  return box;
}

// --- The mail service ---

void TTesselyn1::EMGMailBtnClick() {
  if (CLOUD_BUSY) return;
  const cloud::TCloudSettings settings = CloudSettings();
  if (settings.ClientId.empty()) {
    ui::ShowMessage(this, MissingApplicationIdText(QStringLiteral("client")));
    return;
  }
  std::vector<std::string> scopes;
  for (const char* s : {"/auth/userinfo.profile", "/auth/userinfo.email", "/auth/gmail.send",
                        "/auth/gmail.modify", "/auth/gmail.compose", "/auth/gmail.readonly"}) {
    scopes.push_back(settings.ScopeBase + s);
  }
  // Delete removes a message on the server for good, which only the full mail access allows.
  if (!settings.MailScope.empty()) scopes.push_back(settings.MailScope);
  CloudGMail1 =
      std::make_unique<cloud::TOAuthClient>(settings, scopes, S(CloudTokenFile("google_tokens.json")));
  bool signedIn = false;
  {
    const TCloudBusy busy(*this);
    signedIn = SignIn(*CloudGMail1, 8882);
  }
  Label1->setText(QStringLiteral("GMail Account Selected."));
  EMGMailBtn->setStyleSheet(Argb(0xFFFF0000));
  if (signedIn) {
    CloudGMail1ReceivedAccessToken();
    EMRecvBtnClick();
  }
}

void TTesselyn1::CloudGMail1ReceivedAccessToken() { USEGMAIL_FLG = true; }

void TTesselyn1::ListGMailInbox() {
  if (!CloudGMail1) throw cloud::ECloudError("Press GMail to sign in to the mail service first.");
  {
    const TCloudBusy busy(*this);
    GMailList = cloud::TGmailClient(*CloudGMail1, CloudGMail1->Settings().GmailUrl)
                    .ListMessages("INBOX", NUMEMAIL_READ);
  }
  StringGrid4->setUpdatesEnabled(false);
  StringGrid4->clearContents();
  StringGrid4->setRowCount(1);
  StringGrid4->setItem(0, 0, new QTableWidgetItem(QStringLiteral("Date")));
  StringGrid4->setItem(0, 1, new QTableWidgetItem(QStringLiteral("From")));
  StringGrid4->setItem(0, 2, new QTableWidgetItem(QStringLiteral("Subject")));
  for (const cloud::TGmailMessage& m : GMailList) {
    const int r = StringGrid4->rowCount();
    StringGrid4->insertRow(r);
    StringGrid4->setItem(r, 0, new QTableWidgetItem(Q(m.Message.DateText)));
    StringGrid4->setItem(r, 1, new QTableWidgetItem(Q(m.Message.From)));
    StringGrid4->setItem(r, 2, new QTableWidgetItem(Q(m.Message.Subject)));
  }
  StringGrid4->setUpdatesEnabled(true);
  if (StringGrid4->rowCount() > 1) {
    StringGrid4->setCurrentCell(1, 0);
    ShowGMailMessage();
  }
  ApplyStyleColors();
}

void TTesselyn1::ShowGMailMessage() {
  const int r = StringGrid4->currentRow();
  if (StringGrid4->rowCount() <= 1 || r < 1 || r > static_cast<int>(GMailList.size())) return;
  const mail::TMailMessage& m = GMailList[static_cast<size_t>(r - 1)].Message;
  Msg = m;
  Edit15->setText(Q(m.From));
  Edit18->setText(Semicolons(m.To));
  Edit16->setText(Semicolons(m.Cc));
  Edit17->setText(Q(m.Subject));
  // Plain text only: an HTML message is turned into text, never rendered or handed to a browser.
  Memo4->setPlainText(Q(sharing::MessagePlainText(m)));
  ListBox6->clear();
  for (const mail::TMailPart& p : m.Parts) {
    if (p.IsAttachment) ListBox6->addItem(Q(p.FileName));
  }
}

void TTesselyn1::DeleteGMailMessage() {
  const int r = StringGrid4->currentRow();
  if (r < 1 || r > static_cast<int>(GMailList.size()) || !CloudGMail1) return;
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
  Label1->setText(QStringLiteral("The message was deleted."));
}

void TTesselyn1::SendGMailMessage() {
  if (Edit18->text().isEmpty() && Edit16->text().isEmpty()) return;
  if (!CloudGMail1) throw cloud::ECloudError("Press GMail to sign in to the mail service first.");
  sharing::TCloudDraft d;
  d.From = S(FROM_EMAIL);
  d.Subject = S(Edit17->text());
  for (const QString& line : Memo4->toPlainText().split(QLatin1Char('\n'))) d.BodyLines.push_back(S(line));
  std::string to = S(Edit18->text()), cc = S(Edit16->text());
  d.To = sharing::SplitRecipients(to);
  d.Cc = sharing::SplitRecipients(cc);
  Edit18->setText(Q(to));
  Edit16->setText(Q(cc));
  for (int i = 0; i < ListBox6->count(); ++i) {
    const QString path = ListBox6->item(i)->data(Qt::UserRole + 1).toString();
    // Only files the user chose or saved: a bare name from a message never picks a local file.
    if (path.isEmpty())
      throw cloud::ECloudError("The attachment " + S(ListBox6->item(i)->text()) +
                               " is not a file that can be read.");
    d.Attachments.push_back(S(path));
  }
  const TCloudBusy busy(*this);
  try {
    cloud::TGmailClient(*CloudGMail1, CloudGMail1->Settings().GmailUrl)
        .SendMessage(
            sharing::BuildCloudMessage(d, S(QDateTime::currentDateTime().toString(Qt::RFC2822Date))));
    Label1->setText(QStringLiteral("Email was sent"));
    Label1->setStyleSheet(Argb(0xFF008000));
  } catch (const std::exception& e) {
    Label1->setText(QStringLiteral("Error sending email"));
    Label1->setStyleSheet(Argb(0xFFFF0000));
    Label1->setToolTip(Q(e.what()));
  }
}

// --- Cloud storage ---

void TTesselyn1::TCConnectBtnClick() {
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
    ui::ShowMessage(this, MissingApplicationIdText(QStringLiteral("Storage")));
    return;
  }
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

void TTesselyn1::CloudGDrive1ReceivedAccessToken() {
  FillCloudTree();
  TreeView2->setCurrentItem(nullptr);
  TCConnectBtn->setText(QStringLiteral("DisConnect"));
  SetCloudBusy(false);
}

void TTesselyn1::FillCloudTree() {
  cloud::TDriveItem root;
  {
    const TCloudBusy busy(*this);
    const cloud::TCloudSettings& s = CloudGDrive1->Settings();
    root = cloud::TDriveClient(*CloudGDrive1, s.DriveUrl, s.DriveUploadUrl).Tree();
  }
  TreeView2->setUpdatesEnabled(false);
  TreeView2->clear();
  TreeView2->setRootIsDecorated(true);
  AddDriveItems(nullptr, TreeView2, root);
  TreeView2->setUpdatesEnabled(true);
  ColorCloudTree();
}

void TTesselyn1::ColorCloudTree() {
  TreeView2->expandAll();
  const QColor color = QColor::fromRgba(FONT_COLOR);
  std::function<void(QTreeWidgetItem*)> paint = [&](QTreeWidgetItem* n) {
    n->setFont(0, TreeView2->font());
    n->setForeground(0, color);
    for (int i = 0; i < n->childCount(); ++i) paint(n->child(i));
  };
  for (int i = 0; i < TreeView2->topLevelItemCount(); ++i) paint(TreeView2->topLevelItem(i));
}

void TTesselyn1::TreeView2Change() {
  if (TCConnectBtn && TCConnectBtn->text() == QLatin1String("DisConnect")) ShowCloudFileInfo();
}

void TTesselyn1::ShowCloudFileInfo() {
  const QTreeWidgetItem* node = TreeView2->currentItem();
  if (!node || node->data(0, kIdRole).toString().isEmpty()) {
    TCDwnLdBtn->setEnabled(false);
    return;
  }
  FileName->setText(node->text(0));
  QString when = node->data(0, kCreatedRole).toString();
  if (when.isEmpty()) when = node->data(0, kModifiedRole).toString();
  const QDateTime dt = QDateTime::fromString(when, Qt::ISODateWithMs);
  Created->setText(dt.isValid()
                       ? QLocale::system().toString(dt.toLocalTime().date(), QLocale::ShortFormat) +
                             QLatin1Char(' ') +
                             QLocale::system().toString(dt.toLocalTime().time(), QLocale::ShortFormat)
                       : QString());
  Size->setText(QString::number(node->data(0, kSizeRole).toLongLong()));
  TCDwnLdBtn->setEnabled(!CLOUD_BUSY && !node->data(0, kFolderRole).toBool());
}

void TTesselyn1::TCDwnLdBtnClick() {
  const QTreeWidgetItem* node = TreeView2->currentItem();
  if (CLOUD_BUSY || !CloudGDrive1 || !node || node->data(0, kFolderRole).toBool()) return;
  const cloud::TDriveItem item = ItemOf(node);
  // The dialog proposes the name's safe base name inside the received-files folder the user chose in
  // Options (the program's own folder while none is set).
  const QString safe = Q(rtl::SafeBaseName(item.Name));
  if (safe.isEmpty())
    throw cloud::ECloudError("The file's name cannot be used for a file here; nothing was written.");
  const QString folder = SENDFILE_PATH.trimmed().isEmpty() ? DWNLD_PATH : SENDFILE_PATH;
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
  const ui::FileDialogResult chosen = ui::Ui().SaveFile(this, req);
  if (!chosen.accepted) return;
  const TCloudBusy busy(*this);
  const cloud::TCloudSettings& s = CloudGDrive1->Settings();
  cloud::TDriveClient drive(*CloudGDrive1, s.DriveUrl, s.DriveUploadUrl);
  sharing::DownloadToPath(drive, item, S(chosen.path));
  Label1->setText(QStringLiteral("File ") + node->text(0) + QStringLiteral(" downloaded"));
}

void TTesselyn1::TCUploadBtnClick() {
  QTreeWidgetItem* node = TreeView2->currentItem();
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
  const ui::FileDialogResult chosen = ui::Ui().OpenFile(this, req);
  if (!chosen.accepted || !node) return;
  const QStringList files = chosen.Files();
  for (qsizetype i = 0; i < files.size(); ++i) {
    const QString name = QFileInfo(files[i]).fileName();
    try {
      const TCloudBusy busy(*this);
      const cloud::TCloudSettings& s = CloudGDrive1->Settings();
      cloud::TDriveClient drive(*CloudGDrive1, s.DriveUrl, s.DriveUploadUrl);
      sharing::UploadFile(drive, folder, S(files[i]));
    } catch (const std::exception& e) {
      QStringList left;
      for (qsizetype k = i; k < files.size(); ++k) left << QFileInfo(files[k]).fileName();
      throw cloud::ECloudError(std::string(e.what()) +
                               " Not uploaded: " + S(left.join(QStringLiteral(", "))) + ".");
    }
    // The tree shows each file as soon as it is there.
    FillCloudTree();
    Label1->setText(QStringLiteral("File ") + name + QStringLiteral(" uploaded"));
  }
}

void TTesselyn1::TShrDelBtnClick() {
  const QTreeWidgetItem* node = TreeView2->currentItem();
  if (CLOUD_BUSY) return;
  if (!CloudGDrive1 || TCConnectBtn->text() != QLatin1String("DisConnect") || !node ||
      node->data(0, kIdRole).toString().isEmpty() || node->data(0, kFolderRole).toBool()) {
    ui::ShowMessage(this, QStringLiteral("Connect to the cloud storage and choose a file to delete."));
    return;
  }
  const QString name = node->text(0);
  if (!ui::AskYesNo(this, QStringLiteral("Delete \"%1\" from the cloud storage?").arg(name))) return;
  {
    const TCloudBusy busy(*this);
    const cloud::TCloudSettings& s = CloudGDrive1->Settings();
    cloud::TDriveClient(*CloudGDrive1, s.DriveUrl, s.DriveUploadUrl)
        .Delete(S(node->data(0, kIdRole).toString()));
  }
  // Deleted on the server: the tree is read again.
  FillCloudTree();
  Label1->setText(QStringLiteral("File ") + name + QStringLiteral(" deleted"));
}

}  // namespace app
