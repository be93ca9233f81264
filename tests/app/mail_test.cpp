// The mail windows against fake POP3 and SMTP servers on 127.0.0.1 (TLS by a test authority made at
// test time), with passwords kept in a memory secret store.
#include <QCheckBox>
#include <QComboBox>
#include <QCryptographicHash>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRandomGenerator>
#include <QTabWidget>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <algorithm>
#include <filesystem>
#include <fstream>

#include "app/companion_windows.h"
#include "app/mail_accounts.h"
#include "app/mail_panel.h"
#include "platform/mail/mail_error.h"
#include "platform/mail/zip_writer.h"
#include "sharing/mail_attachments.h"
#include "sharing/mail_secrets.h"
#include "tests/app/app_test_support.h"
#include "tests/platform/mail/fake_mail_server.h"
#include "tests/platform/mail/test_ca.h"
#include "tests/support/ci_required.h"

namespace {

using mailtest::TFakeMailServer;
using mailtest::TFakeServerOptions;

// Fixture for the mail windows: a program folder of its own plus a secret store that lives in
// memory. The store is installed before a test calls Start() and stays through Restart(), so saved
// passwords can be read back in a second run without touching the desktop keyring.
class MailWindows : public apptest::ProgramFolder {
 protected:
  void SetUp() override {
    ProgramFolder::SetUp();
    sharing::SetSecretStore(std::make_unique<sharing::TMemorySecretStore>());
  }
  // The base goes first, so whatever it closes still finds the memory store in place. Only then is
  // the store dropped, and no password saved by one test reaches the next.
  void TearDown() override {
    ProgramFolder::TearDown();
    sharing::SetSecretStore(nullptr);
  }
  // An empty folder means the certificates could not be made. Each test that talks to a fake
  // server checks this before Start(), because a server has no certificate to show without them.
  bool HaveCertificates() { return !mailtest::TestCertificates().Folder.empty(); }
  // Options for one fake server; the defaults describe a server the client accepts. A rogue server
  // gets certificate and key swapped together, since a key must belong to its certificate.
  // Messages are left empty, so a test fills them in before it constructs the server from the
  // options.
  TFakeServerOptions Fake(TFakeServerOptions::TKind kind, bool rogue = false, bool startTls = true) {
    const auto& c = mailtest::TestCertificates();
    TFakeServerOptions o;
    o.Kind = kind;
    o.OfferStartTls = startTls;
    o.CertFile = rogue ? c.RogueCert : c.ServerCert;
    o.KeyFile = rogue ? c.RogueKey : c.ServerKey;
    return o;
  }
  // Points the mail panel at the fake by setting its fields directly, so no accounts file is
  // involved. Start() must have run and the fake must exist already, as its port is read here. The
  // CA file is what makes the client accept the test server's certificate.
  void UsePop(const TFakeMailServer& fake) {
    Main().Mail().POP_SERVER = QStringLiteral("127.0.0.1");
    Main().Mail().POP_PORT = fake.Port();
    Main().Mail().POP_ACCOUNT = QStringLiteral("ann");
    Main().Mail().POP_PASSWORD = QStringLiteral("pop-secret");
    Main().Mail().MAIL_CAFILE = QString::fromStdString(mailtest::TestCertificates().CaFile);
  }
  // The SMTP counterpart of UsePop. The sender address sits on the main window, not on the mail
  // panel. Authentication type 0 is the setup window's "None", so 1 is set here to have a log-in
  // take part in the send.
  void UseSmtp(const TFakeMailServer& fake) {
    Main().Mail().SMTP_SERVER = QStringLiteral("127.0.0.1");
    Main().Mail().SMTP_PORT = fake.Port();
    Main().Mail().SMTP_ACCOUNT = QStringLiteral("ann");
    Main().Mail().SMTP_PASSWORD = QStringLiteral("smtp-secret");
    Main().Mail().SMTP_AUTHTYPE = 1;
    Main().FROM_EMAIL = QStringLiteral("ann@example.test");
    Main().Mail().MAIL_CAFILE = QString::fromStdString(mailtest::TestCertificates().CaFile);
  }
  // A file that cannot be opened reads as empty. Comparing the result with content that is not
  // empty therefore also proves that the file is there.
  QByteArray Bytes(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
  }
  // Writes into the program folder, replacing what a file of that name held, and returns the full
  // path. The file is closed when f goes out of scope, so its bytes are on disk before the caller
  // uses the path.
  QString WriteFile(const QString& name, const QByteArray& data) {
    QFile f(File(name));
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(data);
    return f.fileName();
  }
  // The texts in row order, so a comparison checks the order of the entries as well as their
  // names.
  QStringList Entries(QListWidget* list) {
    QStringList out;
    for (int i = 0; i < list->count(); ++i) out << list->item(i)->text();
    return out;
  }
};

// A message of one text part without attachments. The number also becomes the hour behind a fixed
// "0", so i has to stay a single digit: Plain(3) is dated 03:00:00, while 10 would give the
// malformed 010:00:00.
std::string Plain(int i) {
  return "From: s" + std::to_string(i) + "@example.test\r\nTo: ann@example.test\r\nSubject: Message " +
         std::to_string(i) + "\r\nDate: Tue, 15 Dec 2026 0" + std::to_string(i) +
         ":00:00 +0000\r\n\r\nbody " + std::to_string(i) + "\r\n";
}

// Travels base64-coded as pic.png and is compared byte for byte once saved, so an error in
// decoding or writing the attachment shows up.
const QByteArray kPng = QByteArray::fromHex(
    "89504e470d0a1a0a0000000d49484452000000010000000108060000001f15c4890000000d"
    "49444154789c63f8cfc0f01f0005000201a3e5d1e80000000049454e44ae426082");

// A multipart message with two text parts followed by three attachments, in the order the tests
// rely on: list row 0 is pic.png, row 1 a name that climbs out of its folder, row 2 the zip given
// by the caller. The script tag in the HTML part shows whether markup is treated as mere text.
std::string WithAttachments(const QByteArray& zip) {
  auto b64 = [](const QByteArray& d) { return d.toBase64().toStdString(); };
  return "From: Bob <bob@example.test>\r\nTo: ann@example.test\r\nCc: carl@example.test\r\nSubject: Files\r\n"
         "Date: Tue, 15 Dec 2026 05:00:00 +0000\r\nContent-Type: multipart/mixed; boundary=\"b\"\r\n\r\n"
         "--b\r\nContent-Type: text/plain\r\n\r\nfirst text\r\n"
         "--b\r\nContent-Type: text/html\r\n\r\n<script>alert(1)</script>last text\r\n"
         "--b\r\nContent-Type: image/png\r\nContent-Disposition: attachment; filename=\"pic.png\"\r\n"
         "Content-Transfer-Encoding: base64\r\n\r\n" +
         b64(kPng) +
         "\r\n--b\r\nContent-Type: text/plain\r\nContent-Disposition: attachment; "
         "filename=\"../evil.txt\"\r\n\r\nevil\r\n"
         "--b\r\nContent-Type: application/zip\r\nContent-Disposition: attachment; "
         "filename=\"bundle.zip\"\r\n"
         "Content-Transfer-Encoding: base64\r\n\r\n" +
         b64(zip) + "\r\n--b--\r\n";
}

// Takes one message through its whole life in a single POP3 session: fetched, shown, its
// attachments saved, its zip unpacked, then deleted on the server. The later steps depend on the
// earlier ones, because unpacking replaces the attachment list that saving works from.
TEST_F(MailWindows, ReceiveShowsSavesUnpacksAndDeletes) {
  if (!HaveCertificates()) TESS_SKIP_UNLESS_CI("openssl could not make the test certificates");
  Start();
  // A zip attachment with one entry that would climb out of the attachment folder.
  const QString inner = WriteFile(QStringLiteral("inner.txt"), "inside");
  const QString zipPath = File(QStringLiteral("bundle.zip"));
  // Both entries hold the same bytes and differ only in name, so if one is unpacked and the other
  // refused, the name alone decided it.
  mail::WriteZipFile(zipPath.toStdString(), {{"a.txt", inner.toStdString()}, {"../x", inner.toStdString()}});
  TFakeServerOptions o = Fake(TFakeServerOptions::Pop3);
  // The message with attachments is put in the middle. POP3 counts messages from 1 and grid row 0
  // is the heading, so message 2 is also grid row 2, and a row number off by one would show or
  // delete a plain message instead.
  o.Messages = {Plain(1), WithAttachments(Bytes(zipPath)), Plain(3)};
  TFakeMailServer fake(o);
  UsePop(fake);

  // The receive has ended by the time click() returns, so the checks follow without waiting. An
  // error would have left a message in the script, which is why that list has to be empty first.
  Main().Mail().EMRecvBtn->click();
  ASSERT_TRUE(script->Messages().empty()) << script->Messages().front().text.toStdString();
  // One heading row and three messages make four rows.
  EXPECT_EQ(Main().StringGrid4->rowCount(), 4);
  EXPECT_EQ(Main().StringGrid4->item(2, 2)->text(), QStringLiteral("Files"));
  EXPECT_TRUE(fake.Received("STLS"));

  Main().StringGrid4->setCurrentCell(2, 0);
  Main().Mail().StringGrid4Click();
  // Of the two text parts the last one is shown, with its tags visible as plain characters.
  EXPECT_EQ(Main().Mail().Memo4->toPlainText(), QStringLiteral("<script>alert(1)</script>last text"));
  EXPECT_EQ(Main().Mail().Edit15->text(), QStringLiteral("Bob <bob@example.test>"));
  EXPECT_EQ(Main().Mail().Edit16->text(), QStringLiteral("carl@example.test"));
  ASSERT_EQ(
      Entries(Main().Mail().ListBox6),
      (QStringList{QStringLiteral("pic.png"), QStringLiteral("../evil.txt"), QStringLiteral("bundle.zip")}));

  // The message is shown by the program itself, never handed to the shell (a browser).
  Main().Mail().ViewBtnClick();
  EXPECT_TRUE(script->ShellCalls().empty());
  EXPECT_FALSE(QFile::exists(File(QStringLiteral("a.htm"))));

  const QString attm = File(QStringLiteral("EMailAttm"));
  Main().Mail().ListBox6->setCurrentRow(0);
  Main().Mail().SaveAttBtnClick();
  EXPECT_EQ(QCryptographicHash::hash(Bytes(attm + QStringLiteral("/pic.png")), QCryptographicHash::Sha256),
            QCryptographicHash::hash(kPng, QCryptographicHash::Sha256));
  // The list shows the name just as the sender wrote it, "../evil.txt". Saving keeps only its last
  // part, so the file lands in EMailAttm and not one level up in the program folder.
  Main().Mail().ListBox6->setCurrentRow(1);
  Main().Mail().SaveAttBtnClick();
  EXPECT_EQ(Bytes(attm + QStringLiteral("/evil.txt")), QByteArray("evil"));
  EXPECT_FALSE(QFile::exists(File(QStringLiteral("evil.txt"))));

  Main().Mail().ListBox6->setCurrentRow(2);
  // Opening the zip entry unpacks it into the attachment folder and replaces the list with the
  // names unpacked. Entry "../x" is left out and named in a message to the user; it is the first
  // message of the test, hence the count of one.
  Main().Mail().ListBox6DblClick();
  EXPECT_EQ(Entries(Main().Mail().ListBox6), QStringList{QStringLiteral("a.txt")});
  EXPECT_EQ(Bytes(attm + QStringLiteral("/a.txt")), QByteArray("inside"));
  EXPECT_FALSE(QFile::exists(File(QStringLiteral("x"))));
  ASSERT_EQ(script->Messages().size(), 1u);
  EXPECT_TRUE(script->Messages()[0].text.contains(QStringLiteral("../x")));

  Main().StringGrid4->setCurrentCell(2, 0);
  Main().Mail().DellMsgBtnClick();
  EXPECT_TRUE(fake.Received("DELE 2"));
  // In POP3, DELE only marks a message and the server removes it when the session ends properly.
  // The connection is therefore closed before the fake is asked what was deleted.
  Main().Mail().POP->Disconnect();
  EXPECT_EQ(fake.Deleted(), std::vector<int>{2});
}

// The message grid shows a message when its row is chosen by the keyboard as well as by a click; a
// click on another row retrieves that message once.
TEST_F(MailWindows, AMessageChosenByTheKeyboardIsShownToo) {
  if (!HaveCertificates()) TESS_SKIP_UNLESS_CI("openssl could not make the test certificates");
  Start();
  // Mouse and key events need a window that is laid out: the click positions below are taken from
  // the rectangles of the cells on screen.
  Main().show();
  TFakeServerOptions o = Fake(TFakeServerOptions::Pop3);
  o.Messages = {Plain(1), Plain(2), Plain(3)};
  TFakeMailServer fake(o);
  UsePop(fake);
  Main().Mail().EMRecvBtn->click();
  ASSERT_EQ(Main().StringGrid4->rowCount(), 4);
  QTableWidget* grid = Main().StringGrid4;
  // Counts how often message n was fetched. Commands() is stored in a local first, so that begin
  // and end belong to the same vector.
  const auto retrieved = [&](int n) {
    const std::vector<std::string> commands = fake.Commands();
    return std::count(commands.begin(), commands.end(), "RETR " + std::to_string(n));
  };
  // visualRect() gives a position within the viewport, so the click is sent to the viewport and
  // not to the grid around it.
  QTest::mouseClick(grid->viewport(), Qt::LeftButton, {},
                    grid->visualRect(grid->model()->index(1, 2)).center());
  EXPECT_EQ(Main().Mail().Edit17->text(), QStringLiteral("Message 1"));
  // A click on a new row both changes the current cell and counts as a click. One RETR proves that
  // the two together fetch the message once.
  EXPECT_EQ(retrieved(1), 1);
  grid->setFocus();
  QTest::keyClick(grid, Qt::Key_Down);
  EXPECT_EQ(grid->currentRow(), 2);
  EXPECT_EQ(Main().Mail().Edit17->text(), QStringLiteral("Message 2"));
  EXPECT_EQ(Main().Mail().Memo4->toPlainText().trimmed(), QStringLiteral("body 2"));
  // A click on the row shown already shows it again.
  QTest::mouseClick(grid->viewport(), Qt::LeftButton, {},
                    grid->visualRect(grid->model()->index(2, 2)).center());
  // The first fetch came from the Down key, the second from this click, which leaves the current
  // cell where it was. A grid that reacted only to a change of cell would stay at 1.
  EXPECT_EQ(retrieved(2), 2);
  QTest::mouseClick(grid->viewport(), Qt::LeftButton, {},
                    grid->visualRect(grid->model()->index(3, 2)).center());
  EXPECT_EQ(Main().Mail().Edit17->text(), QStringLiteral("Message 3"));
  EXPECT_EQ(retrieved(3), 1);
}

// The attachment list's Send: the file of the entry clicked last joins the list as a file to send (an
// attachment of the message shown is saved first, inside the attachment folder), and the Share Files
// tab comes up.
TEST_F(MailWindows, SendPutsTheClickedAttachmentsFileOnTheListToSend) {
  if (!HaveCertificates()) TESS_SKIP_UNLESS_CI("openssl could not make the test certificates");
  Start();
  Main().show();
  const QString zipPath = File(QStringLiteral("bundle.zip"));
  const QString inner = WriteFile(QStringLiteral("inner.txt"), "inside");
  mail::WriteZipFile(zipPath.toStdString(), {{"a.txt", inner.toStdString()}});
  TFakeServerOptions o = Fake(TFakeServerOptions::Pop3);
  o.Messages = {WithAttachments(Bytes(zipPath))};
  TFakeMailServer fake(o);
  UsePop(fake);
  Main().Mail().EMRecvBtn->click();
  // Moving the current cell is enough to show the message; the three attachments on the next line
  // are there without a click.
  Main().StringGrid4->setCurrentCell(1, 0);
  ASSERT_EQ(Entries(Main().Mail().ListBox6).size(), 3);
  // Another tab is brought to the front first, so that finding TabItem4 in front later proves that
  // Send switched to it.
  Main().TabControl1->setCurrentWidget(Main().TabItem1);

  // A received attachment, not saved yet: saved inside the attachment folder, its file listed.
  QListWidget* list = Main().Mail().ListBox6;
  QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(list->item(0)).center());
  // The click only records the entry in CURRENT_PATH, and Send works from that value. For an
  // attachment not yet saved it is the bare name; for an unpacked file, as further down, it is the
  // full path.
  EXPECT_EQ(Main().Mail().CURRENT_PATH, QStringLiteral("pic.png"));
  Main().Mail().SendBtn->trigger();
  const QString saved = File(QStringLiteral("EMailAttm/pic.png"));
  // Send saves the attachment and appends the full path of the saved file. The attachments stay
  // listed above it, so rows 0 to 2 keep their meaning for the steps that follow.
  EXPECT_EQ(Entries(list).last(), saved);
  EXPECT_EQ(Bytes(saved), kPng);
  EXPECT_EQ(Main().TabControl1->currentWidget(), Main().TabItem4);
  // A name that climbs out is saved inside the folder, never taken from elsewhere.
  QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(list->item(1)).center());
  Main().Mail().SendBtn->trigger();
  EXPECT_EQ(Entries(list).last(), File(QStringLiteral("EMailAttm/evil.txt")));
  // A file the list holds already (unpacked from the zip) is listed as that file.
  list->setCurrentRow(2);
  Main().Mail().ListBox6DblClick();
  ASSERT_EQ(Entries(list), QStringList{QStringLiteral("a.txt")});
  QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(list->item(0)).center());
  EXPECT_EQ(Main().Mail().CURRENT_PATH, File(QStringLiteral("EMailAttm/a.txt")));
  Main().Mail().SendBtn->trigger();
  EXPECT_EQ(Entries(list), (QStringList{QStringLiteral("a.txt"), File(QStringLiteral("EMailAttm/a.txt"))}));
  // A name no message holds and no file has is refused, and nothing joins the list.
  Main().Mail().CURRENT_PATH = QStringLiteral("EMailCfg.cds");
  Main().Mail().SendBtn->trigger();
  EXPECT_EQ(list->count(), 2);
  ASSERT_FALSE(script->Messages().empty());
  EXPECT_TRUE(script->Messages().back().text.contains(QStringLiteral("EMailCfg.cds")));
}

