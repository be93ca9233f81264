/*
 * Finds other copies over UDP, pairs with them over TCP, then carries files and account lists over
 * sealed connections. ReadSession takes items from a connection and HandleFrame passes headers to
 * HandleHandshake until the session is paired, to the transfer handlers afterwards; StreamOutgoing
 * sends files as the socket drains. Pairing runs hello, challenge, proof, welcome, with the slow
 * key derivation on worker threads and its result queued back. Drop closes a session at once but
 * erases it from sessions_ in a later event, so code that has run a callback looks at the
 * session's state again.
 */
#include "platform/lan/tethering.h"

#include <openssl/crypto.h>

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QNetworkDatagram>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThreadPool>
#include <QTimer>
#include <QUdpSocket>
#include <QUuid>
#include <algorithm>
#include <deque>

#include "platform/lan/frame.h"
#include "platform/lan/pairing.h"
#include "platform/lan/wire.h"
#include "platform/rtl/errors.h"
#include "platform/rtl/files.h"
#include "platform/rtl/safe_file_name.h"

namespace lan {

namespace {

constexpr qint64 kChunk = 1024 * 1024;             // files go out and in through one 1 MiB buffer
constexpr qint64 kReadChunk = kChunk + 64 * 1024;  // what one read takes from the socket
// 4 MiB. It bounds the unsent bytes of a file stream and, in StartHandshake, the receive buffer of
// the socket.
constexpr qint64 kMaxQueuedOut = 4 * kChunk;       // bytes waiting in the socket before reading more
// Bound for transfer numbers and sizes in headers. A JSON number read as a double is exact for
// whole numbers up to here; 2^53 + 1 would already be rounded to a neighbour.
constexpr qint64 kMaxNumber = qint64{1} << 53;
constexpr qsizetype kMaxDatagram = 2048;
constexpr int kMaxUnpairedSessions = 32;
constexpr int kMaxNumberedNames = 10000;

QString B64(const uint8_t* data, size_t size) {
  return QString::fromLatin1(
      QByteArray(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size)).toBase64());
}

// A 32-byte value sent as base64; false unless it decodes to exactly 32 bytes.
bool Decode32(const QJsonObject& header, const char* key, std::array<uint8_t, 32>& out) {
  QString text;
  // 32 bytes make 44 base64 characters with padding (11 groups of 4), so the limit of 64 holds
  // back no valid value.
  if (!HeaderText(header, key, 64, text)) return false;
  const auto decoded =
      QByteArray::fromBase64Encoding(text.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
  if (!decoded || decoded.decoded.size() != 32) return false;
  std::copy(decoded.decoded.begin(), decoded.decoded.end(), reinterpret_cast<char*>(out.data()));
  return true;
}

// An IPv4 peer may be reported as an IPv4-mapped IPv6 address. Bringing it to plain IPv4 gives one
// host one spelling, which matters because failed pairings are counted by the address text. An
// address without an IPv4 form comes back unchanged.
QHostAddress PlainIpv4(const QHostAddress& a) {
  bool ok = false;
  const quint32 v4 = a.toIPv4Address(&ok);
  return ok ? QHostAddress(v4) : a;
}

}  // namespace

TLanNetwork TLanNetwork::Loopback() {
  TLanNetwork n;
  n.BindAddress = QHostAddress(QHostAddress::LocalHost);
  n.AnnounceAddress = QHostAddress(QHostAddress::LocalHost);
  // 0 switches the counting of failed pairings off: AddressRefused then returns false and no
  // attempt is recorded.
  n.MaxFailedPairings = 0;
  return n;
}

// One TCP connection, opened by us or accepted, from its start to its end. sessions_ owns it and
// is keyed by its address; awaitingKey_ and deriving_ hold further owners while a key is awaited.
// A session can therefore outlive its map entry, and as long as it does, no new session can get
// the same address.
struct TTetheringManager::TSession {
  // An accepted connection goes AwaitHello, AwaitProof, AwaitKey, Paired. One we opened goes
  // Connecting, AwaitChallenge, AwaitKey, AwaitWelcome, Paired. Closed can follow any of them and
  // is final.
  enum class TState {
    Connecting,
    AwaitHello,
    AwaitChallenge,
    AwaitProof,
    AwaitKey,  // the pairing key is being derived: nothing more is read meanwhile
    AwaitWelcome,
    Paired,
    Closed
  };
  // A file we offered. Streaming is set from its header until its last byte is written, AllSent
  // from then on; a "done" from the peer is accepted only after AllSent.
  struct TOut {
    std::unique_ptr<QFile> File;
    qint64 Size = 0, Sent = 0;
    bool Streaming = false, AllSent = false;
  };
  // An offer we accepted, kept until its data has arrived: the size is checked against it, and the
  // folder and name come from our decision, not from the header that precedes the data.
  struct TIn {
    TFileOffer Offer;
    TFileDecision Decision;
  };

  QTcpSocket* Socket = nullptr;
  QTimer* HandshakeTimer = nullptr;
  bool Client = false;
  TState State = TState::Connecting;
  // Rises with each pairing. PairedManagers sorts by it, because the order of sessions_ follows
  // memory addresses and says nothing about time.
  quint64 PairedSeq = 0;
  TNonce ClientNonce{}, ServerNonce{};
  // Filled by the connecting side alone: the proof that the "welcome" has to carry.
  TProof ExpectedProof{};
  TProof TheirProof{};   // the connecting side's proof, checked once the key is derived
  bool Attempt = false;  // a pairing of an accepted connection that counts against its address
  TSessionKeys Keys;     // derived by the connecting side before the other side has proved the secret
  QString Secret;
  // Frames read from the connection: straight from the socket while pairing, out of the sealed
  // records once paired. Everything written once paired is sealed.
  TFrameReader Frames;
  // Both are null until the session is paired and again once it is dropped. Write and FillFrames
  // take a null one to mean that bytes pass unsealed.
  std::unique_ptr<TRecordSealer> Sealer;
  std::unique_ptr<TRecordOpener> Opener;
  QString Fault;  // why a paired connection was ended, when it was a fault
  QString RemoteId, RemoteText, RemoteProfile;
  quint16 RemoteTcp = 0;
  QHostAddress Address;
  // Set while OnFileOffered runs. The loop in ReadSession stops on it, so an event loop run by the
  // handler cannot read further frames of this connection.
  bool Deciding = false;
  // A duplicate connection to a peer that already has another: no new transfer starts on it, and it
  // closes once both sides have said so and nothing is in flight on it.
  bool Retiring = false, RetireReceived = false;
  // The payload being read: a file into a temporary file in its folder, or an account list.
  QString InKind;
  qint64 InTransfer = 0, InRemaining = 0;
  QByteArray InText;
  // The file being received: a hidden temporary file of the receive folder, noted as a save's temporary
  // file is (a run killed meanwhile leaves nothing after the next start); it goes when this does.
  std::unique_ptr<rtl::TAtomicFileWriter> InFile;
  QString InFailure;
  // Keyed by the peer's transfer numbers, while Outgoing is keyed by ours; the same number may
  // stand in both and mean two different files.
  std::map<qint64, TIn> Accepted;
  std::map<qint64, TOut> Outgoing;
  std::deque<qint64> SendQueue;  // accepted transfers, streamed one after the other
  QByteArray Pending;            // frames waiting for the payload in progress to end

