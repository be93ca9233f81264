// The local-network exchange between running copies of the program: a tethering manager that finds
// other managers by UDP announcements, pairs with them over TCP by challenge and response, and carries
// the resources of its app profile (files offered, accepted and streamed; account lists) as frames.
// Every event is delivered on the thread the manager lives on (the user-interface thread).
#pragma once

#include <QElapsedTimer>
#include <QHostAddress>
#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QString>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <string_view>

#include "platform/lan/pairing.h"

class QTcpServer;
class QThreadPool;
class QUdpSocket;
class QTimer;

namespace lan {

// Where the manager listens and announces. Real runs announce by broadcast; tests use the loopback
// address only.
struct TLanNetwork {
  QHostAddress BindAddress{QHostAddress::AnyIPv4};
  QHostAddress AnnounceAddress{QHostAddress::Broadcast};
  quint16 FirstUdpPort = 2020, LastUdpPort = 2039;
  quint16 FirstTcpPort = 2040, LastTcpPort = 2059;
  // How long a manager discovery listens for answers.
  int DiscoveryMs = 1500;
  // How long a connection may take to pair before it is dropped.
  int HandshakeMs = 10000;
  // Pairing keys derived at once, on worker threads (each takes a core for about a quarter second);
  // pairings beyond them wait their turn.
  int MaxKeyDerivations = 2;
  // An address whose pairings failed this often within the window (a wrong proof, or a connection
  // closed before its proof could be checked) is refused at once, before any key is derived, until
  // the oldest failure leaves the window. Pairings of an address still being checked count against
  // it, so a burst of connections gets no more derivations. 0 turns the limit off.
  int MaxFailedPairings = 3;
  int FailedPairingWindowMs = 60000;
  // The loopback network of tests: every copy has the same address there, so the per-address limit
  // is off (one copy with another secret would shut out all the others).
  static TLanNetwork Loopback();
};

struct TTetheringManagerInfo {
  QString ManagerIdentifier;
  QString ManagerText;
  QHostAddress Address;
  quint16 Port = 0;
};

// A remote app profile, known once its manager is paired.
struct TTetheringProfileInfo {
  QString ProfileIdentifier;  // the identifier of its manager: one profile per manager
  QString ProfileText;
};

// A file a peer offers to send.
struct TFileOffer {
  QString ProfileIdentifier;
  QString ProfileText;
  qint64 Transfer = 0;
  QString Name;  // as the peer sent it: never a path of ours
  QString User;
  qint64 Size = 0;
};

// The receiver's answer to an offer: refused with a reason, or accepted into a folder under a safe
// base name (a numbered form of it when the name is taken when the file is complete).
struct TFileDecision {
  bool Accept = false;
  QString Reason;
  QString Folder;
  QString BaseName;
};

// A resource received completely.
struct TReceivedResource {
  QString ProfileIdentifier;
  QString Kind;  // "file" or "accounts"
  QString Name, User;
  QString Path;     // where a file was stored
  QByteArray Text;  // an account list
  qint64 Size = 0;
};

struct TSendResult {
  qint64 Transfer = 0;
  bool Ok = false;
  QString Reason;
};

class TTetheringAppProfile;

class TTetheringManager : public QObject {
  Q_OBJECT

 public:
  explicit TTetheringManager(QObject* parent = nullptr);
  ~TTetheringManager() override;

  // The manager's text, compared by the peers that discover it.
  QString Text;

  void SetNetwork(const TLanNetwork& network) { network_ = network; }
  const TLanNetwork& Network() const { return network_; }
  // Enabling binds the first free UDP port and TCP port of the ranges; false (and ErrorText) when
  // none is free. Disabling drops every connection.
  bool SetEnabled(bool enabled);
  bool Enabled() const { return enabled_; }
  QString ErrorText() const { return error_; }
  QString Identifier() const { return id_; }
  quint16 UdpPort() const;
  quint16 TcpPort() const;

  // Announces this manager and collects the answers for Network().DiscoveryMs, then reports them
  // through OnEndManagersDiscovery.
  void DiscoverManagers();
  void PairManager(const TTetheringManagerInfo& manager);
  void UnPairManager(const TTetheringManagerInfo& manager);
  QList<TTetheringManagerInfo> PairedManagers() const;
  QList<TTetheringProfileInfo> RemoteProfiles() const;
  // Connections not yet closed, paired or not (one per peer once duplicates have been retired).
  int OpenConnections() const;

  std::function<void(const QList<TTetheringManagerInfo>&)> OnEndManagersDiscovery;
  // Asked for the pairing secret each time a pairing starts; the secret stays on this computer.
  std::function<void(const TTetheringManagerInfo&, QString&)> OnRequestManagerPassword;
  // A pairing completed (both sides proved the secret): the remote profiles changed.
  std::function<void()> OnEndProfilesDiscovery;
  // A paired manager went away (closed, unpaired or dropped for a protocol fault).
  std::function<void(const TTetheringManagerInfo&)> OnRemoteManagerShutdown;
  // A connection ended before both sides had proved the secret (wrong secret, fault, time-out).
  std::function<void(const TTetheringManagerInfo&)> OnPairingFailed;
  // A paired connection was ended for a fault the user should know of (data that failed its integrity
  // check, a frame that cannot be read); OnRemoteManagerShutdown follows.
  std::function<void(const TTetheringManagerInfo&, const QString&)> OnConnectionFault;

