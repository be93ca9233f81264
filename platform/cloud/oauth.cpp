/*
 * Signs the user in with OAuth 2.0, using the authorization code flow with PKCE and a loopback
 * redirect, and sends the service clients' requests with the resulting token. Authorize or
 * LoadTokens fills tokens_; Call then attaches the access token and uses Refresh when it has run
 * out or is refused. New tokens from a sign-in or a renewal both pass through TakeTokenAnswer,
 * which updates memory and the token file together. The base64url and CheckAnswer helpers also
 * serve the mail and storage clients.
 */
#include "platform/cloud/oauth.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <openssl/evp.h>
#include <openssl/rand.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QByteArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <algorithm>
#include <cctype>
#include <chrono>
#include <filesystem>

#include "platform/cloud/cloud_error.h"
#include "platform/cloud/json_body.h"
#include "platform/rtl/base64.h"
#include "platform/rtl/files.h"

namespace cloud {

namespace {

// Whole seconds since the epoch, the unit in which ExpiresAt is kept and compared.
int64_t SystemNow() {
  return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch())
      .count();
}

// A short status word of a server's answer ("invalid_grant", "PERMISSION_DENIED"): letters, digits and
// "_" only, at most 40 of them; anything else is dropped.
std::string StatusWord(const std::string& body) {
  const QJsonObject o = ParseObject(body);
  std::string word;
  // Token endpoints send "error" as a plain text, while the Google APIs send an object with a
  // "status" inside; both forms are read.
  const QJsonValue e = o.value(QLatin1String("error"));
  if (e.isString()) {
    word = e.toString().toStdString();
  } else if (e.isObject()) {
    word = e.toObject().value(QLatin1String("status")).toString().toStdString();
  }
  if (word.size() > 40) return {};
  for (char c : word) {
    if (!std::isalnum(static_cast<unsigned char>(c)) && c != '_') return {};
  }
  return word;
}

// A listening socket on 127.0.0.1, closed when it goes.
class TLoopbackListener {
 public:
  explicit TLoopbackListener(int port) {
    fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd_ < 0) throw ECloudError("The sign-in could not listen for the browser's answer.");
    const int yes = 1;
    ::setsockopt(fd_, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    // Binding to the loopback address keeps the port out of reach of other machines.
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(static_cast<uint16_t>(port));
    if (::bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || ::listen(fd_, 4) != 0)
      throw ECloudError("The sign-in could not listen on 127.0.0.1 port " + std::to_string(port) +
                        " (is another sign-in running?).");
    socklen_t len = sizeof a;
    ::getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &len);
    // With port 0 the system picks a free one, so the actual number is read back for the redirect
    // address.
    port_ = ntohs(a.sin_port);
  }
  ~TLoopbackListener() {
    if (fd_ >= 0) ::close(fd_);
  }
  // A copy would close the same descriptor twice.
  TLoopbackListener(const TLoopbackListener&) = delete;
  TLoopbackListener& operator=(const TLoopbackListener&) = delete;
  int Port() const { return port_; }

  // The target of the next request ("/?code=..."), or "" when waiting ended first.
  std::string NextTarget(const std::function<bool()>& keepWaiting,
                         std::chrono::steady_clock::time_point deadline) {
    // Waits in slices of 100 ms, so a cancel through keepWaiting is noticed quickly while no
    // browser is connected. Connections that yield no GET target are answered and passed over.
    while (std::chrono::steady_clock::now() < deadline) {
      if (keepWaiting && !keepWaiting()) return {};
      pollfd p{fd_, POLLIN, 0};
      if (::poll(&p, 1, 100) <= 0) continue;
      const int c = ::accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
      if (c < 0) continue;
      std::string request;
      char chunk[2048];
      // The request line and headers, at most 16 KiB, within 5 s.
      for (int waited = 0;
           request.find("\r\n\r\n") == std::string::npos && request.size() < 16384 && waited < 5000;) {
        pollfd q{c, POLLIN, 0};
        if (::poll(&q, 1, 100) <= 0) {
          waited += 100;
          continue;
        }
        const ssize_t n = ::recv(c, chunk, sizeof chunk, 0);
        // The peer closed or failed; what has arrived so far is still examined below.
        if (n <= 0) break;
        request.append(chunk, static_cast<size_t>(n));
      }
      // Sent before the request is examined, so the browser shows this text whatever the outcome.
      // The size less one leaves out the terminating zero, and MSG_NOSIGNAL turns a closed
      // connection into an error instead of a signal.
      static const char kPage[] =
          "HTTP/1.1 200 OK\r\nContent-Type: text/plain; charset=utf-8\r\nConnection: close\r\n"
          "Cache-Control: no-store\r\n\r\nTesselyn 1 received the answer. You may close this window.\r\n";
      ::send(c, kPage, sizeof kPage - 1, MSG_NOSIGNAL);
      ::close(c);
      if (request.compare(0, 4, "GET ") != 0) continue;
      // The target lies between the first two spaces: in "GET /?code=x HTTP/1.1" the second is at
      // 12, so 8 characters from 4 on are returned.
      const size_t end = request.find(' ', 4);
      if (end == std::string::npos) continue;
      return request.substr(4, end - 4);
    }
    return {};
  }

