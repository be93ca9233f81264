// The exchange between copies of the program, on 127.0.0.1 only: discovery, pairing, frames, files and
// account lists, and peers that do not keep to the protocol.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QRandomGenerator>
#include <QSemaphore>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>
#include <QUuid>
#include <atomic>
#include <filesystem>
#include <memory>
#include <tuple>

#include "platform/lan/frame.h"
#include "platform/lan/pairing.h"
#include "platform/lan/settings.h"
#include "platform/lan/tethering.h"
#include "platform/lan/wire.h"
#include "platform/rtl/files.h"
#include "tests/platform/lan/test_network.h"

namespace {

class AppEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
    // QCoreApplication keeps a reference to argc and uses argv for as long as it lives, so both
    // have to be static and not locals of SetUp.
    static int argc = 1;
    static char name[] = "test_platform_lan";
    static char* argv[] = {name, nullptr};
    app_ = new QCoreApplication(argc, argv);
  }
  // Runs after the last test, when the sockets, timers and nodes of the tests are already gone.
  void TearDown() override { delete app_; }

 private:
  QCoreApplication* app_ = nullptr;
};
// The initialiser registers the environment before main starts, as Google Test needs it ahead of
// RUN_ALL_TESTS. Google Test takes ownership and deletes the object itself.
const auto* const kEnv = ::testing::AddGlobalTestEnvironment(new AppEnvironment);

using lantest::WaitUntil;

// Each test pairs with its own secret: copies run by other tests at the same time never pair with it.
QString FreshSecret() {
  return QStringLiteral("secret-") + QUuid::createUuid().toString(QUuid::WithoutBraces);
}

lan::TLanNetwork TestNetwork() { return lantest::TestNetwork(300); }

// One copy of the program as the exchange sees it.
struct Node {
  // The manager has to be declared before the profile, which is built on it and has to be
  // destroyed first.
  lan::TTetheringManager manager;
  lan::TTetheringAppProfile profile{manager};
  QString secret;
  bool discoveryEnded = false;
  QList<lan::TTetheringManagerInfo> found;
  // Running counts that are not reset, so a test on a node with a past has to compare against a
  // count taken earlier.
  int profileEvents = 0, shutdowns = 0, pairingFailures = 0;
  QStringList faults;
  std::vector<lan::TFileOffer> offers;
  std::vector<lan::TReceivedResource> received;
  std::vector<lan::TSendResult> sent;
  // Answers the offers this node receives. A test that expects a transfer has to set it before the
  // other side sends.
  std::function<lan::TFileDecision(const lan::TFileOffer&)> decide;

  // Wires the callbacks to the recording fields and then goes live. The callbacks capture `this`,
  // so a Node must stay where it was built; tests that need a list of them hold them by
  // unique_ptr.
  Node(const QString& profileText, const QString& secretText,
       const QString& managerText = QStringLiteral("DataReceiverManager1"),
       const lan::TLanNetwork& network = TestNetwork())
      : secret(secretText) {
    manager.Text = managerText;
    manager.SetNetwork(network);
    profile.Text = profileText;
    profile.Enabled = true;
    manager.OnEndManagersDiscovery = [this](const QList<lan::TTetheringManagerInfo>& list) {
      found = list;
      discoveryEnded = true;
    };
    manager.OnRequestManagerPassword = [this](const lan::TTetheringManagerInfo&, QString& pw) {
      // Gives this node's own secret whoever is asking, so two nodes pair exactly when they were
      // built with the same text.
      pw = secret;
    };
    manager.OnEndProfilesDiscovery = [this] { ++profileEvents; };
    manager.OnRemoteManagerShutdown = [this](const lan::TTetheringManagerInfo&) { ++shutdowns; };
    manager.OnPairingFailed = [this](const lan::TTetheringManagerInfo&) { ++pairingFailures; };
    manager.OnConnectionFault = [this](const lan::TTetheringManagerInfo&, const QString& why) {
      faults << why;
    };
    profile.OnFileOffered = [this](const lan::TFileOffer& offer) {
      offers.push_back(offer);
      // An offer is recorded before it is decided, so a refused one can be seen in `offers` too.
      return decide ? decide(offer) : lan::TFileDecision{};
    };
    profile.OnResourceReceived = [this](const lan::TReceivedResource& r) { received.push_back(r); };
    profile.OnSendFinished = [this](const lan::TSendResult& r) { sent.push_back(r); };
    // Enabling comes last, when the callbacks, the network and the profile are in place; anything
    // that arrived earlier would go unrecorded or use the wrong ports.
    EXPECT_TRUE(manager.SetEnabled(true)) << manager.ErrorText().toStdString();
  }

  // Tells this side's view alone: the other node may learn of the pairing a little later, which is
  // why tests ask both nodes.
  bool Paired(const Node& other) const {
    for (const auto& p : manager.RemoteProfiles())
      if (p.ProfileIdentifier == other.manager.Identifier()) return true;
    return false;
  }
  // Discovers and returns the other node's manager as this one found it.
  lan::TTetheringManagerInfo Discover(const Node& other) {
    // Cleared before the search starts, so that the end of an earlier search is not taken for the
    // end of this one.
    discoveryEnded = false;
    manager.DiscoverManagers();
    EXPECT_TRUE(WaitUntil([&] { return discoveryEnded; }));
    // Copies from other tests may answer as well, so the result is picked by identifier and not by
    // position.
    for (const auto& m : found)
      if (m.ManagerIdentifier == other.manager.Identifier()) return m;
    ADD_FAILURE() << "not discovered";
    return {};
  }
  // Built from the other node's own fields and not from what was discovered, so it can be made at
  // any time, even for a peer that is not paired.
  lan::TTetheringProfileInfo ProfileOf(const Node& other) const {
    return {other.manager.Identifier(), other.profile.Text};
  }
};

void PairBoth(Node& a, Node& b) {
  // One side starts and the other accepts. The wait covers both, since a send needs the pairing to
  // be known on the side that sends.
  a.manager.PairManager(a.Discover(b));
  ASSERT_TRUE(WaitUntil([&] { return a.Paired(b) && b.Paired(a); }));
}

QByteArray Sha256(const QString& path) {
  QFile f(path);
  // A file that cannot be opened gives an empty array and not the hash of no data.
  if (!f.open(QIODevice::ReadOnly)) return {};
  QCryptographicHash h(QCryptographicHash::Sha256);
  h.addData(&f);
  return h.result().toHex();
}

QString WriteRandomFile(const QString& path, qint64 size) {
  QFile f(path);
  EXPECT_TRUE(f.open(QIODevice::WriteOnly));
  QByteArray bytes(size, Qt::Uninitialized);
  // The fixed seed gives the same bytes on every run, so a failing transfer can be repeated; files
  // of the same size have the same content.
  QRandomGenerator gen(57);
  for (char& c : bytes) c = static_cast<char>(gen.generate() & 0xFF);
  f.write(bytes);
  // Hands the path back so that a call can serve directly as the file to send.
  return path;
}

