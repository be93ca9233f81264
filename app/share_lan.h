// The Share Files tab's local-network exchange (share_lan.cpp): finding and pairing with the other
// copies of the program, sending and receiving files and account lists, and the transfer history. The
// main window owns one and reaches it as Lan(); its controls sit on the Share Files tab, the history
// in the tab's TreeView2 and History.cds of the window.
#pragma once

#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <functional>
#include <map>
#include <vector>

#include "platform/lan/tethering.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace data {
class TTable;
}

namespace app {

class TTesselyn1;

class TShareLan : public QObject {
 public:
  explicit TShareLan(TTesselyn1& main);
  ~TShareLan() override;
  TShareLan(const TShareLan&) = delete;
  TShareLan& operator=(const TShareLan&) = delete;

  // The manager finds and pairs with the other copies; the profile's text is this copy's identity on
  // the network.
  lan::TTetheringManager TethMangr1;
  lan::TTetheringAppProfile TetheringAppProfile1{TethMangr1};

  // The tab's buttons of the exchange, the peers found ("Available Connections") and the file to send.
  QPushButton *TConnectBtn = nullptr, *TShrOpnBtn = nullptr, *TShrSendBtn = nullptr;
  QComboBox* CMBUSERS = nullptr;
  QLineEdit* Edit1 = nullptr;
  // Shown on the Share Files tab while the pairing secret is still the default every copy knows.
  QLabel* PairingSecretWarning = nullptr;
  // The user part of the identity of the peer of the last send, and the peer and file of the last
  // transfer (for its history record).
  QString REMOTE_USER, WKREMOTE_USER;
  QString WKTRFILENAME;
  // Asked about each file a peer offers (its safe name, size and the sender's user name); the user's
  // answer. Unset, a Yes/No question is shown; tests answer through it.
  std::function<bool(const QString&, qint64, const QString&)> AcceptIncomingFile;
  // The last account list a peer sent (without passwords), kept apart from the text import's memo.
  QStringList ReceivedAccounts;

  // The handlers wired to the manager, the profile and the tab's controls (the controls exist).
  void ConnectLanControls();
  void DiscoverPeers();
  void TethMangr1EndManagersDiscovery(const QList<lan::TTetheringManagerInfo>& managers);
  void TethMangr1RequestManagerPassword(QString& password);
  void TethMangr1EndProfilesDiscovery();
  void TethMangr1RemoteManagerShutdown();
  // A paired connection ended for a fault (data changed on the way, a frame that cannot be read).
  void TethMangr1ConnectionFault(const QString& reason);
  void ListPeerProfiles();
  void CMBUSERSChange();
  void Edit1DblClick();
  void TShrOpnBtnClick();
  // Offers the file named in Edit1 to the chosen peer; the history records it once it has arrived.
  void TShrSendBtnClick();
  // Create/Edit's Send File: the file open for design put in Edit1 and the Share Files tab shown.
  void TSendFileBtnClick();
  // The table open for design written as a new client data-set file in Temp; its path.
  QString ConvertForMobile(data::TTable& table);
  lan::TFileDecision TetheringAppProfile1FileOffered(const lan::TFileOffer& offer);
  void TetheringAppProfile1ResourceReceived(const lan::TReceivedResource& resource);
  void TetheringAppProfile1SendFinished(const lan::TSendResult& result);
  // Sends an account list (blocks of "|##|" lines) to the chosen peer, its password lines emptied;
  // false (and the reason shown) when there is no peer or the list cannot go.
  bool SendAccountList(const QStringList& lines);
  // The account list of EMailCfg.cds's current record, without its passwords.
  QStringList CurrentAccountList();
  void FillHistoryTree();
  void AddHistoryRecord(const QString& mode);
  // The chosen peer, or nullptr when the list is empty or none is chosen.
  const lan::TTetheringProfileInfo* ChosenPeer() const;
  void UpdatePairingSecretWarning();

 private:
  // Enables the Send buttons when a peer is listed and no send runs.
  void UpdateLanSendButtons();

  TTesselyn1& m_;
  // The remote profiles behind CMBUSERS's entries, in order; the files being sent, by transfer.
  std::vector<lan::TTetheringProfileInfo> peerProfiles_;
  struct TLanSend {
    QString Path, RemoteUser;
  };
  std::map<qint64, TLanSend> lanSends_;
};

}  // namespace app
