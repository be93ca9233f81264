/*
 * Runs the OAuth, Gmail, Drive and Sheets clients against a fake HTTPS service in the same process
 * and checks both what they return and what reached the server. A typical test builds the fake,
 * signs in through SignedIn, makes a service client on top of the OAuth client, and then looks at
 * the fake's stored mail, files and recorded requests. Tests steer the fake by setting its fields
 * between calls, for example a status to answer with. Tokens go to one file per test, which is how
 * a second OAuth client can pick up the sign-in of the first.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>

#include "platform/cloud/cloud_error.h"
#include "platform/cloud/drive.h"
#include "platform/cloud/gmail.h"
#include "platform/cloud/oauth.h"
#include "platform/cloud/sheets.h"
#include "tests/platform/cloud/fake_google.h"
#include "tests/platform/mail/test_ca.h"
#include "tests/support/ci_required.h"

namespace {

using cloud::ECloudError;
using cloudtest::TFakeGoogle;

class CloudTest : public ::testing::Test {
 protected:
  // Certificates come first because the fake server cannot be built without them. The process id
  // and test name in the path keep parallel runs apart, and the removal before creation clears
  // what an earlier run with the same id may have left, so a test starts with no token file.
  void SetUp() override {
    if (mailtest::TestCertificates().Folder.empty())
      TESS_SKIP_UNLESS_CI("openssl could not make the test authority");
    dir_ = std::filesystem::temp_directory_path() /
           ("tess_cloud_" + std::to_string(::getpid()) + "_" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::remove_all(dir_);
    std::filesystem::create_directories(dir_);
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }
  std::string TokenPath() const { return (dir_ / "google_tokens.json").string(); }

  // A client signed in through the fake browser, with the permissions asked for (all by default).
  std::unique_ptr<cloud::TOAuthClient> SignedIn(TFakeGoogle& g, std::vector<std::string> scopes = {}) {
    // An empty list stands for all permissions, so a client with no permissions at all cannot be
    // made through this helper.
    if (scopes.empty()) scopes = g.AllScopes();
    auto c = std::make_unique<cloud::TOAuthClient>(g.Settings(), scopes, TokenPath());
    // Authorize has to return before JoinBrowser is called: the browser thread reads until the
    // client closes its connection, so joining earlier could wait for a client that has not
    // answered yet.
    c->Authorize(
        0, [&](const std::string& url) { g.SignInBrowser(url); }, nullptr, 10000);
    g.JoinBrowser();
    return c;
  }

  std::filesystem::path dir_;
};

std::string FileText(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  std::stringstream s;
  s << f.rdbuf();
  return s.str();
}

TEST_F(CloudTest, WithoutAClientIdNothingIsRequested) {
  TFakeGoogle g;
  cloud::TCloudSettings s = g.Settings();
  // Just the copied settings lose the id; the fake still expects its own.
  s.ClientId.clear();
  cloud::TOAuthClient c(s, {}, TokenPath());
  bool browserOpened = false;
  try {
    c.Authorize(
        0, [&](const std::string&) { browserOpened = true; }, nullptr, 1000);
    FAIL() << "no error";
  } catch (const ECloudError& e) {
    EXPECT_STREQ(e.what(), "Please provide a valid application ID for the client component");
  }
  cloud::TGmailClient gmail(c, s.GmailUrl);
  EXPECT_THROW(gmail.ListMessages("INBOX", 10), ECloudError);
  EXPECT_FALSE(browserOpened);
  // Connections are counted rather than requests, so even an attempt that got no further than
  // connecting would show.
  EXPECT_EQ(g.Server().Connections(), 0);
}

TEST_F(CloudTest, SignInWithPkceKeepsTokensOwnerOnlyAndOutOfErrors) {
  TFakeGoogle g;
  std::string consentUrl;
  cloud::TOAuthClient c(g.Settings(), {"https://x/auth/gmail.send"}, TokenPath());
  c.Authorize(
      0,
      [&](const std::string& url) {
        consentUrl = url;
        g.SignInBrowser(url);
      },
      nullptr, 10000);
  g.JoinBrowser();
  // The consent page gets the challenge, never the verifier or the secret.
  EXPECT_EQ(cloud::QueryValue(consentUrl, "code_challenge_method"), "S256");
  // A SHA-256 digest has 32 bytes, or 256 bits; at 6 bits a character and without padding that
  // takes 43 characters.
  EXPECT_EQ(cloud::QueryValue(consentUrl, "code_challenge").size(), 43u);
  EXPECT_EQ(consentUrl.find("code_verifier"), std::string::npos);
  EXPECT_EQ(consentUrl.find("test-secret"), std::string::npos);
  // rfind with position 0 can match at the start alone, which makes this a prefix test. The port
  // after the colon varies, so it is left out.
  EXPECT_EQ(cloud::QueryValue(consentUrl, "redirect_uri").rfind("http://127.0.0.1:", 0), 0u);
  // The exchange carried the verifier the fake checked against the challenge.
  const auto tokenCalls = g.RequestsTo("/token");
  ASSERT_EQ(tokenCalls.size(), 1u);
  EXPECT_NE(tokenCalls[0].Body.find("code_verifier="), std::string::npos);
  EXPECT_EQ(c.Tokens().AccessToken, g.LastAccessToken);

  struct stat st {};
  ASSERT_EQ(::stat(TokenPath().c_str(), &st), 0);
  // The mask drops the file type bits that st_mode also carries; 0600 leaves reading and writing
  // to the owner and nothing to group or others.
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  EXPECT_NE(FileText(TokenPath()).find(g.LastRefreshToken), std::string::npos);

  // A refused call's error names the status, never the token or the server's free text.
  g.ErrorEcho = g.LastAccessToken + " " + g.LastRefreshToken;
  // With this status the fake's Gmail handler puts ErrorEcho, here both tokens, into the message
  // of its refusal, so a client that copied the server's message would reveal them below.
  g.DeleteStatus = 403;
  g.Mail = {{"m1", "Subject: x\r\n\r\nbody\r\n"}};
  cloud::TGmailClient gmail(c, g.Settings().GmailUrl);
  try {
    gmail.DeleteMessage("m1");
    FAIL() << "no error";
  } catch (const ECloudError& e) {
    const std::string text = e.what();
    EXPECT_NE(text.find("403"), std::string::npos) << text;
    EXPECT_NE(text.find("PERMISSION_DENIED"), std::string::npos) << text;
    // NewToken ends access and refresh tokens alike with this text, so one search covers both.
    EXPECT_EQ(text.find("s3cr3t"), std::string::npos) << text;
  }
  // A new client of the same file finds the tokens; clearing removes the file.
  cloud::TOAuthClient again(g.Settings(), {}, TokenPath());
  // This client asks for no permissions, so the stored grant is enough for it.
  EXPECT_TRUE(again.LoadTokens());
  again.ClearTokens();
  EXPECT_FALSE(std::filesystem::exists(TokenPath()));
}

TEST_F(CloudTest, AWrongVerifierOrStateGetsNoToken) {
  TFakeGoogle g;
  cloud::TOAuthClient c(g.Settings(), {}, TokenPath());
  // A browser that answers with a code made for another challenge.
  try {
    c.Authorize(
        0,
        [&](const std::string& url) {
          std::string forged = url;
          // 15 is the length of "code_challenge=". The equals sign matters: without it the search
          // could stop at code_challenge_method. The replacement has the same 43 characters, so
          // the rest of the address keeps its place.
          const size_t p = forged.find("code_challenge=") + 15;
          forged.replace(p, 43, std::string(43, 'A'));
          g.SignInBrowser(forged);
        },
        nullptr, 10000);
    FAIL() << "no error";
  } catch (const ECloudError& e) {
    // The fake stored the forged challenge with the code, so the hash of the client's real
    // verifier differs from it and the token request is answered with 400.
    EXPECT_NE(std::string(e.what()).find("400"), std::string::npos) << e.what();
  }
  g.JoinBrowser();
  EXPECT_FALSE(c.HasTokens());
  EXPECT_FALSE(std::filesystem::exists(TokenPath()));
  // Waiting ends when the caller stops it; nothing is requested.
  const size_t before = g.Requests().size();
  int asked = 0;
  // The browser callback does nothing, so no redirect arrives. The other callback returns true
  // twice and false on its third call, and that has to end the wait with an error.
  EXPECT_THROW(c.Authorize(
                   0, [](const std::string&) {}, [&] { return ++asked < 3; }, 60000),
               ECloudError);
  EXPECT_EQ(g.Requests().size(), before);
}

TEST_F(CloudTest, AnExpiredTokenIsRefreshedOnceAndA401RetriedOnce) {
  TFakeGoogle g;
  auto c = SignedIn(g);
  int64_t now = 1'000'000;
  // The lambda holds now by reference, so assigning to now later moves the client's clock without
  // touching the client.
  c->Now = [&] { return now; };
  g.Mail = {{"m1", "Subject: one\r\n\r\nx\r\n"}};
  cloud::TGmailClient gmail(*c, g.Settings().GmailUrl);
  const std::string first = g.LastAccessToken;
  EXPECT_EQ(gmail.ListMessages("INBOX", 5).size(), 1u);
  EXPECT_EQ(g.RefreshCalls, 0);
  // Expire it: the next call refreshes first, once.
  cloud::TTokens t = c->Tokens();
  // One past the expiry the client itself recorded, so the test need not know how ExpiresAt was
  // worked out.
  now = t.ExpiresAt + 1;
  EXPECT_EQ(gmail.ListMessages("INBOX", 5).size(), 1u);
  EXPECT_EQ(g.RefreshCalls, 1);
  EXPECT_NE(g.LastAccessToken, first);
  EXPECT_EQ(c->Tokens().AccessToken, g.LastAccessToken);
  // The file has the new token too.
  EXPECT_NE(FileText(TokenPath()).find(g.LastAccessToken), std::string::npos);
  // The server forgets the token: one refresh, one retry.
  g.RevokeAccessTokens();
  EXPECT_EQ(gmail.ListMessages("INBOX", 5).size(), 1u);
  EXPECT_EQ(g.RefreshCalls, 2);
  // Forgotten and the refresh refused: one refresh asked, no loop, an error.
  g.RevokeAccessTokens();
  // The fake compares the renewal request with this field, so the client's real refresh token no
  // longer matches and gets a 400. RefreshCalls is raised before that comparison, which is why the
  // refused attempt counts as the third.
  g.LastRefreshToken = "revoked";
  EXPECT_THROW(gmail.ListMessages("INBOX", 5), ECloudError);
  EXPECT_EQ(g.RefreshCalls, 3);
  // One code exchange at sign-in plus three renewals, the refused one included.
  EXPECT_EQ(g.RequestsTo("/token").size(), 4u);
}

TEST_F(CloudTest, AServerWithAnotherAuthoritysCertificateGetsNothing) {
  // The settings still name the usual test authority, while the server presents a certificate from
  // another one.
  TFakeGoogle g(/*rogue=*/true);
  cloud::TOAuthClient c(g.Settings(), {}, TokenPath());
  try {
    c.Authorize(
        0, [&](const std::string& url) { g.SignInBrowser(url); }, nullptr, 10000);
    FAIL() << "no error";
  } catch (const ECloudError& e) {
    EXPECT_NE(std::string(e.what()).find("certificate could not be verified"), std::string::npos) << e.what();
  }
  g.JoinBrowser();
  // Verification fails during the handshake, so neither the code nor the verifier was sent.
  EXPECT_TRUE(g.Requests().empty());
  EXPECT_FALSE(c.HasTokens());
  EXPECT_FALSE(std::filesystem::exists(TokenPath()));
}