TEST(PairingProof, BindsSecretRoleNoncesAndIdentifiers) {
  const lan::TNonce c = lan::NewNonce(), s = lan::NewNonce();
  EXPECT_NE(c, s);
  const lan::TPairingKey key = lan::DerivePairingKey("7093", c, s);
  const lan::TProof base = lan::PairingProof(key, lan::TPairingRole::Client, c, s, "a", "b");
  EXPECT_TRUE(lan::ProofsEqual(base, lan::PairingProof(key, lan::TPairingRole::Client, c, s, "a", "b")));
  // Each entry changes one thing from the base: the secret, the role, the order of the nonces, or
  // the identifiers. A proof that ignored one of them could be used again in another exchange.
  const lan::TProof changed[] = {
      lan::PairingProof(lan::DerivePairingKey("7094", c, s), lan::TPairingRole::Client, c, s, "a", "b"),
      lan::PairingProof(key, lan::TPairingRole::Server, c, s, "a", "b"),
      lan::PairingProof(key, lan::TPairingRole::Client, s, c, "a", "b"),
      lan::PairingProof(key, lan::TPairingRole::Client, c, s, "b", "a"),
      // Lengths are part of the message: moving a character from one field to the next changes it.
      lan::PairingProof(key, lan::TPairingRole::Client, c, s, "ab", ""),
      lan::PairingProof(lan::DerivePairingKey("", c, s), lan::TPairingRole::Client, c, s, "a", "b"),
  };
  for (const lan::TProof& p : changed) EXPECT_FALSE(lan::ProofsEqual(base, p));
}

TEST(Frames, HeadersAreCheckedBeforeUse) {
  const QByteArray frame = lan::EncodeFrameHeader(QJsonObject{{"kind", "offer"}, {"size", 3}});
  // The length in the first four bytes counts the JSON that follows and not itself.
  ASSERT_EQ(lan::DecodeFrameHeaderLength(frame.left(4)), frame.size() - 4);
  QJsonObject h;
  ASSERT_TRUE(lan::ParseFrameHeader(frame.mid(4), h));
  qint64 n = 0;
  EXPECT_TRUE(lan::HeaderInteger(h, "size", 0, 10, n));
  EXPECT_EQ(n, 3);

  // The length is read with the highest byte first: 00 00 40 00 is 16384, the largest allowed, and
  // 00 00 40 01 is 16385. Zero, a value past the cap and fewer than four bytes all give -1, so
  // nobody waits for or allocates what a peer merely claims.
  const struct {
    QByteArray bytes;
    qsizetype length;
  } lengths[] = {{QByteArray("\0\0\0\0", 4), -1},
                 {QByteArray("\0\0\x40\x01", 4), -1},  // one byte over the cap
                 {QByteArray("\0\0\x40\x00", 4), 16384},
                 {QByteArray("\xFF\xFF\xFF\xFF", 4), -1},
                 {QByteArray("\0\0", 2), -1}};
  for (const auto& c : lengths)
    EXPECT_EQ(lan::DecodeFrameHeaderLength(c.bytes), c.length) << c.bytes.toHex().data();

  // In turn: not an object, a kind that is not text, no kind, an empty kind, an object cut short,
  // and text that is no JSON.
  for (const char* bad :
       {"[1,2]", "{\"kind\":3}", "{\"size\":1}", "{\"kind\":\"\"}", "{\"kind\":\"x\"", "nul"}) {
    QJsonObject o;
    EXPECT_FALSE(lan::ParseFrameHeader(QByteArray(bad), o)) << bad;
  }
  // With the range 0 to 10, these fail as a fraction, a negative number, a number sent as text, a
  // value far outside the integers and one just past the upper end; "missing" covers the absent
  // field.
  const QJsonObject fields{{"a", 1.5}, {"b", -1}, {"c", "7"}, {"d", 1e300}, {"e", 11}};
  for (const char* key : {"a", "b", "c", "d", "e", "missing"}) {
    qint64 v = 0;
    EXPECT_FALSE(lan::HeaderInteger(fields, key, 0, 10, v)) << key;
  }
  QString text;
  // 300 characters against a limit of 200: the text is refused and not cut to fit.
  EXPECT_FALSE(lan::HeaderText(QJsonObject{{"t", QString(300, QLatin1Char('x'))}}, "t", 200, text));
}

TEST(LanSettings, PairingSecretDefaultsAndIsKeptOwnerOnly) {
  QTemporaryDir dir;
  const std::string folder = dir.path().toStdString();
  // Nothing has been saved in this new folder, so the built-in value comes back.
  EXPECT_EQ(lan::PairingSecret(folder), u"7093");
  lan::SetPairingSecret(folder, u"blue river 42");
  EXPECT_EQ(lan::PairingSecret(folder), u"blue river 42");
  namespace fs = std::filesystem;
  // The file holds the secret, so neither the group nor others may have any right to it, not even
  // to read.
  EXPECT_EQ(fs::status(lan::LanIniPath(folder)).permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write);
  EXPECT_EQ(lan::MaxReceivedFileSize(folder), lan::kDefaultMaxReceivedFileSize);
  lan::SetMaxReceivedFileSize(folder, 1000);
  EXPECT_EQ(lan::MaxReceivedFileSize(folder), 1000);
  // Saving the size limit must not disturb the secret saved before it.
  EXPECT_EQ(lan::PairingSecret(folder), u"blue river 42");
}

TEST(Tethering, CopiesWithTheSameSecretFindAndPairEachOther) {
  const QString secret = FreshSecret();
  Node a(QStringLiteral("Tesselyn1:Ann 1"), secret), b(QStringLiteral("Tesselyn1:Bob 2"), secret);
  const lan::TTetheringManagerInfo seen = a.Discover(b);
  EXPECT_EQ(seen.ManagerText, QStringLiteral("DataReceiverManager1"));
  // The discovery answer has to carry the TCP port that the other copy really listens on, since
  // PairManager connects to that one.
  EXPECT_EQ(seen.Port, b.manager.TcpPort());
  EXPECT_GE(a.manager.UdpPort(), a.manager.Network().FirstUdpPort);
  EXPECT_LE(a.manager.UdpPort(), a.manager.Network().LastUdpPort);
  EXPECT_GE(a.manager.TcpPort(), a.manager.Network().FirstTcpPort);
  // Real runs announce on the ports every copy of the program listens on.
  const lan::TLanNetwork real;
  EXPECT_EQ(real.FirstUdpPort, 2020);
  EXPECT_EQ(real.LastUdpPort, 2039);
  EXPECT_EQ(real.FirstTcpPort, 2040);
  a.manager.PairManager(seen);
  // The profile events are waited for as well, because the user interface learns of new peers
  // through them.
  ASSERT_TRUE(
      WaitUntil([&] { return a.Paired(b) && b.Paired(a) && a.profileEvents > 0 && b.profileEvents > 0; }));
  EXPECT_EQ(a.manager.RemoteProfiles().size(), 1);
  EXPECT_EQ(a.manager.RemoteProfiles()[0].ProfileText, QStringLiteral("Tesselyn1:Bob 2"));
  EXPECT_EQ(b.manager.RemoteProfiles()[0].ProfileText, QStringLiteral("Tesselyn1:Ann 1"));
  // Pairing again with a paired manager keeps the one connection.
  a.manager.PairManager(seen);
  // Now from Bob's side, so a repeated pairing is tried in both directions.
  b.manager.PairManager(b.Discover(a));
  QCoreApplication::processEvents();
  EXPECT_TRUE(WaitUntil(
      [&] { return a.manager.PairedManagers().size() == 1 && b.manager.PairedManagers().size() == 1; }));
  // Unpairing ends it on both sides.
  a.manager.UnPairManager(a.manager.PairedManagers()[0]);
  // Ann ended it herself; Bob hears of it as a shutdown of the remote manager, exactly once.
  ASSERT_TRUE(WaitUntil([&] { return !b.Paired(a) && b.shutdowns == 1; }));
  EXPECT_FALSE(a.Paired(b));
}