// Runs POP3 and SMTP against servers the client must turn down, and checks both sides: the user
// gets one message that names the cause, and the server never sees a log-in.
TEST_F(MailWindows, NoLogInReachesAnUntrustedOrUnencryptedServerAndTheUserSeesWhy) {
  if (!HaveCertificates()) TESS_SKIP_UNLESS_CI("openssl could not make the test certificates");
  Start();
  // Each case has exactly one thing wrong: a rogue certificate with STARTTLS on offer, or a good
  // certificate without STARTTLS. The last field is a word the message to the user must contain.
  const struct {
    bool pop, rogue, startTls;
    const char* why;
  } cases[] = {
      {true, true, true, "certificate"},
      {true, false, false, "STARTTLS"},
      {false, true, true, "certificate"},
      {false, false, false, "STARTTLS"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.pop ? "POP3 " : "SMTP ") + c.why);
    TFakeServerOptions o =
        Fake(c.pop ? TFakeServerOptions::Pop3 : TFakeServerOptions::Smtp, c.rogue, c.startTls);
    o.Messages = {Plain(1)};
    TFakeMailServer fake(o);
    // The script keeps its messages across all four cases, so each case measures from the count it
    // found and must add exactly one.
    const size_t before = script->Messages().size();
    if (c.pop) {
      UsePop(fake);
      Main().Mail().EMRecvBtn->click();
    } else {
      UseSmtp(fake);
      // A failed send leaves the panel in compose mode "N", so the mode is set back to "R" for the
      // next SMTP case. From there the first click only opens a new message, and the click after
      // the recipient is typed sends it.
      Main().Mail().EMAIL_MODE = QStringLiteral("R");
      Main().Mail().EMSendBtnClick();
      Main().Mail().Edit18->setText(QStringLiteral("bob@example.test"));
      Main().Mail().EMSendBtn->click();
      EXPECT_EQ(Main().Mail().EMAIL_MODE, QStringLiteral("N")) << "a failed send stays in compose mode";
    }
    ASSERT_EQ(script->Messages().size(), before + 1);
    EXPECT_TRUE(script->Messages().back().text.contains(QLatin1String(c.why)))
        << script->Messages().back().text.toStdString();
    // USER and PASS would be the POP3 log-in, AUTH the SMTP one, and MAIL the start of a message.
    // None may arrive, so neither the password nor any mail goes out over the refused connection.
    for (const char* verb : {"USER", "PASS", "AUTH", "MAIL"}) EXPECT_FALSE(fake.Received(verb)) << verb;
    EXPECT_TRUE(Main().Mail().EMRecvBtn->isEnabled()) << "the buttons come back after a failure";
  }
}