TEST_F(CloudTest, ServiceAddressesMustBeHttps) {
  struct Case {
    const char* Url;
    bool Ok;
  } cases[] = {
      {"https://oauth.example", true},
      {"https://127.0.0.1:4443/x", true},
      {"HTTPS://a.b", true},
      {"http://127.0.0.1:4443", false},
      {"http://a.b", false},
      {"ftp://a.b", false},
      {"https://", false},
      {"https:///x", false},
      {"https://a b", false},
      {"", false},
      {"file:///etc/passwd", false},
  };
  for (const Case& c : cases) {
    if (c.Ok) {
      EXPECT_NO_THROW(cloud::CheckServiceUrl(c.Url, "x")) << c.Url;
    } else {
      EXPECT_THROW(cloud::CheckServiceUrl(c.Url, "x"), ECloudError) << c.Url;
    }
  }
  // A plain-text service address sends nothing, not even the token.
  TFakeGoogle g;
  auto client = SignedIn(g);
  const size_t before = g.Requests().size();
  // The port is the fake's real one and the client holds a valid token, so the refusal can come
  // from nothing but the scheme.
  cloud::TGmailClient gmail(*client, "http://127.0.0.1:" + std::to_string(g.Server().Port()));
  EXPECT_THROW(gmail.ListMessages("INBOX", 10), ECloudError);
  EXPECT_EQ(g.Requests().size(), before);
}