  // The pairing key derivation, called on a worker thread with copies of its inputs. Tests put a
  // counting or waiting one in its place.
  std::function<TPairingKey(std::string_view, const TNonce&, const TNonce&)> DeriveKey = DerivePairingKey;
  // Key derivations begun since the manager was made, and those not yet back on the manager's thread.
  qint64 KeyDerivations() const { return keyDerivations_; }
  int RunningKeyDerivations() const { return runningDerivations_; }
  // Pairings waiting for a free worker to derive their key.
  int WaitingKeyDerivations() const { return static_cast<int>(awaitingKey_.size()); }

 private:
  friend class TTetheringAppProfile;
  struct TSession;

  void ReadDatagrams();
  void SendAnnounce(const QHostAddress& to, quint16 port, bool wantReply);
  void AcceptConnections();
  TSession* NewSession(bool client);
  void StartHandshake(TSession* s);
  void ReadSession(TSession* s);
  void HandleFrame(TSession* s, const QJsonObject& header);
  void HandleHandshake(TSession* s, const QJsonObject& header);
  void AwaitKey(TSession* s);
  void StartKeyDerivations();
  void KeyDerived(TSession* s, bool ok, TPairingKey key);
  void ProveAsClient(TSession* s, TPairingKey& key);
  void CheckClientProof(TSession* s, TPairingKey& key);
  void Refuse(TSession* s);
  void ReadLater(TSession* s);
  bool AddressRefused(const QHostAddress& address);
  void SettleAttempt(TSession* s, bool failed);
  void HandleOffer(TSession* s, const QJsonObject& header);
  void HandleAnswer(TSession* s, const QJsonObject& header);
  void HandleDone(TSession* s, const QJsonObject& header);
  void StartIncoming(TSession* s, const QJsonObject& header);
  void FinishIncoming(TSession* s);
  void StreamOutgoing(TSession* s);
  void Paired(TSession* s);
  void Retire(TSession* s);
  void CloseIfRetired(TSession* s);
  bool FillFrames(TSession* s);
  void Drop(TSession* s, const QString& fault = {});
  void Send(TSession* s, const QJsonObject& header, const QByteArray& payload = {});
  void Write(TSession* s, const QByteArray& bytes);
  void Later(std::function<void()> fn);
  QString AskSecret(const TSession* s);
  TSession* PairedSession(const QString& profileId) const;
  TTetheringManagerInfo InfoOf(const TSession* s) const;

  qint64 SendFile(const QString& profileId, const QString& path, const QString& name, const QString& user,
                  QString& error);
  bool SendAccounts(const QString& profileId, const QByteArray& text, QString& error);

  TLanNetwork network_;
  bool enabled_ = false;
  QString error_;
  QString id_;
  QUdpSocket* udp_ = nullptr;
  QTcpServer* tcp_ = nullptr;
  QTimer* discoveryTimer_ = nullptr;
  bool discovering_ = false;
  QList<TTetheringManagerInfo> found_;
  std::map<TSession*, std::shared_ptr<TSession>> sessions_;
  qint64 nextTransfer_ = 0;
  TTetheringAppProfile* profile_ = nullptr;
  // Key derivations: the sessions waiting for a worker, and those whose key is being derived (owned
  // here until the result is back, so a session dropped meanwhile is never freed under it).
  std::unique_ptr<QThreadPool> workers_;
  std::deque<std::shared_ptr<TSession>> awaitingKey_;
  std::map<TSession*, std::shared_ptr<TSession>> deriving_;
  int runningDerivations_ = 0;
  qint64 keyDerivations_ = 0;
  // Pairing attempts of accepted connections by address: the times of recent failures (ms of clock_)
  // and the attempts still being checked.
  struct TAttempts {
    std::deque<qint64> Failures;
    int Pending = 0;
  };
  std::map<QString, TAttempts> attempts_;
  QElapsedTimer clock_;
};

// The app profile bound to a manager: its text is the identity the peers list; it sends files and
// account lists to a paired peer's profile and receives theirs.
class TTetheringAppProfile : public QObject {
  Q_OBJECT

 public:
  explicit TTetheringAppProfile(TTetheringManager& manager, QObject* parent = nullptr);
  ~TTetheringAppProfile() override;

  QString Text;
  bool Enabled = false;

  // True when the profile's manager is paired (files and lists can go to it).
  bool Connect(const TTetheringProfileInfo& profile) const;
  // Offers a file; the transfer number, or 0 with error set (not paired, file unreadable). The
  // outcome comes later through OnSendFinished.
  qint64 SendFile(const TTetheringProfileInfo& profile, const QString& path, const QString& name,
                  const QString& user, QString& error);
  bool SendAccounts(const TTetheringProfileInfo& profile, const QByteArray& text, QString& error);

  // Decides on each offered file; without it every offer is refused.
  std::function<TFileDecision(const TFileOffer&)> OnFileOffered;
  std::function<void(const TReceivedResource&)> OnResourceReceived;
  std::function<void(const TSendResult&)> OnSendFinished;

  // The largest account list accepted.
  static constexpr qint64 kMaxAccountsSize = 64 * 1024;

 private:
  TTetheringManager& manager_;
};

}  // namespace lan
