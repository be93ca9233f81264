// Two copies of the program (two main windows with their own program folders, on 127.0.0.1) find each
// other, exchange files and account lists, and keep their transfer history; strangers and peers that
// break the rules get nothing in.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTreeWidget>
#include <QUuid>
#include <functional>
#include <memory>
#include <utility>

#include "app/create_edit_tab.h"
#include "app/options.h"
#include "app/share_lan.h"
#include "app/tesselyn_m.h"
#include "app_test_support.h"
#include "platform/lan/settings.h"
#include "platform/lan/tethering.h"
#include "tests/platform/lan/test_network.h"

namespace {

template <typename Pred>
bool WaitUntil(Pred pred) {
  // A hang guard, not a measure: the sanitizer build pairs several copies in one thread, slowly.
  return lantest::WaitUntil(pred, 120000);
}

lan::TLanNetwork TestNetwork() { return lantest::TestNetwork(400); }

QByteArray Sha256(const QString& path) {
  QFile f(path);
  if (!f.open(QIODevice::ReadOnly)) return {};
  QCryptographicHash h(QCryptographicHash::Sha256);
  h.addData(&f);
  return h.result().toHex();
}

// A copy of the exchange without a window: a stranger on the network, or a peer that sends what it
// likes.
struct Stranger {
  lan::TTetheringManager manager;
  lan::TTetheringAppProfile profile{manager};
  QString secret;
  int pairingFailures = 0;
  std::vector<lan::TSendResult> sent;
  Stranger(const QString& managerText, const QString& profileText, const QString& secretText)
      : secret(secretText) {
    manager.Text = managerText;
    manager.SetNetwork(TestNetwork());
    profile.Text = profileText;
    profile.Enabled = true;
    manager.OnRequestManagerPassword = [this](const lan::TTetheringManagerInfo&, QString& pw) {
      pw = secret;
    };
    manager.OnPairingFailed = [this](const lan::TTetheringManagerInfo&) { ++pairingFailures; };
    profile.OnSendFinished = [this](const lan::TSendResult& r) { sent.push_back(r); };
    EXPECT_TRUE(manager.SetEnabled(true));
  }
  bool PairedWith(const app::TTesselyn1& w) const {
    for (const auto& p : manager.RemoteProfiles())
      if (p.ProfileIdentifier == w.Lan().TethMangr1.Identifier()) return true;
    return false;
  }
};

class LanShare : public apptest::ProgramFolder {
 protected:
  void SetUp() override {
    apptest::ProgramFolder::SetUp();
    qunsetenv("TESSELYN_LAN_OFF");
    ASSERT_TRUE(dirB_.isValid());
    rootB = dirB_.path();
    // Each test pairs with a secret of its own, so copies run by other tests at the same time stay out.
    for (const QString& r : {root, rootB}) lan::SetPairingSecret(r.toStdString(), secret.toStdU16String());
  }
  void TearDown() override {
    b.reset();
    apptest::ProgramFolder::TearDown();
    qputenv("TESSELYN_LAN_OFF", "1");
  }

  // Starts both windows (Ann's and Bob's) and waits until each lists the other.
  void StartBoth() {
    Start();
    b = std::make_unique<app::TTesselyn1>(QStringList{}, rootB);
    for (app::TTesselyn1* w : {&Main(), b.get()}) w->Lan().TethMangr1.SetNetwork(TestNetwork());
    Main().LOCAL_USER = QStringLiteral("Ann");
    b->LOCAL_USER = QStringLiteral("Bob");
    Main().show();
    b->show();
    ASSERT_TRUE(WaitUntil([&] { return Lists(Main(), *b) && Lists(*b, Main()); }));
  }
  static bool Lists(const app::TTesselyn1& w, const app::TTesselyn1& other) {
    return w.Lan().CMBUSERS->findText(other.Lan().TetheringAppProfile1.Text) >= 0;
  }
  static int HistoryCount(const app::TTesselyn1& w) {
    return w.ClientDataSet7 ? w.ClientDataSet7->RecordCount() : 0;
  }
  QString WriteOrders(qint64 size) {
    QDir().mkpath(File(QStringLiteral("Data")));
    const QString path = File(QStringLiteral("Data/orders.cds"));
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    QByteArray bytes(size, Qt::Uninitialized);
    QRandomGenerator gen(3);
    for (char& c : bytes) c = static_cast<char>(gen.generate());
    f.write(bytes);
    return path;
  }
  QString RecvB(const QString& name) const { return rootB + QStringLiteral("/RecvFiles/") + name; }
  QStringList FilesOf(const QString& folder) const {
    return QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
  }