TEST_F(CloudTest, PkceAndBase64UrlHelpers) {
  EXPECT_EQ(cloud::CodeChallengeS256("abcDEF-123._~xyz"), "P2JRgkvAv7visl1XNiS-fAk83wiAoAic2CqEgEysP8Q");
  const std::string v1 = cloud::MakeCodeVerifier(), v2 = cloud::MakeCodeVerifier();
  EXPECT_EQ(v1.size(), 64u);
  EXPECT_NE(v1, v2);
  EXPECT_EQ(v1.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-._~"),
            std::string::npos);
  // The inputs cover the empty string, lengths that would need padding, and bytes that use the two
  // special characters: fb ff gives the 6-bit values 62, 63 and 60, hence "-_8", where plain
  // Base64 would give "+/8=".
  for (const std::string& s :
       {std::string(), std::string("\xfb\xff"), std::string("ab"), std::string(300, '\xfe')}) {
    std::string back;
    ASSERT_TRUE(cloud::Base64UrlDecode(cloud::Base64UrlEncode(s), back));
    EXPECT_EQ(back, s);
    EXPECT_EQ(cloud::Base64UrlEncode(s).find_first_of("+/="), std::string::npos);
  }
  std::string out;
  // Characters of the plain Base64 alphabet are refused instead of being read as their URL forms.
  EXPECT_FALSE(cloud::Base64UrlDecode("ab+/", out));
  // One character carries 6 bits, too few for a byte.
  EXPECT_FALSE(cloud::Base64UrlDecode("a", out));
}