// Sends the same two files twice, first as separate attachments and then packed into one zip, and
// reads back what the server got. The second round also proves that the panel returns from a
// finished send to a state where New works again.
TEST_F(MailWindows, SendsExactlyTheListedFilesOrOneZipHoldingThem) {
  if (!HaveCertificates()) TESS_SKIP_UNLESS_CI("openssl could not make the test certificates");
  Start();
  QByteArray big;
  // 31 and 256 share no factor, so each run of 256 bytes holds every byte value once, and the
  // pattern starts again at i = 256. The file thus contains zeros, line ends and high bytes that a
  // text-only path would damage.
  for (int i = 0; i < 5000; ++i) big.append(static_cast<char>(i * 31));
  const QString a = WriteFile(QStringLiteral("orders.cds"), big);
  // A line that starts with a dot has a special meaning in SMTP and must be escaped on the way;
  // the file has to come back with its single dot.
  const QString b = WriteFile(QStringLiteral("notes.txt"), ".dot line\r\n");
  // A message received before: New must not send its attachment along.
  Main().Mail().Msg.Parts.push_back(mail::TMailPart{"text/plain", "EMailCfg.cds", true, "", {'x'}, ""});
  Main().Mail().ListBox6->addItem(QStringLiteral("EMailCfg.cds"));

  for (const bool zip : {false, true}) {
    SCOPED_TRACE(zip ? "zipped" : "as files");
    // A new server for each round, so Messages() and Recipients() hold this round's mail only.
    TFakeMailServer fake(Fake(TFakeServerOptions::Smtp));
    UseSmtp(fake);
    ASSERT_EQ(Main().Mail().EMAIL_MODE, QStringLiteral("R"));
    // One button does three jobs depending on the mode. From "R" this click starts a message and
    // empties Msg, the next one sends, and the one at the end of the round goes back to receiving.
    Main().Mail().EMSendBtnClick();
    EXPECT_EQ(Main().Mail().EMSendBtn->text(), QStringLiteral("Send"));
    EXPECT_TRUE(Main().Mail().Msg.Parts.empty());
    Main().Mail().ListBox6->clear();
    // The answer to the file dialog is queued before the click that asks for it. The list becomes
    // orders, notes, orders; deleting row 2 must leave the first orders entry alone, which
    // deletion by name would not.
    for (const QString& f : {a, b, a}) {
      script->QueueFile({true, f, 1});
      Main().Mail().AttachBtnClick();
    }
    Main().Mail().ListBox6->setCurrentRow(2);
    Main().Mail().DellAttBtnClick();  // the deleted entry is not sent
    // Two recipients divided by a semicolon, one a bare address and one with a display name. The
    // server must be told of each, which gives the count of two below.
    Main().Mail().Edit18->setText(QStringLiteral("bob@example.test;Carl <carl@example.test>"));
    Main().Mail().Edit17->setText(QStringLiteral("Orders"));
    Main().Mail().Memo4->setPlainText(QStringLiteral("Here they are."));
    Main().Mail().CHKZIP->setChecked(zip);
    Main().Mail().Edit20->setText(File(QStringLiteral("both.zip")));
    Main().Mail().EMSendBtnClick();
    EXPECT_EQ(Main().Mail().EMAIL_MODE, QStringLiteral("S"));
    ASSERT_EQ(fake.Messages().size(), 1u);
    EXPECT_EQ(fake.Recipients().size(), 2u);
    const mail::TMailMessage got = mail::ParseMessage(fake.Messages()[0]);
    std::vector<const mail::TMailPart*> files;
    for (const auto& p : got.Parts) {
      if (p.IsAttachment) files.push_back(&p);
    }
    if (!zip) {
      ASSERT_EQ(files.size(), 2u);
      EXPECT_EQ(QByteArray(reinterpret_cast<const char*>(files[0]->Data.data()),
                           static_cast<int>(files[0]->Data.size())),
                big);
      EXPECT_EQ(files[1]->FileName, "notes.txt");
      EXPECT_EQ(std::string(files[1]->Data.begin(), files[1]->Data.end()), ".dot line\r\n");
    } else {
      ASSERT_EQ(files.size(), 1u);
      // Edit20 holds a full path, but the attachment carries only the file name.
      EXPECT_EQ(files[0]->FileName, "both.zip");
      QTemporaryDir out;
      const QString got_zip = out.path() + QStringLiteral("/got.zip");
      QFile f(got_zip);
      ASSERT_TRUE(f.open(QIODevice::WriteOnly));
      f.write(reinterpret_cast<const char*>(files[0]->Data.data()),
              static_cast<qint64>(files[0]->Data.size()));
      // Closing writes out the bytes QFile may still hold in its buffer; ExtractZip opens the file
      // by its path and could otherwise find it cut short.
      f.close();
      const sharing::TZipExtraction x = sharing::ExtractZip(got_zip, out.path());
      EXPECT_EQ(x.Entries, (QStringList{QStringLiteral("orders.cds"), QStringLiteral("notes.txt")}));
      EXPECT_EQ(Bytes(out.path() + QStringLiteral("/orders.cds")), big);
    }
    Main().Mail().EMSendBtnClick();  // back to receiving
    EXPECT_EQ(Main().Mail().EMSendBtn->text(), QStringLiteral("New"));
  }
}

