/*
 * Checks how recipients and message texts are prepared and how mail, files and grid rows travel
 * between the disk and a fake Google service. The text functions are tested directly. The other
 * tests sign in through SignedIn, build a Gmail, Drive or Sheets client on the resulting OAuth
 * client and the fake's URLs, and compare what the fake recorded or stored with what was handed
 * over. Signing in has to come before the first call, and local files live in a folder made anew
 * for each test.
 */
#include "sharing/cloud_share.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/cloud/cloud_error.h"
#include "platform/cloud/gmail.h"
#include "platform/cloud/oauth.h"
#include "tests/platform/cloud/fake_google.h"
#include "tests/platform/mail/test_ca.h"
#include "tests/support/ci_required.h"

namespace {

using cloudtest::TFakeGoogle;
namespace fs = std::filesystem;

// Reads in binary mode, so zero bytes and line ends come back unchanged. A file that cannot be
// opened gives an empty string, the same as an empty file.
std::string FileText(const fs::path& path) {
  std::ifstream f(path, std::ios::binary);
  std::stringstream s;
  s << f.rdbuf();
  return s.str();
}

class CloudShareTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (mailtest::TestCertificates().Folder.empty())
      TESS_SKIP_UNLESS_CI("openssl could not make the test authority");
    // The process id and the test's name keep runs in parallel out of each other's folder.
    dir_ = fs::temp_directory_path() / ("tess_cloud_share_" + std::to_string(::getpid()) + "_" +
                                        ::testing::UnitTest::GetInstance()->current_test_info()->name());
    // Process ids are reused, so a folder left by an earlier run that broke off may still be
    // there.
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }
  // Signed in with every permission the fake's calls need.
  std::unique_ptr<cloud::TOAuthClient> SignedIn(TFakeGoogle& g) {
    // The token file lies in the test's own folder, so no sign-in is inherited from another test
    // or from the user's account.
    auto c =
        std::make_unique<cloud::TOAuthClient>(g.Settings(), g.AllScopes(), (dir_ / "tokens.json").string());
    // The callback plays the user's part: it receives the sign-in address and passes it to the
    // fake's browser instead of opening a real one.
    c->Authorize(
        0, [&](const std::string& url) { g.SignInBrowser(url); }, nullptr, 10000);
    g.JoinBrowser();
    return c;
  }
  fs::path dir_;
};

// SplitRecipients also edits its argument: a text that is not empty gets a closing semicolon
// unless it has one, and each semicolon then ends one entry. So a@x;b@y becomes a@x;b@y; with two
// entries, while a@x;; is left alone and yields a@x and an empty entry. Spaces are kept.
TEST(CloudShare, RecipientsAreSplitAtEachSemicolonAsTyped) {
  struct Case {
    std::string Edit, EditAfter;
    std::vector<std::string> Entries;
  } cases[] = {
      {"a@x;b@y", "a@x;b@y;", {"a@x", "b@y"}},
      {"a@x;;", "a@x;;", {"a@x", ""}},
      {"", "", {}},
      {" a@x ; b", " a@x ; b;", {" a@x ", " b"}},
      {";", ";", {""}},
  };
  for (Case& c : cases) {
    // A copy, because the call changes it and c.Edit is still needed for the failure text.
    std::string edit = c.Edit;
    EXPECT_EQ(sharing::SplitRecipients(edit), c.Entries) << c.Edit;
    EXPECT_EQ(edit, c.EditAfter);
  }
}