TEST_F(CloudTest, GmailListsAtMostTheCountReadsDeletesAndSends) {
  TFakeGoogle g;
  for (int i = 1; i <= 25; ++i) {
    g.Mail.push_back({"id" + std::to_string(i), "From: a" + std::to_string(i) + "@x\r\nSubject: s" +
                                                    std::to_string(i) + "\r\n\r\nbody " + std::to_string(i) +
                                                    "\r\n"});
  }
  auto c = SignedIn(g);
  cloud::TGmailClient gmail(*c, g.Settings().GmailUrl);
  // With 25 messages and a limit of 10 the fake also sends a nextPageToken; the client must stop
  // at the limit and not follow it.
  const auto list = gmail.ListMessages("INBOX", 10);
  ASSERT_EQ(list.size(), 10u);
  EXPECT_EQ(list[0].Id, "id1");
  EXPECT_EQ(list[9].Message.Subject, "s10");
  EXPECT_EQ(list[9].Message.From, "a10@x");
  // The trailing slash leaves out the list call, whose path ends at "messages". What remains is
  // one read for each of the ten listed messages.
  EXPECT_EQ(g.RequestsTo("/gmail/v1/users/me/messages/").size(), 10u);

  gmail.DeleteMessage("id3");
  // The listing already read id3 once, so the deletion is the last of these requests, not the
  // first.
  const auto deletes = g.RequestsTo("/gmail/v1/users/me/messages/id3");
  ASSERT_FALSE(deletes.empty());
  EXPECT_EQ(deletes.back().Method, "DELETE");
  EXPECT_EQ(g.Mail.size(), 24u);

  gmail.SendMessage("To: b@y\r\nSubject: hi\r\n\r\nhello\r\n");
  ASSERT_EQ(g.SentRaw.size(), 1u);
  EXPECT_EQ(g.SentRaw[0], "To: b@y\r\nSubject: hi\r\n\r\nhello\r\n");
  g.SendStatus = 500;
  EXPECT_THROW(gmail.SendMessage("To: b@y\r\n\r\nx\r\n"), ECloudError);
}