 private:
  int fd_ = -1;
  int port_ = 0;
};

}  // namespace

std::vector<std::string> SplitScopes(const std::string& text) {
  std::vector<std::string> out;
  size_t pos = 0;
  while (pos < text.size()) {
    // min turns npos into the length for the last word. In "a  b" the second space gives end ==
    // pos, so no empty scope is stored.
    const size_t end = std::min(text.find(' ', pos), text.size());
    if (end > pos) out.push_back(text.substr(pos, end - pos));
    pos = end + 1;
  }
  return out;
}

std::string JoinScopes(const std::vector<std::string>& scopes) {
  std::string out;
  for (const std::string& s : scopes) out += (out.empty() ? "" : " ") + s;
  return out;
}

// Returns false for a missing, unreadable or empty token file alike, and writes to tokens only on
// success.
bool TTokenFile::Load(TTokens& tokens) const {
  std::vector<uint8_t> bytes;
  try {
    if (!rtl::FileExists(path_)) return false;
    bytes = rtl::ReadFileBytes(path_);
  } catch (const std::exception&) {
    return false;
  }
  const QJsonObject o = ParseObject(std::string(bytes.begin(), bytes.end()));
  TTokens t;
  t.AccessToken = Str(o, "access_token");
  t.RefreshToken = Str(o, "refresh_token");
  // JSON numbers are doubles, which hold whole seconds exactly far beyond present dates.
  t.ExpiresAt = static_cast<int64_t>(o.value(QLatin1String("expires_at")).toDouble());
  t.Scopes = SplitScopes(Str(o, "scope"));
  if (t.Empty()) return false;
  tokens = t;
  return true;
}

void TTokenFile::Save(const TTokens& tokens) const {
  QJsonObject o;
  o.insert(QLatin1String("access_token"), QString::fromStdString(tokens.AccessToken));
  o.insert(QLatin1String("refresh_token"), QString::fromStdString(tokens.RefreshToken));
  o.insert(QLatin1String("expires_at"), static_cast<double>(tokens.ExpiresAt));
  o.insert(QLatin1String("scope"), QString::fromStdString(JoinScopes(tokens.Scopes)));
  const QByteArray json = QJsonDocument(o).toJson(QJsonDocument::Compact);
  // The refresh token can outlast many sessions, so the file is limited to its owner; the atomic
  // write is there to keep a broken-off save from damaging the earlier tokens.
  rtl::WriteFileAtomic(path_, json.constData(), static_cast<size_t>(json.size()),
                       rtl::TFileAccess::OwnerOnly);
}

void TTokenFile::Remove() const {
  std::error_code ec;
  // The error code overload does not throw for a failed removal, and a file already gone is no
  // error.
  std::filesystem::remove(path_, ec);
}

// Swaps the two characters that have a meaning in URLs and drops the padding: the bytes FB FF give
// "+/8=" and then "-_8".
std::string Base64UrlEncode(const std::string& bytes) {
  std::string s = rtl::Base64Encode(
      std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()));
  for (char& c : s) {
    if (c == '+') c = '-';
    if (c == '/') c = '_';
  }
  while (!s.empty() && s.back() == '=') s.pop_back();
  return s;
}

bool Base64UrlDecode(const std::string& text, std::string& bytes) {
  std::string s = text;
  for (char& c : s) {
    if (c == '-') {
      c = '+';
    } else if (c == '_') {
      c = '/';
    } else if (c == '+' || c == '/') {
      // The standard alphabet's own characters are refused, so that text in the wrong encoding is
      // not accepted by accident.
      return false;
    }
  }
  while (s.size() % 4) s += '=';
  // The padding that the encoder dropped is back by now, as the strict decoder wants it: "-_8" has
  // become "+/8=". On failure bytes keeps its old value.
  std::vector<uint8_t> out;
  if (!rtl::TryBase64Decode(s, out, rtl::Base64Padding::Strict)) return false;
  bytes.assign(out.begin(), out.end());
  return true;
}

