// The Share Files tab's local-network part: finding and pairing with the other copies of the program,
// sending and receiving files and account lists, and the transfer history.
#include "app/share_lan.h"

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

#include "app/create_edit_tab.h"
#include "app/design_file.h"
#include "app/options.h"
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

TShareLan::TShareLan(TTesselyn1& main) : m_(main) {}

TShareLan::~TShareLan() = default;

void TShareLan::ConnectLanControls() {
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
  m_.CreateEdit().TSendFileBtn->setEnabled(false);
  connect(TConnectBtn, &QPushButton::clicked, this, ui::Guard([this] { DiscoverPeers(); }));
  connect(TShrOpnBtn, &QPushButton::clicked, this, ui::Guard([this] { TShrOpnBtnClick(); }));
  connect(TShrSendBtn, &QPushButton::clicked, this, ui::Guard([this] { TShrSendBtnClick(); }));
  connect(m_.CreateEdit().TSendFileBtn, &QPushButton::clicked, this,
          ui::Guard([this] { TSendFileBtnClick(); }));
  connect(CMBUSERS, &QComboBox::activated, this, ui::Guard([this] { CMBUSERSChange(); }));
  m_.Options().PairingSecretEdit->setPlaceholderText(QStringLiteral("(unchanged)"));
  struct DoubleClick : QObject {
    explicit DoubleClick(TShareLan* w) : QObject(w), window(w) {}
    bool eventFilter(QObject*, QEvent* e) override {
      if (e->type() == QEvent::MouseButtonDblClick) Shielded([this] { window->Edit1DblClick(); });
      return false;
    }
    TShareLan* window;
  };
  Edit1->installEventFilter(new DoubleClick(this));
  // The warning sits under the peers and the file to send; it is brought up to date whenever the tab
  // is shown (the secret is changed on the Options tab) and once the program folder is known.
  PairingSecretWarning = new QLabel(m_.TabItem4);
  PairingSecretWarning->setObjectName(QStringLiteral("PairingSecretWarning"));
  PairingSecretWarning->setWordWrap(true);
  PairingSecretWarning->setStyleSheet(QStringLiteral("QLabel { color: #a00000; }"));
  PairingSecretWarning->setText(QStringLiteral(
      "The pairing secret is still the default one every copy of the program knows: a computer on "
      "this network that records one pairing can find it out. Choose your own on the Options tab "
      "(the same on every computer that shares files)."));
  PairingSecretWarning->hide();
  if (auto* column = qobject_cast<QVBoxLayout*>(m_.TabItem4->layout()))
    column->insertWidget(2, PairingSecretWarning);
  connect(m_.TabControl1, &QTabWidget::currentChanged, this, [this] {
    if (m_.TabControl1->currentWidget() == m_.TabItem4) UpdatePairingSecretWarning();
  });
  QTimer::singleShot(0, this, [this] { UpdatePairingSecretWarning(); });
}

void TShareLan::UpdatePairingSecretWarning() {
  if (m_.ROOTPATH.isEmpty()) return;
  const bool isDefault = lan::PairingSecret(m_.ROOTPATH.toStdString()) == lan::kDefaultPairingSecret;
  PairingSecretWarning->setVisible(isDefault);
}

void TShareLan::TethMangr1ConnectionFault(const QString& reason) {
  m_.Label1->setText(reason);
  ui::ShowMessage(&m_, reason);
}

void TShareLan::DiscoverPeers() {
  UpdatePairingSecretWarning();
  CMBUSERS->clear();
  peerProfiles_.clear();
  UpdateLanSendButtons();
  const QList<lan::TTetheringManagerInfo> paired = TethMangr1.PairedManagers();
  for (qsizetype i = paired.size() - 1; i >= 0; --i) TethMangr1.UnPairManager(paired[i]);
  TethMangr1.DiscoverManagers();
}

void TShareLan::TethMangr1EndManagersDiscovery(const QList<lan::TTetheringManagerInfo>& managers) {
  for (const lan::TTetheringManagerInfo& m : managers) {
    if (m.ManagerText == kManagerText) TethMangr1.PairManager(m);
  }
}

void TShareLan::TethMangr1RequestManagerPassword(QString& password) {
  password = QString::fromStdU16String(lan::PairingSecret(m_.ROOTPATH.toStdString()));
}

void TShareLan::TethMangr1EndProfilesDiscovery() { ListPeerProfiles(); }

void TShareLan::TethMangr1RemoteManagerShutdown() { ListPeerProfiles(); }

