// Authorisation of the program by the user's account (OAuth 2.0 for installed programs): the consent
// page opens in the user's browser, which returns to a loopback port with a code; the code is
// exchanged with a PKCE verifier. Tokens live in a file readable by the user alone and are refreshed
// when they expire.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/cloud/cloud_settings.h"
#include "platform/cloud/http.h"

namespace cloud {

struct TTokens {
  std::string AccessToken;
  std::string RefreshToken;
  // Seconds since 1970 after which the access token is no longer used (0: unknown, taken as valid).
  int64_t ExpiresAt = 0;
  // The permissions the tokens were granted (as the server says, else as they were asked for).
  std::vector<std::string> Scopes;
  bool Empty() const { return AccessToken.empty() && RefreshToken.empty(); }
};

// The token file: JSON, written atomically and owner-only (0600).
class TTokenFile {
 public:
  explicit TTokenFile(std::string path) : path_(std::move(path)) {}
  const std::string& Path() const { return path_; }
  // False when the file is missing or unreadable.
  bool Load(TTokens& tokens) const;
  void Save(const TTokens& tokens) const;
  void Remove() const;

 private:
  std::string path_;
};

// A list of permissions as the sign-in sends and the server answers it (separated by blanks), and back.
std::vector<std::string> SplitScopes(const std::string& text);
std::string JoinScopes(const std::vector<std::string>& scopes);

// A PKCE code verifier: 64 characters of the unreserved set from the system's random source.
std::string MakeCodeVerifier();
// Its S256 challenge: base64url of SHA-256, without padding.
std::string CodeChallengeS256(const std::string& verifier);
// Base64url without padding, and its reverse (false when the text is not base64url).
std::string Base64UrlEncode(const std::string& bytes);
bool Base64UrlDecode(const std::string& text, std::string& bytes);

class TOAuthClient {
 public:
  // scopes: the full scope texts asked for. tokenFile: where the tokens are kept.
  TOAuthClient(TCloudSettings settings, std::vector<std::string> scopes, std::string tokenFile);

  const TCloudSettings& Settings() const { return settings_; }
  const std::vector<std::string>& Scopes() const { return scopes_; }
  bool HasClientId() const;
  // Reads the token file; true when it held tokens granted every permission this client asks for
  // (tokens of another sign-in with fewer permissions are not taken: the user signs in again).
  bool LoadTokens();
  bool HasTokens() const { return !tokens_.Empty(); }
  const TTokens& Tokens() const { return tokens_; }
  // Forgets the tokens and removes the token file.
  void ClearTokens();

  // Listens on 127.0.0.1:port (0: any free port), hands the consent page's address to openBrowser,
  // waits for the browser to come back with a code (keepWaiting is asked about every 100 ms; false
  // or timeoutMs elapsed cancels), exchanges it and saves the tokens. Raises ECloudError.
  void Authorize(int port, const std::function<void(const std::string& url)>& openBrowser,
                 const std::function<bool()>& keepWaiting, int timeoutMs);
  // A new access token from the refresh token; false when there is none or the server refuses it.
  // Raises ECloudError when the server cannot be reached.
  bool Refresh();
  // A call with the access token: refreshed first when it has expired, and once more (then the call
  // repeated once) when the service answers 401.
  THttpResponse Call(THttpRequest request);

  // The clock (seconds since 1970); tests set it.
  std::function<int64_t()> Now;

 private:
  THttpResponse TokenRequest(const std::string& form);
  void TakeTokenAnswer(const THttpResponse& r, const char* what);

  TCloudSettings settings_;
  std::vector<std::string> scopes_;
  TTokenFile file_;
  TTokens tokens_;
};

// Raises ECloudError for an answer outside 200-299: what failed, the status and the service's short
// status word (never the free text of the answer).
void CheckAnswer(const THttpResponse& r, const std::string& what);

}  // namespace cloud
