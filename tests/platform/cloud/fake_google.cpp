/*
 * Plays the sign-in, mail, drive and spreadsheet services over one HTTPS server, with all data in
 * memory. SignInBrowser records a code with its challenge and permissions and delivers it to the
 * client's loopback port; Token trades that code, or a refresh token, for an access token.
 * Requests enter through Handle, which checks the token and then its permissions before passing
 * them to Gmail, Drive or SheetsCall. Handle holds mutex_ for the whole request, so the handlers
 * below it and NewToken rely on that lock and take none themselves.
 */
#include "tests/platform/cloud/fake_google.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <openssl/evp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QByteArray>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <cstdio>

#include "platform/cloud/http.h"
#include "platform/cloud/oauth.h"
#include "tests/platform/mail/test_ca.h"

namespace cloudtest {

namespace {

// Text that is not a JSON object gives an empty object, so the chained value() calls in the
// handlers end in empty strings, arrays or zeros and need no checks between them.
QJsonObject Parse(const std::string& body) {
  return QJsonDocument::fromJson(QByteArray::fromStdString(body)).object();
}
std::string Json(const QJsonObject& o) {
  return QJsonDocument(o).toJson(QJsonDocument::Compact).toStdString();
}
QString Q(const std::string& s) { return QString::fromStdString(s); }

std::string Decode(const std::string& s) {
  // QueryValue decodes percent escapes: borrow it.
  return cloud::QueryValue("?x=" + s, "x");
}

// Splits before decoding, so an escaped slash stays inside its segment. "/v4/spreadsheets/ss1"
// gives v4, spreadsheets and ss1; starting at 1 skips the leading slash. A trailing slash adds an
// empty last segment.
std::vector<std::string> Segments(const std::string& path) {
  std::vector<std::string> out;
  size_t pos = 1;
  while (pos <= path.size()) {
    size_t e = path.find('/', pos);
    if (e == std::string::npos) e = path.size();
    out.push_back(Decode(path.substr(pos, e - pos)));
    pos = e + 1;
  }
  return out;
}

// The text between the first pair of single quotes after marker.
std::string QuotedAfter(const std::string& q, const std::string& marker) {
  const size_t m = q.find(marker);
  if (m == std::string::npos) return {};
  // An empty marker is found at 0, which makes this the first quoted text of the whole string. If
  // there is no quote, a + 1 wraps round to 0; the second search is then pointless but harmless,
  // as the return tests a first.
  const size_t a = q.find('\'', m);
  const size_t b = q.find('\'', a + 1);
  return a == std::string::npos || b == std::string::npos ? std::string() : q.substr(a + 1, b - a - 1);
}

QJsonObject FileJson(const TFakeFile& f) {
  QJsonObject o;
  o.insert("id", Q(f.Id));
  o.insert("name", Q(f.Name));
  o.insert("mimeType", Q(f.MimeType));
  // Sent as a string, the way Drive gives its 64-bit numbers in JSON, so the client has to convert
  // it.
  o.insert("size", QString::number(f.Bytes.size()));
  o.insert("createdTime", "2026-12-01T10:00:00Z");
  o.insert("modifiedTime", "2026-12-02T11:00:00Z");
  return o;
}

// The answer to both creating and reading a spreadsheet. It has one tab, and its title is the
// tab's, so the spreadsheet's own name does not appear.
QJsonObject SheetJson(const std::string& id, const TFakeSheet& s) {
  QJsonObject grid;
  grid.insert("rowCount", s.RowCount);
  grid.insert("columnCount", s.ColumnCount);
  QJsonObject props;
  props.insert("sheetId", 0);
  props.insert("title", Q(s.Title));
  props.insert("gridProperties", grid);
  QJsonObject sheet;
  sheet.insert("properties", props);
  QJsonObject o;
  o.insert("spreadsheetId", Q(id));
  o.insert("sheets", QJsonArray{sheet});
  return o;
}

// "'Sheet1'!B3" -> column 2, row 3.
bool CellOf(const std::string& range, int& column, int& row) {
  // The last exclamation mark is taken because a quoted title may contain one itself. Without any,
  // the cell is read from the start.
  const size_t bang = range.rfind('!');
  size_t i = bang == std::string::npos ? 0 : bang + 1;
  // Letters count as base 26 with A as 1, not 0: for "AB3", A gives 1 and B gives 1 * 26 + 2 = 28.
  // atoi then reads row 3, and gives 0 when no digits follow, which the return rejects.
  column = 0;
  while (i < range.size() && range[i] >= 'A' && range[i] <= 'Z')
    column = column * 26 + (range[i++] - 'A' + 1);
  row = std::atoi(range.c_str() + i);
  return column > 0 && row > 0;
}

}  // namespace

// Gives 64 lower-case digits for the 32 digest bytes. The buffer of three holds two digits and the
// terminating zero that snprintf writes.
std::string Sha256Hex(const std::string& bytes) {
  unsigned char d[EVP_MAX_MD_SIZE];
  unsigned int n = 0;
  EVP_Digest(bytes.data(), bytes.size(), d, &n, EVP_sha256(), nullptr);
  std::string hex;
  char b[3];
  for (unsigned int i = 0; i < n; ++i) {
    std::snprintf(b, sizeof b, "%02x", d[i]);
    hex += b;
  }
  return hex;
}

// Certificate and key are switched together, as a key from the other pair would not fit. The
// handler keeps this, so the object must stay at its address while the server lives.
TFakeGoogle::TFakeGoogle(bool rogue) {
  const auto& certs = mailtest::TestCertificates();
  server_ = std::make_unique<TFakeHttpsServer>(rogue ? certs.RogueCert : certs.ServerCert,
                                               rogue ? certs.RogueKey : certs.ServerKey,
                                               [this](const TRecordedRequest& r) { return Handle(r); });
}

// The thread is joined first, because destroying a std::thread that is still joinable ends the
// program. The server goes next, while the members that Handle uses still exist.
TFakeGoogle::~TFakeGoogle() {
  JoinBrowser();
  server_.reset();
}

// Takes no lock on purpose: Handle calls it, directly and through Granted, with mutex_ already
// held, and a std::mutex must not be locked twice by one thread.
cloud::TCloudSettings TFakeGoogle::Settings() const {
  cloud::TCloudSettings s;
  s.ClientId = ClientId;
  s.ClientSecret = "test-secret";
  const std::string u = server_->Url();
  s.AuthUrl = u + "/auth";
  s.TokenUrl = u + "/token";
  // One address serves them all; Handle tells the services apart by the start of the path.
  s.GmailUrl = s.DriveUrl = s.DriveUploadUrl = s.SheetsUrl = u;
  s.ScopeBase = "https://scopes.test";
  s.MailScope = "https://mail.scopes.test/";
  // This stays the usual test authority for a rogue server too, and that is what makes its
  // certificate fail verification.
  s.CaFile = mailtest::TestCertificates().CaFile;
  return s;
}

std::vector<std::string> TFakeGoogle::AllScopes() const {
  const cloud::TCloudSettings s = Settings();
  std::vector<std::string> out{s.MailScope};
  for (const char* p : {"/auth/gmail.readonly", "/auth/gmail.send", "/auth/gmail.compose",
                        "/auth/gmail.modify", "/auth/drive", "/auth/drive.file", "/auth/spreadsheets"})
    out.push_back(s.ScopeBase + p);
  return out;
}

// One match from anyOf is enough. An entry that starts with "/auth/" is completed with ScopeBase,
// while the full mail permission is already a whole address and is compared as it stands. A token
// without an entry has no permissions.
bool TFakeGoogle::Granted(const std::string& token, const std::vector<std::string>& anyOf) const {
  const auto it = tokenScopes_.find(token);
  if (it == tokenScopes_.end()) return false;
  const std::string base = Settings().ScopeBase;
  for (const std::string& want : anyOf) {
    const std::string full = want.rfind("/auth/", 0) == 0 ? base + want : want;
    for (const std::string& have : it->second)
      if (have == full) return true;
  }
  return false;
}

// Matches by prefix, so a path ending in id3 would also bring in id30. The results keep the order
// of the server's record, which lets callers use back() for the latest.
std::vector<TRecordedRequest> TFakeGoogle::RequestsTo(const std::string& prefix) const {
  std::vector<TRecordedRequest> out;
  for (const TRecordedRequest& r : server_->Requests()) {
    if (r.Path().rfind(prefix, 0) == 0) out.push_back(r);
  }
  return out;
}

// Acts as a user who agrees to everything asked: the permissions in the address become those of
// the code. The redirect is sent from a thread so that this call can return and leave its caller
// free to answer it.
void TFakeGoogle::SignInBrowser(const std::string& url) {
  const std::string redirect = cloud::QueryValue(url, "redirect_uri");
  const std::string state = cloud::QueryValue(url, "state");
  std::string code;
  {
    // The lock ends with this block, so it is not held during the JoinBrowser below, which may
    // have to wait.
    std::lock_guard<std::mutex> lock(mutex_);
    // A wrong client id or challenge method gets no code and no redirect, so the waiting client
    // hears nothing.
    if (cloud::QueryValue(url, "client_id") != ClientId ||
        cloud::QueryValue(url, "code_challenge_method") != "S256")
      return;
    code = "code" + std::to_string(++counter_);
    LastAskedScopes = cloud::SplitScopes(cloud::QueryValue(url, "scope"));
    codes_[code] = {cloud::QueryValue(url, "code_challenge"), LastAskedScopes};
  }
  const int port = std::atoi(redirect.c_str() + redirect.rfind(':') + 1);
  // Assigning to a std::thread that is still joinable ends the program, so an earlier sign-in is
  // finished first.
  JoinBrowser();
  // Port, code and state are captured as copies, so the thread touches no member and needs no
  // lock.
  browser_ = std::thread([port, code, state] {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(static_cast<uint16_t>(port));
    if (::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0) {
      const std::string req =
          "GET /?state=" + state + "&code=" + code + " HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";
      ::send(fd, req.data(), req.size(), MSG_NOSIGNAL);
      char buf[512];
      // Reads and drops the reply until the client closes the connection or an error occurs.
      // JoinBrowser therefore returns only after the client has finished with the redirect.
      while (::recv(fd, buf, sizeof buf, 0) > 0) {
      }
    }
    ::close(fd);
  });
}

// May be called repeatedly, or with no sign-in at all, since a joined or empty thread is not
// joinable.
void TFakeGoogle::JoinBrowser() {
  if (browser_.joinable()) browser_.join();
}

// The counter is shared with codes, uploads and spreadsheets, so no number is used twice: after
// code1 a sign-in gets refresh-2 and access-3, both with the common ending that tests search for
// in error texts.
std::string TFakeGoogle::NewToken(const char* prefix) {
  return std::string(prefix) + "-" + std::to_string(++counter_) + "-s3cr3t";
}

TFakeResponse TFakeGoogle::Handle(const TRecordedRequest& r) {
  std::lock_guard<std::mutex> lock(mutex_);
  const std::string path = r.Path();
  // Comes before the token check, because a client asking for its first token has none to show.
  if (path == "/token") return Token(r);
  const auto auth = r.Headers.find("authorization");
  std::string token;
  // The token stays empty if the header is missing or names a token that is not valid now, and
  // either way the answer is 401. The header is looked up by its lower-case name.
  for (const std::string& t : validTokens_) {
    if (auth != r.Headers.end() && auth->second == "Bearer " + t) token = t;
  }
  if (token.empty()) return {401, "application/json", R"({"error":{"code":401,"status":"UNAUTHENTICATED"}})"};
  // Each call needs a permission, as the service checks it: reading the mail one of the read
  // permissions, sending one of the send permissions, a message deleted for good the full mail access.
  std::vector<std::string> needs;
  const std::string mail = "/gmail/v1/users/me/";
  if (path.rfind(mail, 0) == 0) {
    if (r.Method == "DELETE")
      needs = {Settings().MailScope};
    else if (r.Method == "POST")
      needs = {"/auth/gmail.send", "/auth/gmail.compose", "/auth/gmail.modify", Settings().MailScope};
    else
      needs = {"/auth/gmail.readonly", "/auth/gmail.modify", Settings().MailScope};
  } else if (path.rfind("/v4/spreadsheets", 0) == 0) {
    needs = {"/auth/spreadsheets", "/auth/drive", "/auth/drive.file"};
  } else {
    // Unknown paths land here as well, so without a drive permission they get 403 and not the 404
    // at the end.
    needs = {"/auth/drive", "/auth/drive.file"};
  }
  // An unknown token is a 401 above, a known one with too few permissions a 403 here; the client
  // renews on the first and must not take the second for an expired token.
  if (!Granted(token, needs)) {
    ++ScopeRefusals;
    return {403, "application/json",
            R"({"error":{"code":403,"message":"insufficient authentication scopes )" + ErrorEcho +
                R"(","status":"PERMISSION_DENIED"}})"};
  }
  // Gmail gets the path without the mail prefix, such as "messages/m1", while Drive and SheetsCall
  // get it whole and count their segments from the start.
  if (path.rfind(mail, 0) == 0) return Gmail(r, path.substr(mail.size()));
  if (path.rfind("/drive/v3/files", 0) == 0 || path.rfind("/upload/drive/v3/files", 0) == 0)
    return Drive(r, path);
  if (path.rfind("/v4/spreadsheets", 0) == 0) return SheetsCall(r, path);
  return {404, "application/json", R"({"error":{"code":404,"status":"NOT_FOUND"}})"};
}