TEST(CloudShare, AnHtmlMessageShowsAsPlainText) {
  const std::string alternative =
      "From: a@x\r\nSubject: s\r\nContent-Type: multipart/alternative; boundary=\"b\"\r\n\r\n--b\r\n"
      "Content-Type: text/html; "
      "charset=utf-8\r\n\r\n<html><head><title>T</title><style>p{color:red}</style></head>"
      "<body><p>Hello &amp; <b>welcome</b></p><script>alert('x')</script><p>Price&nbsp;&lt;5&#8364;</p>"
      "<a href=\"https://evil\">link</a></body></html>\r\n--b--\r\n";
  // Title, style and script contents vanish, paragraphs become lines, and a link keeps its words
  // but not its address. Entities are decoded: the no-break space turns into a plain one, and 8364
  // into the three UTF-8 bytes of the euro sign.
  const std::string text = sharing::MessagePlainText(mail::ParseMessage(alternative));
  EXPECT_EQ(text, "Hello & welcome\nPrice <5\xe2\x82\xac\nlink");
  // A message of one HTML part, and one with both: the plain part wins.
  EXPECT_EQ(sharing::MessagePlainText(mail::ParseMessage(
                "Content-Type: text/html\r\n\r\n<div>one</div><div>two<br>three</div>\r\n")),
            "one\ntwo\nthree");
  EXPECT_EQ(
      sharing::MessagePlainText(mail::ParseMessage(
          "Content-Type: multipart/alternative; boundary=\"b\"\r\n\r\n--b\r\nContent-Type: text/plain\r\n\r\n"
          "plain one\r\n--b\r\nContent-Type: text/html\r\n\r\n<p>html one</p>\r\n--b--\r\n")),
      "plain one");
  // Broken input is tolerated: the open paragraph simply ends, an unknown entity stays as typed,
  // and a comment disappears. A code point above FFFF becomes four UTF-8 bytes.
  EXPECT_EQ(sharing::HtmlToText("<p>unclosed &bogus; <!-- hidden --> &#x1F600;"),
            "unclosed &bogus; \xf0\x9f\x98\x80");
}

TEST_F(CloudShareTest, SendPostsOneMessageWithBothRecipientsAndBothFiles) {
  TFakeGoogle g;
  auto c = SignedIn(g);
  // The length is given because the data holds zero bytes, at which a plain C string would end
  // after 8 of the 11.
  const std::string png("\x89PNG\r\n\x1a\n\0\0\xff", 11);
  std::string big(100000, '\0');
  // As 31 is odd, any 256 neighbouring bytes take every value once (7, 38, 69 and so on), so
  // damage to any byte value in transit would show.
  for (size_t i = 0; i < big.size(); ++i) big[i] = static_cast<char>(i * 31 + 7);
  // The unnamed stream closes at the end of the statement, so the file is complete before the
  // message is built from it.
  std::ofstream(dir_ / "pic.png", std::ios::binary) << png;
  std::ofstream(dir_ / "data.bin", std::ios::binary) << big;
  sharing::TCloudDraft d;
  d.From = "me@x";
  std::string to = "ann@x;bob@y";
  d.To = sharing::SplitRecipients(to);
  d.Subject = "Files";
  d.BodyLines = {"Hello", "two lines"};
  d.Attachments = {(dir_ / "pic.png").string(), (dir_ / "data.bin").string()};
  cloud::TGmailClient gmail(*c, g.Settings().GmailUrl);
  gmail.SendMessage(sharing::BuildCloudMessage(d, ""));
  // Two recipients still mean one request; a send per recipient would give two.
  ASSERT_EQ(g.RequestsTo("/gmail/v1/users/me/messages/send").size(), 1u);
  ASSERT_EQ(g.SentRaw.size(), 1u);
  const mail::TMailMessage sent = mail::ParseMessage(g.SentRaw[0]);
  EXPECT_EQ(mail::SplitAddressList(sent.To), (std::vector<std::string>{"ann@x", "bob@y"}));
  std::vector<const mail::TMailPart*> files;
  // Points into sent.Parts, which stays valid because sent is const and outlives the list.
  for (const auto& p : sent.Parts) {
    if (p.IsAttachment) files.push_back(&p);
  }
  ASSERT_EQ(files.size(), 2u);
  EXPECT_EQ(files[0]->FileName, "pic.png");
  EXPECT_EQ(std::string(files[0]->Data.begin(), files[0]->Data.end()), png);
  EXPECT_EQ(files[1]->FileName, "data.bin");
  EXPECT_EQ(std::string(files[1]->Data.begin(), files[1]->Data.end()), big);
  std::string body;
  for (const auto& p : sent.Parts) {
    if (!p.IsAttachment) body = p.Text;
  }
  // Every body line is closed with CRLF, the last one included.
  EXPECT_EQ(body, "Hello\r\ntwo lines\r\n");
}

