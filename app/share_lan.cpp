// The Share Files tab's local-network part: finding and pairing with the other copies of the program,
// sending and receiving files and account lists, and the transfer history.
#include <QComboBox>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>
#include <QTabWidget>
#include <QTimer>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <algorithm>

#include "app/design_file.h"
#include "app/tesselyn_m.h"
#include "platform/lan/settings.h"
#include "platform/rtl/safe_file_name.h"
#include "platform/ui/exception_box.h"
#include "platform/ui/ui_service.h"
#include "sharing/lan_accounts.h"
#include "sharing/lan_history.h"
#include "sharing/lan_receive.h"

namespace app {

namespace {

// The prefix of every profile text of this program on the network.
const QString kProfilePrefix = QStringLiteral("Tesselyn1:");
const QString kManagerText = QStringLiteral("DataReceiverManager1");

QString LanNowText() {
  const QLocale locale;
  const QDateTime now = QDateTime::currentDateTime();
  return locale.toString(now.date(), QLocale::ShortFormat) + QLatin1Char(' ') +
         locale.toString(now.time(), QLocale::LongFormat);
}

// Runs an event handler of the exchange: whatever it throws is shown, never passed to the sockets.
template <class F>
void Shielded(F f) {
  try {
    f();
  } catch (...) {
    ui::ShowException(std::current_exception());
  }
}

}  // namespace

void TTesselyn1::ConnectLanControls() {
  TethMangr1.Text = kManagerText;
  // A run under test may choose the loopback network before the window is shown.
  if (qEnvironmentVariableIsSet("TESSELYN_LAN_LOOPBACK")) TethMangr1.SetNetwork(lan::TLanNetwork::Loopback());
  TethMangr1.OnEndManagersDiscovery = [this](const QList<lan::TTetheringManagerInfo>& managers) {
    Shielded([&] { TethMangr1EndManagersDiscovery(managers); });
  };
  TethMangr1.OnRequestManagerPassword = [this](const lan::TTetheringManagerInfo&, QString& password) {
    Shielded([&] { TethMangr1RequestManagerPassword(password); });
  };
  TethMangr1.OnEndProfilesDiscovery = [this] { Shielded([&] { TethMangr1EndProfilesDiscovery(); }); };
  TethMangr1.OnRemoteManagerShutdown = [this](const lan::TTetheringManagerInfo&) {
    Shielded([&] { TethMangr1RemoteManagerShutdown(); });
  };
  TethMangr1.OnConnectionFault = [this](const lan::TTetheringManagerInfo&, const QString& reason) {
    Shielded([&] { TethMangr1ConnectionFault(reason); });
  };
  TetheringAppProfile1.OnFileOffered = [this](const lan::TFileOffer& offer) {
    lan::TFileDecision d;
    d.Reason = QStringLiteral("The receiver could not take the file");
    Shielded([&] { d = TetheringAppProfile1FileOffered(offer); });
    return d;
  };
  TetheringAppProfile1.OnResourceReceived = [this](const lan::TReceivedResource& r) {
    Shielded([&] { TetheringAppProfile1ResourceReceived(r); });
  };
  TetheringAppProfile1.OnSendFinished = [this](const lan::TSendResult& r) {
    Shielded([&] { TetheringAppProfile1SendFinished(r); });
  };
  TShrSendBtn->setEnabled(false);
  TSendFileBtn->setEnabled(false);
  connect(TConnectBtn, &QPushButton::clicked, this, ui::Guard([this] { DiscoverPeers(); }));
  connect(TShrOpnBtn, &QPushButton::clicked, this, ui::Guard([this] { TShrOpnBtnClick(); }));
  connect(TShrSendBtn, &QPushButton::clicked, this, ui::Guard([this] { TShrSendBtnClick(); }));
  connect(TSendFileBtn, &QPushButton::clicked, this, ui::Guard([this] { TSendFileBtnClick(); }));
  connect(CMBUSERS, &QComboBox::activated, this, ui::Guard([this] { CMBUSERSChange(); }));
  PairingSecretEdit->setPlaceholderText(QStringLiteral("(unchanged)"));
  struct DoubleClick : QObject {
    explicit DoubleClick(TTesselyn1* w) : QObject(w), window(w) {}
    bool eventFilter(QObject*, QEvent* e) override {
      if (e->type() == QEvent::MouseButtonDblClick) Shielded([this] { window->Edit1DblClick(); });
      return false;
    }
    TTesselyn1* window;
  };
  Edit1->installEventFilter(new DoubleClick(this));
  // The warning sits under the peers and the file to send; it is brought up to date whenever the tab
  // is shown (the secret is changed on the Options tab) and once the program folder is known.
  PairingSecretWarning = new QLabel(TabItem4);
  PairingSecretWarning->setObjectName(QStringLiteral("PairingSecretWarning"));
  PairingSecretWarning->setWordWrap(true);
  PairingSecretWarning->setStyleSheet(QStringLiteral("QLabel { color: #a00000; }"));
  PairingSecretWarning->setText(QStringLiteral(
      "The pairing secret is still the default one every copy of the program knows: a computer on "
      "this network that records one pairing can find it out. Choose your own on the Options tab "
      "(the same on every computer that shares files)."));
  PairingSecretWarning->hide();
  if (auto* column = qobject_cast<QVBoxLayout*>(TabItem4->layout()))
    column->insertWidget(2, PairingSecretWarning);
  connect(TabControl1, &QTabWidget::currentChanged, this, [this] {
    if (TabControl1->currentWidget() == TabItem4) UpdatePairingSecretWarning();
  });
  QTimer::singleShot(0, this, [this] { UpdatePairingSecretWarning(); });
}

void TTesselyn1::UpdatePairingSecretWarning() {
  if (ROOTPATH.isEmpty()) return;
  const bool isDefault = lan::PairingSecret(ROOTPATH.toStdString()) == lan::kDefaultPairingSecret;
  PairingSecretWarning->setVisible(isDefault);
}

void TTesselyn1::TethMangr1ConnectionFault(const QString& reason) {
  Label1->setText(reason);
  ui::ShowMessage(this, reason);
}

void TTesselyn1::DiscoverPeers() {
  UpdatePairingSecretWarning();
  CMBUSERS->clear();
  peerProfiles_.clear();
  UpdateLanSendButtons();
  const QList<lan::TTetheringManagerInfo> paired = TethMangr1.PairedManagers();
  for (qsizetype i = paired.size() - 1; i >= 0; --i) TethMangr1.UnPairManager(paired[i]);
  TethMangr1.DiscoverManagers();
}

void TTesselyn1::TethMangr1EndManagersDiscovery(const QList<lan::TTetheringManagerInfo>& managers) {
  for (const lan::TTetheringManagerInfo& m : managers) {
    if (m.ManagerText == kManagerText) TethMangr1.PairManager(m);
  }
}

void TTesselyn1::TethMangr1RequestManagerPassword(QString& password) {
  password = QString::fromStdU16String(lan::PairingSecret(ROOTPATH.toStdString()));
}

void TTesselyn1::TethMangr1EndProfilesDiscovery() { ListPeerProfiles(); }

void TTesselyn1::TethMangr1RemoteManagerShutdown() { ListPeerProfiles(); }

void TTesselyn1::ListPeerProfiles() {
  // The peer the user chose stays chosen when the list is rebuilt, so a file never goes to another
  // peer because one came or went.
  const QString chosenId = ChosenPeer() ? ChosenPeer()->ProfileIdentifier : QString();
  TShrSendBtn->setEnabled(false);
  TSendFileBtn->setEnabled(false);
  CMBUSERS->clear();
  peerProfiles_.clear();
  // Only copies of this program are listed: their manager's text and their profile's prefix match
  // exactly (a copy that paired with us from its side is checked here too).
  QStringList ours;
  for (const lan::TTetheringManagerInfo& m : TethMangr1.PairedManagers()) {
    if (m.ManagerText == kManagerText) ours << m.ManagerIdentifier;
  }
  int chosen = 0;
  for (const lan::TTetheringProfileInfo& p : TethMangr1.RemoteProfiles()) {
    if (p.ProfileText.left(10) != kProfilePrefix || !ours.contains(p.ProfileIdentifier)) continue;
    if (p.ProfileIdentifier == chosenId) chosen = static_cast<int>(peerProfiles_.size());
    peerProfiles_.push_back(p);
    CMBUSERS->addItem(p.ProfileText);
  }
  if (peerProfiles_.empty()) return;
  CMBUSERS->setCurrentIndex(chosen);
  TetheringAppProfile1.Connect(peerProfiles_[static_cast<size_t>(chosen)]);
  UpdateLanSendButtons();
}

const lan::TTetheringProfileInfo* TTesselyn1::ChosenPeer() const {
  const int i = CMBUSERS->currentIndex();
  if (i < 0 || static_cast<size_t>(i) >= peerProfiles_.size()) return nullptr;
  return &peerProfiles_[static_cast<size_t>(i)];
}

void TTesselyn1::UpdateLanSendButtons() {
  // While a file is on its way the Send buttons stay off: one send at a time.
  const bool on = !peerProfiles_.empty() && lanSends_.empty();
  TShrSendBtn->setEnabled(on);
  TSendFileBtn->setEnabled(on);
}

void TTesselyn1::CMBUSERSChange() {
  if (const lan::TTetheringProfileInfo* peer = ChosenPeer()) TetheringAppProfile1.Connect(*peer);
}

void TTesselyn1::Edit1DblClick() {
  ui::FileDialogRequest r;
  r.title = QStringLiteral("Select File to Send");
  if (!Edit1->text().trimmed().isEmpty()) r.fileName = Edit1->text().trimmed();
  r.filters = {QStringLiteral("DataSnap Files (*.cds)"),
               QStringLiteral("Access Files (*.mdb)"),
               QStringLiteral("SQLite Files (*.sdb)"),
               QStringLiteral("Excell Files (*.xls)"),
               QStringLiteral("InterBase Files (*.gdb)"),
               QStringLiteral("All Database Files (*.cds *.mdb *.sdb *.db *.xls *.gdb)")};
  r.filterIndex = HLDFILE_INDEX2;
  // A file that is there to be sent: chosen with an open dialog, which asks nothing about replacing it.
  const ui::FileDialogResult res = ui::Ui().OpenFile(this, r);
  if (res.accepted) Edit1->setText(res.path);
}

void TTesselyn1::TShrOpnBtnClick() { Edit1DblClick(); }

void TTesselyn1::TShrSendBtnClick() {
  const lan::TTetheringProfileInfo* peer = ChosenPeer();
  if (!peer) throw std::runtime_error("No computer to send to is chosen.");
  const QString path = Edit1->text();
  const int slash = InStrRev(path, FILE_DELIM2);
  const QString name = slash > 0 ? path.mid(slash) : QString();
  if (name.trimmed().isEmpty() || !QFileInfo(path).isFile())
    throw std::runtime_error(QStringLiteral("There is no file to send: \"%1\"").arg(path).toStdString());
  QString error;
  const qint64 transfer = TetheringAppProfile1.SendFile(*peer, path, name, LOCAL_USER, error);
  if (transfer == 0) throw std::runtime_error(error.toStdString());
  // The history names the peer by the user part of its identity.
  REMOTE_USER = peer->ProfileText.mid(kProfilePrefix.size());
  lanSends_[transfer] = TLanSend{path, REMOTE_USER};
  UpdateLanSendButtons();
  Label1->setText(QStringLiteral("Sending %1 to %2").arg(name, REMOTE_USER));
}

void TTesselyn1::TetheringAppProfile1SendFinished(const lan::TSendResult& result) {
  const auto it = lanSends_.find(result.Transfer);
  if (it == lanSends_.end()) return;
  const TLanSend send = it->second;
  lanSends_.erase(it);
  UpdateLanSendButtons();
  if (!result.Ok) {
    Label1->clear();
    ui::ShowMessage(this, QStringLiteral("The file %1 was not sent: %2").arg(send.Path, result.Reason));
    return;
  }
  WKTRFILENAME = send.Path;
  WKREMOTE_USER = send.RemoteUser;
  Label1->setText(QStringLiteral("Sent ") + send.Path);
  AddHistoryRecord(QStringLiteral("S"));
}

void TTesselyn1::TSendFileBtnClick() {
  const lan::TTetheringProfileInfo* peer = ChosenPeer();
  if (!peer) return;
  Edit1->setText(DATABASE_FILE2);
  // A mobile peer takes client data sets: a database table open for design goes as a new .cds file in
  // Temp (the open file itself is never written).
  data::TTable* table = DesignTable();
  if (peer->ProfileText.contains(QLatin1String("mobile")) && table && table->Active() &&
      ExtensionOfFile(DATABASE_FILE2) != QLatin1String(".CDS"))
    Edit1->setText(ConvertForMobile(*table));
  TabControl1->setCurrentWidget(TabItem4);
}

QString TTesselyn1::ConvertForMobile(data::TTable& table) {
  QString stem = QFileInfo(DATABASE_FILE2).completeBaseName();
  stem = QString::fromStdU16String(rtl::SafeBaseName(stem.toStdU16String()));
  if (stem.isEmpty()) stem = QStringLiteral("table");
  QDir().mkpath(TEMP_PATH);
  QString path;
  for (int n = 0; path.isEmpty() || QFileInfo::exists(path); ++n)
    path = QDir(TEMP_PATH).filePath(QString::fromStdU16String(
        rtl::NumberedFileName((stem + QStringLiteral(".cds")).toStdU16String(), n)));
  cds::TClientDataSet out;
  out.FieldDefs() = DesignFieldDefs();
  out.SetFileName(path.toStdString());
  out.CreateDataSet();
  out.SaveToFile();
  // The stored records are read through a table of their own: the table shown may hold a new record or
  // an edit the user has not posted, and moving it would post that into the database. It stays as it is.
  data::TTable source(table.Connection());
  source.SetTableName(table.TableName());
  source.SetIndexFieldNames(table.IndexFieldNames());
  source.SetFilter(table.Filter());
  source.SetFiltered(table.Filtered());
  source.Open();
  const int fields = std::min(out.FieldCount(), source.FieldCount());
  const cds::TBulkChange bulk(out);  // written once below
  for (source.First(); !source.Eof(); source.Next()) {
    out.Append();
    for (int i = 0; i < fields; ++i) {
      if (!source.Fields(i).IsNull() && !out.Fields(i).ReadOnly())
        out.Fields(i).SetValue(source.Fields(i).Value());
    }
    out.Post();
  }
  source.Close();
  out.SaveToFile();
  return path;
}

lan::TFileDecision TTesselyn1::TetheringAppProfile1FileOffered(const lan::TFileOffer& offer) {
  sharing::TReceiveLimits limits;
  limits.Folder = SENDFILE_PATH.trimmed().isEmpty() ? DWNLD_PATH : SENDFILE_PATH;
  if (!QFileInfo(limits.Folder).isDir()) QDir().mkpath(limits.Folder);
  limits.MaxSize = lan::MaxReceivedFileSize(ROOTPATH.toStdString());
  limits.FreeBytes = sharing::FreeBytesOf(limits.Folder);
  return sharing::DecideOffer(offer, limits, [this](const QString& name, qint64 size, const QString& user) {
    if (AcceptIncomingFile) return AcceptIncomingFile(name, size, user);
    return ui::AskYesNo(this, QStringLiteral("%1 wants to send you the file \"%2\" (%3 bytes). Accept it?")
                                  .arg(sharing::ShownPeerText(user.trimmed()), sharing::ShownPeerText(name))
                                  .arg(size));
  });
}

void TTesselyn1::TetheringAppProfile1ResourceReceived(const lan::TReceivedResource& resource) {
  if (resource.Kind == QLatin1String("file")) {
    WKREMOTE_USER = resource.User.trimmed();
    WKTRFILENAME = resource.Path;
    Label1->setText(resource.Path);
    AddHistoryRecord(QStringLiteral("R"));
  } else if (resource.Kind == QLatin1String("accounts")) {
    ReceivedAccounts = sharing::WithoutPasswords(sharing::AccountListLinesOf(resource.Text));
  }
}

QStringList TTesselyn1::CurrentAccountList() {
  if (!ClientDataSet6 || !ClientDataSet6->Active() || ClientDataSet6->RecordCount() == 0) return {};
  return sharing::AccountListLines(*ClientDataSet6);
}

bool TTesselyn1::SendAccountList(const QStringList& lines) {
  const lan::TTetheringProfileInfo* peer = ChosenPeer();
  if (lines.isEmpty() || !peer) {
    ui::ShowMessage(this, QStringLiteral("Choose a paired computer on the Share Files tab first."));
    return false;
  }
  QString error;
  if (!TetheringAppProfile1.SendAccounts(*peer, sharing::AccountListText(sharing::WithoutPasswords(lines)),
                                         error)) {
    ui::ShowMessage(this, QStringLiteral("The account list was not sent: ") + error);
    return false;
  }
  return true;
}

void TTesselyn1::FillHistoryTree() {
  if (!ClientDataSet7 || !ClientDataSet7->Active()) return;
  cds::TClientDataSet& h = *ClientDataSet7;
  TreeView2->setUpdatesEnabled(false);
  TreeView2->clear();
  for (h.First(); !h.Eof(); h.Next()) {
    auto* item = new QTreeWidgetItem(TreeView2, QStringList{sharing::HistoryLine(h).trimmed()});
    item->setSizeHint(0, QSize(0, 22));
  }
  TreeView2->setUpdatesEnabled(true);
}

void TTesselyn1::AddHistoryRecord(const QString& mode) {
  if (!ClientDataSet7 || !ClientDataSet7->Active()) OpenHistory();
  const QString line =
      sharing::AddHistoryRecord(*ClientDataSet7, WKTRFILENAME, mode, WKREMOTE_USER, LanNowText());
  new QTreeWidgetItem(TreeView2, QStringList{line});
}

}  // namespace app