TFakeResponse TFakeGoogle::Token(const TRecordedRequest& r) {
  ++TokenCalls;
  // The form body has the same syntax as a query, so a question mark in front lets QueryValue read
  // it.
  const std::string form = "?" + r.Body;
  const std::string grant = cloud::QueryValue(form, "grant_type");
  const TFakeResponse refused{400, "application/json",
                              R"({"error":"invalid_grant","error_description":")" + ErrorEcho + "\"}"};
  if (cloud::QueryValue(form, "client_id") != ClientId) return refused;
  std::vector<std::string> scopes;
  if (grant == "authorization_code") {
    // A code works if the hash of the verifier sent now equals the challenge stored at sign-in. A
    // failed attempt leaves the code in place; a successful one uses it up.
    const auto c = codes_.find(cloud::QueryValue(form, "code"));
    if (c == codes_.end() ||
        cloud::CodeChallengeS256(cloud::QueryValue(form, "code_verifier")) != c->second.Challenge)
      return refused;
    // Copied before the erase, which destroys the entry they are in.
    scopes = c->second.Scopes;
    codes_.erase(c);
    // A new sign-in replaces the refresh token, and as renewals are compared with this field
    // alone, the one from an earlier sign-in stops working.
    LastRefreshToken = NewToken("refresh");
    tokenScopes_[LastRefreshToken] = scopes;
  } else if (grant == "refresh_token") {
    // Counted before the check, so refused renewals show in the number too.
    ++RefreshCalls;
    // The second test matters before the first sign-in: a request without the field would
    // otherwise equal the empty LastRefreshToken and be accepted.
    if (cloud::QueryValue(form, "refresh_token") != LastRefreshToken || LastRefreshToken.empty())
      return refused;
    scopes = tokenScopes_[LastRefreshToken];
  } else {
    return refused;
  }
  LastAccessToken = NewToken("access");
  // The new token replaces the whole list, so the access token before it gets a 401 from now on.
  validTokens_ = {LastAccessToken};
  tokenScopes_[LastAccessToken] = scopes;
  QJsonObject o;
  o.insert("access_token", Q(LastAccessToken));
  o.insert("expires_in", ExpiresIn);
  o.insert("token_type", "Bearer");
  o.insert("scope", Q(cloud::JoinScopes(scopes)));
  // A renewal reply carries no refresh token, so the client must keep the one it has.
  if (grant == "authorization_code") o.insert("refresh_token", Q(LastRefreshToken));
  return {200, "application/json", Json(o)};
}