TEST_F(CloudTest, DriveTreeDownloadUploadAndDelete) {
  TFakeGoogle g;
  // The explicit length 4 keeps the leading zero byte, at which a plain literal would end. Parent
  // "root" marks the top level.
  g.Files = {{"f1", "Reports", cloud::kDriveFolderType, "root", ""},
             {"a", "a.txt", "text/plain", "root", "alpha"},
             {"b", "b.bin", "application/octet-stream", "f1", std::string("\0\1\2\xff", 4)}};
  auto c = SignedIn(g);
  cloud::TDriveClient drive(*c, g.Settings().DriveUrl, g.Settings().DriveUploadUrl);
  const cloud::TDriveItem root = drive.Tree();
  ASSERT_EQ(root.Children.size(), 2u);
  EXPECT_TRUE(root.Children[0].IsFolder);
  EXPECT_FALSE(root.Children[1].IsFolder);
  ASSERT_EQ(root.Children[0].Children.size(), 1u);
  EXPECT_EQ(root.Children[0].Children[0].Name, "b.bin");
  // The fake sends the size as text, so this also checks its conversion to a number.
  EXPECT_EQ(root.Children[0].Children[0].Size, 4);
  const auto bytes = drive.Download("b");
  EXPECT_EQ(std::string(bytes.begin(), bytes.end()), std::string("\0\1\2\xff", 4));
  g.FailingDownloads = {"a"};
  EXPECT_THROW(drive.Download("a"), ECloudError);

  // The payload is longer than 65536 bytes, and since 7 is odd, i * 7 runs through all 256 byte
  // values before it repeats. Zero bytes and bytes that are not valid text must therefore survive
  // the upload.
  std::vector<uint8_t> payload(70000);
  for (size_t i = 0; i < payload.size(); ++i) payload[i] = static_cast<uint8_t>(i * 7);
  const std::string id = drive.Upload("f1", "up.bin", payload);
  ASSERT_FALSE(id.empty());
  EXPECT_EQ(g.Files.back().Bytes, std::string(payload.begin(), payload.end()));
  EXPECT_EQ(g.Files.back().Parent, "f1");
  drive.Delete(id);
  // The three files set up at the start are left, so the deletion removed the upload alone.
  EXPECT_EQ(g.Files.size(), 3u);
  EXPECT_THROW(drive.Delete("missing"), ECloudError);
}

TEST_F(CloudTest, SheetsCreateSizeAppendWriteAndRead) {
  TFakeGoogle g;
  auto c = SignedIn(g);
  cloud::TSheetsClient sheets(*c, g.Settings().SheetsUrl);
  cloud::TSheetInfo s = sheets.Create("Budget 'Q4'");
  // This is the title of the tab inside the spreadsheet, not the name given to Create.
  EXPECT_EQ(s.Title, "Sheet1");
  sheets.SetSize(s, 10, 10);
  s = sheets.FirstSheet(s.SpreadsheetId);
  EXPECT_EQ(s.RowCount, 10);
  EXPECT_EQ(s.ColumnCount, 10);
  sheets.AppendRow(s, {"R11 C1", "R11 C2"});
  // The column comes before the row: 28, 3 is cell AB3.
  sheets.UpdateCell(s, 28, 3, "x'y");
  const auto values = sheets.Values(s);
  // The fake appends after the rows it holds, so the appended row becomes row 1 in spite of its
  // text. Writing to row 3 then adds an empty row 2, which makes three rows, with column 28 at
  // index 27.
  ASSERT_EQ(values.size(), 3u);
  EXPECT_EQ(values[0], (std::vector<std::string>{"R11 C1", "R11 C2"}));
  EXPECT_EQ(values[2][27], "x'y");
  const auto puts = g.RequestsTo("/v4/spreadsheets/" + s.SpreadsheetId + "/values/");
  // All three calls on values count here, not just the PUT: the append, the cell update and the
  // read.
  ASSERT_EQ(puts.size(), 3u);
  EXPECT_EQ(cloud::CellRange("Sheet1", 28, 3), "'Sheet1'!AB3");
  EXPECT_EQ(cloud::CellRange("it's", 1, 1), "'it''s'!A1");
  // Column letters have no zero digit: 26 single letters and 26 * 26 = 676 pairs reach 702, so 703
  // is the first with three letters.
  EXPECT_EQ(cloud::ColumnLetters(702), "ZZ");
  EXPECT_EQ(cloud::ColumnLetters(703), "AAA");
}