// Saves two accounts, one with passwords and one without, and follows them through the file, a
// restart, the main window, the setup window and the list for a peer. Passwords may turn up only
// where they come from the secret store.
TEST_F(MailWindows, AccountsKeepEveryFieldButThePasswordInTheFile) {
  Start();
  app::TEMailSet1& w = *app::EMailSet1;
  w.FormShow();
  const QString popPw = QStringLiteral("p\u00e4ss word~1"), smtpPw = QStringLiteral("Smtp#Pw 2");
  w.Email->setText(QStringLiteral("ann@example.test"));
  w.AccountName->setText(QStringLiteral("Work"));
  w.POPServer->setText(QStringLiteral("pop.example.test"));
  // Leaving the POP server box fills in the SMTP server by swapping the first label:
  // pop.example.test becomes smtp.example.test.
  w.POPServerExit();
  EXPECT_EQ(w.SMTPServer->text(), QStringLiteral("smtp.example.test"));
  w.CHKSECURE->click();
  EXPECT_EQ(w.POPPort->text(), QStringLiteral("995"));
  EXPECT_EQ(w.SMTPPort->text(), QStringLiteral("465"));
  w.POPAccount->setText(QStringLiteral("ann.pop"));
  w.SMTPAccount->setText(QStringLiteral("ann.smtp"));
  w.POPPassword->setText(popPw);
  w.SMTPPassword->setText(smtpPw);
  w.cboAuthType->setCurrentIndex(0);
  w.CHKPLAIN->setChecked(true);
  w.SaveBtnClick();
  w.AddBtnClick();
  w.Email->setText(QStringLiteral("ann@home.test"));
  w.AccountName->setText(QStringLiteral("Home"));
  w.POPServer->setText(QStringLiteral("mail.home.test"));
  w.POPAccount->setText(QStringLiteral("ann"));
  w.SaveBtnClick();
  w.FormClose();

  const QByteArray file = Bytes(File(QStringLiteral("EMailCfg.cds")));
  // Each password is looked for as typed and in the form ConvertPassword gives it, and each of
  // those as UTF-8 and as UTF-16, which makes eight searches. size() counts 16-bit units, so the
  // UTF-16 form is size() * 2 bytes long.
  for (const QString& pw : {popPw, smtpPw}) {
    for (const QString& form : {pw, Main().ConvertPassword(pw)}) {
      EXPECT_FALSE(file.contains(form.toUtf8())) << form.toStdString();
      EXPECT_FALSE(file.contains(QByteArray(reinterpret_cast<const char*>(form.utf16()), form.size() * 2)));
    }
  }

  Restart();
  // The last account by name is the current one: Work, read back with its passwords from the store.
  EXPECT_EQ(Main().Mail().CMBEMADDR->count(), 2);
  // Accounts are listed by name and not in the order they were saved: Work was entered first, yet
  // Home stands at index 0.
  EXPECT_EQ(Main().Mail().CMBEMADDR->itemText(0), QStringLiteral("Home"));
  EXPECT_EQ(Main().Mail().POP_SERVER, QStringLiteral("pop.example.test"));
  EXPECT_EQ(Main().Mail().POP_PORT, 995);
  EXPECT_EQ(Main().Mail().POP_ACCOUNT, QStringLiteral("ann.pop"));
  EXPECT_EQ(Main().Mail().POP_PASSWORD, popPw);
  EXPECT_EQ(Main().Mail().SMTP_SERVER, QStringLiteral("smtp.example.test"));
  EXPECT_EQ(Main().Mail().SMTP_PORT, 465);
  EXPECT_EQ(Main().Mail().SMTP_ACCOUNT, QStringLiteral("ann.smtp"));
  EXPECT_EQ(Main().Mail().SMTP_PASSWORD, smtpPw);
  EXPECT_EQ(Main().Mail().SMTP_AUTHTYPE, 0);
  EXPECT_TRUE(Main().Mail().MAIL_ALLOWPLAIN);
  EXPECT_EQ(Main().FROM_EMAIL, QStringLiteral("ann@example.test"));

  // An account without a password never keeps the previous account's.
  Main().Mail().CMBEMADDR->setCurrentIndex(0);
  Main().Mail().CMBEMADDRChange();
  EXPECT_EQ(Main().Mail().POP_SERVER, QStringLiteral("mail.home.test"));
  EXPECT_TRUE(Main().Mail().POP_PASSWORD.isEmpty());
  EXPECT_TRUE(Main().Mail().SMTP_PASSWORD.isEmpty());

  // The setup window shows every field of the first record again, and its own password.
  app::TEMailSet1& w2 = *app::EMailSet1;
  w2.FormShow();
  EXPECT_EQ(w2.AccountName->text(), QStringLiteral("Home"));
  w2.NextBtnClick();
  EXPECT_EQ(w2.AccountName->text(), QStringLiteral("Work"));
  EXPECT_EQ(w2.Email->text(), QStringLiteral("ann@example.test"));
  EXPECT_EQ(w2.POPPort->text(), QStringLiteral("995"));
  EXPECT_TRUE(w2.CHKSECURE->isChecked());
  EXPECT_EQ(w2.cboAuthType->currentText(), QStringLiteral("None"));
  EXPECT_EQ(w2.POPPassword->text(), popPw);
  EXPECT_TRUE(w2.CHKPLAIN->isChecked());
  // The account list for a peer carries no password.
  QStringList sent;
  w2.SendToPeer = [&](const QStringList& lines) {
    sent = lines;
    return true;
  };
  w2.SendBtnClick();
  // One marker line and eleven fields. Positions 5 and 11 are the POP and SMTP passwords; they
  // stay in the list as empty lines, so the fields after position 5 keep their places. The size is
  // asserted before those positions are read.
  ASSERT_EQ(sent.size(), 12);
  EXPECT_EQ(sent[0], QStringLiteral("|##|"));
  EXPECT_EQ(sent[1], QStringLiteral("Work"));
  EXPECT_TRUE(sent[5].isEmpty());
  EXPECT_TRUE(sent[11].isEmpty());
  w2.FormClose();
}