TEST_F(CloudShareTest, DownloadsStayInsideTheirFolderAndFailuresWriteNothing) {
  TFakeGoogle g;
  const std::string bytes("evil\0bytes\xff", 11);
  // Drive names are free text, so they are unfit as paths: the first tries to climb out of the
  // folder, the second is no file name at all. The third fails during download, and the fourth is
  // a folder.
  g.Files = {{"e", "../evil.txt", "text/plain", "root", bytes},
             {"d", "..", "text/plain", "root", "x"},
             {"f", "fails.txt", "text/plain", "root", "never"},
             {"dir", "Folder", cloud::kDriveFolderType, "root", ""}};
  g.FailingDownloads = {"f"};
  auto c = SignedIn(g);
  cloud::TDriveClient drive(*c, g.Settings().DriveUrl, g.Settings().DriveUploadUrl);
  const auto items = drive.List("root");
  ASSERT_EQ(items.size(), 4u);
  const fs::path folder = dir_ / "RecvFiles";
  // The target folder does not exist yet; the download has to create it. Of ../evil.txt just the
  // last part is used.
  const std::string first = sharing::DownloadIntoFolder(drive, items[0], folder.string());
  EXPECT_EQ(first, (folder / "evil.txt").string());
  EXPECT_EQ(cloudtest::Sha256Hex(FileText(first)), cloudtest::Sha256Hex(bytes));
  EXPECT_FALSE(fs::exists(dir_ / "evil.txt"));
  // The same name again never replaces the first.
  EXPECT_EQ(sharing::DownloadIntoFolder(drive, items[0], folder.string()),
            (folder / "evil (2).txt").string());
  EXPECT_THROW(sharing::DownloadIntoFolder(drive, items[1], folder.string()), cloud::ECloudError);
  EXPECT_THROW(sharing::DownloadIntoFolder(drive, items[2], folder.string()), cloud::ECloudError);
  EXPECT_THROW(sharing::DownloadIntoFolder(drive, items[3], folder.string()), cloud::ECloudError);
  // Two names prove that the three failures left neither empty nor partial files. They are sorted
  // because directory order is unspecified.
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(folder)) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"evil (2).txt", "evil.txt"}));
  // A failed download to a chosen path leaves the file that was there.
  std::ofstream(dir_ / "kept.txt") << "old";
  EXPECT_THROW(sharing::DownloadToPath(drive, items[2], (dir_ / "kept.txt").string()), cloud::ECloudError);
  EXPECT_EQ(FileText(dir_ / "kept.txt"), "old");

  std::ofstream(dir_ / "up.dat", std::ios::binary) << bytes;
  // The second argument is the id of the parent folder; the new file is named after the last part
  // of the local path.
  sharing::UploadFile(drive, "dir", (dir_ / "up.dat").string());
  EXPECT_EQ(g.Files.back().Name, "up.dat");
  EXPECT_EQ(g.Files.back().Bytes, bytes);
}

