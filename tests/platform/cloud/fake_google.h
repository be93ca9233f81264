// A fake of the token endpoint and the mail, storage and spreadsheet calls the program makes, on a
// fake HTTPS server; the browser's part of a sign-in is played by SignInBrowser.
#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/cloud/cloud_settings.h"
#include "tests/platform/cloud/fake_https_server.h"

namespace cloudtest {

struct TFakeFile {
  std::string Id, Name, MimeType, Parent;
  std::string Bytes;
};

struct TFakeSheet {
  std::string Title = "Sheet1";
  int RowCount = 1000, ColumnCount = 26;
  std::vector<std::vector<std::string>> Values;
};

class TFakeGoogle {
 public:
  // rogue: serve with the certificate of an authority the client does not trust.
  explicit TFakeGoogle(bool rogue = false);
  ~TFakeGoogle();

  // Settings pointing every address at this fake, with the test authority trusted.
  cloud::TCloudSettings Settings() const;
  // Every permission the fake knows (each call needs one of them; see Handle).
  std::vector<std::string> AllScopes() const;
  const TFakeHttpsServer& Server() const { return *server_; }
  std::vector<TRecordedRequest> Requests() const { return server_->Requests(); }
  // The requests to paths starting with prefix.
  std::vector<TRecordedRequest> RequestsTo(const std::string& prefix) const;

  // Plays the browser: checks the consent page's address, makes a code for its challenge and calls
  // the redirect address with it (on a thread; Join waits for it).
  void SignInBrowser(const std::string& url);
  void JoinBrowser();
  // The server forgets every access token it gave.
  void RevokeAccessTokens() {
    std::lock_guard<std::mutex> lock(mutex_);
    validTokens_.clear();
  }

  // --- state, changed by tests before the calls (guarded by Lock) ---
  std::mutex& Lock() { return mutex_; }
  // The permissions asked for by the last consent page the browser was shown.
  std::vector<std::string> LastAskedScopes;
  // Calls refused because the token lacked the permission they need.
  int ScopeRefusals = 0;
  std::string ClientId = "test-client";
  int ExpiresIn = 3600;
  std::string LastAccessToken, LastRefreshToken;
  int TokenCalls = 0, RefreshCalls = 0;
  // Gmail: messages newest first (id, raw MIME); the status a delete or send answers.
  std::vector<std::pair<std::string, std::string>> Mail;
  int DeleteStatus = 204, SendStatus = 200;
  std::vector<std::string> SentRaw;
  // Drive: every item; downloads of these ids answer 500.
  std::vector<TFakeFile> Files;
  std::vector<std::string> FailingDownloads;
  // Sheets: spreadsheets by id.
  std::map<std::string, TFakeSheet> Sheets;
  // A string the fake puts into every error answer (tests check it never reaches the user).
  std::string ErrorEcho;

 private:
  TFakeResponse Handle(const TRecordedRequest& r);
  TFakeResponse Token(const TRecordedRequest& r);
  TFakeResponse Gmail(const TRecordedRequest& r, const std::string& path);
  TFakeResponse Drive(const TRecordedRequest& r, const std::string& path);
  TFakeResponse SheetsCall(const TRecordedRequest& r, const std::string& path);
  std::string NewToken(const char* prefix);

  // The permission a call needs: one of these must have been granted to its token.
  bool Granted(const std::string& token, const std::vector<std::string>& anyOf) const;

  mutable std::mutex mutex_;
  struct TCode {
    std::string Challenge;
    std::vector<std::string> Scopes;
  };
  std::map<std::string, TCode> codes_;
  std::vector<std::string> validTokens_;
  // The permissions granted to each access and refresh token.
  std::map<std::string, std::vector<std::string>> tokenScopes_;
  int counter_ = 0;
  std::thread browser_;
  std::unique_ptr<TFakeHttpsServer> server_;
};

// The bytes of a file, and its SHA-256 in hex.
std::string Sha256Hex(const std::string& bytes);

}  // namespace cloudtest