// Checks that UnConvertPassword undoes ConvertPassword for fixed and random texts, and that
// scrambling keeps the length.
TEST_F(MailWindows, ScramblerGivesEveryPrintableTextBack) {
  Start();
  const app::TTesselyn1& m = Main();
  QString all;
  // Runs from the space, 0x20, to the tilde, 0x7E: 95 characters, the same range that bounded(95)
  // draws from below.
  for (char16_t c = 0x20; c < 0x7F; ++c) all += QChar(c);
  QStringList texts{QString(), all, all.left(40), QStringLiteral(" a b ")};
  auto* rng = QRandomGenerator::global();
  // Lengths run from 0 to 40, since bounded() leaves out its upper limit. The generator has no
  // fixed seed, so every check prints its text; without that a failure could not be repeated.
  for (int i = 0; i < 2000; ++i) {
    QString t;
    const int n = static_cast<int>(rng->bounded(41));
    for (int k = 0; k < n; ++k) t += QChar(static_cast<char16_t>(0x20 + rng->bounded(95)));
    texts << t;
  }
  for (const QString& t : texts) {
    const QString scrambled = m.ConvertPassword(t);
    EXPECT_EQ(scrambled.size(), t.size()) << t.toStdString();
    EXPECT_EQ(m.UnConvertPassword(scrambled), t) << t.toStdString();
  }
  EXPECT_NE(m.ConvertPassword(QStringLiteral("secret")), QStringLiteral("secret"));
  // A set drops duplicates, so two table entries with the same image would lower the count, and
  // UnConvertPassword could not tell those two apart. Index 0 is left out of the count.
  QSet<QString> images;
  for (size_t i = 1; i < m.ALPHCNV_ARR.size(); ++i) images.insert(m.ALPHCNV_ARR[i]);
  EXPECT_EQ(images.size(), 92);
}

