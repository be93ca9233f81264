/*
 * Runs a small TLS server on a background thread so that a real HTTPS client can be driven by
 * tests. The constructor opens a loopback port and starts Serve, which accepts a connection and
 * passes it to Session; Session does the handshake, reads and records one request, calls the
 * handler and writes its answer. Connections take turns on that single thread, so a handler that
 * blocks holds up the next client. The list of requests is guarded by a mutex because other
 * threads may ask for it meanwhile.
 */
#include "tests/platform/cloud/fake_https_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <openssl/ssl.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>

namespace cloudtest {

TFakeHttpsServer::TFakeHttpsServer(std::string certFile, std::string keyFile, THandler handler)
    : cert_(std::move(certFile)), key_(std::move(keyFile)), handler_(std::move(handler)) {
  listenFd_ = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ::bind(listenFd_, reinterpret_cast<sockaddr*>(&a), sizeof a);
  ::listen(listenFd_, 16);
  // The port was left at zero, so the kernel picked a free one; it must be read back before Port
  // and Url can name it.
  socklen_t len = sizeof a;
  ::getsockname(listenFd_, reinterpret_cast<sockaddr*>(&a), &len);
  port_ = ntohs(a.sin_port);
  thread_ = std::thread([this] { Serve(); });
}

TFakeHttpsServer::~TFakeHttpsServer() {
  // Serve checks the flag between polls of 50 ms, so the join is short when idle but waits for a
  // session in progress. The socket is closed only after the thread that uses it has ended.
  stop_ = true;
  thread_.join();
  ::close(listenFd_);
}

std::vector<TRecordedRequest> TFakeHttpsServer::Requests() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return requests_;
}

void TFakeHttpsServer::Serve() {
  while (!stop_) {
    pollfd p{listenFd_, POLLIN, 0};
    if (::poll(&p, 1, 50) <= 0) continue;
    const int fd = ::accept(listenFd_, nullptr, nullptr);
    if (fd < 0) continue;
    ++connections_;
    Session(fd);
    ::close(fd);
  }
}

void TFakeHttpsServer::Session(int fd) {
  SSL_CTX* ctx = SSL_CTX_new(TLS_server_method());
  if (!ctx) return;
  SSL* ssl = nullptr;
  auto done = [&] {
    if (ssl) {
      SSL_shutdown(ssl);
      SSL_free(ssl);
    }
    SSL_CTX_free(ctx);
  };
  if (SSL_CTX_use_certificate_chain_file(ctx, cert_.c_str()) != 1 ||
      SSL_CTX_use_PrivateKey_file(ctx, key_.c_str(), SSL_FILETYPE_PEM) != 1) {
    done();
    return;
  }
  ssl = SSL_new(ctx);
  SSL_set_fd(ssl, fd);
  // SSL_shutdown must not follow a failed handshake, so the object is freed here and the pointer
  // cleared to make done skip it.
  if (SSL_accept(ssl) != 1) {
    SSL_free(ssl);
    ssl = nullptr;
    done();
    return;
  }
  std::string data;
  char chunk[16384];
  size_t headerEnd = std::string::npos;
  size_t want = 0;
  // Silence is limited to 200 polls of 50 ms, about 10 seconds in total; arriving data does not
  // reset the count.
  for (int idle = 0; idle < 200;) {
    if (headerEnd != std::string::npos && data.size() >= headerEnd + 4 + want) break;
    // Bytes already decrypted inside the SSL object do not make the socket readable, so polling
    // then could wait for data that is already here.
    if (SSL_pending(ssl) == 0) {
      pollfd p{fd, POLLIN, 0};
      if (::poll(&p, 1, 50) <= 0) {
        ++idle;
        continue;
      }
    }
    const int n = SSL_read(ssl, chunk, sizeof chunk);
    if (n <= 0) break;
    data.append(chunk, static_cast<size_t>(n));
    if (headerEnd == std::string::npos && (headerEnd = data.find("\r\n\r\n")) != std::string::npos) {
      std::string lower = data.substr(0, headerEnd);
      for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
      const size_t cl = lower.find("\r\ncontent-length:");
      if (cl != std::string::npos) want = std::strtoull(lower.c_str() + cl + 17, nullptr, 10);
    }
  }
  if (headerEnd == std::string::npos) {
    done();
    return;
  }
  TRecordedRequest req;
  const std::string head = data.substr(0, headerEnd);
  const size_t lineEnd = head.find("\r\n");
  const std::string line = head.substr(0, lineEnd);
  req.Method = line.substr(0, line.find(' '));
  const size_t t0 = line.find(' ') + 1;
  req.Target = line.substr(t0, line.find(' ', t0) - t0);
  size_t pos = lineEnd == std::string::npos ? head.size() : lineEnd + 2;
  while (pos < head.size()) {
    size_t e = head.find("\r\n", pos);
    if (e == std::string::npos) e = head.size();
    const std::string h = head.substr(pos, e - pos);
    const size_t colon = h.find(':');
    if (colon != std::string::npos) {
      std::string name = h.substr(0, colon);
      for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
      std::string value = h.substr(colon + 1);
      while (!value.empty() && value.front() == ' ') value.erase(0, 1);
      req.Headers[name] = value;
    }
    pos = e + 2;
  }
  req.Body = data.substr(headerEnd + 4, want);
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // Recorded before the answer is sent, so a client that has its answer finds its request
    // listed. The lock is released before the handler runs, which may therefore call Requests
    // itself.
    requests_.push_back(req);
  }
  const TFakeResponse r = handler_(req);
  const std::string out = "HTTP/1.1 " + std::to_string(r.Status) + " X\r\nContent-Type: " + r.ContentType +
                          "\r\nContent-Length: " + std::to_string(r.Body.size()) +
                          "\r\nConnection: close\r\n\r\n" + r.Body;
  for (size_t sent = 0; sent < out.size();) {
    const int n =
        SSL_write(ssl, out.data() + sent, static_cast<int>(std::min<size_t>(out.size() - sent, 1 << 20)));
    if (n <= 0) break;
    sent += static_cast<size_t>(n);
  }
  done();
}

}  // namespace cloudtest
