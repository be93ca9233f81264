#include "platform/mail/mail_client.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "platform/mail/mail_error.h"
#include "platform/mail/mime.h"
#include "tests/platform/mail/fake_mail_server.h"
#include "tests/platform/mail/test_ca.h"
#include "tests/support/ci_required.h"
#include "tests/support/temp_dir.h"

namespace {

using mailtest::TFakeMailServer;
using mailtest::TFakeServerOptions;

// Meant for a single digit, as the number fills the minute after a fixed 0. All such messages are
// equally long, which the mailbox size check relies on. The body's last line starts with a dot, so
// it must be stuffed on the way out and restored by the client.
std::string Message(int i) {
  return "From: Sender " + std::to_string(i) + " <s" + std::to_string(i) +
         "@example.test>\r\nTo: me@example.test\r\n"
         "Subject: Message " +
         std::to_string(i) + "\r\nDate: Tue, 15 Dec 2026 06:0" + std::to_string(i) +
         ":00 +0000\r\n\r\nBody " + std::to_string(i) + "\r\n.starts with a dot\r\n";
}

class MailClient : public ::testing::Test {
 protected:
  // Without certificates no TLS server can run, so the tests are skipped and not failed, unless
  // they run in CI.
  void SetUp() override {
    if (mailtest::TestCertificates().Folder.empty())
      TESS_SKIP_UNLESS_CI("openssl could not make the test certificates");
  }
  const mailtest::TTestCertificates& Certs() { return mailtest::TestCertificates(); }
  // `rogue` gives the server a certificate that the CA file in Server() must not vouch for.
  TFakeServerOptions Options(TFakeServerOptions::TKind kind, bool implicitTls, bool startTls, bool rogue) {
    TFakeServerOptions o;
    o.Kind = kind;
    o.ImplicitTls = implicitTls;
    o.OfferStartTls = startTls;
    o.CertFile = rogue ? Certs().RogueCert : Certs().ServerCert;
    o.KeyFile = rogue ? Certs().RogueKey : Certs().ServerKey;
    o.Messages = {Message(1), Message(2), Message(3)};
    return o;
  }
  mail::TMailServer Server(const TFakeMailServer& fake, bool implicitTls) {
    mail::TMailServer s;
    s.Host = "127.0.0.1";
    s.Port = fake.Port();
    s.User = "ann";
    s.Password = "s3cret-pw";
    s.CaFile = Certs().CaFile;
    s.TimeoutSeconds = 20;
    // The fake's port is random, so it is named as the implicit port to make the client start TLS
    // at once. Otherwise the client is expected to begin in plain text and ask for the upgrade.
    if (implicitTls) s.ImplicitPort = fake.Port();
    return s;
  }
};

TEST_F(MailClient, Pop3ListsRetrievesAndDeletesOverBothKindsOfTls) {
  for (const bool implicitTls : {true, false}) {
    TFakeMailServer fake(Options(TFakeServerOptions::Pop3, implicitTls, !implicitTls, false));
    {
      // The inner scope destroys the client, which ends the session with QUIT; only then does the
      // fake store its deletions, so the check for message 2 comes after the brace.
      mail::TPop3Client pop(Server(fake, implicitTls));
      pop.Connect();
      ASSERT_EQ(pop.MessageCount(), 3);
      // Three times the first message is right because numbers 1 to 3 give equal lengths.
      EXPECT_EQ(pop.MailboxSize(), static_cast<int64_t>(Message(1).size() * 3));
      const mail::TMailMessage header = mail::ParseMessage(pop.RetrieveHeader(2));
      EXPECT_EQ(header.Subject, "Message 2");
      const mail::TMailMessage full = mail::ParseMessage(pop.Retrieve(2));
      EXPECT_EQ(full.Body, "Body 2\r\n.starts with a dot\r\n");
      // The fake answers -ERR to a number beyond its three messages. The Delete that follows shows
      // that the session survives the refusal.
      EXPECT_THROW(pop.Retrieve(4), mail::EMailError);
      pop.Delete(2);
      EXPECT_TRUE(fake.Deleted().empty()) << "deletion takes effect when the session ends";
    }
    EXPECT_EQ(fake.Deleted(), std::vector<int>{2});
    EXPECT_TRUE(fake.Received("DELE 2"));
    // STLS belongs only to the run that starts in plain text; with implicit TLS it must not be
    // sent.
    EXPECT_EQ(fake.Received("STLS"), !implicitTls);
  }
}

// No user name, password or AUTH reaches a server whose certificate is not trusted or that offers
// no STARTTLS, and the error says why.
TEST_F(MailClient, NoCredentialsReachAnUnverifiedOrUnencryptedServer) {
  // Per protocol: a wrong certificate with TLS from the start, the same after an upgrade, and a
  // server that offers no upgrade. `why` is a word the error must contain.
  const struct {
    TFakeServerOptions::TKind kind;
    bool implicitTls, startTls, rogue;
    const char* why;
  } cases[] = {
      {TFakeServerOptions::Pop3, true, false, true, "certificate"},
      {TFakeServerOptions::Pop3, false, true, true, "certificate"},
      {TFakeServerOptions::Pop3, false, false, false, "STARTTLS"},
      {TFakeServerOptions::Smtp, true, false, true, "certificate"},
      {TFakeServerOptions::Smtp, false, true, true, "certificate"},
      {TFakeServerOptions::Smtp, false, false, false, "STARTTLS"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.kind == TFakeServerOptions::Pop3 ? "POP3 " : "SMTP ") + c.why +
                 (c.implicitTls ? " implicit" : ""));
    TFakeMailServer fake(Options(c.kind, c.implicitTls, c.startTls, c.rogue));
    // Stays empty when nothing is thrown, so the search for the reason fails and a connection
    // wrongly accepted is reported.
    std::string error;
    try {
      if (c.kind == TFakeServerOptions::Pop3) {
        mail::TPop3Client pop(Server(fake, c.implicitTls));
        pop.Connect();
      } else {
        mail::SendMail(Server(fake, c.implicitTls), true, "ann@example.test", {"bob@example.test"},
                       "Subject: x\r\n\r\nx\r\n");
      }
    } catch (const mail::EMailError& e) {
      error = e.what();
    }
    EXPECT_NE(error.find(c.why), std::string::npos) << error;
    // MAIL is on the list because a sender could skip the login and still hand over the message.
    for (const char* verb : {"USER", "PASS", "AUTH", "MAIL"}) EXPECT_FALSE(fake.Received(verb)) << verb;
    for (const std::string& cmd : fake.Commands()) EXPECT_EQ(cmd.find("s3cret"), std::string::npos) << cmd;
  }
}