std::string MakeCodeVerifier() {
  static const char kSet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-._~";
  unsigned char random[64];
  if (RAND_bytes(random, sizeof random) != 1) throw ECloudError("No random numbers for the sign-in.");
  std::string v;
  // The set has 66 characters, so a byte of 148 picks index 16, "Q". All of them are unreserved in
  // URLs, which lets Authorize insert the result without UrlEncode, and 64 of them fit PKCE's
  // limits of 43 to 128.
  for (unsigned char r : random) v += kSet[r % 66];
  return v;
}

// The 32 digest bytes become 43 characters. The server repeats this over the verifier sent with
// the code, which ties the code to the program that asked for it.
std::string CodeChallengeS256(const std::string& verifier) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int len = 0;
  EVP_Digest(verifier.data(), verifier.size(), digest, &len, EVP_sha256(), nullptr);
  return Base64UrlEncode(std::string(reinterpret_cast<const char*>(digest), len));
}

// Passes 2xx and throws for the rest, with the status kept in the exception. The text takes just a
// checked status word from the body, as in "Listing the mail failed: the server answered 403
// (PERMISSION_DENIED)."
void CheckAnswer(const THttpResponse& r, const std::string& what) {
  if (r.Ok()) return;
  std::string text = what + " failed: the server answered " + std::to_string(r.Status);
  const std::string word = StatusWord(r.Body);
  if (!word.empty()) text += " (" + word + ")";
  throw ECloudError(text + ".", r.Status);
}

TOAuthClient::TOAuthClient(TCloudSettings settings, std::vector<std::string> scopes, std::string tokenFile)
    : Now(SystemNow),
      settings_(std::move(settings)),
      scopes_(std::move(scopes)),
      file_(std::move(tokenFile)) {}

bool TOAuthClient::HasClientId() const { return !settings_.ClientId.empty(); }

bool TOAuthClient::LoadTokens() {
  TTokens t;
  if (!file_.Load(t)) return false;
  for (const std::string& asked : scopes_) {
    // A saved sign-in that lacks one of the scopes asked for now is not used, since its calls
    // would be refused; extra scopes do no harm. An expired access token is accepted here, as Call
    // renews it.
    if (std::find(t.Scopes.begin(), t.Scopes.end(), asked) == t.Scopes.end()) return false;
  }
  tokens_ = t;
  return true;
}

// Clears both copies; with the file left in place, the next LoadTokens would bring the sign-in
// back.
void TOAuthClient::ClearTokens() {
  tokens_ = TTokens();
  file_.Remove();
}

// Goes straight to PerformHttp, because Call needs a token and would come back here through
// Refresh. form must already be encoded and not empty, as the client's fields are joined to it
// with "&".
THttpResponse TOAuthClient::TokenRequest(const std::string& form) {
  CheckServiceUrl(settings_.TokenUrl, "the token endpoint (TokenUrl)");
  THttpRequest req;
  req.Method = "POST";
  req.Url = settings_.TokenUrl;
  req.Headers = {"Content-Type: application/x-www-form-urlencoded", "Accept: application/json"};
  req.Body = form + "&client_id=" + UrlEncode(settings_.ClientId);
  if (!settings_.ClientSecret.empty()) req.Body += "&client_secret=" + UrlEncode(settings_.ClientSecret);
  return PerformHttp(req, settings_.CaFile);
}

void TOAuthClient::TakeTokenAnswer(const THttpResponse& r, const char* what) {
  // This and the test for an access token come before tokens_ is touched, so a refused answer
  // leaves the earlier sign-in in place.
  CheckAnswer(r, what);
  const QJsonObject o = ParseObject(r.Body);
  TTokens t;
  t.AccessToken = Str(o, "access_token");
  if (t.AccessToken.empty())
    throw ECloudError(std::string(what) + " failed: the server sent no access token.");
  t.RefreshToken = Str(o, "refresh_token");
  // Servers often send no new refresh token on a renewal; dropping the old one would force a new
  // sign-in at the next expiry.
  if (t.RefreshToken.empty()) t.RefreshToken = tokens_.RefreshToken;
  // The permissions granted, as the server lists them; a renewal that lists none keeps the sign-in's.
  t.Scopes = SplitScopes(Str(o, "scope"));
  // The requested scopes stand in when neither the answer nor the earlier tokens list any, as
  // OAuth lets a server omit the list when it grants what was asked.
  if (t.Scopes.empty()) t.Scopes = tokens_.Scopes.empty() ? scopes_ : tokens_.Scopes;
  // A lifetime of 3600 gives Now() + 3540. A missing or absurd value gives 0, meaning unknown, and
  // Call then relies on a 401 to tell it that the token has run out.
  const double expiresIn = o.value(QLatin1String("expires_in")).toDouble();
  // A minute's margin so that a token does not expire on the way.
  t.ExpiresAt = expiresIn > 0 && expiresIn < 1e9 ? Now() + static_cast<int64_t>(expiresIn) - 60 : 0;
  tokens_ = t;
  file_.Save(tokens_);
}