TEST(Tethering, AnotherSecretNeverPairs) {
  Node a(QStringLiteral("Tesselyn1:Ann 1"), FreshSecret()),
      c(QStringLiteral("Tesselyn1:Eve 3"), FreshSecret());
  a.manager.PairManager(a.Discover(c));
  // Both sides have to report the failure: the one that connected and the one that was asked.
  ASSERT_TRUE(WaitUntil([&] { return a.pairingFailures == 1 && c.pairingFailures == 1; }));
  EXPECT_TRUE(a.manager.RemoteProfiles().isEmpty());
  EXPECT_TRUE(c.manager.RemoteProfiles().isEmpty());
  // No profile may be announced, not even for a moment before the proof was found wrong.
  EXPECT_EQ(a.profileEvents + c.profileEvents, 0);
}

// A raw peer that plays the accepting side records every byte the connecting copy sends.
TEST(Tethering, TheSecretNeverGoesOnTheWire) {
  const QString secret = QStringLiteral("correct horse battery staple");
  Node a(QStringLiteral("Tesselyn1:Ann 1"), secret);
  QTcpServer server;
  ASSERT_TRUE(server.listen(QHostAddress::LocalHost));
  QByteArray wire;
  QTcpSocket* peer = nullptr;
  // The manager details are written by hand, so the copy connects straight to the test's own
  // server without any discovery.
  a.manager.PairManager({QStringLiteral("fake-id"), QStringLiteral("DataReceiverManager1"),
                         QHostAddress(QHostAddress::LocalHost), server.serverPort()});
  ASSERT_TRUE(WaitUntil([&] { return server.hasPendingConnections(); }));
  peer = server.nextPendingConnection();
  // Reads one whole frame: it peeks at the length, waits until length and header are both there,
  // and then takes them together. Every byte taken is also kept in `wire` for the search at the
  // end.
  auto readFrame = [&](QJsonObject& h) {
    if (!WaitUntil([&] { return peer->bytesAvailable() >= 4; })) return false;
    const qsizetype n = lan::DecodeFrameHeaderLength(peer->peek(4));
    // A bad length ends the reading at once and does not turn into a wait for bytes that never
    // come.
    if (n < 0 || !WaitUntil([&] { return peer->bytesAvailable() >= 4 + n; })) return false;
    const QByteArray bytes = peer->read(4 + n);
    wire += bytes;
    return lan::ParseFrameHeader(bytes.mid(4), h);
  };
  QJsonObject hello;
  ASSERT_TRUE(readFrame(hello));
  EXPECT_EQ(hello.value("kind").toString(), QStringLiteral("hello"));
  const lan::TNonce serverNonce = lan::NewNonce();
  const QByteArray sn(reinterpret_cast<const char*>(serverNonce.data()), 32);
  // Plays the accepting side: the challenge answers the hello with the server's nonce, and after
  // it the copy has to prove that it knows the secret.
  peer->write(lan::EncodeFrameHeader(QJsonObject{{"kind", "challenge"},
                                                 {"manager", "DataReceiverManager1"},
                                                 {"id", "fake-id"},
                                                 {"nonce", QString::fromLatin1(sn.toBase64())},
                                                 {"profile", "Tesselyn1:Fake"}}));
  QJsonObject proof;
  ASSERT_TRUE(readFrame(proof));
  EXPECT_EQ(proof.value("kind").toString(), QStringLiteral("proof"));
  // The proof is the HMAC over both nonces, nothing from which the secret can be read off.
  lan::TNonce clientNonce{};
  const QByteArray cn = QByteArray::fromBase64(hello.value("nonce").toString().toLatin1());
  // The copy below writes into a 32-byte nonce, so a different size has to stop the test here.
  ASSERT_EQ(cn.size(), 32);
  std::copy(cn.begin(), cn.end(), reinterpret_cast<char*>(clientNonce.data()));
  // The test works out the same proof on its own from the secret, both nonces and both
  // identifiers, the connecting side's first; a match shows what the proof is made of.
  const lan::TProof expected = lan::PairingProof(
      lan::DerivePairingKey(secret.toStdString(), clientNonce, serverNonce), lan::TPairingRole::Client,
      clientNonce, serverNonce, a.manager.Identifier().toStdString(), "fake-id");
  EXPECT_EQ(QByteArray::fromBase64(proof.value("proof").toString().toLatin1()),
            QByteArray(reinterpret_cast<const char*>(expected.data()), 32));
  EXPECT_FALSE(wire.contains(secret.toUtf8()));
  // Part of the secret is searched for as well, in case it was sent in pieces or cut.
  EXPECT_FALSE(wire.contains(QByteArray("correct horse")));
  // A wrong answer from the fake side is not accepted as pairing.
  peer->write(lan::EncodeFrameHeader(
      QJsonObject{{"kind", "welcome"}, {"proof", QString::fromLatin1(sn.toBase64())}}));
  // The welcome carried the server's nonce in place of a proof. It has the right 32 bytes, so its
  // length does not give it away and the values have to be compared.
  ASSERT_TRUE(WaitUntil([&] { return a.pairingFailures == 1; }));
  EXPECT_TRUE(a.manager.RemoteProfiles().isEmpty());
}

// Two copies that pair with each other at the same moment open two connections; each side starts its
// send on the connection that paired first on its side, which for one of them is the connection both
// later retire. Both sends still arrive, and one connection is left.
TEST(Tethering, SendsStartedWhileCrossingPairingsSettleArrive) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const QString secret = FreshSecret();
  Node a(QStringLiteral("Tesselyn1:Ann 1"), secret), b(QStringLiteral("Tesselyn1:Bob 2"), secret);
  // Both searches end before either pairing starts; a search in between would let the first
  // pairing settle and the two would no longer cross.
  const lan::TTetheringManagerInfo seenB = a.Discover(b), seenA = b.Discover(a);
  for (Node* n : {&a, &b})
    n->decide = [&](const lan::TFileOffer& o) { return lan::TFileDecision{true, {}, dir.path(), o.Name}; };
  const QString file = WriteRandomFile(dir.filePath(QStringLiteral("orders.cds")), 512 * 1024 + 3);
  a.manager.PairManager(seenB);
  b.manager.PairManager(seenA);
  bool aSent = false, bSent = false;
  QString error;
  // The condition does work of its own: every time it is asked, it starts the send of a side that
  // has just paired. That puts the send as early as it can be, while two connections may still be
  // open.
  ASSERT_TRUE(WaitUntil([&] {
    for (auto [from, to, sent] : {std::tuple{&a, &b, &aSent}, std::tuple{&b, &a, &bSent}}) {
      // Without the check on `sent`, the repeated calls would start the same transfer again and
      // again.
      if (*sent || !from->Paired(*to)) continue;
      *sent = from->profile.SendFile(from->ProfileOf(*to), file,
                                     from->profile.Text.right(5) + QStringLiteral(".cds"),
                                     QStringLiteral("x"), error) > 0;
      EXPECT_TRUE(*sent) << error.toStdString();
    }
    return aSent && bSent && a.sent.size() == 1 && b.sent.size() == 1;
  }));
  // Success is reported to the sender, so a file lost with the retired connection would show up
  // here with its reason.
  for (Node* n : {&a, &b}) EXPECT_TRUE(n->sent[0].Ok) << n->sent[0].Reason.toStdString();
  // The names come from the last five characters of each profile text: "Tesselyn1:Ann 1" sends
  // "Ann 1.cds", so the two files do not collide in the shared folder.
  EXPECT_EQ(Sha256(dir.filePath(QStringLiteral("Ann 1.cds"))).toStdString(), Sha256(file).toStdString());
  EXPECT_EQ(Sha256(dir.filePath(QStringLiteral("Bob 2.cds"))).toStdString(), Sha256(file).toStdString());
  EXPECT_TRUE(
      WaitUntil([&] { return a.manager.OpenConnections() == 1 && b.manager.OpenConnections() == 1; }));
  EXPECT_TRUE(a.Paired(b) && b.Paired(a));
  // Neither side saw the peer go away (strangers' failed pairings from other copies may be counted).
  EXPECT_EQ(a.shutdowns + b.shutdowns, 0);
  EXPECT_TRUE(a.faults.isEmpty() && b.faults.isEmpty());
  // The connection left carries the next send.
  ASSERT_GT(a.profile.SendFile(a.ProfileOf(b), file, QStringLiteral("again.cds"), QStringLiteral("x"), error),
            0);
  ASSERT_TRUE(WaitUntil([&] { return a.sent.size() == 2; }));
  EXPECT_TRUE(a.sent[1].Ok);
}

