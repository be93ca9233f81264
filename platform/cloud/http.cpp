/*
 * Carries out single blocking HTTPS requests with libcurl and holds the URL helpers the service
 * clients build on. PerformHttp sets up a fresh handle per call, collects the body in a TSink
 * through WriteToSink, and either returns the answer or throws ECloudError, with Fail wording the
 * transport errors. An HTTP error status is not a failure here; callers judge it themselves.
 * UrlEncode and QueryValue handle the two directions of query text.
 */
#include "platform/cloud/http.h"

#include <curl/curl.h>

#include <algorithm>
#include <cctype>
#include <mutex>

#include "platform/cloud/cloud_error.h"
#include "platform/rtl/convert.h"

namespace cloud {

namespace {

// call_once makes concurrent first callers wait until libcurl's process-wide setup has finished.
void GlobalInit() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// Overflow tells a stop at the size limit apart from other transfer errors, since libcurl reports
// just a failed write.
struct TSink {
  std::string Data;
  bool Overflow = false;
};

size_t WriteToSink(char* ptr, size_t size, size_t count, void* user) {
  auto* sink = static_cast<TSink*>(user);
  const size_t n = size * count;
  if (sink->Data.size() + n > kMaxHttpBody) {
    sink->Overflow = true;
    // Returning fewer bytes than were offered makes libcurl abort the transfer. A body of exactly
    // kMaxHttpBody bytes still passes.
    return 0;
  }
  sink->Data.append(ptr, n);
  return n;
}

// Keeps a port if there is one. With "://" at 5 and the next "/" at 17, the 9 characters from 8 on
// are returned.
std::string HostOf(const std::string& url) {
  const size_t start = url.find("://");
  if (start == std::string::npos) return url;
  const size_t end = url.find_first_of("/?#", start + 3);
  return url.substr(start + 3, end == std::string::npos ? std::string::npos : end - start - 3);
}

[[noreturn]] void Fail(const std::string& url, CURLcode code) {
  std::string why;
  switch (code) {
    case CURLE_PEER_FAILED_VERIFICATION:
      why = "its certificate could not be verified, so nothing was sent to it";
      break;
    case CURLE_SSL_CONNECT_ERROR:
      why = "the secure connection could not be made, so nothing was sent to it";
      break;
    case CURLE_SSL_CACERT_BADFILE:
      why = "the file of trusted certificates could not be read, so nothing was sent";
      break;
    case CURLE_UNSUPPORTED_PROTOCOL:
      why = "only https addresses are used, so nothing was sent";
      break;
    case CURLE_COULDNT_CONNECT:
    case CURLE_COULDNT_RESOLVE_HOST:
      why = "it could not be reached";
      break;
    case CURLE_OPERATION_TIMEDOUT:
      why = "it did not answer in time";
      break;
    default:
      why = curl_easy_strerror(code);
      break;
  }
  // Only the host: a URL's path and query may carry names the user did not mean to show.
  throw ECloudError("The connection to " + HostOf(url) + " failed: " + why + ".");
}

}  // namespace

THttpResponse PerformHttp(const THttpRequest& request, const std::string& caFile, long timeoutSeconds) {
  GlobalInit();
  CURL* c = curl_easy_init();
  if (!c) throw ECloudError("The network library could not be started.");
  // Frees the header list and the handle on the throwing paths as well as on return.
  struct TCleanup {
    CURL* C;
    curl_slist* Headers = nullptr;
    ~TCleanup() {
      curl_slist_free_all(Headers);
      curl_easy_cleanup(C);
    }
  } cleanup{c};
  TSink sink;
  // Keeps libcurl from using signals for its timeouts, which would disturb a program with several
  // threads.
  curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(c, CURLOPT_URL, request.Url.c_str());
  curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "https");
  // A redirect comes back as its 3xx status, so the headers, which may hold an access token, are
  // not carried on to another address.
  curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 0L);
  curl_easy_setopt(c, CURLOPT_SSL_VERIFYPEER, 1L);
  // The value 2 requires the certificate to match the host name.
  curl_easy_setopt(c, CURLOPT_SSL_VERIFYHOST, 2L);
  if (!caFile.empty()) curl_easy_setopt(c, CURLOPT_CAINFO, caFile.c_str());
  curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT, 20L);
  // Bounds the whole transfer, connecting included, so a large body must also arrive within it.
  curl_easy_setopt(c, CURLOPT_TIMEOUT, timeoutSeconds);
  curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, WriteToSink);
  curl_easy_setopt(c, CURLOPT_WRITEDATA, &sink);
  for (const std::string& h : request.Headers)
    cleanup.Headers = curl_slist_append(cleanup.Headers, h.c_str());
  // No "Expect: 100-continue" round trip before a body.
  cleanup.Headers = curl_slist_append(cleanup.Headers, "Expect:");
  // libcurl does not copy the list; it has to live until the transfer is done, which cleanup sees
  // to.
  curl_easy_setopt(c, CURLOPT_HTTPHEADER, cleanup.Headers);
  if (request.Method == "GET") {
    curl_easy_setopt(c, CURLOPT_HTTPGET, 1L);
  } else {
    // POSTFIELDS below already implies POST; other methods replace the verb by name.
    if (request.Method != "POST") curl_easy_setopt(c, CURLOPT_CUSTOMREQUEST, request.Method.c_str());
    // A DELETE without a body skips the body options, while an empty POST still sends a length of
    // 0.
    if (request.Method != "DELETE" || !request.Body.empty()) {
      curl_easy_setopt(c, CURLOPT_POSTFIELDS, request.Body.data());
      // The explicit size lets the body contain zero bytes. The data itself is not copied, so
      // request must outlive the transfer.
      curl_easy_setopt(c, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(request.Body.size()));
    }
  }
  const CURLcode rc = curl_easy_perform(c);
  // Tested before rc, because the abort from WriteToSink would otherwise be reported as a general
  // write error.
  if (sink.Overflow)
    throw ECloudError("The server at " + HostOf(request.Url) + " sent more than the program accepts.");
  if (rc != CURLE_OK) Fail(request.Url, rc);
  THttpResponse r;
  curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &r.Status);
  char* type = nullptr;
  // The text belongs to the handle and is copied before cleanup; it is null when the server sent
  // no such header.
  if (curl_easy_getinfo(c, CURLINFO_CONTENT_TYPE, &type) == CURLE_OK && type) r.ContentType = type;
  r.Body = std::move(sink.Data);
  return r;
}