TEST_F(MailClient, PlainTextOnlyWhenTheAccountAllowsIt) {
  TFakeMailServer fake(Options(TFakeServerOptions::Pop3, false, false, false));
  mail::TMailServer s = Server(fake, false);
  // The server is set up as in the refused POP3 case without STARTTLS; this one setting makes the
  // difference.
  s.AllowPlain = true;
  mail::TPop3Client pop(s);
  pop.Connect();
  EXPECT_EQ(pop.MessageCount(), 3);
  // Received compares in upper case, so the user "ann" is looked for as ANN.
  EXPECT_TRUE(fake.Received("USER ANN"));
}

TEST_F(MailClient, SmtpLogsInAfterStartTlsAndDeliversOneMessageWithItsAttachments) {
  const tess_test::TTempDir temp("tess_smtp_send");
  const std::filesystem::path& dir = temp.Path();
  const std::string a = (dir / "a.bin").string(), b = (dir / "notes.txt").string();
  std::string binary;
  // As 7 is odd, the low byte runs through all 256 values before it repeats, so NUL, CR and LF are
  // all in the file.
  for (int i = 0; i < 3000; ++i) binary += static_cast<char>(i * 7);
  std::ofstream(a, std::ios::binary) << binary;
  // Lines that begin with one and two dots must come back unchanged after the dot handling of
  // DATA.
  std::ofstream(b, std::ios::binary) << ".line\r\n..two\r\n";

  TFakeMailServer fake(Options(TFakeServerOptions::Smtp, false, true, false));
  mail::TMailMessage msg;
  msg.From = "ann@example.test";
  msg.To = "bob@example.test; Carl <carl@example.test>";
  // The line break tries to add a Bcc header of its own. The checks below expect CR and LF each to
  // become a space, hence the two spaces in the subject read back, and no line starting with Bcc.
  msg.Subject = "Orders\r\nBcc: eve@example.test";
  msg.Body = "See the files.";
  for (const std::string& path : {a, b}) {
    mail::TMailPart part;
    part.IsAttachment = true;
    // Only the path is given; the file's name and bytes must be taken from it when the message is
    // built.
    part.SourcePath = path;
    msg.Parts.push_back(part);
  }
  std::vector<std::string> rcpts;
  for (const std::string& r : mail::SplitAddressList(msg.To)) rcpts.push_back(mail::BareAddress(r));
  mail::SendMail(Server(fake, false), true, "ann@example.test", rcpts,
                 mail::BuildMessage(msg, "Tue, 15 Dec 2026 06:00:00 +0000"));

  const auto commands = fake.Commands();
  // The size stands for "not found", and only the first match is kept. If STARTTLS never came, its
  // index would be the size and the comparison with AUTH would fail.
  size_t startTls = commands.size(), auth = commands.size();
  for (size_t i = 0; i < commands.size(); ++i) {
    if (commands[i].rfind("STARTTLS", 0) == 0 && startTls == commands.size()) startTls = i;
    if (commands[i].rfind("AUTH", 0) == 0 && auth == commands.size()) auth = i;
  }
  ASSERT_LT(auth, commands.size());
  EXPECT_LT(startTls, auth);
  // The fake keeps all that follows RCPT, so the TO: and the brackets are part of what is
  // compared.
  EXPECT_EQ(fake.Recipients(), (std::vector<std::string>{"TO:<bob@example.test>", "TO:<carl@example.test>"}));
  ASSERT_EQ(fake.Messages().size(), 1u);
  const mail::TMailMessage got = mail::ParseMessage(fake.Messages()[0]);
  EXPECT_EQ(got.Subject, "Orders  Bcc: eve@example.test");
  EXPECT_EQ(fake.Messages()[0].find("\r\nBcc:"), std::string::npos);
  // The pointers lead into got.Parts, so `got` must stay alive and unchanged while they are used.
  // The body is a part as well and is left out here.
  std::vector<const mail::TMailPart*> files;
  for (const auto& p : got.Parts) {
    if (p.IsAttachment) files.push_back(&p);
  }
  ASSERT_EQ(files.size(), 2u);
  EXPECT_EQ(files[0]->FileName, "a.bin");
  EXPECT_EQ(std::string(files[0]->Data.begin(), files[0]->Data.end()), binary);
  EXPECT_EQ(files[1]->FileName, "notes.txt");
  EXPECT_EQ(std::string(files[1]->Data.begin(), files[1]->Data.end()), ".line\r\n..two\r\n");
}