TEST_F(CloudShareTest, UploadingGridRowsMakesTheAppendAndCellCalls) {
  TFakeGoogle g;
  auto c = SignedIn(g);
  cloud::TSheetsClient sheets(*c, g.Settings().SheetsUrl);
  cloud::TSheetInfo sheet = sheets.Create("Orders");
  const std::vector<std::vector<std::string>> grid = {
      {"Id", "Name", "Qty"}, {"1", "Ann", " "}, {"2", "", "7"}, {"3", "Cy", "9"}, {"4", "Dee", "1"}};
  // Three columns and five rows. The callback gets the column first, while grid is indexed by row
  // first.
  sharing::TGridTexts texts{3, 5, [&](int col, int row) { return grid[row][col]; }};
  const size_t before = g.Requests().size();
  // Rows 1 to 3 go up, both ends included; the names in row 0 and Dee's row 4 do not. Blank cells
  // are skipped, be they empty or a single space, which leaves 2 + 2 + 3 = 7 cells.
  const auto result = sharing::UploadGridRows(sheets, sheet, texts, 1, 3, 1, "?");
  EXPECT_EQ(result.RowsAppended, 3);
  EXPECT_EQ(result.CellsWritten, 7);
  EXPECT_EQ(result.CellsFailed, 0);
  std::vector<std::string> calls;
  const auto all = g.Requests();
  for (size_t i = before; i < all.size(); ++i) {
    const std::string target = cloud::QueryValue("?t=" + all[i].Path(), "t");
    // Keeps what follows the last slash, exclamation mark or colon: a cell such as A1, a verb such
    // as append, or the spreadsheet's id.
    calls.push_back(all[i].Method + " " + target.substr(target.find_last_of("/!:") + 1));
  }
  EXPECT_EQ(calls, (std::vector<std::string>{"POST batchUpdate", "POST append", "PUT A1", "PUT B1",
                                             "POST append", "PUT A2", "PUT C2", "POST append", "PUT A3",
                                             "PUT B3", "PUT C3", "GET " + sheet.SpreadsheetId}));
  // The upload updates the caller's sheet object as well.
  EXPECT_EQ(sheet.ColumnCount, 3);
  EXPECT_EQ(g.Sheets[sheet.SpreadsheetId].Values[0], (std::vector<std::string>{"1", "Ann"}));
  // An end row before the start row writes nothing.
  const size_t after = g.Requests().size();
  const auto none = sharing::UploadGridRows(sheets, sheet, texts, 3, 2, 1, "?");
  EXPECT_EQ(none.RowsAppended + none.CellsWritten, 0);
  for (size_t i = after; i < g.Requests().size(); ++i) EXPECT_NE(g.Requests()[i].Method, "PUT");
}

TEST_F(CloudShareTest, DownloadsCopyTheWholeUsedRangeAndKeepEveryName) {
  TFakeGoogle g;
  auto c = SignedIn(g);
  cloud::TSheetsClient sheets(*c, g.Settings().SheetsUrl);
  // The small sheet covers the plain case; 2500 rows would show a download that stops part of the
  // way.
  for (int rows : {3, 2500}) {
    cloud::TSheetInfo sheet = sheets.Create("S" + std::to_string(rows));
    // Fills the fake's storage directly, so the download is tested without relying on the upload.
    auto& values = g.Sheets[sheet.SpreadsheetId].Values;
    for (int r = 0; r < rows; ++r)
      values.push_back({"r" + std::to_string(r), std::to_string(r * 2), "", "x"});
    const auto got = sheets.Values(sheet);
    ASSERT_EQ(static_cast<int>(got.size()), rows);
    EXPECT_EQ(got.back(), values.back());
    EXPECT_EQ(got.front(), values.front());
  }
  std::vector<std::vector<std::string>> wide(3);
  for (int col = 0; col < 60; ++col) {
    wide[0].push_back("Name" + std::to_string(col + 1));
    wide[1].push_back(std::string(static_cast<size_t>(col % 7 + 1), 'v'));
    wide[2].push_back("w");
  }
  const sharing::TGridFields f = sharing::GridFieldNames(wide);
  ASSERT_EQ(f.Names.size(), 60u);
  EXPECT_EQ(f.Names[59], "Name60");
  // Sizes come from the data rows: column 3 holds 3 % 7 + 1 = 4 letters in one and 1 in the other,
  // while its name, Name4, has 5 and does not count.
  EXPECT_EQ(f.Sizes[3], 4);
  // Without a full header row the names are Field1..n, n the widest data row.
  wide[1][2].clear();
  // The emptied cell is in the row below the names. With it blank, the names give way to numbered
  // ones, and the third column gets size 25 although the longest text left in it is the five
  // characters of Name3.
  const sharing::TGridFields g2 = sharing::GridFieldNames(wide);
  ASSERT_EQ(g2.Names.size(), 60u);
  EXPECT_EQ(g2.Names[59], "Field60");
  EXPECT_EQ(g2.Sizes[2], 25);
}

}  // namespace