// The pairing tests below reach their peers directly: their copies take any free ports, away from the
// discovery ports, so copies run by other tests at the same time neither find them nor run short of
// ports.
lan::TLanNetwork DirectNetwork() {
  lan::TLanNetwork n = TestNetwork();
  // Port 0 leaves the choice to the system, so these copies cannot be found by a search over the
  // usual range; they are reached through InfoOf.
  n.FirstUdpPort = n.LastUdpPort = 0;
  n.FirstTcpPort = n.LastTcpPort = 0;
  return n;
}

// A cheap stand-in for the pairing key (an HMAC over the secret and both nonces): both sides derive the
// same key from the same secret, without the cost of the real rounds.
lan::TPairingKey QuickKey(std::string_view secret, const lan::TNonce& c, const lan::TNonce& s) {
  // Passes the secret where a proof has its first identifier, so a different secret or nonce gives
  // a different key, which is what the pairing relies on.
  return lan::PairingProof(lan::TPairingKey{}, lan::TPairingRole::Client, c, s, secret, "quick");
}
const QString kManager = QStringLiteral("DataReceiverManager1");

lan::TTetheringManagerInfo InfoOf(const Node& n) {
  // Takes the place of a discovery result, with the port the system chose; the node has to be
  // enabled by then, as its constructor sees to.
  return {n.manager.Identifier(), n.manager.Text, QHostAddress(QHostAddress::LocalHost), n.manager.TcpPort()};
}

// A stranger's connection, from the given loopback address: it says hello as a copy does and answers
// the challenge with a proof it made up.
class Stranger {
 public:
  Stranger(const Node& target, const QString& from = QStringLiteral("127.0.0.1")) {
    // The source address is chosen before connecting, because failed pairings are counted by
    // address and a test needs a second one.
    sock_.bind(QHostAddress(from));
    sock_.connectToHost(QHostAddress::LocalHost, target.manager.TcpPort());
    const lan::TNonce nonce = lan::NewNonce();
    // The socket holds the hello back until the connection is up, so the constructor does not have
    // to wait.
    sock_.write(lan::EncodeFrameHeader(QJsonObject{
        {"kind", "hello"},
        {"manager", "DataReceiverManager1"},
        {"id", QUuid::createUuid().toString(QUuid::WithoutBraces)},
        {"nonce",
         QString::fromLatin1(QByteArray(reinterpret_cast<const char*>(nonce.data()), 32).toBase64())},
        {"profile", "Tesselyn1:Eve"},
        {"tcp", 2040}}));
  }
  bool Closed() const { return sock_.state() == QAbstractSocket::UnconnectedState; }
  // True when challenged, false when the connection was closed without a word.
  bool Challenged() {
    // A refused stranger gets no frame at all, so the wait also has to end when the connection
    // closes.
    EXPECT_TRUE(WaitUntil([&] { return sock_.bytesAvailable() > 0 || Closed(); }));
    // Takes the bytes out of the socket, so a second call would wait for something new.
    return sock_.readAll().contains("\"challenge\"");
  }
  void SendBadProof() {
    // 32 bytes like a real proof, so it gets as far as the comparison and fails there on its
    // value.
    const QByteArray proof = QByteArray(32, 'p').toBase64();
    sock_.write(
        lan::EncodeFrameHeader(QJsonObject{{"kind", "proof"}, {"proof", QString::fromLatin1(proof)}}));
  }

 private:
  QTcpSocket sock_;
};

TEST(PairingLimits, AStrangerRepeatingBadProofsIsRefusedBeforeAnyDerivation) {
  // The limit has to hold both when failures follow one another and when many attempts are under
  // way before the first has failed.
  for (const bool atOnce : {false, true}) {
    SCOPED_TRACE(atOnce ? "all at once" : "one after another");
    Node b(QStringLiteral("Tesselyn1:Bob 2"), FreshSecret(), kManager, DirectNetwork());
    lan::TLanNetwork limited = DirectNetwork();
    // Three failures from one address within a minute. The minute is much longer than the test
    // should take, so the failures do not expire halfway.
    limited.MaxFailedPairings = 3;
    limited.FailedPairingWindowMs = 60000;
    b.manager.SetNetwork(limited);
    // Made-up proofs fail whatever the key: a cheap stand-in derivation keeps the test quick.
    b.manager.DeriveKey = QuickKey;
    std::vector<std::unique_ptr<Stranger>> tries;
    std::vector<bool> challenged;
    if (atOnce) {
      // Six connections prove at the same time: the attempts still being checked count as failures.
      for (int i = 0; i < 6; ++i) tries.push_back(std::make_unique<Stranger>(b));
      // All six get their challenge before any proof is sent, since an attempt weighs against the
      // limit once it proves and not when it connects.
      for (auto& t : tries) challenged.push_back(t->Challenged());
      for (auto& t : tries) t->SendBadProof();
      ASSERT_TRUE(WaitUntil([&] {
        return std::all_of(tries.begin(), tries.end(), [](const auto& t) { return t->Closed(); });
      }));
      EXPECT_EQ(challenged, std::vector<bool>(6, true));
    } else {
      for (int i = 0; i < 6; ++i) {
        Stranger& t = *tries.emplace_back(std::make_unique<Stranger>(b));
        challenged.push_back(t.Challenged());
        if (challenged.back()) t.SendBadProof();
        // Waiting for the end of each connection makes its failure count before the next one says
        // hello.
        ASSERT_TRUE(WaitUntil([&] { return t.Closed(); })) << i;
      }
      // Three failures use up the limit, so connections four to six are closed without a
      // challenge.
      EXPECT_EQ(challenged, (std::vector<bool>{true, true, true, false, false, false}));
    }
    ASSERT_TRUE(WaitUntil([&] { return b.manager.RunningKeyDerivations() == 0; }));
    // Six strangers cost three derivations either way. The derivation is the expensive step, so
    // the limit has to stop an attempt before it and not after.
    EXPECT_EQ(b.manager.KeyDerivations(), 3);
    // Refused at once from now on, before any derivation; another address is not.
    Stranger again(b);
    EXPECT_FALSE(again.Challenged());
    Stranger elsewhere(b, QStringLiteral("127.0.0.2"));
    ASSERT_TRUE(elsewhere.Challenged());
    elsewhere.SendBadProof();
    ASSERT_TRUE(WaitUntil([&] { return elsewhere.Closed(); }));
    // Three from the first address and one from the second, which has its own count; the refused
    // connection just before added none.
    EXPECT_EQ(b.manager.KeyDerivations(), 4);
    EXPECT_TRUE(b.manager.RemoteProfiles().isEmpty());
  }
}