TFakeResponse TFakeGoogle::Gmail(const TRecordedRequest& r, const std::string& path) {
  const std::vector<std::string> seg = Segments("/" + path);
  const std::string error =
      R"({"error":{"code":403,"message":")" + ErrorEcho + R"(","status":"PERMISSION_DENIED"}})";
  if (r.Method == "GET" && seg.size() == 1 && seg[0] == "messages") {
    // A missing maxResults reads as 0 and gives an empty list. With 25 messages and a maximum of
    // 10, ten ids go out along with a nextPageToken.
    const int max = std::atoi(cloud::QueryValue(r.Target, "maxResults").c_str());
    QJsonArray list;
    for (const auto& [id, raw] : Mail) {
      if (list.size() >= max) break;
      QJsonObject m;
      // A list entry carries an id and nothing of the message, so the client has to read each one
      // separately.
      m.insert("id", Q(id));
      list.append(m);
    }
    QJsonObject o;
    o.insert("messages", list);
    if (static_cast<int>(Mail.size()) > max) o.insert("nextPageToken", "page2");
    return {200, "application/json", Json(o)};
  }
  if (r.Method == "POST" && seg.size() == 2 && seg[1] == "send") {
    // Integer division keeps the class of the status: 204 / 100 is 2 and passes, 500 / 100 is 5
    // and is refused. The error body says PERMISSION_DENIED whatever status was set. A refused
    // message is not recorded.
    if (SendStatus / 100 != 2) return {SendStatus, "application/json", error};
    std::string raw;
    if (!cloud::Base64UrlDecode(Parse(r.Body).value("raw").toString().toStdString(), raw))
      return {400, "", ""};
    SentRaw.push_back(raw);
    return {SendStatus, "application/json", R"({"id":"sent1"})"};
  }
  if (seg.size() == 2 && seg[0] == "messages") {
    for (size_t i = 0; i < Mail.size(); ++i) {
      if (Mail[i].first != seg[1]) continue;
      if (r.Method == "DELETE") {
        if (DeleteStatus / 100 != 2) return {DeleteStatus, "application/json", error};
        // The function returns right after the erase, so the index is not used on the shortened
        // list.
        Mail.erase(Mail.begin() + static_cast<long>(i));
        return {DeleteStatus, "application/json", ""};
      }
      QJsonObject o;
      o.insert("id", Q(Mail[i].first));
      o.insert("raw", Q(cloud::Base64UrlEncode(Mail[i].second)));
      return {200, "application/json", Json(o)};
    }
  }
  return {404, "application/json", R"({"error":{"code":404,"status":"NOT_FOUND"}})"};
}

