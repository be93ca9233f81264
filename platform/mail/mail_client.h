// POP3 receive and SMTP send. TLS is always verified (peer certificate and host name): ports 995
// (POP3) and 465 (SMTP) speak TLS from the first byte, every other port must switch to TLS with
// STARTTLS before a user name or password is sent, unless the account allows plain text.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace mail {

struct TMailServer {
  std::string Host;
  int Port = 0;
  std::string User;
  std::string Password;
  // Plain text allowed for this account: STARTTLS is used when the server offers it, and otherwise
  // the log-in goes unencrypted.
  bool AllowPlain = false;
  // Certificates of the authorities to trust (PEM); the system's store when empty.
  std::string CaFile;
  long TimeoutSeconds = 60;
  // The port that speaks TLS from the first byte; 0 for the standard one (995 POP3, 465 SMTP).
  int ImplicitPort = 0;
};

enum class TTlsMode { Implicit, StartTls, PlainAllowed };
// Implicit on the implicit port; otherwise STARTTLS required, or tried only when plain is allowed.
TTlsMode TlsModeFor(int port, int implicitPort, bool allowPlain);

class TPop3Client {
 public:
  explicit TPop3Client(TMailServer server);
  ~TPop3Client();
  TPop3Client(const TPop3Client&) = delete;
  TPop3Client& operator=(const TPop3Client&) = delete;

  // Logs in and lists the mailbox (count and size). Raises EMailError.
  void Connect();
  bool Connected() const { return connected_; }
  int MessageCount() const { return static_cast<int>(sizes_.size()); }
  int64_t MailboxSize() const { return mailboxSize_; }
  // The header block of message n (1-based).
  std::string RetrieveHeader(int n);
  // The whole message n.
  std::string Retrieve(int n);
  // Marks message n for deletion; the server removes it when the session ends (Disconnect).
  void Delete(int n);
  // Ends the session (QUIT).
  void Disconnect();

 private:
  std::string Perform(const std::string& path, const std::string& command, bool noBody);
  void CheckNumber(int n) const;

  TMailServer server_;
  void* curl_ = nullptr;
  bool connected_ = false;
  std::vector<int64_t> sizes_;
  int64_t mailboxSize_ = 0;
};

// Sends one message. authenticate: log in with the server's user and password (AUTH), which happens
// only over TLS unless plain text is allowed. Raises EMailError.
void SendMail(const TMailServer& server, bool authenticate, const std::string& from,
              const std::vector<std::string>& recipients, const std::string& message);

}  // namespace mail
