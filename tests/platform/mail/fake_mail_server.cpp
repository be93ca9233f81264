/*
 * Answers mail clients with scripted POP3 or SMTP replies from one background thread. Serve
 * accepts a connection and runs Session on it to the end before taking the next, so a second
 * client waits for the first. Session reads lines through a Conn, which switches from plain
 * sockets to TLS in place, and picks a reply by the command's first word. What arrives goes into
 * vectors guarded by mutex_, and the test's thread reads copies of them. stop_ ends both the
 * accept loop and a session waiting for input.
 */
#include "tests/platform/mail/fake_mail_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cctype>
#include <memory>
#include <set>

namespace mailtest {

namespace {

// One connection: plain at first, TLS once Upgrade succeeds.
class Conn {
 public:
  // Takes over the descriptor and closes it in the destructor. The options and the stop flag are
  // held by reference, so they must outlive the connection.
  Conn(int fd, const TFakeServerOptions& o, const std::atomic<bool>& stop)
      : fd_(fd), options_(o), stop_(stop) {}
  // The TLS shutdown still writes to the socket, so the descriptor is closed last.
  ~Conn() {
    if (ssl_) {
      SSL_shutdown(ssl_);
      SSL_free(ssl_);
    }
    if (ctx_) SSL_CTX_free(ctx_);
    ::close(fd_);
  }
  // False when the certificate or key cannot be loaded or the handshake fails; callers then drop
  // the connection. A failed handshake resets ssl_, so Tls() stays false and the destructor does
  // not shut down a session that never began.
  bool Upgrade() {
    ctx_ = SSL_CTX_new(TLS_server_method());
    if (!ctx_ || SSL_CTX_use_certificate_chain_file(ctx_, options_.CertFile.c_str()) != 1 ||
        SSL_CTX_use_PrivateKey_file(ctx_, options_.KeyFile.c_str(), SSL_FILETYPE_PEM) != 1)
      return false;
    ssl_ = SSL_new(ctx_);
    SSL_set_fd(ssl_, fd_);
    if (SSL_accept(ssl_) != 1) {
      SSL_free(ssl_);
      ssl_ = nullptr;
      return false;
    }
    // Plain bytes that came in behind the STARTTLS command are dropped, so they are not answered
    // as if they had arrived encrypted.
    buffer_.clear();
    return true;
  }
  bool Tls() const { return ssl_ != nullptr; }
  bool Send(const std::string& s) {
    if (ssl_) return SSL_write(ssl_, s.data(), static_cast<int>(s.size())) == static_cast<int>(s.size());
    // MSG_NOSIGNAL turns a write to a closed connection into an error; a SIGPIPE would end the
    // whole test program.
    return ::send(fd_, s.data(), s.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(s.size());
  }
  // A line without its CR LF; false at the end of the connection or after 10 s of silence.
  bool ReadLine(std::string& line) {
    for (int rounds = 0; rounds < 100000; ++rounds) {
      const size_t eol = buffer_.find('\n');
      if (eol != std::string::npos) {
        line = buffer_.substr(0, eol);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        buffer_.erase(0, eol + 1);
        return true;
      }
      // Bytes that OpenSSL has already decrypted do not show up in poll, so waiting on the socket
      // for them could last the full 10 s.
      if (!ssl_ || SSL_pending(ssl_) == 0) {
        pollfd p{fd_, POLLIN, 0};
        int waited = 0;
        // Waits in slices of 100 ms so that stop_ is noticed soon; a hundred empty slices make up
        // the limit.
        while (::poll(&p, 1, 100) == 0) {
          if (stop_ || (waited += 100) >= 10000) return false;
        }
      }
      char chunk[4096];
      const int n =
          ssl_ ? SSL_read(ssl_, chunk, sizeof chunk) : static_cast<int>(::recv(fd_, chunk, sizeof chunk, 0));
      // An unfinished line left in the buffer is lost with the connection.
      if (n <= 0) return false;
      buffer_.append(chunk, static_cast<size_t>(n));
    }
    return false;
  }

 private:
  int fd_;
  const TFakeServerOptions& options_;
  const std::atomic<bool>& stop_;
  SSL_CTX* ctx_ = nullptr;
  SSL* ssl_ = nullptr;
  // Bytes received beyond the last line returned; one read may bring several lines.
  std::string buffer_;
};

std::string Upper(std::string s) {
  // toupper is undefined for negative values, which a plain char above 127 may have.
  for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

// Ends every line with CR LF, including an unterminated last one, and doubles a leading dot, so
// ".x" goes out as "..x". Without that, a line holding a single dot would end the reply early; the
// caller adds the real closing dot.
std::string DotStuffed(const std::string& text) {
  std::string out;
  size_t pos = 0;
  while (pos < text.size()) {
    size_t eol = text.find('\n', pos);
    std::string line = text.substr(pos, eol == std::string::npos ? std::string::npos : eol - pos);
    pos = eol == std::string::npos ? text.size() : eol + 1;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (!line.empty() && line[0] == '.') line.insert(0, ".");
    out += line + "\r\n";
  }
  return out;
}

// With CR LF line ends the result keeps the last header's own line end: "A: b\r\n\r\nBody" gives
// "A: b\r\n". A message without a blank line is returned whole.
std::string HeaderBlock(const std::string& message) {
  size_t end = message.find("\r\n\r\n");
  if (end == std::string::npos) end = message.find("\n\n");
  return end == std::string::npos ? message : message.substr(0, end + 2);
}

}  // namespace

TFakeMailServer::TFakeMailServer(TFakeServerOptions options) : options_(std::move(options)) {
  listenFd_ = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // Port 0 lets the system choose a free one, which getsockname then reads back for Port().
  a.sin_port = 0;
  ::bind(listenFd_, reinterpret_cast<sockaddr*>(&a), sizeof a);
  ::listen(listenFd_, 8);
  socklen_t len = sizeof a;
  ::getsockname(listenFd_, reinterpret_cast<sockaddr*>(&a), &len);
  port_ = ntohs(a.sin_port);
  // Started last, in the body: Serve needs the listening socket, and mutex_ and the vectors are
  // declared after thread_, so a start from the initializer list would run before they exist.
  thread_ = std::thread([this] { Serve(); });
}

TFakeMailServer::~TFakeMailServer() {
  // The flag must be set before the join, or Serve would keep polling; the socket is closed only
  // once no thread uses it.
  stop_ = true;
  thread_.join();
  ::close(listenFd_);
}

void TFakeMailServer::Serve() {
  // At most 50 connections and as long as the test runs; each session ends on QUIT, a closed
  // connection or 10 s of silence.
  for (int accepted = 0; accepted < 50 && !stop_;) {
    pollfd p{listenFd_, POLLIN, 0};
    // Timeouts and failed accepts do not count toward the 50; they only bring the loop back to
    // check stop_.
    if (::poll(&p, 1, 100) <= 0) continue;
    const int fd = ::accept(listenFd_, nullptr, nullptr);
    if (fd < 0) continue;
    ++accepted;
    Session(fd);
  }
}

std::vector<std::string> TFakeMailServer::Commands() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return commands_;
}
// The prefix must be in upper case, because only the recorded command is converted: "USER ANN"
// finds "USER ann".
bool TFakeMailServer::Received(const std::string& verbPrefix) const {
  for (const std::string& c : Commands()) {
    if (Upper(c).rfind(verbPrefix, 0) == 0) return true;
  }
  return false;
}
std::vector<std::string> TFakeMailServer::Messages() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return messages_;
}
std::vector<std::string> TFakeMailServer::Recipients() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return recipients_;
}
std::vector<int> TFakeMailServer::Deleted() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return deleted_;
}