  QString secret = QStringLiteral("test-") + QUuid::createUuid().toString(QUuid::WithoutBraces);
  QString rootB;
  std::unique_ptr<app::TTesselyn1> b;

 private:
  QTemporaryDir dirB_;
};

TEST_F(LanShare, CopiesListEachOtherButNoStranger) {
  Stranger notOurs(QStringLiteral("DataReceiverManager1"), QStringLiteral("Tesselyn1x 7"), secret);
  Stranger lowerCase(QStringLiteral("datareceivermanager1"), QStringLiteral("Tesselyn1:Low 8"), secret);
  Stranger otherSecret(QStringLiteral("DataReceiverManager1"), QStringLiteral("Tesselyn1:Eve 9"),
                       QStringLiteral("not-the-secret"));
  StartBoth();
  // Ann's copy tried them all: the one with the right secret paired, the other secret failed.
  ASSERT_TRUE(WaitUntil([&] { return notOurs.PairedWith(Main()) && otherSecret.pairingFailures > 0; }));
  QCoreApplication::processEvents();
  for (app::TTesselyn1* w : {&Main(), b.get()}) {
    ASSERT_EQ(w->Lan().CMBUSERS->count(), 1) << w->Lan().CMBUSERS->itemText(1).toStdString();
    EXPECT_TRUE(w->Lan().TShrSendBtn->isEnabled());
    EXPECT_TRUE(w->CreateEdit().TSendFileBtn->isEnabled());
  }
  EXPECT_TRUE(Main().Lan().CMBUSERS->itemText(0).startsWith(QStringLiteral("Tesselyn1:Bob ")));
  EXPECT_TRUE(b->Lan().CMBUSERS->itemText(0).startsWith(QStringLiteral("Tesselyn1:Ann ")));
  // A manager of another name is never paired, whatever its profile is called.
  EXPECT_TRUE(lowerCase.manager.RemoteProfiles().isEmpty());
  EXPECT_FALSE(otherSecret.PairedWith(Main()));
  // The secret was never stored in the clear beside the options or sent: Lan.ini is the owner's only.
  EXPECT_EQ(QFile::permissions(File(QStringLiteral("Lan.ini"))) &
                (QFile::ReadGroup | QFile::ReadOther | QFile::WriteGroup | QFile::WriteOther),
            QFileDevice::Permissions());
}

// The window is painted before the network starts: at its first paint nothing listens yet; the
// network comes up right after, without any click.
TEST_F(LanShare, TheNetworkStartsOnceTheWindowIsPainted) {
  Start();
  Main().Lan().TethMangr1.SetNetwork(TestNetwork());
  bool painted = false, enabledWhenPainted = true;
  struct TFirstPaint final : QObject {
    std::function<void()> Seen;
    bool eventFilter(QObject*, QEvent* event) override {
      if (event->type() == QEvent::Paint && Seen) std::exchange(Seen, nullptr)();
      return false;
    }
  } probe;
  probe.Seen = [&] {
    painted = true;
    enabledWhenPainted = Main().Lan().TethMangr1.Enabled();
  };
  Main().installEventFilter(&probe);
  Main().show();
  ASSERT_TRUE(WaitUntil([&] { return Main().Lan().TethMangr1.Enabled(); }));
  Main().removeEventFilter(&probe);
  EXPECT_TRUE(painted);
  EXPECT_FALSE(enabledWhenPainted);
}

TEST_F(LanShare, AcceptedFilesArriveWithHistoryOnBothSides) {
  StartBoth();
  const QString orders = WriteOrders(3 * 1024 * 1024);
  int asked = 0;
  b->Lan().AcceptIncomingFile = [&](const QString& name, qint64 size, const QString& user) {
    ++asked;
    EXPECT_EQ(name, QStringLiteral("orders.cds"));
    EXPECT_EQ(size, 3 * 1024 * 1024);
    EXPECT_EQ(user, QStringLiteral("Ann"));
    return true;
  };
  Main().Lan().Edit1->setText(orders);
  Main().Lan().TShrSendBtn->click();
  // One send at a time: the buttons are off until it has ended.
  EXPECT_FALSE(Main().Lan().TShrSendBtn->isEnabled());
  EXPECT_FALSE(Main().CreateEdit().TSendFileBtn->isEnabled());
  ASSERT_TRUE(WaitUntil([&] { return HistoryCount(Main()) == 1 && HistoryCount(*b) == 1; }));
  EXPECT_TRUE(Main().Lan().TShrSendBtn->isEnabled());
  EXPECT_EQ(asked, 1);
  EXPECT_EQ(Sha256(RecvB(QStringLiteral("orders.cds"))), Sha256(orders));

  auto sentRecvd = [](app::TTesselyn1& w, int record) {
    cds::TClientDataSet& h = *w.ClientDataSet7;
    h.First();
    for (int i = 0; i < record; ++i) h.Next();
    return QString::fromStdU16String(h.FieldByName(u"SentRecvd").AsString()) + QLatin1Char('|') +
           QString::fromStdU16String(h.FieldByName(u"RemoteUser").AsString()) + QLatin1Char('|') +
           QString::fromStdU16String(h.FieldByName(u"FileName").AsString());
  };
  EXPECT_TRUE(sentRecvd(Main(), 0).startsWith(QStringLiteral("S|Bob ")));
  EXPECT_EQ(sentRecvd(*b, 0), QStringLiteral("R|Ann|orders.cds"));
  // The files on disk hold the records: a restart would read them back.
  EXPECT_EQ(apptest::OpenCds(File(QStringLiteral("History.cds")))->RecordCount(), 1);
  EXPECT_EQ(apptest::OpenCds(rootB + QStringLiteral("/History.cds"))->RecordCount(), 1);
  ASSERT_EQ(b->TreeView2->topLevelItemCount(), 1);
  EXPECT_TRUE(b->TreeView2->topLevelItem(0)->text(0).startsWith(QStringLiteral("orders.cds - ") +
                                                                RecvB(QStringLiteral("orders.cds")) +
                                                                QStringLiteral(" - Received - Ann - ")));

  // A second send never replaces the first file.
  Main().Lan().TShrSendBtn->click();
  ASSERT_TRUE(WaitUntil([&] { return HistoryCount(Main()) == 2 && HistoryCount(*b) == 2; }));
  EXPECT_EQ(Sha256(RecvB(QStringLiteral("orders (1).cds"))), Sha256(orders));
  EXPECT_EQ(FilesOf(rootB + QStringLiteral("/RecvFiles")),
            (QStringList{QStringLiteral("orders (1).cds"), QStringLiteral("orders.cds")}));
}

TEST_F(LanShare, RefusedAndTooLargeFilesLeaveNoTrace) {
  StartBoth();
  const QString orders = WriteOrders(5000);
  bool answer = false;
  int asked = 0;
  b->Lan().AcceptIncomingFile = [&](const QString&, qint64, const QString&) {
    ++asked;
    return answer;
  };
  Main().Lan().Edit1->setText(orders);
  Main().Lan().TShrSendBtn->click();
  ASSERT_TRUE(WaitUntil([&] { return Main().Lan().TShrSendBtn->isEnabled(); }));
  EXPECT_EQ(asked, 1);
  ASSERT_FALSE(script->Messages().empty());
  EXPECT_TRUE(script->Messages().back().text.contains(QStringLiteral("declined")));
  // Too large for the receiver's cap: refused without asking.
  lan::SetMaxReceivedFileSize(rootB.toStdString(), 4999);
  answer = true;
  Main().Lan().TShrSendBtn->click();
  ASSERT_TRUE(WaitUntil([&] { return Main().Lan().TShrSendBtn->isEnabled(); }));
  EXPECT_EQ(asked, 1);
  EXPECT_TRUE(script->Messages().back().text.contains(QStringLiteral("larger")));
  EXPECT_EQ(HistoryCount(Main()), 0);
  EXPECT_EQ(HistoryCount(*b), 0);
  EXPECT_TRUE(FilesOf(rootB + QStringLiteral("/RecvFiles")).isEmpty());
}

TEST_F(LanShare, APeerNamingAPathOutsideGetsItsFileIntoRecvFiles) {
  StartBoth();
  b->Lan().AcceptIncomingFile = [](const QString&, qint64, const QString&) { return true; };
  Stranger fake(QStringLiteral("DataReceiverManager1"), QStringLiteral("Tesselyn1:Fake 1"), secret);
  fake.manager.PairManager({b->Lan().TethMangr1.Identifier(), QStringLiteral("DataReceiverManager1"),
                            QHostAddress(QHostAddress::LocalHost), b->Lan().TethMangr1.TcpPort()});
  ASSERT_TRUE(WaitUntil([&] { return fake.PairedWith(*b); }));
  QFile::remove(rootB + QStringLiteral("/x.cds"));
  const QString orders = WriteOrders(100);
  QString error;
  std::vector<qint64> transfers;
  for (const char* name : {"../x.cds", "../../RecvFiles/../.."}) {
    transfers.push_back(fake.profile.SendFile({b->Lan().TethMangr1.Identifier(), {}}, orders,
                                              QString::fromLatin1(name), QStringLiteral("Mallory"), error));
    ASSERT_GT(transfers.back(), 0);
  }
  ASSERT_TRUE(WaitUntil([&] { return fake.sent.size() == 2; }));
  // The refusal may come back before the accepted file is through.
  for (const lan::TSendResult& r : fake.sent) {
    // The climbing name is kept as its base name; nothing can be kept of a name of dots.
    EXPECT_EQ(r.Ok, r.Transfer == transfers[0]) << r.Reason.toStdString();
  }
  EXPECT_EQ(FilesOf(rootB + QStringLiteral("/RecvFiles")), QStringList{QStringLiteral("x.cds")});
  EXPECT_FALSE(QFile::exists(rootB + QStringLiteral("/x.cds")));
  EXPECT_FALSE(QFile::exists(QFileInfo(rootB).absolutePath() + QStringLiteral("/x.cds")));
  EXPECT_EQ(HistoryCount(*b), 1);
}

TEST_F(LanShare, AccountsArriveWithoutPasswords) {
  StartBoth();
  cds::TClientDataSet& accounts = *Main().ClientDataSet6;
  accounts.Append();
  accounts.FieldByName(u"AccountName").SetAsString(u"Home");
  accounts.FieldByName(u"POPServer").SetAsString(u"pop.example");
  accounts.FieldByName(u"POPPort").SetAsInteger(995);
  accounts.FieldByName(u"POPPassword").SetAsString(u"pop-secret");
  accounts.FieldByName(u"SMTPPassword").SetAsString(u"smtp-secret");
  accounts.Post();
  ASSERT_TRUE(Main().Lan().SendAccountList(Main().Lan().CurrentAccountList()));
  ASSERT_TRUE(WaitUntil([&] { return !b->Lan().ReceivedAccounts.isEmpty(); }));
  EXPECT_EQ(b->Lan().ReceivedAccounts.mid(0, 4),
            (QStringList{QStringLiteral("|##|"), QStringLiteral("Home"), QStringLiteral("pop.example"),
                         QStringLiteral("995")}));
  EXPECT_FALSE(b->Lan().ReceivedAccounts.join(QLatin1Char('\n')).contains(QStringLiteral("secret")));
  // A list handed over with passwords in it goes without them all the same.
  b->Lan().ReceivedAccounts.clear();
  QStringList withPasswords = Main().Lan().CurrentAccountList();
  withPasswords[5] = QStringLiteral("pop-secret");
  withPasswords[11] = QStringLiteral("smtp-secret");
  ASSERT_TRUE(Main().Lan().SendAccountList(withPasswords));
  ASSERT_TRUE(WaitUntil([&] { return !b->Lan().ReceivedAccounts.isEmpty(); }));
  EXPECT_FALSE(b->Lan().ReceivedAccounts.join(QLatin1Char('\n')).contains(QStringLiteral("secret")));
}

// The share window warns while the pairing secret is the default every copy knows, and stops once the
// user has chosen one on the Options tab.
using LanSecretWarning = apptest::ProgramFolder;

TEST_F(LanSecretWarning, ShowsWhileTheDefaultSecretIsInUse) {
  Start();
  QCoreApplication::processEvents();
  app::TTesselyn1& m = Main();
  m.TabControl1->setCurrentWidget(m.TabItem4);
  EXPECT_FALSE(m.Lan().PairingSecretWarning->isHidden());
  EXPECT_TRUE(m.Lan().PairingSecretWarning->text().contains(QStringLiteral("Options tab")));

  m.Options().PairingSecretEdit->setText(QStringLiteral("blue river 42"));
  m.Options().TSaveOBtn->click();
  m.TabControl1->setCurrentIndex(0);
  m.TabControl1->setCurrentWidget(m.TabItem4);
  EXPECT_TRUE(m.Lan().PairingSecretWarning->isHidden());
  Restart();
  QCoreApplication::processEvents();
  EXPECT_TRUE(Main().Lan().PairingSecretWarning->isHidden());
}

}  // namespace