TFakeResponse TFakeGoogle::Drive(const TRecordedRequest& r, const std::string& path) {
  if (path == "/upload/drive/v3/files" && r.Method == "POST") {
    // All text after "boundary=", which is 9 characters long, is taken, so the boundary has to be
    // the last parameter and unquoted.
    const std::string type = r.Headers.count("content-type") ? r.Headers.at("content-type") : "";
    const std::string boundary = "--" + type.substr(type.find("boundary=") + 9);
    // The body has two parts, and a blank line ends the headers of each. m0 to m1 is the JSON
    // description and d0 to d1 the file's bytes; the line break before a boundary belongs to the
    // boundary, so it is not counted as data.
    const size_t m0 = r.Body.find("\r\n\r\n") + 4;
    const size_t m1 = r.Body.find("\r\n" + boundary, m0);
    const QJsonObject meta = Parse(r.Body.substr(m0, m1 - m0));
    const size_t d0 = r.Body.find("\r\n\r\n", m1) + 4;
    // Searched from the end, so the file's bytes run up to the closing boundary.
    const size_t d1 = r.Body.rfind("\r\n" + boundary + "--");
    TFakeFile f;
    f.Id = "up" + std::to_string(++counter_);
    f.Name = meta.value("name").toString().toStdString();
    f.Parent = meta.value("parents").toArray().first().toString().toStdString();
    f.MimeType = "application/octet-stream";
    f.Bytes = r.Body.substr(d0, d1 - d0);
    Files.push_back(f);
    return {200, "application/json", "{\"id\":\"" + f.Id + "\"}"};
  }
  const std::vector<std::string> seg = Segments(path);  // drive v3 files [id]
  if (seg.size() == 3 && r.Method == "GET") {
    const std::string q = cloud::QueryValue(r.Target, "q");
    QJsonArray files;
    // For "'f1' in parents" the name stands before the words, so the first quoted text is taken;
    // for "name = 'x'" it is the one after the marker.
    const std::string parent = q.find(" in parents") != std::string::npos ? QuotedAfter(q, "") : "";
    const std::string name = QuotedAfter(q, "name = ");
    for (const TFakeFile& f : Files) {
      // The tests for empty text keep an absent condition from matching files whose own field is
      // empty. A query with neither condition lists nothing.
      if ((!parent.empty() && f.Parent == parent) || (!name.empty() && f.Name == name))
        files.append(FileJson(f));
    }
    QJsonObject o;
    o.insert("files", files);
    return {200, "application/json", Json(o)};
  }
  if (seg.size() == 4) {
    for (size_t i = 0; i < Files.size(); ++i) {
      if (Files[i].Id != seg[3]) continue;
      if (r.Method == "DELETE") {
        Files.erase(Files.begin() + static_cast<long>(i));
        return {204, "application/json", ""};
      }
      // Checked after DELETE, so a file that cannot be downloaded can still be deleted.
      for (const std::string& bad : FailingDownloads) {
        if (bad == seg[3]) return {500, "application/json", R"({"error":{"code":500,"status":"INTERNAL"}})"};
      }
      return {200, "application/octet-stream", Files[i].Bytes};
    }
  }
  return {404, "application/json", R"({"error":{"code":404,"status":"NOT_FOUND"}})"};
}