// A derivation that cannot end before the window thread has run an event (a timer): it waits for it
// on the worker.
TEST(PairingKeys, TheWindowThreadRunsWhileAKeyIsDerived) {
  const QString secret = FreshSecret();
  Node a(QStringLiteral("Tesselyn1:Ann 1"), secret, kManager, DirectNetwork()),
      b(QStringLiteral("Tesselyn1:Bob 2"), secret, kManager, DirectNetwork());
  // Atomic because the derivations run on worker threads while the test reads the counts.
  std::atomic<int> calls{0}, offWindow{0}, timerFired{0};
  const auto waitForTimer = [&](std::string_view text, const lan::TNonce& c, const lan::TNonce& s) {
    ++calls;
    if (QThread::currentThread() != QCoreApplication::instance()->thread()) ++offWindow;
    // Shared with the timer's callback, which may still run after the wait has given up and this
    // function has returned.
    auto fired = std::make_shared<QSemaphore>();
    // The application object as context makes the timer fire on the window thread. If the
    // derivation blocked that thread, the timer could not run and the wait would end after 20
    // seconds without counting.
    QTimer::singleShot(0, QCoreApplication::instance(), [fired] { fired->release(); });
    if (fired->tryAcquire(1, 20000)) ++timerFired;
    return QuickKey(text, c, s);
  };
  a.manager.DeriveKey = waitForTimer;
  b.manager.DeriveKey = waitForTimer;
  a.manager.PairManager(InfoOf(b));
  ASSERT_TRUE(WaitUntil([&] { return a.Paired(b) && b.Paired(a); }));
  // One derivation on each side of the single pairing.
  EXPECT_EQ(calls, 2);
  EXPECT_EQ(offWindow, 2);
  EXPECT_EQ(timerFired, 2);
}

TEST(PairingKeys, AtMostTheAllowedNumberAreDerivedAtOnce) {
  const QString secret = FreshSecret();
  Node b(QStringLiteral("Tesselyn1:Bob 2"), secret, kManager, DirectNetwork());
  lan::TLanNetwork one = DirectNetwork();
  // With a single slot, any overlap between derivations shows up as a `most` above 1.
  one.MaxKeyDerivations = 1;
  b.manager.SetNetwork(one);
  QSemaphore go;
  std::atomic<int> inside{0}, most{0};
  b.manager.DeriveKey = [&](std::string_view text, const lan::TNonce& c, const lan::TNonce& s) {
    most = std::max(most.load(), ++inside);
    // Holds the derivation until the test lets it go. The time limit keeps a failed test from
    // hanging the worker for good.
    go.tryAcquire(1, 20000);
    --inside;
    return QuickKey(text, c, s);
  };
  std::vector<std::unique_ptr<Node>> peers;
  for (int i = 0; i < 3; ++i) {
    peers.push_back(std::make_unique<Node>(QStringLiteral("Tesselyn1:Peer %1").arg(i), secret, kManager,
                                           DirectNetwork()));
    // The peers derive quickly and without the semaphore, so Bob's side is the one place where
    // work piles up.
    peers.back()->manager.DeriveKey = QuickKey;
    peers.back()->manager.PairManager(InfoOf(b));
  }
  // Three proofs have arrived: one is being derived and the other two wait in line without being
  // dropped.
  ASSERT_TRUE(WaitUntil(
      [&] { return b.manager.RunningKeyDerivations() == 1 && b.manager.WaitingKeyDerivations() == 2; }));
  // Counts the derivations that have started, so the two waiting ones are not in it yet.
  EXPECT_EQ(b.manager.KeyDerivations(), 1);
  // One permit for each of the three derivations, which still have to run one after the other.
  go.release(3);
  ASSERT_TRUE(WaitUntil([&] {
    return std::all_of(peers.begin(), peers.end(),
                       [&](const auto& p) { return p->Paired(b) && b.Paired(*p); });
  }));
  EXPECT_EQ(most, 1);
  EXPECT_EQ(b.manager.KeyDerivations(), 3);
}

// Ann's proof reaches Bob, whose derivation is held until the session is gone: the key that comes back
// later is not used, and nothing of the session is touched after it was freed.
TEST(PairingKeys, ASessionEndedWhileItsKeyIsDerivedIsLeftAlone) {
  // The three ways a session can end under a running derivation: the peer goes, the own manager is
  // switched off, or the manager is destroyed.
  enum class TEnd { PeerLeaves, Disabled, ManagerDestroyed };
  for (const TEnd end : {TEnd::PeerLeaves, TEnd::Disabled, TEnd::ManagerDestroyed}) {
    SCOPED_TRACE(static_cast<int>(end));
    const QString secret = FreshSecret();
    Node a(QStringLiteral("Tesselyn1:Ann 1"), secret, kManager, DirectNetwork());
    auto b = std::make_unique<Node>(QStringLiteral("Tesselyn1:Bob 2"), secret, kManager, DirectNetwork());
    a.manager.DeriveKey = QuickKey;
    // `entered` tells the test that the worker is inside the derivation, and `go` keeps it there
    // until the session has ended.
    QSemaphore entered, go;
    b->manager.DeriveKey = [&](std::string_view text, const lan::TNonce& c, const lan::TNonce& s) {
      entered.release();
      go.tryAcquire(1, 20000);
      return QuickKey(text, c, s);
    };
    a.manager.PairManager(InfoOf(*b));
    ASSERT_TRUE(WaitUntil([&] { return entered.tryAcquire(); }));
    ASSERT_EQ(b->manager.RunningKeyDerivations(), 1);
    if (end == TEnd::ManagerDestroyed) {
      // Released before the reset: if the destructor waits for the worker, nobody on this thread
      // could release it afterwards.
      go.release();
      b.reset();
    } else {
      if (end == TEnd::PeerLeaves)
        a.manager.SetEnabled(false);
      else
        b->manager.SetEnabled(false);
      // The failure is reported while the derivation is still held, so the end of a session does
      // not wait for its key.
      ASSERT_TRUE(WaitUntil([&] { return b->pairingFailures == 1; }));
      go.release();
      ASSERT_TRUE(WaitUntil([&] { return b->manager.RunningKeyDerivations() == 0; }));
      // Lets anything the late key has queued for this thread run before the checks, which would
      // otherwise pass too early.
      QCoreApplication::processEvents();
      EXPECT_TRUE(b->manager.RemoteProfiles().isEmpty());
      EXPECT_EQ(b->profileEvents, 0);
    }
    // Ann has to report the failure in all three cases, including the one where she switched
    // herself off.
    ASSERT_TRUE(WaitUntil([&] { return a.pairingFailures == 1; }));
    EXPECT_TRUE(a.manager.RemoteProfiles().isEmpty());
  }
}

class Transfers : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir_.isValid());
    recv = dir_.filePath(QStringLiteral("RecvFiles"));
    // The folder is made before pairing, since the tests name it as the destination as soon as an
    // offer comes in.
    QDir().mkpath(recv);
    PairBoth(a, b);
  }
  QString Path(const QString& name) const { return dir_.filePath(name); }
  // Hidden files are listed too, because a file still being received has a name that starts with a
  // dot; leftovers would go unseen without it.
  QStringList Received() const { return QDir(recv).entryList(QDir::Files | QDir::Hidden | QDir::System); }

  QTemporaryDir dir_;
  QString recv;
  QString secret = FreshSecret();
  // Declared after `secret`, which both nodes take in their constructors; members are initialised
  // in the order of declaration.
  Node a{QStringLiteral("Tesselyn1:Ann 1"), secret}, b{QStringLiteral("Tesselyn1:Bob 2"), secret};
};