std::string UrlEncode(const std::string& text) {
  static const char* hex = "0123456789ABCDEF";
  std::string out;
  // Unsigned, so that bytes above 127 give a valid index into hex: 0xC3 becomes %C3, from 12 and
  // 3.
  for (unsigned char ch : text) {
    if (std::isalnum(ch) || ch == '-' || ch == '.' || ch == '_' || ch == '~') {
      out += static_cast<char>(ch);
    } else {
      out += '%';
      out += hex[ch >> 4];
      out += hex[ch & 15];
    }
  }
  return out;
}

namespace {

// Turns "a%2Fb+c" into "a/b c", as 2 * 16 + 15 is 47, the slash. A "%" without two hex digits
// after it is kept as it is.
std::string UrlDecode(const std::string& text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '+') {
      out += ' ';
    } else if (text[i] == '%' && i + 2 < text.size() && rtl::HexDigitValue(text[i + 1]) >= 0 &&
               rtl::HexDigitValue(text[i + 2]) >= 0) {
      out += static_cast<char>(rtl::HexDigitValue(text[i + 1]) * 16 + rtl::HexDigitValue(text[i + 2]));
      i += 2;
    } else {
      out += text[i];
    }
  }
  return out;
}

}  // namespace

std::string QueryValue(const std::string& url, const std::string& name) {
  const size_t q = url.find('?');
  if (q == std::string::npos) return {};
  size_t pos = q + 1;
  // A fragment is not part of the query. Without a "#", find gives npos and min picks the length.
  const size_t end = std::min(url.size(), url.find('#'));
  while (pos < end) {
    size_t amp = url.find('&', pos);
    if (amp == std::string::npos || amp > end) amp = end;
    const std::string pair = url.substr(pos, amp - pos);
    const size_t eq = pair.find('=');
    // Decoding happens after the split, so an encoded "&" inside a value does not end it. The
    // first matching name wins.
    if (UrlDecode(pair.substr(0, eq)) == name)
      return eq == std::string::npos ? "" : UrlDecode(pair.substr(eq + 1));
    pos = amp + 1;
  }
  return {};
}

}  // namespace cloud
