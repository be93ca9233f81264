/*
 * Receives mail over POP3 and sends it over SMTP through libcurl. A TPop3Client holds one curl
 * handle from Connect to Disconnect, and its requests go through Perform, which sets the options
 * anew and returns the answer as a string. Connect comes first, since message numbers are checked
 * against the list it reads. SendMail uses a handle of its own for one message. Both share the TLS
 * choice, the common options and the turning of curl errors into EMailError.
 */
#include "platform/mail/mail_client.h"

#include <curl/curl.h>

#include <algorithm>
#include <cstdio>
#include <mutex>
#include <utility>

#include "platform/mail/mail_error.h"

namespace mail {

namespace {

constexpr size_t kMaxResponse = 256u * 1024u * 1024u;

// Process-wide set-up that has to precede curl_easy_init; call_once keeps it to one run when
// several threads arrive together.
void GlobalInit() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

struct Sink {
  std::string Data;
  bool Overflow = false;
};

// Called by curl for each block received. Returning less than was offered aborts the transfer, and
// the flag lets Perform tell this from a network error.
size_t WriteToSink(char* ptr, size_t size, size_t count, void* user) {
  auto* sink = static_cast<Sink*>(user);
  const size_t n = size * count;
  if (sink->Data.size() + n > kMaxResponse) {
    sink->Overflow = true;
    return 0;
  }
  sink->Data.append(ptr, n);
  return n;
}

struct Source {
  const std::string* Data;
  size_t Pos = 0;
};

// Hands out the next piece: 100 bytes with a 64-byte buffer go out as 64 and 36. A return of 0
// means the end of the data to curl.
size_t ReadFromSource(char* buffer, size_t size, size_t count, void* user) {
  auto* src = static_cast<Source*>(user);
  const size_t n = std::min(size * count, src->Data->size() - src->Pos);
  std::copy_n(src->Data->data() + src->Pos, n, buffer);
  src->Pos += n;
  return n;
}

// Without brackets the colons would run into the one before the port: ::1 becomes [::1], then
// [::1]:995.
std::string UrlHost(const std::string& host) {
  // An IPv6 literal goes in brackets.
  if (host.find(':') != std::string::npos && host.front() != '[') return "[" + host + "]";
  return host;
}

void SetCommon(CURL* c, const TMailServer& s, TTlsMode mode, const char* protocols, char* errbuf) {
  curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(c, CURLOPT_ERRORBUFFER, errbuf);
  curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, protocols);
  curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT, 20L);
  curl_easy_setopt(c, CURLOPT_TIMEOUT, s.TimeoutSeconds);
  curl_easy_setopt(c, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(c, CURLOPT_SSL_VERIFYHOST, 2L);
  if (!s.CaFile.empty()) curl_easy_setopt(c, CURLOPT_CAINFO, s.CaFile.c_str());
  // Matters where the connection starts in plain text: CURLUSESSL_ALL gives up with
  // CURLE_USE_SSL_FAILED when STARTTLS is not offered, CURLUSESSL_TRY carries on unencrypted.
  curl_easy_setopt(
      c, CURLOPT_USE_SSL,
      mode == TTlsMode::PlainAllowed ? static_cast<long>(CURLUSESSL_TRY) : static_cast<long>(CURLUSESSL_ALL));
}

[[noreturn]] void Fail(const char* what, const TMailServer& s, CURLcode code, const char* errbuf) {
  std::string why;
  switch (code) {
    case CURLE_USE_SSL_FAILED:
      why =
          "the server does not offer an encrypted connection (STARTTLS), so the user name and password were "
          "not sent. Use the secure port, or allow plain text for this account if the network is trusted";
      break;
    case CURLE_PEER_FAILED_VERIFICATION:
      why = "the server's certificate could not be verified, so nothing was sent to it";
      break;
    case CURLE_SSL_CONNECT_ERROR:
      why = "the secure connection could not be made, so nothing was sent to the server";
      break;
    case CURLE_LOGIN_DENIED:
      why = "the server refused the user name or password";
      break;
    case CURLE_COULDNT_CONNECT:
    case CURLE_COULDNT_RESOLVE_HOST:
      why = "the server could not be reached";
      break;
    default:
      why = curl_easy_strerror(code);
      break;
  }
  std::string text =
      std::string(what) + " " + s.Host + ":" + std::to_string(s.Port) + " failed: " + why + ".";
  if (errbuf && errbuf[0]) text += " (" + std::string(errbuf) + ")";
  throw EMailError(text);
}

}  // namespace