TEST_F(Transfers, AcceptedFilesArriveWholeAndNeverReplaceOne) {
  // The odd 17 bytes make the last piece a short one, so a transfer that deals in whole blocks
  // would lose or pad it.
  const QString orders = WriteRandomFile(Path(QStringLiteral("orders.cds")), 3 * 1024 * 1024 + 17);
  b.decide = [&](const lan::TFileOffer& o) { return lan::TFileDecision{true, {}, recv, o.Name}; };
  QString error;
  // The same file is sent twice under one name; the second has to get a name of its own and leave
  // the first alone.
  for (int round = 1; round <= 2; ++round) {
    ASSERT_GT(a.profile.SendFile(a.ProfileOf(b), orders, QStringLiteral("orders.cds"), QStringLiteral("Ann"),
                                 error),
              0)
        << error.toStdString();
    ASSERT_TRUE(WaitUntil([&] { return a.sent.size() == static_cast<size_t>(round); }));
    EXPECT_TRUE(a.sent.back().Ok) << a.sent.back().Reason.toStdString();
  }
  ASSERT_EQ(b.received.size(), 2u);
  EXPECT_EQ(b.offers[0].User, QStringLiteral("Ann"));
  EXPECT_EQ(b.offers[0].Size, 3 * 1024 * 1024 + 17);
  EXPECT_EQ(b.received[0].Path, recv + QStringLiteral("/orders.cds"));
  EXPECT_EQ(b.received[1].Path, recv + QStringLiteral("/orders (1).cds"));
  EXPECT_EQ(Sha256(b.received[0].Path), Sha256(orders));
  EXPECT_EQ(Sha256(b.received[1].Path), Sha256(orders));
  // The list is sorted by name, and a space comes before a dot. It also shows that no temporary
  // file stayed behind.
  EXPECT_EQ(Received(), (QStringList{QStringLiteral("orders (1).cds"), QStringLiteral("orders.cds")}));
}

TEST_F(Transfers, RefusedOffersSendNothing) {
  const QString file = WriteRandomFile(Path(QStringLiteral("big.cds")), 5000);
  b.decide = [](const lan::TFileOffer&) {
    return lan::TFileDecision{false, QStringLiteral("Too large"), {}, {}};
  };
  QString error;
  ASSERT_GT(a.profile.SendFile(a.ProfileOf(b), file, QStringLiteral("big.cds"), QStringLiteral("Ann"), error),
            0);
  ASSERT_TRUE(WaitUntil([&] { return !a.sent.empty(); }));
  EXPECT_FALSE(a.sent[0].Ok);
  // The receiver's own words reach the sender, so the user can be told why the file was refused.
  EXPECT_EQ(a.sent[0].Reason, QStringLiteral("Too large"));
  EXPECT_TRUE(b.received.empty());
  EXPECT_TRUE(Received().isEmpty());
  // A missing file is an error at once, before anything is offered.
  EXPECT_EQ(a.profile.SendFile(a.ProfileOf(b), Path(QStringLiteral("none.cds")), QStringLiteral("none.cds"),
                               QStringLiteral("Ann"), error),
            0);
  // The result 0 means that no transfer was started; the text has to name the file that is
  // missing.
  EXPECT_TRUE(error.contains(QStringLiteral("none.cds")));
}

TEST_F(Transfers, AccountListsArrive) {
  const QByteArray text("|##|\r\nHome\r\npop.example\r\n");
  QString error;
  ASSERT_TRUE(a.profile.SendAccounts(a.ProfileOf(b), text, error));
  ASSERT_TRUE(WaitUntil([&] { return !b.received.empty(); }));
  EXPECT_EQ(b.received[0].Kind, QStringLiteral("accounts"));
  EXPECT_EQ(b.received[0].Text, text);
  // 70 KiB is too much for an account list, and the sender already refuses it without bothering
  // the other side.
  EXPECT_FALSE(a.profile.SendAccounts(a.ProfileOf(b), QByteArray(70 * 1024, 'x'), error));
}

// A raw peer that knows the secret but not the rules. Once paired it seals what it sends and opens what
// it reads, as a copy of the program does.
class RawPeer {
 public:
  // Goes through the pairing by hand as the connecting side: hello, challenge, proof, welcome.
  // These frames are plain; from the welcome on both directions are sealed. The constructor
  // returns when the peer is fully paired.
  RawPeer(Node& target, const QString& secret)
      : id_(QStringLiteral("raw-peer-") + QUuid::createUuid().toString(QUuid::WithoutBraces)) {
    sock.connectToHost(QHostAddress::LocalHost, target.manager.TcpPort());
    const lan::TNonce nonce = lan::NewNonce();
    const QByteArray cn(reinterpret_cast<const char*>(nonce.data()), 32);
    sock.write(lan::EncodeFrameHeader(QJsonObject{{"kind", "hello"},
                                                  {"manager", "DataReceiverManager1"},
                                                  {"id", id_},
                                                  {"nonce", QString::fromLatin1(cn.toBase64())},
                                                  {"profile", "Tesselyn1:Mallory"},
                                                  {"tcp", 2040}}));
    QJsonObject challenge;
    EXPECT_TRUE(Read(challenge));
    lan::TNonce sn{};
    const QByteArray sb = QByteArray::fromBase64(challenge.value("nonce").toString().toLatin1());
    EXPECT_EQ(sb.size(), 32);
    std::copy(sb.begin(), sb.end(), reinterpret_cast<char*>(sn.data()));
    // Uses the real derivation, since the target node keeps its default and both sides have to
    // arrive at the same key.
    const lan::TPairingKey key = lan::DerivePairingKey(secret.toStdString(), nonce, sn);
    const std::string targetId = target.manager.Identifier().toStdString();
    const lan::TProof p =
        lan::PairingProof(key, lan::TPairingRole::Client, nonce, sn, id_.toStdString(), targetId);
    sock.write(lan::EncodeFrameHeader(QJsonObject{
        {"kind", "proof"},
        {"proof", QString::fromLatin1(QByteArray(reinterpret_cast<const char*>(p.data()), 32).toBase64())}}));
    QJsonObject welcome;
    EXPECT_TRUE(Read(welcome));
    EXPECT_EQ(welcome.value("kind").toString(), QStringLiteral("welcome"));
    const lan::TSessionKeys keys = lan::DeriveSessionKeys(key, nonce, sn, id_.toStdString(), targetId);
    // Each direction has its own key. This peer is the client, so it seals with the client's key
    // and opens with the server's; swapped, the first record would fail to open.
    sealer_ = std::make_unique<lan::TRecordSealer>(keys.ClientToServer);
    opener_ = std::make_unique<lan::TRecordOpener>(keys.ServerToClient);
    // The target may have sent sealed records right behind its welcome. Bytes the frame reader
    // took in along with it are ciphertext and have to go to the opener, or the stream would be
    // out of step.
    opener_->Append(frames_.TakeUnread());
  }
  bool Read(QJsonObject& h) {
    std::string item;
    // Each round first looks for a complete header and then brings in whatever has arrived, which
    // the next round looks at. Plain bytes go to the frame reader directly, later ones through the
    // opener.
    return WaitUntil([&] {
             if (frames_.Next(item, 1 << 20) == lan::TFrameReader::TItem::Header) return true;
             const QByteArray bytes = sock.readAll();
             if (!opener_) {
               frames_.Append(bytes.toStdString());
               return false;
             }
             opener_->Append(bytes.toStdString());
             // One read may hold several records or half of one; the loop stops when the opener
             // has no further whole record to give.
             for (std::string plain; opener_->Next(plain) == lan::TRecordOpener::TResult::Record;)
               frames_.Append(plain);
             return false;
           }) &&
           lan::ParseFrameHeader(QByteArray::fromStdString(item), h);
  }
  void Frame(const QJsonObject& h, const QByteArray& payload = {}) {
    // Header and payload travel in one record. The header can announce more bytes than the payload
    // has, which the tests use to leave a file unfinished.
    Sealed(lan::EncodeFrameHeader(h) + payload);
  }
  // Bytes sealed as the paired peer seals them.
  void Sealed(const QByteArray& plain) {
    std::string wire;
    sealer_->Seal(plain.toStdString(), wire);
    sock.write(QByteArray::fromStdString(wire));
  }
  QTcpSocket sock;

