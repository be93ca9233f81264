// The cloud side of the Share Files tab against a fake HTTPS service on 127.0.0.1 (TLS by a test
// authority made at test time); the browser of a sign-in is played by the fake.
#include <sys/stat.h>

#include <QComboBox>
#include <QCryptographicHash>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QProcess>
#include <QPushButton>
#include <QSpinBox>
#include <QTableView>
#include <QTableWidget>
#include <QTreeWidget>

#include "app/companion_windows.h"
#include "app/data_grid.h"
#include "app/mail_panel.h"
#include "app/share_cloud.h"
#include "platform/cloud/cloud_settings.h"
#include "platform/cloud/drive.h"
#include "platform/cloud/http.h"
#include "platform/mail/mime.h"
#include "platform/sheetgrid/sheet_grid_view.h"
#include "tests/app/app_test_support.h"
#include "tests/platform/cloud/fake_google.h"
#include "tests/platform/mail/test_ca.h"
#include "tests/support/ci_required.h"
#include "tests/support/temp_dir.h"

namespace {

using cloudtest::TFakeGoogle;

class CloudShare : public apptest::ProgramFolder {
 protected:
  bool HaveCertificates() { return !mailtest::TestCertificates().Folder.empty(); }
  // The program started with its cloud settings pointing at the fake.
  void StartWith(TFakeGoogle& g, bool clientId = true) {
    Start();
    cloud::TCloudSettings s = g.Settings();
    if (!clientId) s.ClientId.clear();
    cloud::WriteCloudSettings(File(QStringLiteral("Cloud.ini")).toStdString(), s);
    Main().Cloud().CLOUD_SETTINGS_FILE = File(QStringLiteral("Cloud.ini"));
    Main().Cloud().CLOUD_TOKEN_FOLDER = root;
    Main().Cloud().CLOUD_REDIRECT_PORT = 0;
    Main().Cloud().CLOUD_SIGNIN_TIMEOUT = 20000;
    Main().Cloud().OpenConsentPage = [&g](const std::string& url) { g.SignInBrowser(url); };
  }
  std::string Texts() {
    std::string all;
    for (const auto& m : script->Messages()) all += m.text.toStdString() + "\n";
    return all;
  }
  // The requests the fake took from the `from`-th on: the method and the last part of the path of each.
  static std::vector<std::string> CallsSince(const TFakeGoogle& g, size_t from) {
    std::vector<std::string> calls;
    const auto all = g.Requests();
    for (size_t i = from; i < all.size(); ++i) {
      const std::string path = cloud::QueryValue("?p=" + all[i].Path(), "p");
      calls.push_back(all[i].Method + " " + path.substr(path.find_last_of("/!:") + 1));
    }
    return calls;
  }
  QByteArray Bytes(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
  }
};

std::string Message(int i, bool html = false) {
  const std::string n = std::to_string(i);
  if (html)
    return "From: h@x\r\nSubject: Html\r\nContent-Type: text/html\r\n\r\n<html><body><p>Dear &amp; "
           "<b>all</b></p>"
           "<script>alert(1)</script></body></html>\r\n";
  return "From: s" + n + "@x\r\nTo: ann@x, bob@y\r\nSubject: Message " + n + "\r\n\r\nbody " + n + "\r\n";
}

TEST_F(CloudShare, WithoutAClientIdTheUserIsToldAndNothingIsRequested) {
  if (!HaveCertificates()) TESS_SKIP_UNLESS_CI("openssl could not make the test certificates");
  TFakeGoogle g;
  StartWith(g, /*clientId=*/false);
  Main().Cloud().EMGMailBtn->click();
  Main().Cloud().TCConnectBtn->click();
  ASSERT_EQ(script->Messages().size(), 2u);
  // Each says where the ID is set.
  const QString where = QStringLiteral(
                            "\n\nThe application ID is the key ClientId (with ClientSecret beside "
                            "it) of the section [Google] in ") +
                        Main().Cloud().CloudSettingsFile() + QStringLiteral(".");
  EXPECT_EQ(script->Messages()[0].text,
            QStringLiteral("Please provide a valid application ID for the client component") + where);
  EXPECT_EQ(script->Messages()[1].text,
            QStringLiteral("Please provide a valid application ID for the Storage component") + where);
  EXPECT_FALSE(Main().HandlerState().USEGMAIL_FLG);
  EXPECT_EQ(g.Server().Connections(), 0);
}

TEST_F(CloudShare, AnUntrustedServerGetsNoTokenAndTheUserSeesWhy) {
  if (!HaveCertificates()) TESS_SKIP_UNLESS_CI("openssl could not make the test certificates");
  TFakeGoogle g(/*rogue=*/true);
  StartWith(g);
  Main().Cloud().EMGMailBtn->click();
  g.JoinBrowser();
  EXPECT_NE(Texts().find("certificate could not be verified"), std::string::npos) << Texts();
  EXPECT_FALSE(Main().HandlerState().USEGMAIL_FLG);
  EXPECT_TRUE(g.Requests().empty());
  EXPECT_FALSE(QFile::exists(File(QStringLiteral("google_tokens.json"))));
  EXPECT_TRUE(Main().Cloud().EMGMailBtn->isEnabled());
}

TEST_F(CloudShare, GmailListsShowsDeletesAndSends) {
  if (!HaveCertificates()) TESS_SKIP_UNLESS_CI("openssl could not make the test certificates");
  TFakeGoogle g;
  g.Mail.push_back({"html", Message(0, true)});
  for (int i = 1; i < 25; ++i) g.Mail.push_back({"id" + std::to_string(i), Message(i)});
  StartWith(g);
  Main().SpinBox1->setValue(10);
  Main().Cloud().EMGMailBtn->click();
  g.JoinBrowser();
  ASSERT_TRUE(script->Messages().empty()) << Texts();
  EXPECT_TRUE(Main().HandlerState().USEGMAIL_FLG);
  EXPECT_EQ(Main().Label1->text(), QStringLiteral("GMail Account Selected."));
  // Tokens in an owner-only file, never in the program folder's old places.
  const std::string tokens = File(QStringLiteral("google_tokens.json")).toStdString();
  struct stat st {};
  ASSERT_EQ(::stat(tokens.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  EXPECT_FALSE(QFile::exists(File(QStringLiteral("google.ini"))));

  ASSERT_EQ(Main().StringGrid4->rowCount(), 11);
  EXPECT_EQ(Main().StringGrid4->item(0, 2)->text(), QStringLiteral("Subject"));
  EXPECT_EQ(Main().StringGrid4->item(10, 2)->text(), QStringLiteral("Message 9"));
  // Row 1, the HTML message, shows as text.
  EXPECT_EQ(Main().Mail().Memo4->toPlainText(), QStringLiteral("Dear & all"));
  Main().StringGrid4->setCurrentCell(3, 0);
  Main().Mail().StringGrid4Click();
  EXPECT_EQ(Main().Mail().Edit18->text(), QStringLiteral("ann@x;bob@y"));
  EXPECT_EQ(Main().Mail().Memo4->toPlainText(), QStringLiteral("body 2\n"));

  // A refused delete leaves the row and says so; an accepted one goes to the server.
  g.DeleteStatus = 403;
  Main().Mail().DellMsgBtn->click();
  EXPECT_NE(Texts().find("403"), std::string::npos) << Texts();
  EXPECT_EQ(Main().StringGrid4->rowCount(), 11);
  EXPECT_EQ(Main().StringGrid4->item(3, 2)->text(), QStringLiteral("Message 2"));
  g.DeleteStatus = 204;
  Main().StringGrid4->setCurrentCell(3, 0);
  Main().Mail().DellMsgBtn->click();
  const auto deletes = g.RequestsTo("/gmail/v1/users/me/messages/id2");
  ASSERT_FALSE(deletes.empty());
  EXPECT_EQ(deletes.back().Method, "DELETE");
  EXPECT_EQ(Main().StringGrid4->item(3, 2)->text(), QStringLiteral("Message 3"));

  // Send: two To addresses, two files.
  QByteArray one("\x89PNG\r\n\x1a\n\0\xff", 10), two(50000, '\0');
  for (int i = 0; i < two.size(); ++i) two[i] = static_cast<char>(i * 13);
  QStringList paths;
  for (const auto& [name, data] : {std::pair{"one.png", one}, {"two.bin", two}}) {
    QFile f(File(QLatin1String(name)));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(data);
    paths << f.fileName();
  }
  Main().Mail().EMAIL_MODE = QStringLiteral("R");
  Main().Mail().EMSendBtn->click();  // compose
  Main().Mail().Edit18->setText(QStringLiteral("ann@x;bob@y"));
  Main().Mail().Edit17->setText(QStringLiteral("Files"));
  Main().Mail().Memo4->setPlainText(QStringLiteral("Hello"));
  for (const QString& p : paths) {
    auto* item = new QListWidgetItem(QFileInfo(p).fileName(), Main().Mail().ListBox6);
    item->setData(Qt::UserRole + 1, p);
  }
  Main().Mail().EMSendBtn->click();
  EXPECT_EQ(Main().Label1->text(), QStringLiteral("Email was sent")) << Texts();
  EXPECT_EQ(Main().Mail().Edit18->text(), QStringLiteral("ann@x;bob@y;"));
  ASSERT_EQ(g.SentRaw.size(), 1u);
  const mail::TMailMessage sent = mail::ParseMessage(g.SentRaw[0]);
  EXPECT_EQ(mail::SplitAddressList(sent.To), (std::vector<std::string>{"ann@x", "bob@y"}));
  std::vector<QByteArray> files;
  for (const auto& p : sent.Parts) {
    if (p.IsAttachment)
      files.emplace_back(reinterpret_cast<const char*>(p.Data.data()), static_cast<qsizetype>(p.Data.size()));
  }
  EXPECT_EQ(files, (std::vector<QByteArray>{one, two}));

  g.SendStatus = 500;
  Main().Mail().EMAIL_MODE = QStringLiteral("N");
  Main().Mail().EMSendBtn->click();
  EXPECT_EQ(Main().Label1->text(), QStringLiteral("Error sending email"));
  EXPECT_EQ(g.SentRaw.size(), 1u);

  // The token file goes when the program ends.
  Main().close();
  EXPECT_FALSE(QFile::exists(QString::fromStdString(tokens)));
}

TEST_F(CloudShare, StorageTreeDownloadAndUpload) {
  if (!HaveCertificates()) TESS_SKIP_UNLESS_CI("openssl could not make the test certificates");
  TFakeGoogle g;
  const std::string evil("evil\0bytes", 10);
  g.Files = {{"dir", "Docs", cloud::kDriveFolderType, "root", ""},
             {"a", "a.txt", "text/plain", "root", "alpha"},
             {"e", "../evil.txt", "text/plain", "root", evil}};
  StartWith(g);
  Main().Cloud().TCConnectBtn->click();
  g.JoinBrowser();
  ASSERT_TRUE(script->Messages().empty()) << Texts();
  EXPECT_EQ(Main().Cloud().TCConnectBtn->text(), QStringLiteral("DisConnect"));
  QTreeWidget* tree = Main().TreeView2;
  ASSERT_EQ(tree->topLevelItemCount(), 3);
  EXPECT_FALSE(Main().Cloud().TCDwnLdBtn->isEnabled());
  tree->setCurrentItem(tree->topLevelItem(0));
  EXPECT_FALSE(Main().Cloud().TCDwnLdBtn->isEnabled());
  tree->setCurrentItem(tree->topLevelItem(2));
  EXPECT_TRUE(Main().Cloud().TCDwnLdBtn->isEnabled());
  EXPECT_EQ(Main().Cloud().FileName->text(), QStringLiteral("../evil.txt"));
  EXPECT_EQ(Main().Cloud().Size->text(), QStringLiteral("10"));

  // The dialog proposes the safe name inside the received-files folder; the file arrives whole.
  const QString target = File(QStringLiteral("RecvFiles/evil.txt"));
  script->QueueFile({true, target, 11});
  Main().Cloud().TCDwnLdBtn->click();
  ASSERT_FALSE(script->FileRequests().empty());
  EXPECT_EQ(script->FileRequests().back().fileName, target);
  EXPECT_EQ(QCryptographicHash::hash(Bytes(target), QCryptographicHash::Sha256),
            QCryptographicHash::hash(QByteArray(evil.data(), 10), QCryptographicHash::Sha256));
  EXPECT_EQ(Main().Label1->text(), QStringLiteral("File ../evil.txt downloaded"));

  // A failed download says so and writes nothing.
  g.FailingDownloads = {"a"};
  tree->setCurrentItem(tree->topLevelItem(1));
  script->QueueFile({true, File(QStringLiteral("RecvFiles/a.txt")), 11});
  Main().Cloud().TCDwnLdBtn->click();
  EXPECT_NE(Texts().find("500"), std::string::npos) << Texts();
  EXPECT_FALSE(QFile::exists(File(QStringLiteral("RecvFiles/a.txt"))));

  // An upload into the chosen folder sends the file's bytes and refills the tree.
  QFile up(File(QStringLiteral("up.dat")));
  ASSERT_TRUE(up.open(QIODevice::WriteOnly));
  up.write(QByteArray("\x01\x02\x00\x03", 4));
  up.close();
  tree->setCurrentItem(tree->topLevelItem(0));
  script->QueueFile({true, up.fileName(), 1});
  Main().Cloud().TCUploadBtn->click();
  ASSERT_EQ(g.Files.size(), 4u);
  EXPECT_EQ(g.Files.back().Parent, "dir");
  EXPECT_EQ(g.Files.back().Bytes, std::string("\x01\x02\x00\x03", 4));
  EXPECT_EQ(tree->topLevelItem(0)->childCount(), 1);
  EXPECT_TRUE(Main().Cloud().TCConnectBtn->isEnabled());

  // Delete removes the chosen file on the server once the user agrees.
  tree->setCurrentItem(tree->topLevelItem(1));
  script->QueueAnswer(ui::MsgButton::Yes);
  Main().TShrDelBtn->click();
  EXPECT_EQ(g.RequestsTo("/drive/v3/files/a").back().Method, "DELETE");
  EXPECT_EQ(tree->topLevelItemCount(), 2);
  EXPECT_EQ(Main().Label1->text(), QStringLiteral("File a.txt deleted"));

  Main().Cloud().TCConnectBtn->click();
  EXPECT_EQ(Main().Cloud().TCConnectBtn->text(), QStringLiteral("Connect"));
  EXPECT_FALSE(Main().Cloud().TCUploadBtn->isEnabled());
  EXPECT_FALSE(QFile::exists(File(QStringLiteral("gdrive_tokens.json"))));
}

// ---- Fault: the mail sign-in never asked for the full mail access, which a message deleted on the
// server needs ----

TEST_F(CloudShare, TheMailSignInAsksForEveryPermissionItsCallsNeed) {
  if (!HaveCertificates()) GTEST_SKIP() << "openssl could not make the test certificates";
  TFakeGoogle g;
  for (int i = 1; i <= 3; ++i) g.Mail.push_back({"id" + std::to_string(i), Message(i)});
  StartWith(g);
  // The spreadsheet window signs in first with its own permissions, into the same token file.
  app::TGSheet1& sheets = *app::GSheet1;
  sheets.ConnectBtn->click();
  g.JoinBrowser();
  ASSERT_TRUE(script->Messages().empty()) << Texts();
  const std::vector<std::string> sheetScopes = g.LastAskedScopes;

  Main().Cloud().EMGMailBtn->click();
  g.JoinBrowser();
  ASSERT_TRUE(script->Messages().empty()) << Texts();
  const cloud::TCloudSettings s = g.Settings();
  std::vector<std::string> expected;
  for (const char* p : {"/auth/userinfo.profile", "/auth/userinfo.email", "/auth/gmail.send",
                        "/auth/gmail.modify", "/auth/gmail.compose", "/auth/gmail.readonly"})
    expected.push_back(s.ScopeBase + p);
  expected.push_back(s.MailScope);
  // The mail signed in again (the sheets' tokens lack its permissions) and asked for all of them.
  EXPECT_NE(g.LastAskedScopes, sheetScopes);
  EXPECT_EQ(g.LastAskedScopes, expected);
  ASSERT_EQ(Main().StringGrid4->rowCount(), 4);
  Main().StringGrid4->setCurrentCell(2, 0);
  Main().Mail().DellMsgBtn->click();
  ASSERT_TRUE(script->Messages().empty()) << Texts();
  EXPECT_EQ(g.ScopeRefusals, 0);
  ASSERT_EQ(g.Mail.size(), 2u);
  EXPECT_EQ(g.Mail[1].first, "id3");
  EXPECT_EQ(Main().StringGrid4->rowCount(), 3);
}

// Without the full mail access in the settings the user is told what to set; nothing is deleted.
TEST_F(CloudShare, DeletingWithoutTheFullMailAccessSaysWhatToSet) {
  if (!HaveCertificates()) GTEST_SKIP() << "openssl could not make the test certificates";
  TFakeGoogle g;
  g.Mail = {{"id1", Message(1)}};
  StartWith(g);
  cloud::TCloudSettings s = g.Settings();
  s.MailScope.clear();
  cloud::WriteCloudSettings(File(QStringLiteral("Cloud.ini")).toStdString(), s);
  Main().Cloud().EMGMailBtn->click();
  g.JoinBrowser();
  ASSERT_TRUE(script->Messages().empty()) << Texts();
  const size_t before = g.Requests().size();
  Main().StringGrid4->setCurrentCell(1, 0);
  Main().Mail().DellMsgBtn->click();
  EXPECT_NE(Texts().find("MailScope"), std::string::npos) << Texts();
  EXPECT_EQ(g.Requests().size(), before);
  EXPECT_EQ(g.Mail.size(), 1u);
}

// ---- Fault: Upload took one file; the download dialog started on the last filter ----

TEST_F(CloudShare, SeveralFilesUploadInOrderIntoTheFolderChosenFirst) {
  if (!HaveCertificates()) GTEST_SKIP() << "openssl could not make the test certificates";
  TFakeGoogle g;
  g.Files = {{"dir", "Docs", cloud::kDriveFolderType, "root", ""},
             {"a", "a.txt", "text/plain", "root", "alpha"}};
  StartWith(g);
  Main().Cloud().TCConnectBtn->click();
  g.JoinBrowser();
  ASSERT_TRUE(script->Messages().empty()) << Texts();
  QTreeWidget* tree = Main().TreeView2;
  ASSERT_EQ(tree->topLevelItemCount(), 2);
  ui::FileDialogResult chosen{true, {}, 1, {}};
  for (const char* name : {"three.txt", "one.txt", "two.txt"}) {
    QFile f(File(QLatin1String(name)));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(QByteArray("bytes of ") + name);
    chosen.paths << f.fileName();
  }
  chosen.path = chosen.paths.first();
  tree->setCurrentItem(tree->topLevelItem(0));
  const size_t before = g.Requests().size();
  script->QueueFile(chosen);
  Main().Cloud().TCUploadBtn->click();
  ASSERT_TRUE(script->Messages().empty()) << Texts();
  EXPECT_TRUE(script->FileRequests().back().multiSelect);
  ASSERT_EQ(g.Files.size(), 5u);
  for (size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(g.Files[2 + i].Name,
              QFileInfo(chosen.paths[static_cast<qsizetype>(i)]).fileName().toStdString());
    EXPECT_EQ(g.Files[2 + i].Parent, "dir");
    EXPECT_EQ(g.Files[2 + i].Bytes, "bytes of " + g.Files[2 + i].Name);
  }
  // The tree was read again after each upload: each upload is followed by a listing before the next.
  std::string order;
  for (const std::string& c : CallsSince(g, before)) order += c.rfind("POST", 0) == 0 ? 'U' : 'L';
  std::string squeezed;
  for (char c : order)
    if (squeezed.empty() || squeezed.back() != c) squeezed += c;
  EXPECT_EQ(squeezed, "ULULUL") << order;
  EXPECT_EQ(tree->topLevelItem(0)->childCount(), 3);
  EXPECT_EQ(Main().Label1->text(), QStringLiteral("File two.txt uploaded"));

  // The download dialog starts in the received-files folder of Options, on its second filter with the
  // extension jpg for a bare name.
  tess_test::TTempDir received("tess_cloud_received");
  Main().SENDFILE_PATH = QString::fromStdString(received.Path().string());
  tree->setCurrentItem(tree->topLevelItem(1));
  script->QueueFileCancel();
  Main().Cloud().TCDwnLdBtn->click();
  const ui::FileDialogRequest& r = script->FileRequests().back();
  EXPECT_EQ(r.initialDir, Main().SENDFILE_PATH);
  EXPECT_EQ(QFileInfo(r.fileName).absolutePath(), QFileInfo(Main().SENDFILE_PATH).absoluteFilePath());
  EXPECT_EQ(r.filterIndex, 2);
  EXPECT_EQ(r.filters.value(1), QStringLiteral("Icon (*.ico)"));
  EXPECT_EQ(r.defaultSuffix, QStringLiteral("jpg"));
}

}  // namespace

namespace {

TEST_F(CloudShare, SheetsWindowUploadsRowsDownloadsWholeSheetsAndSavesEveryField) {
  if (!HaveCertificates()) TESS_SKIP_UNLESS_CI("openssl could not make the test certificates");
  TFakeGoogle g;
  StartWith(g);
  app::TGSheet1& w = *app::GSheet1;
  w.ConnectBtn->click();
  g.JoinBrowser();
  ASSERT_TRUE(script->Messages().empty()) << Texts();
  EXPECT_EQ(w.ConnectBtn->text(), QStringLiteral("Disconnect"));
  w.CMBSHEETS->setEditText(QStringLiteral("Orders"));
  w.TCrtWkBook->click();
  ASSERT_TRUE(script->Messages().empty()) << Texts();
  const std::string id = w.Sheet.SpreadsheetId;
  EXPECT_EQ(g.Sheets[id].RowCount, 10);
  EXPECT_EQ(w.IndexOfSheetName(QStringLiteral("Orders")), 0);

  // Grid2 rows 1-3 to sheet rows 1-3: an appended "?" row and the filled cells for each.
  w.Grid2->setColumnCount(2);
  w.Grid2->setRowCount(5);
  for (int r = 0; r < 5; ++r) {
    w.Grid2->setItem(r, 0, new QTableWidgetItem(QStringLiteral("k%1").arg(r)));
    if (r != 2) w.Grid2->setItem(r, 1, new QTableWidgetItem(QStringLiteral("v%1").arg(r)));
  }
  w.SpinBox1->setValue(1);
  w.SpinBox2->setValue(3);
  w.SpinBox3->setValue(1);
  const size_t before = g.Requests().size();
  w.TUplodBtn->click();
  ASSERT_TRUE(script->Messages().empty()) << Texts();
  const std::vector<std::string> calls = CallsSince(g, before);
  EXPECT_EQ(calls,
            (std::vector<std::string>{"POST batchUpdate", "POST append", "PUT A1", "PUT B1", "POST append",
                                      "PUT A2", "POST append", "PUT A3", "PUT B3", "GET " + id}));
  EXPECT_EQ(w.Label1->text(), QStringLiteral("Updating GSheets on GDrive Finished."));

  // A 3-row and a 2,500-row sheet come down whole.
  for (int rows : {3, 2500}) {
    auto& values = g.Sheets[id].Values;
    values.clear();
    for (int r = 0; r < rows; ++r) values.push_back({"a" + std::to_string(r), "", "c" + std::to_string(r)});
    w.TDwnBtn->click();
    ASSERT_TRUE(script->Messages().empty()) << Texts();
    ASSERT_EQ(w.Grid2->rowCount(), rows);
    EXPECT_EQ(w.Grid2->item(rows - 1, 2)->text(), QStringLiteral("c%1").arg(rows - 1));
    EXPECT_EQ(w.Grid2->item(0, 0)->text(), QStringLiteral("a0"));
    EXPECT_TRUE(w.TSaveBtn->isEnabled());
  }

  // A sheet of 60 named columns saves as a client data set with all 60 fields.
  auto& values = g.Sheets[id].Values;
  values.assign(3, {});
  for (int c = 0; c < 60; ++c) {
    values[0].push_back("Name" + std::to_string(c + 1));
    values[1].push_back("x" + std::to_string(c));
    values[2].push_back("a longer text " + std::to_string(c));
  }
  w.TDwnBtn->click();
  const QString saved = File(QStringLiteral("sheet.cds"));
  script->QueueFile({true, saved, 1});
  w.TSaveBtn->click();
  ASSERT_TRUE(script->Messages().empty()) << Texts();
  EXPECT_FALSE(w.TSaveBtn->isEnabled());
  cds::TClientDataSet ds;
  ds.SetFileName(saved.toStdString());
  ds.Open();
  ASSERT_EQ(ds.FieldCount(), 60);
  EXPECT_EQ(ds.Fields(59).FieldName(), u"Name60");
  ASSERT_EQ(ds.RecordCount(), 2);
  ds.First();
  ds.Next();
  EXPECT_EQ(ds.Fields(59).AsString(), u"a longer text 59");
  ds.SetFileName({});
  ds.Close();

  // The names used are kept for the next run.
  w.close();
  QFile list(File(QStringLiteral("GSheetList.Ini")));
  ASSERT_TRUE(list.open(QIODevice::ReadOnly));
  EXPECT_EQ(list.readAll(), QByteArray("Orders\n"));
}

// The window's local table: a database file's tables in Grid1 (the first shown, the others in the
// table list), a workbook's sheets in GridExl1, one grid at a time, and the rows of the grid shown go up.
TEST_F(CloudShare, SheetsWindowShowsDatabaseTablesAndWorksheetsOnTheLeft) {
  if (!HaveCertificates()) TESS_SKIP_UNLESS_CI("openssl could not make the test certificates");
  TFakeGoogle g;
  StartWith(g);
  app::TGSheet1& w = *app::GSheet1;
  auto shown = [&w] {
    std::string s;
    if (w.Grid1->isVisibleTo(&w)) s += "Grid1 ";
    if (w.Grid2->isVisibleTo(&w)) s += "Grid2 ";
    if (w.GridExl1->isVisibleTo(&w)) s += "GridExl1 ";
    return s;
  };
  auto tables = [&w] {
    QStringList names;
    for (int i = 0; i < w.CMBDATATBL->count(); ++i) names << w.CMBDATATBL->itemText(i);
    return names;
  };
  const QString db = File(QStringLiteral("shop.sdb"));
  QProcess sqlite;
  sqlite.start(QStringLiteral("sqlite3"),
               {db, QStringLiteral("CREATE TABLE Items (Id INTEGER, Name TEXT);"
                                   "INSERT INTO Items VALUES (1,'a'),(2,'b'),(3,'c');"
                                   "CREATE TABLE Notes (Word TEXT, Body BLOB);"
                                   "INSERT INTO Notes VALUES ('w',x'00ff');")});
  ASSERT_TRUE(sqlite.waitForFinished(-1));
  // The table open on View/Edit comes along when the window shows.
  ASSERT_TRUE(Main().OpenViewFile(db));
  Main().DATABASE_FILE = db;
  w.show();
  ASSERT_TRUE(script->Messages().empty()) << Texts();
  EXPECT_EQ(shown(), "Grid1 ");
  EXPECT_EQ(w.BindSourceDB1->rowCount(), 3);
  script->QueueFile({true, db, 3});
  w.OpenBtn->click();
  ASSERT_TRUE(script->Messages().empty()) << Texts();
  EXPECT_EQ(shown(), "Grid1 ");
  EXPECT_EQ(tables(), (QStringList{"Items", "Notes"}));
  EXPECT_EQ(w.BindSourceDB1->rowCount(), 3);
  EXPECT_EQ(w.HLDFIELD_INDEX, 3);
  EXPECT_EQ(w.Label1->text(), db);
  // Another table of the list; its blob column takes no room.
  w.CMBDATATBL->setCurrentIndex(1);
  ASSERT_TRUE(script->Messages().empty()) << Texts();
  EXPECT_EQ(w.BindSourceDB1->rowCount(), 1);
  EXPECT_EQ(w.BindSourceDB1->data(w.BindSourceDB1->index(0, 0), Qt::DisplayRole).toString(),
            QStringLiteral("w"));
  EXPECT_EQ(w.Grid1->columnWidth(1), 0);

  // A dBase file is its own table: nothing in the list.
  const QString dbf = File(QStringLiteral("memo_db3.dbf"));
  for (const char* name : {"memo_db3.dbf", "memo_db3.dbt"}) {
    const QString to = File(QLatin1String(name));
    ASSERT_TRUE(
        QFile::copy(QStringLiteral(TESS_SOURCE_DIR "/tests/fixtures/data/") + QLatin1String(name), to));
    QFile::setPermissions(to, QFile::ReadOwner | QFile::WriteOwner);
  }
  w.OpenLocalTable(dbf);
  EXPECT_EQ(shown(), "Grid1 ");
  EXPECT_TRUE(tables().isEmpty());
  EXPECT_EQ(w.BindSourceDB1->rowCount(), 3);  // four records, one of them deleted

  // A workbook: its active sheet in GridExl1 and every sheet in the list; choosing one shows it.
  QString book;
  ASSERT_TRUE(CopyGridFixture(QStringLiteral("sales_costs.xlsx"), book));
  script->QueueFile({true, book, 5});
  w.OpenBtn->click();
  ASSERT_TRUE(script->Messages().empty()) << Texts();
  EXPECT_EQ(shown(), "GridExl1 ");
  EXPECT_EQ(w.HLDFIELD_INDEX, 5);
  EXPECT_EQ(tables(), (QStringList{"Sales", "Costs"}));
  const sheetgrid::TSheetGridData& sheet = w.GridExl1->GridData();
  EXPECT_EQ(sheet.CellText(1, 1), u"Region");
  w.CMBDATATBL->setCurrentIndex(1);
  ASSERT_TRUE(script->Messages().empty()) << Texts();
  EXPECT_EQ(sheet.CellText(1, 2), u"Rent");
  w.CMBDATATBL->setCurrentIndex(0);

  // Rows 1 and 2 of the sheet go up: an appended row each and its filled cells, columns from A.
  w.ConnectBtn->click();
  g.JoinBrowser();
  w.CMBSHEETS->setEditText(QStringLiteral("Regions"));
  w.TCrtWkBook->click();
  ASSERT_TRUE(script->Messages().empty()) << Texts();
  w.SpinBox1->setValue(1);
  w.SpinBox2->setValue(2);
  w.SpinBox3->setValue(1);
  const size_t before = g.Requests().size();
  w.TUplodBtn->click();
  ASSERT_TRUE(script->Messages().empty()) << Texts();
  const std::vector<std::string> calls = CallsSince(g, before);
  EXPECT_EQ(calls, (std::vector<std::string>{"POST batchUpdate", "POST append", "PUT A1", "POST append",
                                             "PUT B2", "PUT E2", "GET " + w.Sheet.SpreadsheetId}));
}

// The connection lines of each kind of database file: no password or client library of the program's own.
TEST(GSheetConnection, EachKindOfFileGetsItsLines) {
  const QString path = QStringLiteral("/d/shop.X");
  struct TCase {
    const char* ext;
    QStringList lines;
  } const cases[] = {
      {".SDB", {"DriverID=SQLite", "Database=/d/shop.X"}},
      {".MDB", {"DriverID=MSAcc", "Database=/d/shop.X"}},
      {".SQL", {"DriverID=MySQL", "Server=localhost", "Database=/d/shop.X"}},
      {".GDB", {"DriverID=IBLite", "User_Name=sysdba", "Password=set-by-user", "Database=/d/shop.X"}},
      {".FDB", {"DriverID=FB", "BaseDriverID=IB", "Database=/d/shop.X"}},
      {".ABC", {"Database=/d/shop.X"}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.ext);
    EXPECT_EQ(app::LocalTableConnectionLines(path, QLatin1String(c.ext), QStringLiteral("set-by-user")),
              c.lines);
  }
  const QStringList dbf = app::LocalTableConnectionLines(path, QStringLiteral(".DBF"), QString());
  ASSERT_EQ(dbf.size(), 7);
  EXPECT_EQ(dbf[4], QStringLiteral("Database=/d"));
  EXPECT_EQ(dbf[5], QStringLiteral("Database=/d/shop.X"));
  EXPECT_TRUE(dbf[3].contains(QStringLiteral("DefaultDir=/d;")));
  const QStringList paradox = app::LocalTableConnectionLines(path, QStringLiteral(".DB"), QString());
  ASSERT_EQ(paradox.size(), 4);
  EXPECT_TRUE(paradox[1].contains(QStringLiteral("DBQ=/d;DefaultDir=/d;")));
}

}  // namespace