// The port decides first, so allowPlain has no effect on the implicit one. With implicitPort 995,
// port 110 gives StartTls, or PlainAllowed if plain text is allowed.
TTlsMode TlsModeFor(int port, int implicitPort, bool allowPlain) {
  if (port == implicitPort) return TTlsMode::Implicit;
  return allowPlain ? TTlsMode::PlainAllowed : TTlsMode::StartTls;
}

TPop3Client::TPop3Client(TMailServer server) : server_(std::move(server)) {}

TPop3Client::~TPop3Client() { Disconnect(); }

// One request within the session the handle keeps open. Without a command curl chooses by the
// path: empty lists the mailbox, "3" retrieves message 3. A command replaces that choice and the
// path is appended, so "DELE" with "3" sends DELE 3. noBody tells curl to expect no text after the
// status line.
std::string TPop3Client::Perform(const std::string& path, const std::string& command, bool noBody) {
  if (!curl_) throw EMailError("The POP3 client is not connected.");
  CURL* c = static_cast<CURL*>(curl_);
  const TTlsMode mode =
      TlsModeFor(server_.Port, server_.ImplicitPort ? server_.ImplicitPort : 995, server_.AllowPlain);
  const std::string url = std::string(mode == TTlsMode::Implicit ? "pop3s://" : "pop3://") +
                          UrlHost(server_.Host) + ":" + std::to_string(server_.Port) + "/" + path;
  char errbuf[CURL_ERROR_SIZE] = {};
  Sink sink;
  SetCommon(c, server_, mode, "pop3,pop3s", errbuf);
  curl_easy_setopt(c, CURLOPT_URL, url.c_str());
  curl_easy_setopt(c, CURLOPT_USERNAME, server_.User.c_str());
  curl_easy_setopt(c, CURLOPT_PASSWORD, server_.Password.c_str());
  // Options stay on the handle, so null has to clear the command of the previous request.
  curl_easy_setopt(c, CURLOPT_CUSTOMREQUEST, command.empty() ? nullptr : command.c_str());
  curl_easy_setopt(c, CURLOPT_NOBODY, noBody ? 1L : 0L);
  curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, WriteToSink);
  curl_easy_setopt(c, CURLOPT_WRITEDATA, &sink);
  const CURLcode rc = curl_easy_perform(c);
  // errbuf ends with this call while the handle lives on, so curl must not keep its address.
  curl_easy_setopt(c, CURLOPT_ERRORBUFFER, nullptr);
  // Tested before rc, because the refused block also makes curl report a write error that would
  // hide the reason.
  if (sink.Overflow) throw EMailError("The POP3 server sent more than the program accepts for one message.");
  if (rc != CURLE_OK) {
    connected_ = false;
    Fail("Receiving mail from", server_, rc, errbuf);
  }
  return std::move(sink.Data);
}

// Ends an earlier session and drops its list. If the log-in fails, Perform throws before
// connected_ is set, and the handle stays until the next Disconnect.
void TPop3Client::Connect() {
  Disconnect();
  GlobalInit();
  curl_ = curl_easy_init();
  if (!curl_) throw EMailError("The mail library could not be started.");
  sizes_.clear();
  mailboxSize_ = 0;
  const std::string list = Perform(std::string(), std::string(), false);
  connected_ = true;
  size_t pos = 0;
  while (pos < list.size()) {
    size_t eol = list.find('\n', pos);
    if (eol == std::string::npos) eol = list.size();
    const std::string line = list.substr(pos, eol - pos);
    pos = eol + 1;
    long long number = 0, size = 0;
    // Lines without two numbers are passed over. "1 1200" and "2 340" give two entries and a
    // mailboxSize_ of 1540.
    if (std::sscanf(line.c_str(), "%lld %lld", &number, &size) == 2 && number > 0 && size >= 0) {
      sizes_.push_back(size);
      mailboxSize_ += size;
    }
    if (sizes_.size() > 1000000) break;
  }
}

// Valid numbers run from 1 to the count read by Connect; Delete leaves that count alone.
void TPop3Client::CheckNumber(int n) const {
  if (n < 1 || n > MessageCount())
    throw EMailError("There is no message " + std::to_string(n) + " on the server.");
}

std::string TPop3Client::RetrieveHeader(int n) {
  CheckNumber(n);
  // TOP with 0 asks for the header and no body lines. The number is already in the command, so the
  // path stays empty.
  return Perform(std::string(), "TOP " + std::to_string(n) + " 0", false);
}