 private:
  // Each raw peer is a copy of its own: a second connection of one copy would replace the first.
  QString id_;
  lan::TFrameReader frames_;
  std::unique_ptr<lan::TRecordSealer> sealer_;
  std::unique_ptr<lan::TRecordOpener> opener_;
};

// A file being received is a hidden temporary file of the receive folder, noted as a save's temporary
// file is, so that the next start removes it when the program is killed mid-file; a running receipt
// keeps it through that clean-up, and a receipt that ends takes the file and its note away.
TEST_F(Transfers, AFileBeingReceivedIsNotedForTheStartUpCleanUp) {
  const QString notes = Path(QStringLiteral("Saves"));
  QDir().mkpath(notes);
  // A setting of the whole process, put back at the end of the test so that later tests leave no
  // notes in a folder that is gone.
  rtl::SetSaveNoteFolder(notes.toStdString());
  b.decide = [&](const lan::TFileOffer& o) { return lan::TFileDecision{true, {}, recv, o.Name}; };
  auto peer = std::make_unique<RawPeer>(b, secret);
  peer->Frame(
      QJsonObject{{"kind", "offer"}, {"transfer", 1}, {"name", "half.cds"}, {"user", "M"}, {"size", 8}});
  QJsonObject answer;
  ASSERT_TRUE(peer->Read(answer));
  ASSERT_TRUE(answer.value("accept").toBool());
  // Eight bytes are announced and four are sent, so the receipt stays open for as long as the peer
  // is connected.
  peer->Frame(QJsonObject{{"kind", "file"}, {"transfer", 1}, {"size", 8}}, "abcd");
  // Waits until the four bytes are in the file, so the checks that follow look at a receipt that
  // is really under way.
  ASSERT_TRUE(WaitUntil([&] {
    const QStringList now = Received();
    return now.size() == 1 && QFileInfo(recv + QLatin1Char('/') + now[0]).size() == 4;
  }));
  const QString temp = Received()[0];
  EXPECT_TRUE(temp.startsWith(QLatin1Char('.'))) << temp.toStdString();
  const QStringList noted = QDir(notes).entryList(QDir::Files);
  ASSERT_EQ(noted.size(), 1);
  QFile note(notes + QLatin1Char('/') + noted[0]);
  ASSERT_TRUE(note.open(QIODevice::ReadOnly));
  // The note ends with the full path of the temporary file, which is how a later start can find
  // it.
  EXPECT_TRUE(note.readAll().endsWith(QFile::encodeName(recv + QLatin1Char('/') + temp)));
  note.close();
  // Runs the start-up clean-up while the receipt is alive: file and note must both survive, as
  // when a second copy of the program starts.
  rtl::RemoveTemporaryFilesOfKilledSaves(notes.toStdString());
  EXPECT_EQ(Received(), QStringList{temp});
  EXPECT_EQ(QDir(notes).entryList(QDir::Files), noted);

  // Destroying the peer closes its socket, which ends the receipt before the file is complete.
  peer.reset();
  ASSERT_TRUE(WaitUntil([&] { return Received().isEmpty(); }));
  EXPECT_TRUE(QDir(notes).entryList(QDir::Files).isEmpty());
  EXPECT_TRUE(b.received.empty());
  rtl::SetSaveNoteFolder(std::string());
}

TEST_F(Transfers, PeersThatBreakTheRulesLeaveNothingBehind) {
  b.decide = [&](const lan::TFileOffer& o) { return lan::TFileDecision{true, {}, recv, o.Name}; };
  // The raw peers stay connected until the end: each connection the copy ends is a rule broken.
  std::vector<std::unique_ptr<RawPeer>> peers;
  {
    // A climbing name lands inside the folder under its base name.
    RawPeer& peer = *peers.emplace_back(std::make_unique<RawPeer>(b, secret));
    peer.Frame(
        QJsonObject{{"kind", "offer"}, {"transfer", 1}, {"name", "../x.cds"}, {"user", "M"}, {"size", 4}});
    QJsonObject answer;
    ASSERT_TRUE(peer.Read(answer));
    EXPECT_TRUE(answer.value("accept").toBool());
    peer.Frame(QJsonObject{{"kind", "file"}, {"transfer", 1}, {"size", 4}}, "abcd");
    QJsonObject done;
    ASSERT_TRUE(peer.Read(done));
    EXPECT_TRUE(done.value("ok").toBool());
    EXPECT_EQ(Received(), QStringList{QStringLiteral("x.cds")});
    // Path points into the folder above `recv`, which is where "../x.cds" would have landed.
    EXPECT_FALSE(QFile::exists(Path(QStringLiteral("x.cds"))));
  }
  // Each case is one broken rule, tried on a fresh connection. An empty `offer` or `data` means
  // that this step is left out.
  const struct {
    const char* what;
    QJsonObject offer;
    QJsonObject data;
    QByteArray payload;
    // False writes the payload straight to the socket, past the sealer.
    bool sealed;
    const char* told;  // what the user is told, when the fault is one to tell
  } faults[] = {
      {"data without an offer", {}, {{"kind", "file"}, {"transfer", 9}, {"size", 4}}, "abcd", true, nullptr},
      {"more data than offered",
       {{"kind", "offer"}, {"transfer", 2}, {"name", "y.cds"}, {"user", "M"}, {"size", 4}},
       {{"kind", "file"}, {"transfer", 2}, {"size", 400}},
       QByteArray(400, 'z'),
       true,
       nullptr},
      {"a header past the cap",
       {},
       {},
       QByteArray("\x00\x10\x00\x00", 4) + QByteArray(100, '{'),
       true,
       "cannot be read"},
      {"an unknown kind", {}, {{"kind", "exec"}}, {}, true, nullptr},
      {"a frame not sealed",
       {},
       {},
       lan::EncodeFrameHeader(QJsonObject{{"kind", "done"}, {"transfer", 1}}),
       false,
       "integrity check"},
  };
  for (const auto& f : faults) {
    // Bob's counts grow from case to case, so each case checks the change against these.
    const int drops = b.shutdowns;
    const qsizetype told = b.faults.size();
    RawPeer& peer = *peers.emplace_back(std::make_unique<RawPeer>(b, secret));
    if (!f.offer.isEmpty()) {
      peer.Frame(f.offer);
      QJsonObject answer;
      ASSERT_TRUE(peer.Read(answer)) << f.what;
    }
    // Three ways to send: a header with its payload, bytes without a valid header but sealed, and
    // bytes that are not sealed at all. The over-long header claims 00 10 00 00, which is 1048576
    // bytes against a cap of 16384.
    if (!f.data.isEmpty())
      peer.Frame(f.data, f.payload);
    else if (f.sealed)
      peer.Sealed(f.payload);
    else
      peer.sock.write(f.payload);
    // Exactly one more shutdown: the copy ends the connection of this peer, while the earlier
    // peers that kept to the rules stay.
    ASSERT_TRUE(WaitUntil([&] { return b.shutdowns == drops + 1; })) << f.what;
    if (f.told) {
      ASSERT_EQ(b.faults.size(), told + 1) << f.what;
      EXPECT_TRUE(b.faults.last().contains(QLatin1String(f.told))) << b.faults.last().toStdString();
    } else {
      EXPECT_EQ(b.faults.size(), told) << f.what;
    }
  }
  // The one file left is the one from the first, correct transfer; neither "y.cds" nor a temporary
  // file of it remains.
  EXPECT_EQ(Received(), QStringList{QStringLiteral("x.cds")});
  EXPECT_EQ(b.received.size(), 1u);
}