TEST(MailAddresses, AnAddressCannotCarryACommand) {
  mail::TMailServer s;
  // The address closes its own bracket and brings a second RCPT line, which would add a recipient
  // if it were sent as it stands.
  s.Host = "127.0.0.1";
  s.Port = 1;
  EXPECT_THROW(mail::SendMail(s, false, "a@x", {"b@y>\r\nRCPT TO:<c@z"}, "x"), mail::EMailError);
}

// ---- Fault: the refusal of an address holding a NUL showed it cut at the NUL ----

// Each forbidden character alone makes an address refused before anything is sent, as the sender and as a
// recipient; the plain address gets as far as the (closed) server. The message tells the two apart.
TEST(MailAddresses, EachForbiddenCharacterAloneIsRefused) {
  mail::TMailServer s;
  s.Host = "127.0.0.1";
  s.Port = 1;
  // Returns the error's text, or "sent" when nothing is thrown, so that both outcomes can be
  // compared as strings.
  const auto error = [&](const std::string& from, const std::string& to) {
    try {
      mail::SendMail(s, false, from, {to}, "x");
    } catch (const mail::EMailError& e) {
      return std::string(e.what());
    }
    return std::string("sent");
  };
  const std::string refused = "is not a valid e-mail address";
  // Each entry holds one kind of forbidden character, so no other can be the cause of its refusal.
  // The NUL needs an explicit length, as the literal would otherwise end after "b". The last entry
  // is the empty address.
  const std::string bad[] = {"b@y\r\nDATA", "b@y\nDATA", "b@y\rDATA", "b@y>",
                             "<b@y",        "b @y",      "b\t@y",     std::string("b\0@y", 4),
                             std::string()};
  for (const std::string& a : bad) {
    EXPECT_NE(error("a@x", a).find(refused), std::string::npos) << "recipient " << a;
    EXPECT_NE(error(a, "c@z").find(refused), std::string::npos) << "sender " << a;
  }
  // The control case: a valid address may fail only for another reason, the connection to port 1.
  EXPECT_EQ(error("a@x", "b@y").find(refused), std::string::npos);
  // The refusal shows the address whole, its control characters written out.
  EXPECT_EQ(error("a@x", std::string("b\0@y\r\nDATA", 10)),
            "\"b\\x00@y\\x0D\\x0ADATA\" is not a valid e-mail address.");
}

}  // namespace