TFakeResponse TFakeGoogle::SheetsCall(const TRecordedRequest& r, const std::string& path) {
  const std::vector<std::string> seg = Segments(path);  // v4 spreadsheets id[:batchUpdate] [values range]
  if (seg.size() == 2 && r.Method == "POST") {
    const std::string id = "ss" + std::to_string(++counter_);
    TFakeSheet s;
    Sheets[id] = s;
    // The spreadsheet is also entered as a file under root, so Drive lists it by the title from
    // the request; the tab keeps its own title.
    Files.push_back({id, Parse(r.Body).value("properties").toObject().value("title").toString().toStdString(),
                     "application/vnd.google-apps.spreadsheet", "root", ""});
    return {200, "application/json", Json(SheetJson(id, s))};
  }
  if (seg.size() < 3) return {404, "", ""};
  std::string id = seg[2];
  // ":batchUpdate" has 12 characters and is part of the id's segment: "ss1:batchUpdate" is cut to
  // "ss1". Asking for more than 12 makes sure an id is left over and keeps the subtraction from
  // wrapping.
  const bool batch = id.size() > 12 && id.substr(id.size() - 12) == ":batchUpdate";
  if (batch) id.resize(id.size() - 12);
  const auto it = Sheets.find(id);
  if (it == Sheets.end()) return {404, "application/json", R"({"error":{"code":404,"status":"NOT_FOUND"}})"};
  TFakeSheet& s = it->second;
  if (batch) {
    // Reads the first request of the batch alone. A count that is missing becomes 0, and rows
    // already stored are kept whatever the new size.
    const QJsonObject g = Parse(r.Body)
                              .value("requests")
                              .toArray()
                              .first()
                              .toObject()
                              .value("updateSheetProperties")
                              .toObject()
                              .value("properties")
                              .toObject()
                              .value("gridProperties")
                              .toObject();
    s.RowCount = g.value("rowCount").toInt();
    s.ColumnCount = g.value("columnCount").toInt();
    return {200, "application/json", "{}"};
  }
  if (seg.size() == 3) return {200, "application/json", Json(SheetJson(id, s))};
  // In "/v4/spreadsheets/ss1/values/'Sheet1'!B3" the range is the fifth segment, already decoded.
  std::string range = seg[4];
  if (r.Method == "POST" && range.size() > 7 && range.substr(range.size() - 7) == ":append") {
    std::vector<std::string> row;
    for (const QJsonValue& v : Parse(r.Body).value("values").toArray().first().toArray())
      row.push_back(v.toString().toStdString());
    // The row goes after the last stored one, not after the grid's last row. The grid grows only
    // when the stored rows outnumber it: with 10 rows, the eleventh append raises RowCount to 11.
    s.Values.push_back(row);
    if (static_cast<int>(s.Values.size()) > s.RowCount) s.RowCount = static_cast<int>(s.Values.size());
    return {200, "application/json", "{}"};
  }
  if (r.Method == "PUT") {
    int column = 0, row = 0;
    if (!CellOf(range, column, row)) return {400, "", ""};
    // Rows and cells are added as far as needed and the gaps stay empty. Writing AB3 when one row
    // exists makes three rows and gives the third 28 cells, with the text at index 27.
    if (static_cast<int>(s.Values.size()) < row) s.Values.resize(static_cast<size_t>(row));
    auto& cells = s.Values[static_cast<size_t>(row - 1)];
    if (static_cast<int>(cells.size()) < column) cells.resize(static_cast<size_t>(column));
    cells[static_cast<size_t>(column - 1)] =
        Parse(r.Body).value("values").toArray().first().toArray().first().toString().toStdString();
    return {200, "application/json", "{}"};
  }
  if (r.Method == "GET") {
    // Returns all stored rows whatever range was asked for. Rows keep their own lengths, so a row
    // added as a gap goes out as an empty array.
    QJsonArray rows;
    for (const auto& row : s.Values) {
      QJsonArray cells;
      for (const std::string& c : row) cells.append(Q(c));
      rows.append(cells);
    }
    QJsonObject o;
    o.insert("range", Q("'" + s.Title + "'!A1"));
    o.insert("values", rows);
    return {200, "application/json", Json(o)};
  }
  return {404, "", ""};
}

}  // namespace cloudtest