// ---- Each call needs its permission: a token granted less is refused, as the service refuses it ----

TEST_F(CloudTest, EachMailCallNeedsItsPermission) {
  TFakeGoogle g;
  const cloud::TCloudSettings s = g.Settings();
  // Each row gives the permissions of one sign-in and which of the three calls must then work. The
  // third shows that changing and composing mail together still do not allow deletion for good.
  const struct {
    std::vector<std::string> scopes;
    bool list, send, remove;
  } cases[] = {
      {{s.ScopeBase + "/auth/gmail.readonly"}, true, false, false},
      {{s.ScopeBase + "/auth/gmail.send"}, false, true, false},
      {{s.ScopeBase + "/auth/gmail.modify", s.ScopeBase + "/auth/gmail.compose"}, true, true, false},
      {{s.MailScope}, true, true, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(cloud::JoinScopes(c.scopes));
    // Both the mail and the token file are reset, since an earlier case may have deleted the
    // message and has left its own tokens behind.
    g.Mail = {{"m1", "Subject: x\r\n\r\nbody\r\n"}};
    std::filesystem::remove(TokenPath());
    auto client = SignedIn(g, c.scopes);
    EXPECT_EQ(g.LastAskedScopes, c.scopes);
    cloud::TGmailClient gmail(*client, s.GmailUrl);
    // Returns whether the call went through. A failure must be the 403 of a missing permission, so
    // a lost connection or another status fails the test and is not taken for the expected
    // refusal.
    auto outcome = [](const std::function<void()>& call) {
      try {
        call();
        return true;
      } catch (const ECloudError& e) {
        EXPECT_NE(std::string(e.what()).find("403 (PERMISSION_DENIED)"), std::string::npos) << e.what();
        return false;
      }
    };
    EXPECT_EQ(outcome([&] { gmail.ListMessages("INBOX", 5); }), c.list);
    EXPECT_EQ(outcome([&] { gmail.SendMessage("To: b@y\r\n\r\nx\r\n"); }), c.send);
    EXPECT_EQ(outcome([&] { gmail.DeleteMessage("m1"); }), c.remove);
    EXPECT_EQ(g.Mail.empty(), c.remove);
  }
}

// Tokens kept by a sign-in with fewer permissions (the spreadsheet window's, say) are not taken by a
// client that needs more: it signs in again. A renewal keeps the permissions of the sign-in.
TEST_F(CloudTest, TokensOfASignInWithFewerPermissionsAreNotTaken) {
  TFakeGoogle g;
  const cloud::TCloudSettings s = g.Settings();
  const std::string read = s.ScopeBase + "/auth/gmail.readonly";
  auto first = SignedIn(g, {read});
  // The fake ties permissions to the refresh token, so the renewal reply must name the same single
  // permission as the sign-in.
  ASSERT_TRUE(first->Refresh());
  EXPECT_EQ(first->Tokens().Scopes, std::vector<std::string>{read});
  cloud::TOAuthClient same(s, {read}, TokenPath());
  // The file was last written by a client with exactly this permission, so it is enough here. The
  // next client needs MailScope as well, which the stored grant lacks.
  EXPECT_TRUE(same.LoadTokens());
  cloud::TOAuthClient more(s, {read, s.MailScope}, TokenPath());
  EXPECT_FALSE(more.LoadTokens());
  // A refused load must leave the client empty, not holding the tokens it turned down.
  EXPECT_FALSE(more.HasTokens());
  // A token file without the permissions it was granted (an older program's) is not taken either.
  {
    std::ofstream f(TokenPath(), std::ios::trunc);
    f << R"({"access_token":"a","refresh_token":"r","expires_at":0})";
  }
  cloud::TOAuthClient old(s, {read}, TokenPath());
  EXPECT_FALSE(old.LoadTokens());
}

}  // namespace