TEST_F(MailWindows, AddressBookKeepsEntriesAndAddsTheChosenOne) {
  Start();
  app::TEMailAddr1& w = *app::EMailAddr1;
  w.show();
  w.Edit1->setText(QStringLiteral("Bob"));
  w.Edit2->setText(QStringLiteral("b@y"));
  w.SaveBtnClick();
  w.AddBtnClick();
  w.Edit1->setText(QStringLiteral("Dee"));
  w.Edit2->setText(QStringLiteral("d@z"));
  w.SaveBtnClick();
  w.close();
  Restart();
  app::TEMailAddr1& w2 = *app::EMailAddr1;
  w2.show();
  ASSERT_EQ(w2.Grid1->rowCount(), 2);
  EXPECT_EQ(w2.Grid1->item(0, 2)->text(), QStringLiteral("b@y"));
  // What is in the recipient box before and after an address is chosen. A semicolon is added only
  // behind real text: "a@x" becomes "a@x;b@y", while an empty or blank box gets none, and the
  // blanks already typed stay.
  const struct {
    const char* before;
    const char* after;
  } cases[] = {{"a@x", "a@x;b@y"}, {"", "b@y"}, {"  ", "  b@y"}};
  for (const auto& c : cases) {
    w2.show();
    w2.Grid1CellClick(0);
    Main().Mail().Edit18->setText(QString::fromUtf8(c.before));
    w2.SelectBtnClick();
    EXPECT_EQ(Main().Mail().Edit18->text(), QString::fromUtf8(c.after));
    EXPECT_EQ(Main().SELECT_EMAILADDR, QStringLiteral("b@y"));
  }
}

// ---- Fault: the setup window's Next and Prior, and the address book's New and grid click, dropped the
// typed changes of the record they left ----