// A man in the middle between Ann and Bob: everything goes through, unit by unit (a 4-byte length and
// what it announces: the pairing frames, then the sealed records), and what goes from Ann to Bob may be
// changed on the way.
class Middle {
 public:
  using TTamper = std::function<QList<QByteArray>(int unit, const QByteArray& bytes)>;

  // Listens in Bob's place and opens its own connection to him when Ann arrives. Bytes from Bob go
  // back unchanged, and a disconnect on one side is passed on to the other, so each copy sees the
  // end as if they were directly connected.
  Middle(quint16 bobPort, TTamper tamper) : tamper_(std::move(tamper)) {
    EXPECT_TRUE(server_.listen(QHostAddress::LocalHost));
    QObject::connect(&server_, &QTcpServer::newConnection, [this, bobPort] {
      ann_ = server_.nextPendingConnection();
      bob_.connectToHost(QHostAddress::LocalHost, bobPort);
      QObject::connect(ann_, &QTcpSocket::readyRead, [this] { FromAnn(); });
      QObject::connect(&bob_, &QTcpSocket::readyRead, [this] { ann_->write(bob_.readAll()); });
      QObject::connect(ann_, &QTcpSocket::disconnected, [this] { bob_.disconnectFromHost(); });
      QObject::connect(&bob_, &QTcpSocket::disconnected, [this] { ann_->disconnectFromHost(); });
    });
  }
  quint16 Port() const { return server_.serverPort(); }
  QByteArray wire;  // everything Ann sent

 private:
  // Cuts Ann's stream back into units, as TCP keeps no message boundaries: one read may hold part
  // of a unit or several. What is incomplete stays in `pending_` for the next read.
  void FromAnn() {
    pending_ += ann_->readAll();
    while (pending_.size() >= 4) {
      const auto* p = reinterpret_cast<const uchar*>(pending_.constData());
      // The length has its highest byte first and does not count its own four: 00 00 01 02 means
      // 258 bytes, so the unit is 262 long. The first byte is widened before the shift because a
      // value of 128 or more would overflow an int.
      const qsizetype n = 4 + ((qsizetype{p[0]} << 24) | (p[1] << 16) | (p[2] << 8) | p[3]);
      if (pending_.size() < n) return;
      const QByteArray unit = pending_.left(n);
      pending_.remove(0, n);
      // Kept as Ann sent it, before any tampering, so the search for readable text looks at her
      // own output.
      wire += unit;
      // The tamper function returns what goes on to Bob: the unit itself, a changed one, several,
      // or an empty list to hold it back. The number counts whole units from 0.
      for (const QByteArray& out : tamper_(units_++, unit)) bob_.write(out);
    }
  }

  TTamper tamper_;
  QTcpServer server_;
  QTcpSocket* ann_ = nullptr;
  QTcpSocket bob_;
  QByteArray pending_;
  int units_ = 0;
};

TEST(SealedFrames, AManInTheMiddleReadsNothingAndChangesNothing) {
  // Ann's units: 0 hello, 1 proof, 2 the offer, 3 the file's header, 4-6 its three MiB, 7 the rest.
  QByteArray held;
  const struct {
    const char* what;
    Middle::TTamper tamper;
  } cases[] = {
      {"untouched", [](int, const QByteArray& u) { return QList<QByteArray>{u}; }},
      {"a data byte changed",
       [](int i, const QByteArray& u) {
         QByteArray c = u;
         // Flips one bit in the middle of a data record. Byte 1000 lies well behind the four
         // length bytes, so the unit keeps its size and just its content is wrong.
         if (i == 5) c[1000] = static_cast<char>(c[1000] ^ 0x20);
         return QList<QByteArray>{c};
       }},
      {"a record replayed",
       [](int i, const QByteArray& u) {
         // The second copy is genuine in itself; it has to fail because it comes again at a later
         // place in the order.
         return i == 4 ? QList<QByteArray>{u, u} : QList<QByteArray>{u};
       }},
      {"two records swapped",
       [&held](int i, const QByteArray& u) {
         // Unit 4 is held back and sent after unit 5, so Bob meets a genuine record too early.
         // `held` lives outside the lambda because the two halves happen in separate calls.
         if (i == 4) {
           held = u;
           return QList<QByteArray>{};
         }
         return i == 5 ? QList<QByteArray>{u, held} : QList<QByteArray>{u};
       }},
  };
  for (const auto& c : cases) {
    QTemporaryDir dir;
    const QString recv = dir.filePath(QStringLiteral("RecvFiles"));
    QDir().mkpath(recv);
    // Three whole MiB and 17 bytes give the units listed above; another size would move the
    // numbers that the tamper functions test for.
    const QString orders = WriteRandomFile(dir.filePath(QStringLiteral("orders.cds")), 3 * 1024 * 1024 + 17);
    const QString secret = FreshSecret();
    Node ann(QStringLiteral("Tesselyn1:Ann 1"), secret), bob(QStringLiteral("Tesselyn1:Bob 2"), secret);
    bob.decide = [&](const lan::TFileOffer& o) { return lan::TFileDecision{true, {}, recv, o.Name}; };
    Middle middle(bob.manager.TcpPort(), c.tamper);
    // Bob's true identifier with the middle's port: the proof covers the identifiers and not the
    // address, so the pairing goes through a relay.
    ann.manager.PairManager({bob.manager.Identifier(), QStringLiteral("DataReceiverManager1"),
                             QHostAddress(QHostAddress::LocalHost), middle.Port()});
    // Pairing succeeds in the tampered cases too, as units 0 and 1 pass unchanged; the faults come
    // later, in the file's records.
    ASSERT_TRUE(WaitUntil([&] { return ann.Paired(bob) && bob.Paired(ann); })) << c.what;
    QString error;
    ASSERT_GT(ann.profile.SendFile(ann.ProfileOf(bob), orders, QStringLiteral("orders.cds"),
                                   QStringLiteral("Ann"), error),
              0);
    ASSERT_TRUE(WaitUntil([&] { return !ann.sent.empty(); })) << c.what;
    const QStringList left = QDir(recv).entryList(QDir::Files | QDir::Hidden | QDir::System);
    if (c.what == std::string_view("untouched")) {
      EXPECT_TRUE(ann.sent[0].Ok) << ann.sent[0].Reason.toStdString();
      ASSERT_EQ(bob.received.size(), 1u);
      EXPECT_EQ(Sha256(bob.received[0].Path), Sha256(orders));
      // Past the pairing, neither the headers nor the file's bytes can be read on the wire.
      QFile f(orders);
      ASSERT_TRUE(f.open(QIODevice::ReadOnly));
      f.seek(2 * 1024 * 1024);
      // 32 random bytes from the third MiB of the file; finding them on the wire by chance is out
      // of the question.
      EXPECT_FALSE(middle.wire.contains(f.read(32)));
      EXPECT_FALSE(middle.wire.contains("orders.cds"));
      EXPECT_FALSE(middle.wire.contains("\"offer\""));
      EXPECT_EQ(left, QStringList{QStringLiteral("orders.cds")});
      continue;
    }
    EXPECT_FALSE(ann.sent[0].Ok) << c.what;
    // Ann's failed send and Bob's fault are noticed by different nodes, so Bob's needs a wait of
    // its own.
    ASSERT_TRUE(WaitUntil([&] { return !bob.faults.isEmpty(); })) << c.what;
    EXPECT_TRUE(bob.faults[0].contains(QStringLiteral("integrity check"))) << bob.faults[0].toStdString();
    EXPECT_TRUE(bob.received.empty()) << c.what;
    // Not even the part that arrived before the changed record is left.
    EXPECT_TRUE(left.isEmpty()) << c.what << ": " << left.join(' ').toStdString();
  }
}

}  // namespace
