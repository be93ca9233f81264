// Where the cloud clients connect and as whom: all of it the user's own settings, nothing built in.
#pragma once

#include <string>

namespace cloud {

struct TCloudSettings {
  // The user's own application registration.
  std::string ClientId;
  std::string ClientSecret;
  // The consent page and the token endpoint.
  std::string AuthUrl;
  std::string TokenUrl;
  // The services' base addresses (no trailing "/").
  std::string GmailUrl;
  std::string DriveUrl;
  std::string DriveUploadUrl;
  std::string SheetsUrl;
  // What the permission names asked for start with ("/auth/drive" follows it).
  std::string ScopeBase;
  // The permission of full access to the mail, which a message deleted on the server needs (a name
  // of its own, not under ScopeBase). Without it the mail sign-in asks for the other permissions only,
  // and deleting a message is refused by the service.
  std::string MailScope;
  // Certificates of the authorities to trust (PEM); the system's store when empty.
  std::string CaFile;
};

// The per-user configuration folder of the program ($XDG_CONFIG_HOME/tesselyn1, else
// ~/.config/tesselyn1), made owner-only when it is created.
std::string UserConfigFolder();

// "Cloud.ini" in the per-user folder, section "Google": keys ClientId, ClientSecret, AuthUrl,
// TokenUrl, GmailUrl, DriveUrl, DriveUploadUrl, SheetsUrl, ScopeBase, MailScope, CaFile. Missing keys
// stay empty.
TCloudSettings ReadCloudSettings(const std::string& iniPath);
// Written owner-only (it holds the client secret).
void WriteCloudSettings(const std::string& iniPath, const TCloudSettings& settings);

// Raises ECloudError unless the address is "https://" followed by a host: no request goes to a
// service over plain text. what: the setting's name for the message.
void CheckServiceUrl(const std::string& url, const std::string& what);

}  // namespace cloud