void TShareLan::ListPeerProfiles() {
  // The peer the user chose stays chosen when the list is rebuilt, so a file never goes to another
  // peer because one came or went.
  const QString chosenId = ChosenPeer() ? ChosenPeer()->ProfileIdentifier : QString();
  TShrSendBtn->setEnabled(false);
  m_.CreateEdit().TSendFileBtn->setEnabled(false);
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

const lan::TTetheringProfileInfo* TShareLan::ChosenPeer() const {
  const int i = CMBUSERS->currentIndex();
  if (i < 0 || static_cast<size_t>(i) >= peerProfiles_.size()) return nullptr;
  return &peerProfiles_[static_cast<size_t>(i)];
}

void TShareLan::UpdateLanSendButtons() {
  // While a file is on its way the Send buttons stay off: one send at a time.
  const bool on = !peerProfiles_.empty() && lanSends_.empty();
  TShrSendBtn->setEnabled(on);
  m_.CreateEdit().TSendFileBtn->setEnabled(on);
}

void TShareLan::CMBUSERSChange() {
  if (const lan::TTetheringProfileInfo* peer = ChosenPeer()) TetheringAppProfile1.Connect(*peer);
}

void TShareLan::Edit1DblClick() {
  ui::FileDialogRequest r;
  r.title = QStringLiteral("Select File to Send");
  if (!Edit1->text().trimmed().isEmpty()) r.fileName = Edit1->text().trimmed();
  r.filters = {QStringLiteral("DataSnap Files (*.cds)"),
               QStringLiteral("Access Files (*.mdb)"),
               QStringLiteral("SQLite Files (*.sdb)"),
               QStringLiteral("Excell Files (*.xls)"),
               QStringLiteral("InterBase Files (*.gdb)"),
               QStringLiteral("All Database Files (*.cds *.mdb *.sdb *.db *.xls *.gdb)")};
  r.filterIndex = m_.HLDFILE_INDEX2;
  // A file that is there to be sent: chosen with an open dialog, which asks nothing about replacing it.
  const ui::FileDialogResult res = ui::Ui().OpenFile(&m_, r);
  if (res.accepted) Edit1->setText(res.path);
}

void TShareLan::TShrOpnBtnClick() { Edit1DblClick(); }

void TShareLan::TShrSendBtnClick() {
  const lan::TTetheringProfileInfo* peer = ChosenPeer();
  if (!peer) throw std::runtime_error("No computer to send to is chosen.");
  const QString path = Edit1->text();
  const int slash = m_.InStrRev(path, m_.FILE_DELIM2);
  const QString name = slash > 0 ? path.mid(slash) : QString();
  if (name.trimmed().isEmpty() || !QFileInfo(path).isFile())
    throw std::runtime_error(QStringLiteral("There is no file to send: \"%1\"").arg(path).toStdString());
  QString error;
  const qint64 transfer = TetheringAppProfile1.SendFile(*peer, path, name, m_.LOCAL_USER, error);
  if (transfer == 0) throw std::runtime_error(error.toStdString());
  // The history names the peer by the user part of its identity.
  REMOTE_USER = peer->ProfileText.mid(kProfilePrefix.size());
  lanSends_[transfer] = TLanSend{path, REMOTE_USER};
  UpdateLanSendButtons();
  m_.Label1->setText(QStringLiteral("Sending %1 to %2").arg(name, REMOTE_USER));
}

void TShareLan::TetheringAppProfile1SendFinished(const lan::TSendResult& result) {
  const auto it = lanSends_.find(result.Transfer);
  if (it == lanSends_.end()) return;
  const TLanSend send = it->second;
  lanSends_.erase(it);
  UpdateLanSendButtons();
  if (!result.Ok) {
    m_.Label1->clear();
    ui::ShowMessage(&m_, QStringLiteral("The file %1 was not sent: %2").arg(send.Path, result.Reason));
    return;
  }
  WKTRFILENAME = send.Path;
  WKREMOTE_USER = send.RemoteUser;
  m_.Label1->setText(QStringLiteral("Sent ") + send.Path);
  AddHistoryRecord(QStringLiteral("S"));
}

void TShareLan::TSendFileBtnClick() {
  const lan::TTetheringProfileInfo* peer = ChosenPeer();
  if (!peer) return;
  Edit1->setText(m_.DATABASE_FILE2);
  // A mobile peer takes client data sets: a database table open for design goes as a new .cds file in
  // Temp (the open file itself is never written).
  data::TTable* table = m_.DesignTable();
  if (peer->ProfileText.contains(QLatin1String("mobile")) && table && table->Active() &&
      ExtensionOfFile(m_.DATABASE_FILE2) != QLatin1String(".CDS"))
    Edit1->setText(ConvertForMobile(*table));
  m_.TabControl1->setCurrentWidget(m_.TabItem4);
}

QString TShareLan::ConvertForMobile(data::TTable& table) {
  QString stem = QFileInfo(m_.DATABASE_FILE2).completeBaseName();
  stem = QString::fromStdU16String(rtl::SafeBaseName(stem.toStdU16String()));
  if (stem.isEmpty()) stem = QStringLiteral("table");
  QDir().mkpath(m_.TEMP_PATH);
  QString path;
  for (int n = 0; path.isEmpty() || QFileInfo::exists(path); ++n)
    path = QDir(m_.TEMP_PATH)
               .filePath(QString::fromStdU16String(
                   rtl::NumberedFileName((stem + QStringLiteral(".cds")).toStdU16String(), n)));
  cds::TClientDataSet out;
  out.FieldDefs() = m_.CreateEdit().DesignFieldDefs();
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

lan::TFileDecision TShareLan::TetheringAppProfile1FileOffered(const lan::TFileOffer& offer) {
  sharing::TReceiveLimits limits;
  limits.Folder = m_.SENDFILE_PATH.trimmed().isEmpty() ? m_.DWNLD_PATH : m_.SENDFILE_PATH;
  if (!QFileInfo(limits.Folder).isDir()) QDir().mkpath(limits.Folder);
  limits.MaxSize = lan::MaxReceivedFileSize(m_.ROOTPATH.toStdString());
  limits.FreeBytes = sharing::FreeBytesOf(limits.Folder);
  return sharing::DecideOffer(offer, limits, [this](const QString& name, qint64 size, const QString& user) {
    if (AcceptIncomingFile) return AcceptIncomingFile(name, size, user);
    return ui::AskYesNo(&m_, QStringLiteral("%1 wants to send you the file \"%2\" (%3 bytes). Accept it?")
                                 .arg(sharing::ShownPeerText(user.trimmed()), sharing::ShownPeerText(name))
                                 .arg(size));
  });
}

void TShareLan::TetheringAppProfile1ResourceReceived(const lan::TReceivedResource& resource) {
  if (resource.Kind == QLatin1String("file")) {
    WKREMOTE_USER = resource.User.trimmed();
    WKTRFILENAME = resource.Path;
    m_.Label1->setText(resource.Path);
    AddHistoryRecord(QStringLiteral("R"));
  } else if (resource.Kind == QLatin1String("accounts")) {
    ReceivedAccounts = sharing::WithoutPasswords(sharing::AccountListLinesOf(resource.Text));
  }
}

QStringList TShareLan::CurrentAccountList() {
  if (!m_.ClientDataSet6 || !m_.ClientDataSet6->Active() || m_.ClientDataSet6->RecordCount() == 0) return {};
  return sharing::AccountListLines(*m_.ClientDataSet6);
}

bool TShareLan::SendAccountList(const QStringList& lines) {
  const lan::TTetheringProfileInfo* peer = ChosenPeer();
  if (lines.isEmpty() || !peer) {
    ui::ShowMessage(&m_, QStringLiteral("Choose a paired computer on the Share Files tab first."));
    return false;
  }
  QString error;
  if (!TetheringAppProfile1.SendAccounts(*peer, sharing::AccountListText(sharing::WithoutPasswords(lines)),
                                         error)) {
    ui::ShowMessage(&m_, QStringLiteral("The account list was not sent: ") + error);
    return false;
  }
  return true;
}

void TShareLan::FillHistoryTree() {
  if (!m_.ClientDataSet7 || !m_.ClientDataSet7->Active()) return;
  cds::TClientDataSet& h = *m_.ClientDataSet7;
  m_.TreeView2->setUpdatesEnabled(false);
  m_.TreeView2->clear();
  for (h.First(); !h.Eof(); h.Next()) {
    auto* item = new QTreeWidgetItem(m_.TreeView2, QStringList{sharing::HistoryLine(h).trimmed()});
    item->setSizeHint(0, QSize(0, 22));
  }
  m_.TreeView2->setUpdatesEnabled(true);
}

void TShareLan::AddHistoryRecord(const QString& mode) {
  if (!m_.ClientDataSet7 || !m_.ClientDataSet7->Active()) m_.OpenHistory();
  const QString line =
      sharing::AddHistoryRecord(*m_.ClientDataSet7, WKTRFILENAME, mode, WKREMOTE_USER, LanNowText());
  new QTreeWidgetItem(m_.TreeView2, QStringList{line});
}

}  // namespace app