TEST_F(MailWindows, TypedChangesAreKeptWhenTheRecordIsLeft) {
  Start();
  app::TEMailSet1& w = *app::EMailSet1;
  w.FormShow();
  for (const char* name : {"Home", "Work"}) {
    // Only the second account needs New; the first is typed straight into the window as it opens
    // on an empty file.
    if (QLatin1String(name) == QLatin1String("Work")) w.AddBtnClick();
    w.AccountName->setText(QLatin1String(name));
    w.Email->setText(QLatin1String(name) + QStringLiteral("@example.test"));
    w.POPServer->setText(QStringLiteral("pop.") + QLatin1String(name) + QStringLiteral(".test"));
    w.SaveBtnClick();
  }
  w.FormClose();

  w.FormShow();
  ASSERT_EQ(w.AccountName->text(), QStringLiteral("Home"));
  // Typed without Save. Next has to store it before it moves on, and the following Prior reads it
  // back from the record.
  w.POPServer->setText(QStringLiteral("pop.changed.test"));
  w.NextBtnClick();
  EXPECT_EQ(w.AccountName->text(), QStringLiteral("Work"));
  w.PriorBtnClick();
  EXPECT_EQ(w.POPServer->text(), QStringLiteral("pop.changed.test"));
  // A new record left untouched adds nothing; one left with a name typed is kept.
  w.AddBtnClick();
  w.PriorBtnClick();
  EXPECT_EQ(w.ClientDataSet10->RecordCount(), 2);
  EXPECT_EQ(w.AccountName->text(), QStringLiteral("Home"));
  // The name is all that is typed here, and Next alone must keep the record. That makes three
  // accounts in the file, with Club sorted to the front when the window opens again.
  w.AddBtnClick();
  w.AccountName->setText(QStringLiteral("Club"));
  w.NextBtnClick();
  w.FormClose();
  {
    // Opened in a block of its own, so this second view of the file is gone before the window
    // opens the file again.
    auto saved = apptest::OpenCds(File(QStringLiteral("EMailCfg.cds")));
    EXPECT_EQ(saved->RecordCount(), 3);
    ASSERT_TRUE(saved->Locate(u"AccountName", rtl::Variant::FromString(u"Home")));
    EXPECT_EQ(saved->FieldByName(u"POPServer").AsString(), u"pop.changed.test");
  }
  w.FormShow();
  EXPECT_EQ(w.AccountName->text(), QStringLiteral("Club"));
  w.NextBtnClick();
  EXPECT_EQ(w.POPServer->text(), QStringLiteral("pop.changed.test"));
  w.FormClose();

  // The address book: a typed address survives a click on another row and New.
  app::TEMailAddr1& book = *app::EMailAddr1;
  book.show();
  for (const char* name : {"Bob", "Dee"}) {
    if (QLatin1String(name) == QLatin1String("Dee")) book.AddBtnClick();
    book.Edit1->setText(QLatin1String(name));
    book.Edit2->setText(QString::fromLatin1(name).toLower() + QStringLiteral("@example.test"));
    book.SaveBtnClick();
  }
  ASSERT_EQ(book.Grid1->rowCount(), 2);
  book.Grid1CellClick(0);
  ASSERT_EQ(book.Edit1->text(), QStringLiteral("Bob"));
  book.Edit2->setText(QStringLiteral("bob@changed"));
  // A click on another row and, three lines on, New must each store the address typed before them;
  // Save is not pressed in between. The new entry is left untouched by the last click, so the file
  // still ends with two records.
  book.Grid1CellClick(1);
  EXPECT_EQ(book.Edit1->text(), QStringLiteral("Dee"));
  book.Edit2->setText(QStringLiteral("dee@changed"));
  book.AddBtnClick();
  book.Grid1CellClick(0);
  EXPECT_EQ(book.Edit2->text(), QStringLiteral("bob@changed"));
  EXPECT_EQ(book.Grid1->item(1, 2)->text(), QStringLiteral("dee@changed"));
  book.close();
  auto addresses = apptest::OpenCds(File(QStringLiteral("EMailAddr.cds")));
  EXPECT_EQ(addresses->RecordCount(), 2);
  EXPECT_TRUE(addresses->Locate(u"EMailAddr", rtl::Variant::FromString(u"bob@changed")));
  EXPECT_TRUE(addresses->Locate(u"EMailAddr", rtl::Variant::FromString(u"dee@changed")));
}

// ---- Fault: with no desktop keyring a saved password lived in memory only and nobody was told; after
// a restart both boxes were empty ----

// A secret store that keeps nothing, as the keyring does when no keyring service runs.
class TNoKeyring : public sharing::ISecretStore {
 public:
  std::optional<QString> Lookup(const QString&) override { return std::nullopt; }
  // False tells the caller that the password was not kept, and the message to the user depends on
  // it.
  bool Store(const QString&, const QString&) override { return false; }
  void Remove(const QString&) override {}
};

TEST_F(MailWindows, APasswordTheKeyringCannotKeepIsKeptForTheRunAndTheUserIsTold) {
  // Replaces the memory store from SetUp. This comes before Start(), so no window of this run gets
  // to use a store that works.
  sharing::SetSecretStore(std::make_unique<TNoKeyring>());
  Start();
  app::TEMailSet1& w = *app::EMailSet1;
  w.FormShow();
  w.AccountName->setText(QStringLiteral("Work"));
  w.Email->setText(QStringLiteral("ann@example.test"));
  w.POPServer->setText(QStringLiteral("pop.example.test"));
  w.POPAccount->setText(QStringLiteral("ann"));
  w.POPPassword->setText(QStringLiteral("pop-secret"));
  w.SMTPAccount->setText(QStringLiteral("ann"));
  w.SMTPPassword->setText(QStringLiteral("smtp-secret"));
  w.SaveBtnClick();
  // Both passwords fail to be kept, yet one Save gives one message, which names the two protocols
  // and the account.
  ASSERT_EQ(script->Messages().size(), 1u);
  EXPECT_EQ(
      script->Messages()[0].text,
      app::UnkeptPasswordsText({QStringLiteral("POP3"), QStringLiteral("SMTP")}, QStringLiteral("Work")));
  EXPECT_TRUE(script->Messages()[0].text.contains(QStringLiteral("keyring")));
  // Posted again with the same passwords (a move, another Save): the user is not told again.
  w.SaveBtnClick();
  EXPECT_EQ(script->Messages().size(), 1u);
  w.FormClose();
  EXPECT_FALSE(Bytes(File(QStringLiteral("EMailCfg.cds"))).contains("secret"));

  // For the rest of the run the account has its passwords.
  w.FormShow();
  EXPECT_EQ(w.POPPassword->text(), QStringLiteral("pop-secret"));
  w.FormClose();
  // The click on the setup button does not return while the setup window is open. The timer is set
  // beforehand and fires inside that window's event loop, where it closes the window; without it
  // the test would hang.
  QTimer::singleShot(0, [] { app::EMailSet1->CancelBtn->click(); });
  Main().Mail().EMSetupBtn->click();
  Main().Mail().CMBEMADDR->setCurrentIndex(0);
  Main().Mail().CMBEMADDRChange();
  EXPECT_EQ(Main().Mail().POP_PASSWORD, QStringLiteral("pop-secret"));
  EXPECT_EQ(Main().Mail().SMTP_PASSWORD, QStringLiteral("smtp-secret"));

  // After a restart the password is not known; it is asked for when the account is used.
  Restart();
  EXPECT_EQ(Main().Mail().POP_ACCOUNT, QStringLiteral("ann"));
  EXPECT_TRUE(Main().Mail().POP_PASSWORD.isEmpty());
}

}  // namespace

