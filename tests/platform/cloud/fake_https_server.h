// A fake HTTPS server on 127.0.0.1: one connection at a time, one request per connection, every
// request recorded and answered by a handler.
#pragma once

#include <atomic>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace cloudtest {

struct TRecordedRequest {
  std::string Method;
  std::string Target;                          // path and query as sent
  std::map<std::string, std::string> Headers;  // names in lower case
  std::string Body;
  std::string Path() const { return Target.substr(0, Target.find('?')); }
};

struct TFakeResponse {
  int Status = 200;
  std::string ContentType = "application/json";
  std::string Body;
};

class TFakeHttpsServer {
 public:
  using THandler = std::function<TFakeResponse(const TRecordedRequest&)>;
  TFakeHttpsServer(std::string certFile, std::string keyFile, THandler handler);
  ~TFakeHttpsServer();
  TFakeHttpsServer(const TFakeHttpsServer&) = delete;
  TFakeHttpsServer& operator=(const TFakeHttpsServer&) = delete;

  int Port() const { return port_; }
  std::string Url() const { return "https://127.0.0.1:" + std::to_string(port_); }
  std::vector<TRecordedRequest> Requests() const;
  // Connections accepted, whether or not a request followed.
  int Connections() const { return connections_; }

 private:
  void Serve();
  void Session(int fd);

  std::string cert_, key_;
  THandler handler_;
  int listenFd_ = -1;
  int port_ = 0;
  std::atomic<bool> stop_{false};
  std::atomic<int> connections_{0};
  std::thread thread_;
  mutable std::mutex mutex_;
  std::vector<TRecordedRequest> requests_;
};

}  // namespace cloudtest
