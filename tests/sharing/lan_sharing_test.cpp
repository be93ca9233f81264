// The local-network parts of sharing without a window: decisions on offered files, the account list
// without passwords, the history file.
#include <gtest/gtest.h>

#include <QTemporaryDir>

#include "platform/cds/client_dataset.h"
#include "sharing/lan_accounts.h"
#include "sharing/lan_history.h"
#include "sharing/lan_receive.h"

namespace {

// Each row is one offer judged under its own free space. Acceptance and whether the user was asked
// are checked apart, because a bad name, an excessive size or a lack of space must refuse the
// offer before any question. Only the last row is refused after asking, since there the user says
// no.
TEST(DecideOffer, RefusesUnsafeLargeAndUnwantedFiles) {
  // The size limit is inclusive: the rows offer 1000 bytes, which pass, and 1001, which do not.
  const sharing::TReceiveLimits limits{QStringLiteral("/recv"), 1000, 100 * 1024 * 1024};
  const struct {
    const char* name;
    qint64 size;
    bool userSays;
    qint64 freeBytes;
    bool accepted;
    const char* baseName;
    bool asked;
  } cases[] = {
      {"orders.cds", 10, true, limits.FreeBytes, true, "orders.cds", true},
      {"../x.cds", 10, true, limits.FreeBytes, true, "x.cds", true},
      {"/etc/..", 10, true, limits.FreeBytes, false, "", false},
      {"big.cds", 1001, true, limits.FreeBytes, false, "", false},
      {"big.cds", 1000, true, limits.FreeBytes, true, "big.cds", true},
      {"a.cds", 10, true, sharing::kReceiveSpareBytes, false, "", false},  // the disk is (nearly) full
      {"a.cds", 10, true, -1, false, "", false},                           // free space unknown
      {"a.cds", 10, false, limits.FreeBytes, false, "", true},
  };
  for (const auto& c : cases) {
    lan::TFileOffer offer;
    offer.Name = QString::fromUtf8(c.name);
    offer.Size = c.size;
    offer.User = QStringLiteral("Ann");
    // A copy per row, so that a row's free space does not carry over into the next one.
    sharing::TReceiveLimits l = limits;
    l.FreeBytes = c.freeBytes;
    // Set only inside the callback, which tells a refusal made without asking from the user's own
    // no.
    bool asked = false;
    const lan::TFileDecision d =
        sharing::DecideOffer(offer, l, [&](const QString& name, qint64 size, const QString& user) {
          asked = true;
          // The user is asked about the name the file would get, never about a path.
          EXPECT_FALSE(name.contains(QLatin1Char('/')));
          // For "../x.cds" the name asked about is "x.cds", the tail of what the peer sent.
          EXPECT_TRUE(QString::fromUtf8(c.name).endsWith(name));
          EXPECT_EQ(size, c.size);
          EXPECT_EQ(user, QStringLiteral("Ann"));
          return c.userSays;
        });
    EXPECT_EQ(d.Accept, c.accepted) << c.name << " " << c.size;
    EXPECT_EQ(asked, c.asked) << c.name << " " << c.size;
    // A refused offer carries no base name, even when the user was asked about "a.cds" and
    // declined.
    EXPECT_EQ(d.BaseName, QString::fromUtf8(c.baseName)) << c.name;
    EXPECT_EQ(d.Folder, d.Accept ? QStringLiteral("/recv") : QString());
    // A reason is given exactly when the offer is refused.
    EXPECT_EQ(d.Reason.isEmpty(), d.Accept);
  }
}

// Builds one account in memory and hands its ownership to the caller. Both passwords contain
// "secret", so a single search for that word finds either of them in a list.
std::unique_ptr<cds::TClientDataSet> AccountsWithPasswords() {
  auto ds = std::make_unique<cds::TClientDataSet>();
  cds::TFieldDefs& d = ds->FieldDefs();
  d.Add(u"ID", cds::ftAutoInc);
  d.Add(u"AccountName", cds::ftString, 20);
  d.Add(u"POPServer", cds::ftString, 50);
  d.Add(u"POPPort", cds::ftInteger);
  d.Add(u"POPAccount", cds::ftString, 50);
  d.Add(u"POPPassword", cds::ftString, 20);
  d.Add(u"EMailAddress", cds::ftString, 50);
  d.Add(u"SMTPServer", cds::ftString, 50);
  d.Add(u"SMTPPort", cds::ftInteger);
  d.Add(u"SMTPType", cds::ftString, 12);
  d.Add(u"SMTPAccount", cds::ftString, 50);
  d.Add(u"SMTPPassword", cds::ftString, 20);
  d.Add(u"LastUpdated", cds::ftString, 24);
  // The fields are created from the definitions added above, so those must be complete by here.
  ds->CreateDataSet();
  ds->Append();
  ds->FieldByName(u"AccountName").SetAsString(u"Home");
  ds->FieldByName(u"POPServer").SetAsString(u"pop.example");
  // AccountList expects this -1 to come out as "110", while the SMTP port 587 set below is listed
  // unchanged.
  ds->FieldByName(u"POPPort").SetAsInteger(-1);
  ds->FieldByName(u"POPAccount").SetAsString(u"ann");
  ds->FieldByName(u"POPPassword").SetAsString(u"pop-secret");
  ds->FieldByName(u"EMailAddress").SetAsString(u"ann@example");
  ds->FieldByName(u"SMTPServer").SetAsString(u"smtp.example");
  ds->FieldByName(u"SMTPPort").SetAsInteger(587);
  ds->FieldByName(u"SMTPType").SetAsString(u"STARTTLS");
  ds->FieldByName(u"SMTPAccount").SetAsString(u"ann");
  ds->FieldByName(u"SMTPPassword").SetAsString(u"smtp-secret");
  // Until Post the values are only in the edit buffer of the appended record.
  ds->Post();
  return ds;
}

// Names a peer sends are shown with the characters that change how text is drawn written out: a
// right-to-left override cannot make "fdp.exe" read as "exe.pdf"; ordinary letters of any script stay.
TEST(ShownPeerText, FormatAndControlCharactersAreWrittenOut) {
  // The texts are UTF-16, so the last two rows hold surrogate pairs. U+E0041 must come out as one
  // escape for the whole code point, not one for each half.
  const struct {
    const char16_t* text;
    const char16_t* shown;
  } cases[] = {
      {u"orders.cds", u"orders.cds"},
      {u"report\u202Efdp.exe", u"report<U+202E>fdp.exe"},
      {u"a\u2066b\u2069c\u200Fd", u"a<U+2066>b<U+2069>c<U+200F>d"},
      {u"tab\there", u"tab<U+0009>here"},
      {u"line\u2028break", u"line<U+2028>break"},
      {u"\u05E9\u05DC\u05D5\u05DD.txt", u"\u05E9\u05DC\u05D5\u05DD.txt"},
      {u"\U0001F600.png", u"\U0001F600.png"},
      {u"\U000E0041x", u"<U+E0041>x"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(sharing::ShownPeerText(QString::fromStdU16String(c.text)), QString::fromStdU16String(c.shown))
        << QString::fromStdU16String(c.text).toStdString();
  }
}

TEST(AccountList, CarriesEveryFieldButThePasswords) {
  auto ds = AccountsWithPasswords();
  const QStringList lines = sharing::AccountListLines(*ds);
  // A block is the "|##|" marker and eleven values. The passwords stay as empty lines at indexes 5
  // and 11, so the values after them keep their places; ID and LastUpdated are not listed.
  EXPECT_EQ(lines, (QStringList{"|##|", "Home", "pop.example", "110", "ann", "", "ann@example",
                                "smtp.example", "587", "STARTTLS", "ann", ""}));
  const QByteArray text = sharing::AccountListText(lines);
  EXPECT_FALSE(text.contains("secret"));
  EXPECT_TRUE(text.endsWith("\r\n"));
  // The last line is the empty SMTP password, so reading the text back must not drop a trailing
  // empty line.
  EXPECT_EQ(sharing::AccountListLinesOf(text), lines);
  // Whatever a list holds (a peer's, or one made elsewhere), the password lines of each block go.
  const QStringList two{"|##|", "A", "p",   "110",  "a", "pw1", "a@x", "s", "25",
                        "",     "a", "pw2", "|##|", "B", "p",   "110", "b", "pw3"};
  // The second block ends right after its POP password, so the cleaning has to work on a block
  // that is cut short too.
  const QStringList clean = sharing::WithoutPasswords(two);
  for (const char* pw : {"pw1", "pw2", "pw3"}) EXPECT_FALSE(clean.contains(QLatin1String(pw))) << pw;
  // Passwords are blanked, not removed: all 18 lines remain, and "B" still follows the second
  // marker at index 12.
  EXPECT_EQ(clean.size(), two.size());
  EXPECT_EQ(clean[13], QStringLiteral("B"));
}

TEST(History, RecordsCompletedTransfersAndReadsBack) {
  // Declared before the data sets, so the folder is deleted only after they are destroyed.
  QTemporaryDir dir;
  const std::string path = dir.filePath(QStringLiteral("History.cds")).toStdString();
  {
    cds::TClientDataSet h;
    h.FieldDefs() = sharing::HistoryFieldDefs();
    // AddHistoryRecord is given no path for the history itself; the file it saves to comes from
    // this name.
    h.SetFileName(path);
    h.CreateDataSet();
    // The returned line takes the file name from the path, spells "R" out as "Received" and ends
    // in a number that is 1 for the first record and 2 for the next.
    EXPECT_EQ(sharing::AddHistoryRecord(h, QStringLiteral("/recv/a.cds"), QStringLiteral("R"),
                                        QStringLiteral("Ann"), QStringLiteral("12/15/26 7:00:00 AM")),
              QStringLiteral("a.cds - /recv/a.cds - Received - Ann - 12/15/26 7:00:00 AM - 1"));
    EXPECT_EQ(sharing::AddHistoryRecord(h, QStringLiteral("/data/b.cds"), QStringLiteral("S"),
                                        QStringLiteral("Bob 3"), QStringLiteral("12/15/26 7:01:00 AM")),
              QStringLiteral("b.cds - /data/b.cds - Sent - Bob 3 - 12/15/26 7:01:00 AM - 2"));
  }
  // Each record is saved at once: the file holds both without a close.
  cds::TClientDataSet back;
  back.SetFileName(path);
  back.Open();
  // An assertion that ends the test, because the reads below need both records.
  ASSERT_EQ(back.RecordCount(), 2);
  back.First();
  // The file stores the one-letter code; the word appears only in the composed line.
  EXPECT_EQ(back.FieldByName(u"SentRecvd").AsString(), u"R");
  EXPECT_EQ(back.FieldByName(u"FileName").AsString(), u"a.cds");
  back.Next();
  // HistoryLine describes the current record, here the second after Next, and must give the same
  // text AddHistoryRecord returned, number included.
  EXPECT_EQ(sharing::HistoryLine(back),
            QStringLiteral("b.cds - /data/b.cds - Sent - Bob 3 - 12/15/26 7:01:00 AM - 2"));
}

}  // namespace