namespace {

// An account that keeps no password is asked for it once per run; the answer is used and kept in
// memory only.
TEST_F(MailWindows, AMissingPasswordIsAskedOncePerRun) {
  if (!HaveCertificates()) TESS_SKIP_UNLESS_CI("openssl could not make the test certificates");
  Start();
  TFakeServerOptions o = Fake(TFakeServerOptions::Pop3);
  o.Messages = {Plain(1)};
  TFakeMailServer fake(o);
  UsePop(fake);
  // UsePop sets a password, so it is cleared again to put the account in the state where the
  // program has to ask.
  Main().Mail().POP_PASSWORD.clear();
  int asked = 0;
  // Stands in for the password dialog. The prompt must name the account, so that the user knows
  // which password is wanted, and the count shows how often the program asked.
  Main().Mail().AskMailPassword = [&](const QString& prompt) {
    ++asked;
    EXPECT_TRUE(prompt.contains(QStringLiteral("ann"))) << prompt.toStdString();
    // The question comes in the middle of the receive: no other mail operation can start meanwhile.
    for (const QPushButton* b : {Main().Mail().EMRecvBtn, Main().Mail().EMSendBtn, Main().Mail().EMSetupBtn,
                                 Main().Mail().EMReplyBtn})
      EXPECT_FALSE(b->isEnabled()) << b->objectName().toStdString();
    return QStringLiteral("typed-secret");
  };
  Main().Mail().EMRecvBtn->click();
  ASSERT_TRUE(script->Messages().empty()) << script->Messages().front().text.toStdString();
  EXPECT_EQ(Main().StringGrid4->rowCount(), 2);
  Main().Mail().POP_PASSWORD.clear();  // as after choosing the account again
  Main().Mail().EMRecvBtn->click();
  EXPECT_EQ(asked, 1);
  int passes = 0;
  // Each match adds 1. Two log-ins with the typed password but only one question prove that the
  // second receive took the answer from memory.
  for (const std::string& c : fake.Commands()) passes += c == "PASS typed-secret";
  EXPECT_EQ(passes, 2);
  // The accounts file need not exist in this test; if it does, the typed password must not be in
  // it.
  EXPECT_FALSE(QFile(File(QStringLiteral("EMailCfg.cds"))).exists() &&
               Bytes(File(QStringLiteral("EMailCfg.cds"))).contains("typed-secret"));
}

// ---- Fault: in a run started with a file named on the command line, leaving the mail setup window and
// adding an address in the address book crashed the program (the files they use had never been
// opened) ----

// The setup window opened and closed in such a run opens the accounts file then, and its accounts reach
// the account list; the address book opens its file when it is shown and keeps what is added.
TEST_F(MailWindows, TheMailWindowsOfARunStartedWithAFileOpenTheirFiles) {
  const QString plain = QStringLiteral(TESS_SOURCE_DIR "/tests/fixtures/encryption/plain.xlsx");
  Start({plain});
  // The premise of the test: started with a file, the program has not opened the accounts. If a
  // later change opened them at start, this line would fail instead of letting the test pass
  // without proving anything.
  ASSERT_EQ(Main().ClientDataSet6, nullptr);
  // Queued before the click below, which returns only once the setup window is closed. The timer
  // does the user's work inside that window: it adds an account, saves it and leaves.
  QTimer::singleShot(0, [] {
    app::TEMailSet1& w = *app::EMailSet1;
    w.AddBtnClick();
    w.Email->setText(QStringLiteral("ann@example.test"));
    w.AccountName->setText(QStringLiteral("Work"));
    w.POPServer->setText(QStringLiteral("pop.example.test"));
    w.SaveBtnClick();
    w.CancelBtn->click();
  });
  Main().Mail().EMSetupBtn->click();
  ASSERT_NE(Main().ClientDataSet6, nullptr);
  EXPECT_TRUE(Main().ClientDataSet6->Active());
  // findText() gives -1 for a name it does not find, so 0 or more means the new account reached
  // the list of the main window.
  EXPECT_GE(Main().Mail().CMBEMADDR->findText(QStringLiteral("Work")), 0);

  // Opening the accounts file has not opened the address file as well; the book does that for
  // itself when it is shown.
  ASSERT_EQ(Main().ClientDataSet8, nullptr);
  app::TEMailAddr1& book = *app::EMailAddr1;
  book.show();
  book.AddBtnClick();
  book.Edit1->setText(QStringLiteral("Bob"));
  book.Edit2->setText(QStringLiteral("b@y"));
  book.SaveBtnClick();
  book.close();
  ASSERT_NE(Main().ClientDataSet8, nullptr);
  auto saved = apptest::OpenCds(File(QStringLiteral("EMailAddr.cds")));
  ASSERT_TRUE(saved->Locate(u"EMailAddr", rtl::Variant::FromString(u"b@y")));
  EXPECT_EQ(saved->FieldByName(u"EMailName").AsString(), u"Bob");
}

}  // namespace