  // Anything still to finish in either direction. Accepted covers a file from our answer until
  // FinishIncoming; InRemaining is needed as well for an account list, which arrives without an
  // offer.
  bool Busy() const {
    return !Outgoing.empty() || !Accepted.empty() || !SendQueue.empty() || Deciding || InRemaining > 0;
  }
};

// --- The manager ---

TTetheringManager::TTetheringManager(QObject* parent)
    : QObject(parent),
      id_(QUuid::createUuid().toString(QUuid::WithoutBraces)),
      workers_(std::make_unique<QThreadPool>()) {
  clock_.start();
  // NOLINTNEXTLINE(cppcoreguidelines-owning-memory): the Qt parent given here frees it
  discoveryTimer_ = new QTimer(this);
  discoveryTimer_->setSingleShot(true);
  connect(discoveryTimer_, &QTimer::timeout, this, [this] {
    discovering_ = false;
    if (OnEndManagersDiscovery) OnEndManagersDiscovery(found_);
  });
}

TTetheringManager::~TTetheringManager() {
  // A derivation cannot be stopped half way: wait for those running (a fraction of a second). Their
  // results, queued to this object, are discarded with it.
  workers_->waitForDone();
  // With the callbacks cleared, nothing below can call out of a manager that is being destroyed.
  OnEndManagersDiscovery = nullptr;
  OnRequestManagerPassword = nullptr;
  OnEndProfilesDiscovery = nullptr;
  OnRemoteManagerShutdown = nullptr;
  OnPairingFailed = nullptr;
  OnConnectionFault = nullptr;
  profile_ = nullptr;
  for (auto& [key, s] : sessions_) {
    if (s->Socket) {
      // Disconnected before the abort, which would otherwise emit signals and run Drop on a
      // session while this loop walks the map.
      s->Socket->disconnect(this);
      s->Socket->abort();
    }
    s->InFile.reset();
  }
}

// Opens or closes the network side as a whole; asking for the state it already has changes
// nothing. Switching on takes the first port of each range that can be had. If either range gives
// none, both sockets are freed again and error_ names the range, the UDP one when both failed.
bool TTetheringManager::SetEnabled(bool enabled) {
  if (enabled == enabled_) return true;
  if (!enabled) {
    discoveryTimer_->stop();
    discovering_ = false;
    // The pointers are collected first, so that settling and dropping do not happen inside a walk
    // of the map.
    std::vector<TSession*> all;
    for (auto& [key, s] : sessions_) all.push_back(key);
    // Our own closing is no failure of the peers' addresses.
    for (TSession* s : all) SettleAttempt(s, false);
    for (TSession* s : all) Drop(s);
    // Sessions still waiting for a derivation are forgotten here. One whose key is being derived
    // is left to KeyDerived, which finds it closed and merely gives its place free.
    awaitingKey_.clear();
    delete udp_;
    udp_ = nullptr;
    delete tcp_;
    tcp_ = nullptr;
    enabled_ = false;
    return true;
  }
  error_.clear();
  // NOLINTNEXTLINE(cppcoreguidelines-owning-memory): the Qt parent given here frees it
  udp_ = new QUdpSocket(this);
  bool bound = false;
  // The counter is 32 bits wide because a 16-bit one would wrap from 65535 to 0 when the range
  // ends at the last port, and the loop might not end.
  for (quint32 p = network_.FirstUdpPort; p <= network_.LastUdpPort && !bound; ++p)
    bound = udp_->bind(network_.BindAddress, static_cast<quint16>(p));
  // NOLINTNEXTLINE(cppcoreguidelines-owning-memory): the Qt parent given here frees it
  tcp_ = new QTcpServer(this);
  bool listening = false;
  for (quint32 p = network_.FirstTcpPort; p <= network_.LastTcpPort && !listening; ++p)
    listening = tcp_->listen(network_.BindAddress, static_cast<quint16>(p));
  if (!bound || !listening) {
    error_ = !bound ? QStringLiteral("No free UDP port from %1 to %2")
                          .arg(network_.FirstUdpPort)
                          .arg(network_.LastUdpPort)
                    : QStringLiteral("No free TCP port from %1 to %2")
                          .arg(network_.FirstTcpPort)
                          .arg(network_.LastTcpPort);
    delete udp_;
    udp_ = nullptr;
    delete tcp_;
    tcp_ = nullptr;
    return false;
  }
  connect(udp_, &QUdpSocket::readyRead, this, [this] { ReadDatagrams(); });
  connect(tcp_, &QTcpServer::newConnection, this, [this] { AcceptConnections(); });
  enabled_ = true;
  return true;
}

quint16 TTetheringManager::UdpPort() const { return udp_ ? udp_->localPort() : 0; }
quint16 TTetheringManager::TcpPort() const { return tcp_ ? tcp_->serverPort() : 0; }

// Runs fn from the event loop, after the present chain of calls has returned. Qt discards queued
// calls of a destroyed object, so fn may use this; a session it captures may be gone by then and
// has to be looked up in sessions_ first.
void TTetheringManager::Later(std::function<void()> fn) {
  QMetaObject::invokeMethod(this, std::move(fn), Qt::QueuedConnection);
}

// Starts a search and returns at once. A peer may hold any port of the range, so each port gets an
// announcement, and the replies gather in found_ until the timer fires. Calling it again during a
// search empties the list and starts the time anew.
void TTetheringManager::DiscoverManagers() {
  if (!enabled_) return;
  found_.clear();
  discovering_ = true;
  for (quint32 p = network_.FirstUdpPort; p <= network_.LastUdpPort; ++p)
    SendAnnounce(network_.AnnounceAddress, static_cast<quint16>(p), true);
  discoveryTimer_->start(network_.DiscoveryMs);
}

// wantReply asks the receiver to announce itself in return. Replies are sent with false, so two
// copies do not answer each other without end.
void TTetheringManager::SendAnnounce(const QHostAddress& to, quint16 port, bool wantReply) {
  QJsonObject o;
  o.insert(QStringLiteral("kind"), QStringLiteral("announce"));
  o.insert(QStringLiteral("manager"), Text);
  o.insert(QStringLiteral("id"), id_);
  o.insert(QStringLiteral("tcp"), TcpPort());
  o.insert(QStringLiteral("reply"), wantReply);
  udp_->writeDatagram(QJsonDocument(o).toJson(QJsonDocument::Compact), to, port);
}

void TTetheringManager::ReadDatagrams() {
  while (udp_ && udp_->hasPendingDatagrams()) {
    // One byte more than the limit is asked for: a longer datagram is cut to 2049 bytes and so
    // shows itself as too long, where a cut to 2048 would look like a whole one.
    const QNetworkDatagram d = udp_->receiveDatagram(kMaxDatagram + 1);
    if (!d.isValid() || d.data().size() > kMaxDatagram) continue;
    QJsonObject o;
    QString kind, manager, id;
    qint64 tcp = 0;
    // A malformed datagram is skipped without an answer. Our own identifier is skipped too, since
    // an announcement to the whole port range can reach our own port.
    if (!ParseFrameHeader(d.data(), o) || !HeaderText(o, "kind", 32, kind) ||
        kind != QLatin1String("announce") || !HeaderText(o, "manager", 200, manager) ||
        !HeaderText(o, "id", 64, id) || id.isEmpty() || id == id_ || !HeaderInteger(o, "tcp", 1, 65535, tcp))
      continue;
    // A request is answered whether or not we are searching ourselves, and to the port it came
    // from; peers are collected only during a search.
    if (o.value(QStringLiteral("reply")).toBool())
      SendAnnounce(d.senderAddress(), static_cast<quint16>(d.senderPort()), false);
    if (!discovering_) continue;
    TTetheringManagerInfo info{id, manager, PlainIpv4(d.senderAddress()), static_cast<quint16>(tcp)};
    // One entry for each identifier: a peer heard twice keeps its place in the list and takes the
    // name, address and port of the latest datagram.
    auto same = std::find_if(found_.begin(), found_.end(),
                             [&](const TTetheringManagerInfo& m) { return m.ManagerIdentifier == id; });
    if (same != found_.end())
      *same = info;
    else
      found_.append(info);
  }
}

TTetheringManager::TSession* TTetheringManager::NewSession(bool client) {
  auto owned = std::make_shared<TSession>();
  TSession* s = owned.get();
  s->Client = client;
  s->State = client ? TSession::TState::Connecting : TSession::TState::AwaitHello;
  sessions_.emplace(s, std::move(owned));
  return s;
}

// Ties the socket's signals to the session and starts the time limit for pairing; s->Socket must
// be set. The handlers can hold the raw session pointer because Drop disconnects them before the
// session is erased.
void TTetheringManager::StartHandshake(TSession* s) {
  QTcpSocket* sock = s->Socket;
  // With a bounded buffer, Qt stops taking data from the system once 4 MiB wait here. TCP then
  // holds the peer back while we do not read, as during a key derivation or a question to the
  // user.
  sock->setReadBufferSize(kMaxQueuedOut);
  connect(sock, &QTcpSocket::readyRead, this, [this, s] { ReadSession(s); });
  connect(sock, &QTcpSocket::bytesWritten, this, [this, s] { StreamOutgoing(s); });
  connect(sock, &QTcpSocket::disconnected, this, [this, s] { Drop(s); });
  connect(sock, &QTcpSocket::errorOccurred, this, [this, s] { Drop(s); });
  // NOLINTNEXTLINE(cppcoreguidelines-owning-memory): the Qt parent given here frees it
  s->HandshakeTimer = new QTimer(sock);
  s->HandshakeTimer->setSingleShot(true);
  connect(s->HandshakeTimer, &QTimer::timeout, this, [this, s] {
    if (s->State != TSession::TState::Paired) Drop(s);
  });
  s->HandshakeTimer->start(network_.HandshakeMs);
}

void TTetheringManager::AcceptConnections() {
  while (tcp_ && tcp_->hasPendingConnections()) {
    QTcpSocket* sock = tcp_->nextPendingConnection();
    // Our own outgoing connections that are still pairing count as well. At 32 unpaired sessions,
    // or for an address with too many failures, a new connection is cut before anything is read
    // from it.
    const auto unpaired = std::count_if(sessions_.begin(), sessions_.end(), [](const auto& e) {
      return e.second->State != TSession::TState::Paired && e.second->State != TSession::TState::Closed;
    });
    if (unpaired >= kMaxUnpairedSessions || AddressRefused(PlainIpv4(sock->peerAddress()))) {
      sock->abort();
      sock->deleteLater();
      continue;
    }
    // The server is the parent of the sockets it hands out. Moved to the manager, a socket
    // survives the deletion of tcp_ in SetEnabled and can still finish closing.
    sock->setParent(this);
    TSession* s = NewSession(false);
    s->Socket = sock;
    s->Address = PlainIpv4(sock->peerAddress());
    StartHandshake(s);
    // Bytes that came before the handlers were connected may have had their signal already, so a
    // read is queued for them.
    if (sock->bytesAvailable() > 0)
      Later([this, s] {
        if (sessions_.count(s)) ReadSession(s);
      });
  }
}

// Starts pairing with a found peer and returns at once; a failure is reported through
// OnPairingFailed. It does nothing when disabled, for our own identifier, for port 0, or when a
// session with that peer is already open, paired or not.
void TTetheringManager::PairManager(const TTetheringManagerInfo& manager) {
  if (!enabled_ || manager.ManagerIdentifier == id_ || manager.Port == 0) return;
  for (const auto& [key, s] : sessions_) {
    if (s->State != TSession::TState::Closed && s->RemoteId == manager.ManagerIdentifier) return;
  }
  TSession* s = NewSession(true);
  // Set before the connection exists, so that a second call for the same peer finds this session,
  // and so that the challenge can be checked against the peer we meant.
  s->RemoteId = manager.ManagerIdentifier;
  s->RemoteText = manager.ManagerText;
  s->Address = manager.Address;
  s->RemoteTcp = manager.Port;
  // NOLINTNEXTLINE(cppcoreguidelines-owning-memory): the Qt parent given here frees it
  s->Socket = new QTcpSocket(this);
  // Handlers and time limit are in place before connectToHost, so a peer that refuses or stays
  // silent ends in Drop as well.
  StartHandshake(s);
  connect(s->Socket, &QTcpSocket::connected, this, [this, s] {
    s->ClientNonce = NewNonce();
    QJsonObject o;
    o.insert(QStringLiteral("kind"), QStringLiteral("hello"));
    o.insert(QStringLiteral("manager"), Text);
    o.insert(QStringLiteral("id"), id_);
    o.insert(QStringLiteral("nonce"), B64(s->ClientNonce.data(), s->ClientNonce.size()));
    o.insert(QStringLiteral("profile"), profile_ ? profile_->Text : QString());
    o.insert(QStringLiteral("tcp"), TcpPort());
    s->State = TSession::TState::AwaitChallenge;
    Send(s, o);
  });
  s->Socket->connectToHost(manager.Address, manager.Port);
}

// Takes sessions in any state, including one still pairing and a retiring duplicate. The list is
// complete before the first Drop, because Drop can bring a retiring duplicate back into use.
void TTetheringManager::UnPairManager(const TTetheringManagerInfo& manager) {
  std::vector<TSession*> match;
  for (const auto& [key, s] : sessions_) {
    if (s->RemoteId == manager.ManagerIdentifier) match.push_back(key);
  }
  for (TSession* s : match) Drop(s);
}

// Lists the peers in the order they paired. Retiring connections are left out, so a peer with a
// duplicate connection appears once.
QList<TTetheringManagerInfo> TTetheringManager::PairedManagers() const {
  std::vector<const TSession*> paired;
  for (const auto& [key, s] : sessions_) {
    if (s->State == TSession::TState::Paired && !s->Retiring) paired.push_back(s.get());
  }
  std::sort(paired.begin(), paired.end(),
            [](const TSession* a, const TSession* b) { return a->PairedSeq < b->PairedSeq; });
  QList<TTetheringManagerInfo> out;
  for (const TSession* s : paired) out.append(InfoOf(s));
  return out;
}

QList<TTetheringProfileInfo> TTetheringManager::RemoteProfiles() const {
  QList<TTetheringProfileInfo> out;
  for (const TTetheringManagerInfo& m : PairedManagers()) {
    const TSession* s = PairedSession(m.ManagerIdentifier);
    out.append(TTetheringProfileInfo{m.ManagerIdentifier, s ? s->RemoteProfile : QString()});
  }
  return out;
}

TTetheringManagerInfo TTetheringManager::InfoOf(const TSession* s) const {
  return TTetheringManagerInfo{s->RemoteId, s->RemoteText, s->Address, s->RemoteTcp};
}

// A peer's profile is addressed by its manager identifier. Retiring connections are passed over,
// so new transfers start on the connection that stays; nullptr when there is none.
TTetheringManager::TSession* TTetheringManager::PairedSession(const QString& profileId) const {
  for (const auto& [key, s] : sessions_) {
    if (s->State == TSession::TState::Paired && !s->Retiring && s->RemoteId == profileId) return key;
  }
  return nullptr;
}

int TTetheringManager::OpenConnections() const {
  return static_cast<int>(std::count_if(sessions_.begin(), sessions_.end(), [](const auto& e) {
    return e.second->State != TSession::TState::Closed;
  }));
}

// Without a handler the secret stays empty. The handler may run the event loop and the session may
// end meanwhile, so the callers check for Closed before they go on.
QString TTetheringManager::AskSecret(const TSession* s) {
  QString secret;
  if (OnRequestManagerPassword) OnRequestManagerPassword(InfoOf(s), secret);
  return secret;
}

// Header and payload go out as one piece. The reader counts the bytes of a file and knows no other
// boundary, so nothing may come between them: a frame sent during a stream waits in Pending. With
// 1 MiB of a 3 MiB file written, an answer goes out after the other 2 MiB.
void TTetheringManager::Send(TSession* s, const QJsonObject& header, const QByteArray& payload) {
  if (s->State == TSession::TState::Closed) return;
  QByteArray bytes = EncodeFrameHeader(header);
  bytes.append(payload);
  const bool midStream = !s->SendQueue.empty() && s->Outgoing.count(s->SendQueue.front()) &&
                         s->Outgoing[s->SendQueue.front()].Streaming;
  if (midStream)
    s->Pending.append(bytes);
  else
    Write(s, bytes);
}

// The one way to the socket: as it is while pairing, through the sealer afterwards. StreamOutgoing
// calls it directly for file data, past the check in Send that would hold those bytes back.
void TTetheringManager::Write(TSession* s, const QByteArray& bytes) {
  if (!s->Sealer) {
    s->Socket->write(bytes);
    return;
  }
  std::string sealed;
  s->Sealer->Seal(std::string_view(bytes.constData(), static_cast<size_t>(bytes.size())), sealed);
  s->Socket->write(sealed.data(), static_cast<qint64>(sealed.size()));
}

// Ends a session in two steps. At once, the state becomes Closed, sealer, opener and secret go,
// and the socket is detached and told to close. Later, from the event loop, the map entry is
// erased and the callbacks run. Callers further up the stack thus keep a valid pointer and meet no
// callback in the middle of their work. A second call for the same session returns at once.
void TTetheringManager::Drop(TSession* s, const QString& fault) {
  auto it = sessions_.find(s);
  if (it == sessions_.end() || s->State == TSession::TState::Closed) return;
  const bool wasPaired = s->State == TSession::TState::Paired;
  if (wasPaired && !s->Retiring) {
    // The connection in use went away while its duplicate was retiring: the duplicate stays.
    for (const auto& [key, other] : sessions_) {
      if (key == s || other->State != TSession::TState::Paired || other->RemoteId != s->RemoteId ||
          !other->Retiring)
        continue;
      other->Retiring = false;
      other->RetireReceived = false;
      break;
    }
  }
  s->Fault = fault;
  s->Sealer.reset();
  s->Opener.reset();
  s->State = TSession::TState::Closed;
  s->Secret.clear();
  if (s->HandshakeTimer) s->HandshakeTimer->stop();
  if (QTcpSocket* sock = s->Socket) {
    // From here on no signal of this socket reaches the manager, so its closing cannot call a
    // handler for a session that is erased by then.
    sock->disconnect(this);
    if (sock->state() == QAbstractSocket::UnconnectedState) {
      sock->deleteLater();
    } else {
      // disconnectFromHost first sends what is still queued, such as a "refused" frame. A peer
      // that does not take it is cut off after 3 seconds. Both the connection and the timer belong
      // to the socket and go with it.
      connect(sock, &QTcpSocket::disconnected, sock, &QObject::deleteLater);
      QTimer::singleShot(3000, sock, [sock] {
        sock->abort();
        sock->deleteLater();
      });
      sock->disconnectFromHost();
    }
    s->Socket = nullptr;
  }
  s->InFile.reset();
  std::vector<qint64> failed;
  for (const auto& [transfer, out] : s->Outgoing) failed.push_back(transfer);
  const TTetheringManagerInfo info = InfoOf(s);
  // Asked after the state became Closed, so this session does not find itself. True means another
  // connection with the same peer is in use, and then neither a shutdown nor a failed pairing is
  // reported.
  const bool stillPaired = PairedSession(s->RemoteId) != nullptr;
  Later([this, s, failed, info, wasPaired, stillPaired, fault] {
    sessions_.erase(s);
    for (qint64 transfer : failed) {
      // Looked up anew for each transfer, because the callback before may have removed the
      // profile.
      if (profile_ && profile_->OnSendFinished)
        profile_->OnSendFinished(
            TSendResult{transfer, false,
                        fault.isEmpty() ? QStringLiteral("The connection to the peer was lost") : fault});
    }
    if (wasPaired && !fault.isEmpty() && OnConnectionFault) OnConnectionFault(info, fault);
    if (wasPaired && !stillPaired && OnRemoteManagerShutdown) OnRemoteManagerShutdown(info);
    if (!wasPaired && !stillPaired && OnPairingFailed) OnPairingFailed(info);
  });
}

// Switches a session whose peer has proved the secret to sealed records, then settles duplicates.
// The accepting side must have written its "welcome" before this call, since Write seals
// everything after it.
void TTetheringManager::Paired(TSession* s) {
  static quint64 seq = 0;
  s->State = TSession::TState::Paired;
  s->PairedSeq = ++seq;
  s->Secret.clear();
  s->HandshakeTimer->stop();
  // From here on both directions are sealed, each with its own key; what the peer sent after its last
  // pairing frame is already sealed.
  const TSessionKey& out = s->Client ? s->Keys.ClientToServer : s->Keys.ServerToClient;
  const TSessionKey& in = s->Client ? s->Keys.ServerToClient : s->Keys.ClientToServer;
  s->Sealer = std::make_unique<TRecordSealer>(out);
  s->Opener = std::make_unique<TRecordOpener>(in);
  s->Keys = TSessionKeys{};
  // One read may have brought sealed bytes along with the last pairing frame. They lie in Frames,
  // which would take them for a header, so they move to the opener.
  s->Opener->Append(s->Frames.TakeUnread());
  // Two copies that pair with each other at once keep one connection: the one opened by the copy
  // with the smaller identifier. Both sides decide alike. A transfer may already have started on the
  // other one (each side used the connection that paired first), so it is retired, not cut: no new
  // transfer starts on it and it closes once both sides have said so and nothing is in flight.
  for (const auto& [key, other] : sessions_) {
    if (key == s || other->State != TSession::TState::Paired || other->RemoteId != s->RemoteId ||
        other->Retiring)
      continue;
    // Say our identifier is "a" and the peer's "b". If we opened s, clientOf(s) is "a", the
    // smaller one, and the other connection is retired; if the peer opened s, it is "b" and s
    // itself is retired.
    auto clientOf = [this](const TSession* x) { return x->Client ? id_ : x->RemoteId; };
    TSession* loser = clientOf(s) == std::min(id_, s->RemoteId) ? key : s;
    Retire(loser);
    // The peer was already reported when its other connection paired, so the profiles callback is
    // not run again.
    if (loser == s) return;
    break;
  }
  Later([this] {
    if (OnEndProfilesDiscovery) OnEndProfilesDiscovery();
  });
}

// Sends "retire" once for a connection. It goes through Send, so it waits behind a file that is
// being streamed; the last call closes the connection at once if the peer's own "retire" came
// first and nothing is in flight.
void TTetheringManager::Retire(TSession* s) {
  if (s->Retiring) return;
  s->Retiring = true;
  // Everything this side started on the connection was sent before this frame, so the peer, once it
  // has read it, has seen every transfer still to finish.
  QJsonObject o;
  o.insert(QStringLiteral("kind"), QStringLiteral("retire"));
  Send(s, o);
  CloseIfRetired(s);
}

// Called after each frame and each finished payload, since either may have been the last thing in
// flight. sessions_ is asked before s is touched.
void TTetheringManager::CloseIfRetired(TSession* s) {
  if (sessions_.count(s) && s->State == TSession::TState::Paired && s->Retiring && s->RetireReceived &&
      !s->Busy())
    Drop(s);
}

// The read loop of a connection: it takes items from Frames and lets FillFrames fetch more when
// they run out. It leaves when the socket is empty, the session is closed, a key is awaited or a
// question is open. Bytes already buffered bring no new signal, so whoever ends such a wait has to
// start the loop again, as ReadLater and the queued call in HandleOffer do.
void TTetheringManager::ReadSession(TSession* s) {
  const auto found = sessions_.find(s);
  if (found == sessions_.end()) return;
  // A question asked while a frame is handled may run the event loop, which may end the session.
  const std::shared_ptr<TSession> keep = found->second;
  while (s->State != TSession::TState::Closed && s->State != TSession::TState::AwaitKey && !s->Deciding) {
    std::string item;
    const TFrameReader::TItem next = s->Frames.Next(item, static_cast<size_t>(kChunk));
    if (next == TFrameReader::TItem::Fault) {
      // A reason is given only for a paired session; while pairing, the fault stays empty and the
      // user hears of a failed pairing.
      Drop(s, s->Sealer
                  ? QStringLiteral("The peer sent a frame that cannot be read; the connection was ended")
                  : QString());
      return;
    }
    if (next == TFrameReader::TItem::None) {
      if (!FillFrames(s)) return;
      continue;
    }
    if (next == TFrameReader::TItem::Data) {
      // A payload may come in several pieces. InRemaining counts down from the announced size, and
      // reaching 0 is what ends the payload.
      s->InRemaining -= static_cast<qint64>(item.size());
      if (s->InKind == QLatin1String("accounts")) {
        s->InText.append(item.data(), static_cast<qsizetype>(item.size()));
      } else if (s->InFile && s->InFailure.isEmpty()) {
        // After a failed write the rest of the file is still read and dropped, so the connection
        // stays in step with the peer and goes on; FinishIncoming then reports the failure in its
        // "done".
        try {
          s->InFile->Write(item.data(), item.size());
        } catch (const rtl::EFileError& e) {
          s->InFailure =
              QStringLiteral("The received file could not be written: ") + QString::fromUtf8(e.what());
          s->InFile.reset();
        }
      }
      if (s->InRemaining == 0) {
        FinishIncoming(s);
        CloseIfRetired(s);
      }
      continue;
    }
    QJsonObject header;
    if (!ParseFrameHeader(QByteArray::fromRawData(item.data(), static_cast<qsizetype>(item.size())),
                          header)) {
      Drop(s);
      return;
    }
    HandleFrame(s, header);
    CloseIfRetired(s);
  }
}

// Moves one portion of input into Frames; false when there is nothing more for now or the session
// was dropped. On a paired session the opener is asked before the socket, because it may still
// hold whole records from an earlier read, and for those no signal would come.
bool TTetheringManager::FillFrames(TSession* s) {
  QTcpSocket* sock = s->Socket;
  if (!s->Opener) {
    const QByteArray bytes = sock->read(kReadChunk);
    if (bytes.isEmpty()) return false;
    s->Frames.Append(std::string_view(bytes.constData(), static_cast<size_t>(bytes.size())));
    return true;
  }
  for (;;) {
    std::string plain;
    switch (s->Opener->Next(plain)) {
      case TRecordOpener::TResult::Record:
        s->Frames.Append(plain);
        return true;
      case TRecordOpener::TResult::Fault:
        Drop(s, QStringLiteral(
                    "Data from %1 failed its integrity check (changed, replayed or out of order on the "
                    "way); the connection was ended")
                    .arg(s->RemoteProfile.isEmpty() ? s->RemoteText : s->RemoteProfile));
        return false;
      case TRecordOpener::TResult::NeedMore: {
        const QByteArray bytes = sock->read(kReadChunk);
        if (bytes.isEmpty()) return false;
        s->Opener->Append(std::string_view(bytes.constData(), static_cast<size_t>(bytes.size())));
        break;
      }
    }
  }
}

// Until the session is paired everything belongs to the handshake. Afterwards an unknown kind ends
// the connection, and so does a late pairing frame. For "retire" noting it is enough, as
// ReadSession calls CloseIfRetired after each frame.
void TTetheringManager::HandleFrame(TSession* s, const QJsonObject& header) {
  if (s->State != TSession::TState::Paired) {
    HandleHandshake(s, header);
    return;
  }
  const QString kind = header.value(QStringLiteral("kind")).toString();
  if (kind == QLatin1String("offer"))
    HandleOffer(s, header);
  else if (kind == QLatin1String("answer"))
    HandleAnswer(s, header);
  else if (kind == QLatin1String("file") || kind == QLatin1String("accounts"))
    StartIncoming(s, header);
  else if (kind == QLatin1String("done"))
    HandleDone(s, header);
  else if (kind == QLatin1String("retire"))
    s->RetireReceived = true;
  else
    Drop(s);
}

// One branch for each step of pairing. State and kind must both match, so no step can be skipped
// or repeated, and the states alone tell the two roles apart.
void TTetheringManager::HandleHandshake(TSession* s, const QJsonObject& header) {
  using S = TSession::TState;
  const QString kind = header.value(QStringLiteral("kind")).toString();
  if (s->State == S::AwaitHello && kind == QLatin1String("hello")) {
    QString manager, id, profile;
    qint64 tcp = 0;
    if (!HeaderText(header, "manager", 200, manager) || !HeaderText(header, "id", 64, id) || id.isEmpty() ||
        id == id_ || !HeaderText(header, "profile", 200, profile) ||
        !HeaderInteger(header, "tcp", 1, 65535, tcp) || !Decode32(header, "nonce", s->ClientNonce)) {
      Drop(s);
      return;
    }
    s->RemoteId = id;
    s->RemoteText = manager;
    s->RemoteProfile = profile;
    s->RemoteTcp = static_cast<quint16>(tcp);
    s->Secret = AskSecret(s);
    // The question may have run the event loop, and the time limit or the peer may have ended the
    // session meanwhile.
    if (s->State == S::Closed) return;
    s->ServerNonce = NewNonce();
    QJsonObject o;
    o.insert(QStringLiteral("kind"), QStringLiteral("challenge"));
    o.insert(QStringLiteral("manager"), Text);
    o.insert(QStringLiteral("id"), id_);
    o.insert(QStringLiteral("nonce"), B64(s->ServerNonce.data(), s->ServerNonce.size()));
    o.insert(QStringLiteral("profile"), profile_ ? profile_->Text : QString());
    s->State = S::AwaitProof;
    Send(s, o);
    return;
  }
  if (s->State == S::AwaitChallenge && kind == QLatin1String("challenge")) {
    QString manager, id, profile;
    // The identifier must be that of the peer we set out to pair with; another copy answering at
    // its address is dropped.
    if (!HeaderText(header, "manager", 200, manager) || !HeaderText(header, "id", 64, id) ||
        id != s->RemoteId || !HeaderText(header, "profile", 200, profile) ||
        !Decode32(header, "nonce", s->ServerNonce)) {
      Drop(s);
      return;
    }
    s->RemoteText = manager;
    s->RemoteProfile = profile;
    s->Secret = AskSecret(s);
    if (s->State == S::Closed) return;
    AwaitKey(s);
    return;
  }
  if (s->State == S::AwaitProof && kind == QLatin1String("proof")) {
    if (!Decode32(header, "proof", s->TheirProof)) {
      Drop(s);
      return;
    }
    // An address that failed too often, or that has as many pairings still being checked, gets no
    // derivation (nor does its failure count again).
    if (AddressRefused(s->Address)) {
      Refuse(s);
      return;
    }
    // The attempt counts as pending until SettleAttempt, so proofs sent side by side cannot all
    // pass before the first one fails. With a limit of 5 and 3 recorded failures, two more may be
    // pending and the next is refused.
    if (network_.MaxFailedPairings > 0) {
      s->Attempt = true;
      ++attempts_[s->Address.toString()].Pending;
    }
    AwaitKey(s);
    return;
  }
  if (s->State == S::AwaitWelcome && kind == QLatin1String("welcome")) {
    // The accepting side has to prove the secret too. Until its proof matches, the session keys
    // derived in ProveAsClient are not used.
    TProof theirs{};
    if (!Decode32(header, "proof", theirs) || !ProofsEqual(theirs, s->ExpectedProof)) {
      Drop(s);
      return;
    }
    Paired(s);
    return;
  }
  // "refused" or anything out of order ends the connection.
  Drop(s);
}

// Tells the peer why before closing: Drop lets frames already written go out first.
void TTetheringManager::Refuse(TSession* s) {
  QJsonObject o;
  o.insert(QStringLiteral("kind"), QStringLiteral("refused"));
  Send(s, o);
  Drop(s);
}

// Queues a read for a session that may be gone by then. Comparing pointers alone would not do,
// since a new session can get the address of a freed one; the weak pointer then yields null, which
// equals no entry of the map.
void TTetheringManager::ReadLater(TSession* s) {
  const auto it = sessions_.find(s);
  if (it == sessions_.end()) return;
  Later([this, s, owner = std::weak_ptr<TSession>(it->second)] {
    const auto now = sessions_.find(s);
    if (now != sessions_.end() && now->second == owner.lock()) ReadSession(s);
  });
}

// --- The pairing key, derived off the manager's thread ---

void TTetheringManager::AwaitKey(TSession* s) {
  s->State = TSession::TState::AwaitKey;
  // The time our own derivation takes (longer when others wait before it) is not the peer's: its time
  // to pair starts again once the key is there.
  if (s->HandshakeTimer) s->HandshakeTimer->stop();
  // A second owner beside sessions_: the session may be dropped and erased while it waits, and
  // StartKeyDerivations still has to look at it.
  awaitingKey_.push_back(sessions_.at(s));
  StartKeyDerivations();
}

// Starts waiting derivations in the order they came until the limit is reached. It runs when a
// session joins the queue and again when a derivation ends. A limit below 1 counts as 1, or the
// queue would stand still.
void TTetheringManager::StartKeyDerivations() {
  const int most = std::max(1, network_.MaxKeyDerivations);
  while (runningDerivations_ < most && !awaitingKey_.empty()) {
    std::shared_ptr<TSession> owner = std::move(awaitingKey_.front());
    awaitingKey_.pop_front();
    TSession* s = owner.get();
    const auto live = sessions_.find(s);
    if (live == sessions_.end() || live->second != owner || s->State != TSession::TState::AwaitKey) {
      // Closed while it waited: the peer went away, or the pairing took too long.
      SettleAttempt(s, true);
      continue;
    }
    ++runningDerivations_;
    ++keyDerivations_;
    // deriving_ now owns the session until KeyDerived, which keeps s valid for the copies made
    // below and its address from being given to another session.
    deriving_.emplace(s, std::move(owner));
    std::string secret = s->Secret.toStdString();
    s->Secret.clear();
    if (workers_->maxThreadCount() != most) workers_->setMaxThreadCount(most);
    // The worker sees copies only; the session stays with this thread and is looked up again when the
    // key comes back.
    workers_->start([this, s, derive = DeriveKey, secret = std::move(secret), clientNonce = s->ClientNonce,
                     serverNonce = s->ServerNonce]() mutable {
      TPairingKey key{};
      bool ok = false;
      // An exception that left a pool thread would end the program. A throw and an unset derive
      // both arrive as ok = false, and KeyDerived then drops the session.
      try {
        if (derive) {
          key = derive(secret, clientNonce, serverNonce);
          ok = true;
        }
      } catch (...) {
        ok = false;
      }
      OPENSSL_cleanse(secret.data(), secret.size());
      // The result goes to the manager's own thread, where the sessions and the counters are used
      // without locks. The destructor waits for the workers, so the manager still exists when this
      // call is made.
      QMetaObject::invokeMethod(
          this,
          [this, s, ok, key]() mutable {
            KeyDerived(s, ok, key);
            key.fill(0);
          },
          Qt::QueuedConnection);
      key.fill(0);
    });
  }
}

// Comes back once for each derivation started, whatever became of its session. It gives the place
// free, carries the pairing on or settles it, and then starts the next one waiting.
void TTetheringManager::KeyDerived(TSession* s, bool ok, TPairingKey key) {
  --runningDerivations_;
  std::shared_ptr<TSession> owner;
  // Moved out of deriving_ into owner, which keeps s valid to the end of this method even if the
  // session has already left sessions_.
  if (const auto it = deriving_.find(s); it != deriving_.end()) {
    owner = std::move(it->second);
    deriving_.erase(it);
  }
  const auto live = sessions_.find(s);
  if (!owner || live == sessions_.end() || live->second != owner || s->State != TSession::TState::AwaitKey) {
    // Dropped while its key was derived (closed, timed out, unpaired or disabled): nothing to answer.
    if (owner) SettleAttempt(s, true);
  } else if (!ok) {
    SettleAttempt(s, true);
    Drop(s);
  } else if (s->Client) {
    ProveAsClient(s, key);
  } else {
    CheckClientProof(s, key);
  }
  key.fill(0);
  StartKeyDerivations();
}

void TTetheringManager::ProveAsClient(TSession* s, TPairingKey& key) {
  // In proofs and session keys the connecting side's identifier comes first. Here that is ours,
  // hence me, them; CheckClientProof passes them, me, and so both sides work over the same bytes.
  const std::string me = id_.toStdString(), them = s->RemoteId.toStdString();
  const TProof mine = PairingProof(key, TPairingRole::Client, s->ClientNonce, s->ServerNonce, me, them);
  // The pairing key is cleared when KeyDerived ends, so the proof expected in the "welcome" and
  // the session keys are worked out now.
  s->ExpectedProof = PairingProof(key, TPairingRole::Server, s->ClientNonce, s->ServerNonce, me, them);
  s->Keys = DeriveSessionKeys(key, s->ClientNonce, s->ServerNonce, me, them);
  QJsonObject o;
  o.insert(QStringLiteral("kind"), QStringLiteral("proof"));
  o.insert(QStringLiteral("proof"), B64(mine.data(), mine.size()));
  s->State = TSession::TState::AwaitWelcome;
  Send(s, o);
  // The time limit, stopped by AwaitKey, starts afresh; the peer now has a derivation of its own
  // to do before it can answer.
  if (s->HandshakeTimer) s->HandshakeTimer->start(network_.HandshakeMs);
  ReadLater(s);
}

// The peer's proof is checked before ours is made, so a peer with a wrong secret receives
// "refused" and no proof it could test guesses against.
void TTetheringManager::CheckClientProof(TSession* s, TPairingKey& key) {
  const std::string me = id_.toStdString(), them = s->RemoteId.toStdString();
  const TProof expected = PairingProof(key, TPairingRole::Client, s->ClientNonce, s->ServerNonce, them, me);
  if (!ProofsEqual(s->TheirProof, expected)) {
    // Settled here because Drop does not do it; the address would otherwise keep a pending attempt
    // that nothing ends.
    SettleAttempt(s, true);
    Refuse(s);
    return;
  }
  SettleAttempt(s, false);
  const TProof mine = PairingProof(key, TPairingRole::Server, s->ClientNonce, s->ServerNonce, them, me);
  s->Keys = DeriveSessionKeys(key, s->ClientNonce, s->ServerNonce, them, me);
  QJsonObject o;
  o.insert(QStringLiteral("kind"), QStringLiteral("welcome"));
  o.insert(QStringLiteral("proof"), B64(mine.data(), mine.size()));
  // Must go out before Paired, which switches Write to sealed records: the peer can open those
  // only after it has read this frame.
  Send(s, o);
  Paired(s);
  // What the peer sent after its proof waited in the socket.
  ReadLater(s);
}

// --- Pairing attempts by address ---

bool TTetheringManager::AddressRefused(const QHostAddress& address) {
  if (network_.MaxFailedPairings <= 0) return false;
  const auto it = attempts_.find(address.toString());
  if (it == attempts_.end()) return false;
  std::deque<qint64>& failures = it->second.Failures;
  // Failure times are stored in rising order, so the expired ones are at the front. With a window
  // of 60000 ms and the clock at 100000, a failure at 40000 is dropped and one at 40001 still
  // counts.
  const qint64 oldest = clock_.elapsed() - network_.FailedPairingWindowMs;
  while (!failures.empty() && failures.front() <= oldest) failures.pop_front();
  if (failures.empty() && it->second.Pending == 0) {
    attempts_.erase(it);
    return false;
  }
  // Pending attempts weigh as much as failures until they are settled.
  return static_cast<qint64>(failures.size()) + it->second.Pending >= network_.MaxFailedPairings;
}

// Ends the pending state of an attempt and, when it failed, notes the time. Attempt is cleared
// first, so a second call for the same session changes nothing. A success removes no earlier
// failures; they leave only with the window.
void TTetheringManager::SettleAttempt(TSession* s, bool failed) {
  if (!s->Attempt) return;
  s->Attempt = false;
  const auto it = attempts_.find(s->Address.toString());
  if (it == attempts_.end()) return;
  it->second.Pending = std::max(0, it->second.Pending - 1);
  if (failed) it->second.Failures.push_back(clock_.elapsed());
  // Addresses whose failures left the window are forgotten, so strangers cannot grow the table.
  const qint64 oldest = clock_.elapsed() - network_.FailedPairingWindowMs;
  for (auto a = attempts_.begin(); a != attempts_.end();) {
    std::deque<qint64>& failures = a->second.Failures;
    while (!failures.empty() && failures.front() <= oldest) failures.pop_front();
    a = failures.empty() && a->second.Pending == 0 ? attempts_.erase(a) : std::next(a);
  }
}

// Answers an offer by asking the profile whether, where and under what name to store the file;
// without a profile or handler the answer is "Refused". A malformed offer, or a number whose
// accepted transfer is still unfinished, ends the connection.
void TTetheringManager::HandleOffer(TSession* s, const QJsonObject& header) {
  TFileOffer offer;
  offer.ProfileIdentifier = s->RemoteId;
  offer.ProfileText = s->RemoteProfile;
  if (!HeaderInteger(header, "transfer", 1, kMaxNumber, offer.Transfer) ||
      !HeaderText(header, "name", 1024, offer.Name) || !HeaderText(header, "user", 200, offer.User) ||
      !HeaderInteger(header, "size", 0, kMaxNumber, offer.Size) || s->Accepted.count(offer.Transfer)) {
    Drop(s);
    return;
  }
  TFileDecision decision;
  decision.Reason = QStringLiteral("Refused");
  if (profile_ && profile_->OnFileOffered) {
    // The user may be asked: the connection is not read meanwhile.
    s->Deciding = true;
    decision = profile_->OnFileOffered(offer);
    // The handler may have run the event loop while the connection went away; there is nobody left
    // to answer then.
    if (!sessions_.count(s) || s->State == TSession::TState::Closed) return;
    s->Deciding = false;
  }
  if (decision.Accept) {
    // Applied to the name in the decision, whether the handler chose it or passed on the one
    // offered. An empty name or folder turns the acceptance into a refusal.
    decision.BaseName = QString::fromStdU16String(rtl::SafeBaseName(decision.BaseName.toStdU16String()));
    if (decision.BaseName.isEmpty() || decision.Folder.isEmpty()) {
      decision.Accept = false;
      decision.Reason = QStringLiteral("The file name cannot be used");
    }
  }
  QJsonObject o;
  o.insert(QStringLiteral("kind"), QStringLiteral("answer"));
  o.insert(QStringLiteral("transfer"), offer.Transfer);
  o.insert(QStringLiteral("accept"), decision.Accept);
  o.insert(QStringLiteral("reason"), decision.Accept ? QString() : decision.Reason);
  // Noted before the answer is sent, since StartIncoming takes only noted transfers and the data
  // may follow as soon as the peer has read the answer.
  if (decision.Accept) s->Accepted[offer.Transfer] = TSession::TIn{offer, decision};
  Send(s, o);
  // Reads that were called for while Deciding was set returned without taking anything, and the
  // bytes they were meant for may bring no further signal.
  Later([this, s] {
    if (sessions_.count(s)) ReadSession(s);
  });
}

// Prepares for the payload that follows a header: checks the header, chooses where the bytes go
// and tells Frames how many to expect. An account list needs no offer before it but has an upper
// size; a file must match an accepted offer.
void TTetheringManager::StartIncoming(TSession* s, const QJsonObject& header) {
  const QString kind = header.value(QStringLiteral("kind")).toString();
  qint64 size = 0;
  if (kind == QLatin1String("accounts")) {
    if (!HeaderInteger(header, "size", 0, TTetheringAppProfile::kMaxAccountsSize, size)) {
      Drop(s);
      return;
    }
    s->InKind = kind;
    s->InText.clear();
  } else {
    qint64 transfer = 0;
    auto it = s->Accepted.end();
    if (!HeaderInteger(header, "transfer", 1, kMaxNumber, transfer) ||
        (it = s->Accepted.find(transfer)) == s->Accepted.end() ||
        !HeaderInteger(header, "size", 0, kMaxNumber, size) || size != it->second.Offer.Size) {
      // Data nobody accepted, or more or less than was accepted, ends the connection.
      Drop(s);
      return;
    }
    s->InKind = kind;
    s->InTransfer = transfer;
    s->InFailure.clear();
    // Readable by the user alone until it is stored: it comes from another machine.
    const QString temp = QDir(it->second.Decision.Folder).filePath(QStringLiteral(".tesselyn-recv"));
    try {
      s->InFile = std::make_unique<rtl::TAtomicFileWriter>(QFile::encodeName(temp).toStdString(),
                                                           rtl::TFileAccess::OwnerOnly);
    } catch (const rtl::EFileError& e) {
      s->InFailure = QStringLiteral("The received file could not be created: ") + QString::fromUtf8(e.what());
    }
  }
  s->InRemaining = size;
  // Without this the reader would take the first four bytes of the payload for the length of
  // another header.
  s->Frames.ExpectData(static_cast<uint64_t>(size));
  // An empty payload brings no data item, so ReadSession would not notice its end.
  if (size == 0) FinishIncoming(s);
}

// Runs when the last byte of a payload has been read. An account list is handed to the profile and
// the peer gets no reply. A file is stored under a free name, "done" goes to the peer either way,
// and the profile hears of the file only if it was stored.
void TTetheringManager::FinishIncoming(TSession* s) {
  if (s->InKind == QLatin1String("accounts")) {
    TReceivedResource r;
    r.ProfileIdentifier = s->RemoteId;
    r.Kind = s->InKind;
    r.Text = s->InText;
    r.Size = s->InText.size();
    s->InText.clear();
    if (profile_ && profile_->OnResourceReceived) profile_->OnResourceReceived(r);
    return;
  }
  const auto it = s->Accepted.find(s->InTransfer);
  // The entry is there, because StartIncoming found it and only this method removes entries. It is
  // copied since the erase that follows ends its life, while offer and decision are needed to the
  // end.
  const TSession::TIn in = it->second;
  s->Accepted.erase(it);
  QString stored;
  if (s->InFailure.isEmpty() && s->InFile) {
    const QDir folder(in.Decision.Folder);
    const std::u16string base = in.Decision.BaseName.toStdU16String();
    // A name already taken is never replaced: the file takes the first free numbered name, once its
    // content is on the disk.
    const auto nameFor = [&folder, &base](int n) {
      return QFile::encodeName(folder.filePath(QString::fromStdU16String(rtl::NumberedFileName(base, n))))
          .toStdString();
    };
    try {
      // An empty path means that no numbered name was free; it is reported like any other failure
      // to store.
      stored = QFile::decodeName(
          QByteArray::fromStdString(s->InFile->CommitAsNewFile(nameFor, kMaxNumberedNames)));
      if (stored.isEmpty()) s->InFailure = QStringLiteral("No free name for the received file");
    } catch (const rtl::EFileError& e) {
      s->InFailure = QStringLiteral("The received file could not be stored: ") + QString::fromUtf8(e.what());
    }
  }
  s->InFile.reset();
  QJsonObject o;
  o.insert(QStringLiteral("kind"), QStringLiteral("done"));
  o.insert(QStringLiteral("transfer"), in.Offer.Transfer);
  o.insert(QStringLiteral("ok"), !stored.isEmpty());
  o.insert(QStringLiteral("reason"), s->InFailure);
  Send(s, o);
  if (stored.isEmpty()) return;
  TReceivedResource r;
  r.ProfileIdentifier = s->RemoteId;
  r.Kind = QStringLiteral("file");
  r.Name = in.Offer.Name;
  r.User = in.Offer.User;
  r.Path = stored;
  r.Size = in.Offer.Size;
  if (profile_ && profile_->OnResourceReceived) profile_->OnResourceReceived(r);
}

// An answer for a transfer that is unknown, queued or being streamed ends the connection. An
// acceptance puts the file at the end of the queue, so files go out one after the other; a refusal
// removes it and passes the peer's reason on, or "Refused" when it gave none.
void TTetheringManager::HandleAnswer(TSession* s, const QJsonObject& header) {
  qint64 transfer = 0;
  auto it = s->Outgoing.end();
  if (!HeaderInteger(header, "transfer", 1, kMaxNumber, transfer) ||
      (it = s->Outgoing.find(transfer)) == s->Outgoing.end() || it->second.Streaming ||
      std::find(s->SendQueue.begin(), s->SendQueue.end(), transfer) != s->SendQueue.end()) {
    Drop(s);
    return;
  }
  if (header.value(QStringLiteral("accept")).toBool()) {
    s->SendQueue.push_back(transfer);
    StreamOutgoing(s);
    return;
  }
  QString reason;
  HeaderText(header, "reason", 500, reason);
  // Removed before the callback runs, so a handler that sends something new finds this transfer
  // already finished.
  s->Outgoing.erase(it);
  if (profile_ && profile_->OnSendFinished)
    profile_->OnSendFinished(
        TSendResult{transfer, false, reason.isEmpty() ? QStringLiteral("Refused") : reason});
}

// Writes until enough bytes wait in the socket, returns, and is called again by bytesWritten when
// some have left. The progress is kept in TOut, so each call goes on where the last one stopped
// and a large file is not held in memory whole.
void TTetheringManager::StreamOutgoing(TSession* s) {
  if (!sessions_.count(s) || s->State != TSession::TState::Paired) return;
  QTcpSocket* sock = s->Socket;
  while (!s->SendQueue.empty()) {
    TSession::TOut& out = s->Outgoing[s->SendQueue.front()];
    if (!out.Streaming) {
      QJsonObject o;
      o.insert(QStringLiteral("kind"), QStringLiteral("file"));
      o.insert(QStringLiteral("transfer"), s->SendQueue.front());
      o.insert(QStringLiteral("size"), out.Size);
      Write(s, EncodeFrameHeader(o));
      out.Streaming = true;
    }
    // The limit is tested before each chunk, so with just under 4 MiB waiting one more is added
    // and about 5 MiB can wait. A file of 2.5 MiB goes out as chunks of 1, 1 and 0.5 MiB.
    while (out.Sent < out.Size && sock->bytesToWrite() < kMaxQueuedOut) {
      const QByteArray chunk = out.File->read(std::min(kChunk, out.Size - out.Sent));
      if (chunk.isEmpty()) {
        // The file shrank after it was offered: the stream cannot be completed.
        Drop(s);
        return;
      }
      Write(s, chunk);
      out.Sent += chunk.size();
    }
    // The socket is full; bytesWritten brings us back. A file of size 0 passes here at once and
    // consists of its header alone.
    if (out.Sent < out.Size) return;
    out.AllSent = true;
    out.Streaming = false;
    out.File->close();
    s->SendQueue.pop_front();
    // The bytes of this file are complete, so the frames that Send held back go out now, before
    // the header of the next file.
    if (!s->Pending.isEmpty()) {
      Write(s, s->Pending);
      s->Pending.clear();
    }
  }
}

// The peer's last word on a file, with ok false when it could not store it. A "done" for a
// transfer that is unknown or not fully sent ends the connection.
void TTetheringManager::HandleDone(TSession* s, const QJsonObject& header) {
  qint64 transfer = 0;
  auto it = s->Outgoing.end();
  if (!HeaderInteger(header, "transfer", 1, kMaxNumber, transfer) ||
      (it = s->Outgoing.find(transfer)) == s->Outgoing.end() || !it->second.AllSent) {
    Drop(s);
    return;
  }
  QString reason;
  HeaderText(header, "reason", 500, reason);
  const bool ok = header.value(QStringLiteral("ok")).toBool();
  s->Outgoing.erase(it);
  if (profile_ && profile_->OnSendFinished) profile_->OnSendFinished(TSendResult{transfer, ok, reason});
}

// Only offers the file. The result is the number of the transfer, or 0 with error set; the data
// follows when the peer accepts, and the outcome comes through OnSendFinished. The file stays open
// from here on and its size is fixed now, so bytes appended later are not sent.
qint64 TTetheringManager::SendFile(const QString& profileId, const QString& path, const QString& name,
                                   const QString& user, QString& error) {
  TSession* s = PairedSession(profileId);
  if (!s) {
    error = QStringLiteral("The peer is not connected");
    return 0;
  }
  auto file = std::make_unique<QFile>(path);
  if (!file->open(QIODevice::ReadOnly)) {
    error = QStringLiteral("Cannot open %1: %2").arg(path, file->errorString());
    return 0;
  }
  const qint64 transfer = ++nextTransfer_;
  TSession::TOut out;
  out.Size = file->size();
  out.File = std::move(file);
  const qint64 size = out.Size;
  // Entered before the offer is sent, because HandleAnswer drops the connection for a transfer it
  // does not find here.
  s->Outgoing.emplace(transfer, std::move(out));
  QJsonObject o;
  o.insert(QStringLiteral("kind"), QStringLiteral("offer"));
  o.insert(QStringLiteral("transfer"), transfer);
  o.insert(QStringLiteral("name"), name);
  o.insert(QStringLiteral("user"), user);
  o.insert(QStringLiteral("size"), size);
  Send(s, o);
  return transfer;
}

// Sends the list without an offer, and the peer does not confirm it: true means that it was handed
// to the connection. Header and text go in one Send, so no other frame can come between them.
bool TTetheringManager::SendAccounts(const QString& profileId, const QByteArray& text, QString& error) {
  TSession* s = PairedSession(profileId);
  if (!s) {
    error = QStringLiteral("The peer is not connected");
    return false;
  }
  // The receiver holds to the same limit in StartIncoming and would end the connection over a
  // longer list.
  if (text.size() > TTetheringAppProfile::kMaxAccountsSize) {
    error = QStringLiteral("The account list is too long");
    return false;
  }
  QJsonObject o;
  o.insert(QStringLiteral("kind"), QStringLiteral("accounts"));
  o.insert(QStringLiteral("size"), text.size());
  Send(s, o, text);
  return true;
}

// --- The app profile ---

TTetheringAppProfile::TTetheringAppProfile(TTetheringManager& manager, QObject* parent)
    : QObject(parent), manager_(manager) {
  manager_.profile_ = this;
}

TTetheringAppProfile::~TTetheringAppProfile() {
  // Only when still registered: a profile created later on the same manager has taken the place,
  // and it must stay.
  if (manager_.profile_ == this) manager_.profile_ = nullptr;
}

// Opens nothing: it tells whether sharing is enabled and a paired connection with that peer is in
// use.
bool TTetheringAppProfile::Connect(const TTetheringProfileInfo& profile) const {
  return Enabled && manager_.PairedSession(profile.ProfileIdentifier) != nullptr;
}

qint64 TTetheringAppProfile::SendFile(const TTetheringProfileInfo& profile, const QString& path,
                                      const QString& name, const QString& user, QString& error) {
  if (!Enabled) {
    error = QStringLiteral("Sharing on the network is not enabled");
    return 0;
  }
  return manager_.SendFile(profile.ProfileIdentifier, path, name, user, error);
}

bool TTetheringAppProfile::SendAccounts(const TTetheringProfileInfo& profile, const QByteArray& text,
                                        QString& error) {
  if (!Enabled) {
    error = QStringLiteral("Sharing on the network is not enabled");
    return false;
  }
  return manager_.SendAccounts(profile.ProfileIdentifier, text, error);
}

}  // namespace lan