void TOAuthClient::Authorize(int port, const std::function<void(const std::string& url)>& openBrowser,
                             const std::function<bool()>& keepWaiting, int timeoutMs) {
  if (!HasClientId()) throw ECloudError("Please provide a valid application ID for the client component");
  CheckServiceUrl(settings_.AuthUrl, "the sign-in page (AuthUrl)");
  CheckServiceUrl(settings_.TokenUrl, "the token endpoint (TokenUrl)");
  // Listening starts before the browser opens, so the port is known for the redirect address and a
  // quick answer is not lost.
  TLoopbackListener listener(port);
  const std::string redirect = "http://127.0.0.1:" + std::to_string(listener.Port());
  // Stays in this program until the token request; the sign-in address carries just its hash.
  const std::string verifier = MakeCodeVerifier();
  const std::string state = MakeCodeVerifier().substr(0, 32);
  const std::string scope = JoinScopes(scopes_);
  // An AuthUrl that already has a query is continued with "&". access_type=offline asks Google for
  // a refresh token, without which Refresh cannot work.
  const std::string url = settings_.AuthUrl + (settings_.AuthUrl.find('?') == std::string::npos ? "?" : "&") +
                          "response_type=code&client_id=" + UrlEncode(settings_.ClientId) +
                          "&redirect_uri=" + UrlEncode(redirect) + "&scope=" + UrlEncode(scope) +
                          "&code_challenge=" + CodeChallengeS256(verifier) +
                          "&code_challenge_method=S256&state=" + state + "&access_type=offline";
  openBrowser(url);
  // One deadline covers the whole wait, so stray requests do not extend it.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  std::string code;
  for (;;) {
    const std::string target = listener.NextTarget(keepWaiting, deadline);
    if (target.empty()) throw ECloudError("The sign-in was cancelled or took too long; nothing was changed.");
    // Checked before error and code, so an unrelated request, such as one for the page's icon or
    // from an older sign-in, can neither end nor complete this one.
    if (QueryValue(target, "state") != state) continue;  // not the answer to this sign-in
    if (!QueryValue(target, "error").empty())
      throw ECloudError("The sign-in was not granted; nothing was changed.");
    code = QueryValue(target, "code");
    if (!code.empty()) break;
  }
  // The server compares redirect_uri with the one in the sign-in address, so both must be the same
  // text, port included.
  TakeTokenAnswer(TokenRequest("grant_type=authorization_code&code=" + UrlEncode(code) +
                               "&redirect_uri=" + UrlEncode(redirect) + "&code_verifier=" + verifier),
                  "The sign-in");
}

// False means that the user has to sign in again: there is no refresh token or client id, or the
// server refused with 400 or 401. Other failures throw, so a passing server fault is not taken for
// a lost sign-in. tokens_ changes only on success.
bool TOAuthClient::Refresh() {
  if (tokens_.RefreshToken.empty() || !HasClientId()) return false;
  const THttpResponse r =
      TokenRequest("grant_type=refresh_token&refresh_token=" + UrlEncode(tokens_.RefreshToken));
  if (r.Status == 400 || r.Status == 401) return false;
  TakeTokenAnswer(r, "Renewing the sign-in");
  return true;
}

// Returns the service's answer whatever its status, so callers still need CheckAnswer. The token
// is renewed beforehand when it is missing or past ExpiresAt.
THttpResponse TOAuthClient::Call(THttpRequest request) {
  if (!HasClientId()) throw ECloudError("Please provide a valid application ID for the client component");
  if (tokens_.AccessToken.empty() && !Refresh())
    throw ECloudError("The account is not signed in: press Connect first.");
  if (tokens_.ExpiresAt != 0 && Now() >= tokens_.ExpiresAt && !Refresh())
    throw ECloudError("The sign-in has expired: press Connect to sign in again.");
  // Kept without the Authorization line, so that the repeat carries the new token alone and not
  // the refused one beside it.
  const std::vector<std::string> headers = request.Headers;
  request.Headers.push_back("Authorization: Bearer " + tokens_.AccessToken);
  THttpResponse r = PerformHttp(request, settings_.CaFile);
  // The server may reject a token before its expiry time. The request is repeated once at most; if
  // renewal is refused, the caller gets the 401 itself.
  if (r.Status == 401 && Refresh()) {
    request.Headers = headers;
    request.Headers.push_back("Authorization: Bearer " + tokens_.AccessToken);
    r = PerformHttp(request, settings_.CaFile);
  }
  return r;
}

}  // namespace cloud
