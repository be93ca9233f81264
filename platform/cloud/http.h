// One HTTPS request over libcurl: the peer's certificate and host name are verified, only https is
// spoken, redirects are not followed, and answers are bounded.
#pragma once

#include <string>
#include <vector>

namespace cloud {

struct THttpRequest {
  std::string Method = "GET";
  std::string Url;
  // "Name: value" lines.
  std::vector<std::string> Headers;
  std::string Body;
};

struct THttpResponse {
  long Status = 0;
  std::string ContentType;
  std::string Body;
  bool Ok() const { return Status >= 200 && Status < 300; }
};

// Answers larger than this are refused.
inline constexpr size_t kMaxHttpBody = 512u * 1024u * 1024u;

// Sends the request and returns the server's answer, whatever its status. Raises ECloudError when no
// answer arrives (the certificate not trusted, the server not reached, the address not https).
// caFile: the authorities to trust (PEM); the system's store when empty.
THttpResponse PerformHttp(const THttpRequest& request, const std::string& caFile, long timeoutSeconds = 120);

// Percent-encoding of everything but the unreserved characters.
std::string UrlEncode(const std::string& text);
// The value of a query parameter of a URL ("" when absent), percent-decoded.
std::string QueryValue(const std::string& url, const std::string& name);

}  // namespace cloud