std::string TPop3Client::Retrieve(int n) {
  CheckNumber(n);
  return Perform(std::to_string(n), std::string(), false);
}

void TPop3Client::Delete(int n) {
  CheckNumber(n);
  Perform(std::to_string(n), "DELE", true);
}

// May be called repeatedly. The sizes stay readable afterwards, but a retrieval then fails in
// Perform because curl_ is null.
void TPop3Client::Disconnect() {
  if (curl_) curl_easy_cleanup(static_cast<CURL*>(curl_));  // sends QUIT on the open connection
  curl_ = nullptr;
  connected_ = false;
}

// Checks the addresses before opening anything, then sets up the handle and lets curl run the
// dialogue. The envelope comes from `from` and `recipients` alone; the headers inside `message`
// are not consulted.
void SendMail(const TMailServer& server, bool authenticate, const std::string& from,
              const std::vector<std::string>& recipients, const std::string& message) {
  if (recipients.empty()) throw EMailError("The message has no recipient.");
  // An address never carries a command of its own into the dialogue.
  auto checkAddress = [](const std::string& a) {
    // Expects the bare address, as the angle brackets are added below. NUL needs a search of its
    // own because find_first_of ends its set at the terminating zero.
    if (a.empty() || a.find_first_of("\r\n<> \t", 0) != std::string::npos ||
        a.find('\0') != std::string::npos) {
      // Said with its control characters written out: a NUL would end the message, a line break split it.
      std::string shown;
      for (const char c : a) {
        if (static_cast<unsigned char>(c) < 0x20) {
          char code[8];
          std::snprintf(code, sizeof code, "\\x%02X", static_cast<unsigned>(static_cast<unsigned char>(c)));
          shown += code;
        } else {
          shown += c;
        }
      }
      throw EMailError("\"" + shown + "\" is not a valid e-mail address.");
    }
  };
  checkAddress(from);
  for (const std::string& r : recipients) checkAddress(r);
  GlobalInit();
  std::unique_ptr<CURL, void (*)(CURL*)> c(curl_easy_init(), curl_easy_cleanup);
  if (!c) throw EMailError("The mail library could not be started.");
  const TTlsMode mode =
      TlsModeFor(server.Port, server.ImplicitPort ? server.ImplicitPort : 465, server.AllowPlain);
  const std::string url = std::string(mode == TTlsMode::Implicit ? "smtps://" : "smtp://") +
                          UrlHost(server.Host) + ":" + std::to_string(server.Port);
  char errbuf[CURL_ERROR_SIZE] = {};
  SetCommon(c.get(), server, mode, "smtp,smtps", errbuf);
  curl_easy_setopt(c.get(), CURLOPT_URL, url.c_str());
  if (authenticate) {
    curl_easy_setopt(c.get(), CURLOPT_USERNAME, server.User.c_str());
    curl_easy_setopt(c.get(), CURLOPT_PASSWORD, server.Password.c_str());
  }
  const std::string mailFrom = "<" + from + ">";
  curl_easy_setopt(c.get(), CURLOPT_MAIL_FROM, mailFrom.c_str());
  curl_slist* rcpt = nullptr;
  for (const std::string& r : recipients) {
    const std::string addr = "<" + r + ">";
    // curl copies the text, so addr may go. On failure it returns null and the old list still has
    // to be freed, hence the separate variable.
    curl_slist* next = curl_slist_append(rcpt, addr.c_str());
    if (!next) {
      curl_slist_free_all(rcpt);
      throw EMailError("Out of memory while addressing the message.");
    }
    rcpt = next;
  }
  // curl keeps just the pointer to the list, so the list has to outlive the transfer.
  std::unique_ptr<curl_slist, void (*)(curl_slist*)> rcptGuard(rcpt, curl_slist_free_all);
  curl_easy_setopt(c.get(), CURLOPT_MAIL_RCPT, rcpt);
  Source src{&message};
  curl_easy_setopt(c.get(), CURLOPT_READFUNCTION, ReadFromSource);
  curl_easy_setopt(c.get(), CURLOPT_READDATA, &src);
  curl_easy_setopt(c.get(), CURLOPT_UPLOAD, 1L);
  curl_easy_setopt(c.get(), CURLOPT_INFILESIZE_LARGE, static_cast<curl_off_t>(message.size()));
  const CURLcode rc = curl_easy_perform(c.get());
  if (rc != CURLE_OK) Fail("Sending mail through", server, rc, errbuf);
}

}  // namespace mail
