// Fake POP3 and SMTP servers on 127.0.0.1 for the mail tests: TLS from the first byte, STARTTLS on
// request, or plain only; they record every command they receive.
#pragma once

#include <atomic>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace mailtest {

struct TFakeServerOptions {
  enum TKind { Pop3, Smtp } Kind = Pop3;
  bool ImplicitTls = false;
  bool OfferStartTls = true;
  std::string CertFile, KeyFile;
  // POP3: the mailbox, message 1 first.
  std::vector<std::string> Messages;
};

class TFakeMailServer {
 public:
  explicit TFakeMailServer(TFakeServerOptions options);
  ~TFakeMailServer();
  int Port() const { return port_; }
  // Every command received, as sent (passwords included, so tests can see none was sent).
  std::vector<std::string> Commands() const;
  bool Received(const std::string& verbPrefix) const;
  // SMTP: each message's text after DATA (dot-stuffing undone); its RCPT TO addresses.
  std::vector<std::string> Messages() const;
  std::vector<std::string> Recipients() const;
  // POP3: message numbers deleted by a session that ended with QUIT.
  std::vector<int> Deleted() const;

 private:
  void Serve();
  void Session(int fd);

  TFakeServerOptions options_;
  int listenFd_ = -1;
  int port_ = 0;
  std::atomic<bool> stop_{false};
  std::thread thread_;
  mutable std::mutex mutex_;
  std::vector<std::string> commands_, messages_, recipients_;
  std::vector<int> deleted_;
};

}  // namespace mailtest