void TFakeMailServer::Session(int fd) {
  Conn c(fd, options_, stop_);
  if (options_.ImplicitTls && !c.Upgrade()) return;
  const bool pop = options_.Kind == TFakeServerOptions::Pop3;
  if (!c.Send(pop ? "+OK fake POP3 ready\r\n" : "220 fake ESMTP ready\r\n")) return;
  // Message numbers marked by DELE, sorted and without repeats. They belong to this session and
  // vanish if it ends without QUIT.
  std::set<int> marked;
  std::string line;
  while (c.ReadLine(line)) {
    {
      // The lock has its own block because branches below take the same mutex, which is not
      // recursive. The command is recorded before it is answered, so a client that has its reply
      // can already find it.
      std::lock_guard<std::mutex> lock(mutex_);
      commands_.push_back(line);
    }
    const std::string up = Upper(line);
    const std::string verb = up.substr(0, up.find(' '));
    // Cut from the line as sent, not from the upper-case copy, so addresses keep their case.
    const std::string arg =
        line.find(' ') == std::string::npos ? std::string() : line.substr(line.find(' ') + 1);
    if (pop) {
      const auto& box = options_.Messages;
      // Gives 0 for anything that is not a message in the box, so the conditions below use it as a
      // test too: with three messages, "RETR 4" falls through to -ERR. For "TOP 2 0", atoi stops
      // at the space and gives 2.
      auto number = [&](const std::string& s) {
        const int n = std::atoi(s.c_str());
        return n >= 1 && n <= static_cast<int>(box.size()) ? n : 0;
      };
      if (verb == "CAPA") {
        c.Send(std::string("+OK\r\nUSER\r\nTOP\r\n") +
               (options_.OfferStartTls && !c.Tls() ? "STLS\r\n" : "") + ".\r\n");
      } else if (verb == "STLS" && options_.OfferStartTls && !c.Tls()) {
        // The go-ahead must leave in plain text, before the handshake starts.
        c.Send("+OK begin TLS\r\n");
        if (!c.Upgrade()) return;
      } else if (verb == "USER" || verb == "PASS" || verb == "NOOP" || verb == "RSET") {
        c.Send("+OK\r\n");
      } else if (verb == "STAT") {
        size_t total = 0;
        for (const auto& m : box) total += m.size();
        c.Send("+OK " + std::to_string(box.size()) + " " + std::to_string(total) + "\r\n");
      } else if (verb == "LIST") {
        std::string out = "+OK\r\n";
        for (size_t i = 0; i < box.size(); ++i)
          out += std::to_string(i + 1) + " " + std::to_string(box[i].size()) + "\r\n";
        c.Send(out + ".\r\n");
      } else if (verb == "RETR" && number(arg)) {
        c.Send("+OK\r\n" + DotStuffed(box[static_cast<size_t>(number(arg) - 1)]) + ".\r\n");
      } else if (verb == "TOP" && number(arg)) {
        c.Send("+OK\r\n" + DotStuffed(HeaderBlock(box[static_cast<size_t>(number(arg) - 1)])) + ".\r\n");
      } else if (verb == "DELE" && number(arg)) {
        marked.insert(number(arg));
        c.Send("+OK\r\n");
      } else if (verb == "QUIT") {
        // The deletions are stored before the reply, so they are visible once the client has read
        // it.
        std::lock_guard<std::mutex> lock(mutex_);
        deleted_.insert(deleted_.end(), marked.begin(), marked.end());
        c.Send("+OK bye\r\n");
        return;
      } else {
        c.Send("-ERR\r\n");
      }
      continue;
    }
    if (verb == "EHLO" || verb == "HELO") {
      std::string out = "250-fake\r\n";
      if (options_.OfferStartTls && !c.Tls()) out += "250-STARTTLS\r\n";
      // Offered over plain text too, so a client that would log in unencrypted is seen doing so.
      out += "250-AUTH PLAIN LOGIN\r\n250 SIZE 100000000\r\n";
      c.Send(out);
    } else if (verb == "STARTTLS" && options_.OfferStartTls && !c.Tls()) {
      c.Send("220 go ahead\r\n");
      if (!c.Upgrade()) return;
    } else if (verb == "AUTH") {
      const std::string mech = Upper(arg.substr(0, arg.find(' ')));
      // LOGIN takes the name and the password as two separate lines, each after a 334. Neither is
      // checked.
      if (mech == "LOGIN") {
        std::string l;
        c.Send("334 VXNlcm5hbWU6\r\n");
        if (!c.ReadLine(l)) return;
        c.Send("334 UGFzc3dvcmQ6\r\n");
        if (!c.ReadLine(l)) return;
      } else if (arg.find(' ') == std::string::npos) {
        // The mechanism came without its data, so an empty 334 asks for it. Data sent along with
        // the command leaves nothing more to read.
        std::string l;
        c.Send("334 \r\n");
        if (!c.ReadLine(l)) return;
      }
      c.Send("235 authenticated\r\n");
    } else if (verb == "MAIL" || verb == "RSET" || verb == "NOOP") {
      c.Send("250 ok\r\n");
    } else if (verb == "RCPT") {
      {
        std::lock_guard<std::mutex> lock(mutex_);
        recipients_.push_back(arg);
      }
      c.Send("250 ok\r\n");
    } else if (verb == "DATA") {
      c.Send("354 end with .\r\n");
      std::string data, l;
      while (true) {
        if (!c.ReadLine(l)) return;
        // The end is tested before the extra dot is removed, so a sent ".." becomes a text line
        // "." and does not end the message.
        if (l == ".") break;
        if (!l.empty() && l[0] == '.') l.erase(0, 1);
        data += l + "\r\n";
      }
      {
        std::lock_guard<std::mutex> lock(mutex_);
        // Stored only after the closing dot, so a connection lost halfway leaves no message.
        messages_.push_back(data);
      }
      c.Send("250 queued\r\n");
    } else if (verb == "QUIT") {
      c.Send("221 bye\r\n");
      return;
    } else {
      c.Send("502 unknown\r\n");
    }
  }
}

}  // namespace mailtest
