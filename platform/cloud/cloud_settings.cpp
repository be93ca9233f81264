/*
 * Finds the per-user configuration folder, loads and saves the cloud settings as an INI section,
 * and checks service addresses. Reading and writing walk the same key table, so they agree on
 * names. Loading does not check addresses; CheckServiceUrl is a separate call.
 */
#include "platform/cloud/cloud_settings.h"

#include <sys/stat.h>

#include <cctype>
#include <cstdlib>
#include <filesystem>

#include "platform/cloud/cloud_error.h"
#include "platform/rtl/ini_file.h"
#include "platform/rtl/unicode.h"

namespace cloud {

namespace {

const std::u16string kSection = u"Google";

struct TKey {
  const char16_t* Name;
  std::string TCloudSettings::*Field;
};

// A new setting needs a row here besides its field in TCloudSettings, or it is neither loaded nor
// saved.
constexpr TKey kKeys[] = {
    {u"ClientId", &TCloudSettings::ClientId},
    {u"ClientSecret", &TCloudSettings::ClientSecret},
    {u"AuthUrl", &TCloudSettings::AuthUrl},
    {u"TokenUrl", &TCloudSettings::TokenUrl},
    {u"GmailUrl", &TCloudSettings::GmailUrl},
    {u"DriveUrl", &TCloudSettings::DriveUrl},
    {u"DriveUploadUrl", &TCloudSettings::DriveUploadUrl},
    {u"SheetsUrl", &TCloudSettings::SheetsUrl},
    {u"ScopeBase", &TCloudSettings::ScopeBase},
    {u"MailScope", &TCloudSettings::MailScope},
    {u"CaFile", &TCloudSettings::CaFile},
};

}  // namespace

std::string UserConfigFolder() {
  std::string base;
  // A relative XDG_CONFIG_HOME is ignored, as if it were unset.
  if (const char* x = std::getenv("XDG_CONFIG_HOME"); x && x[0] == '/') {
    base = x;
  } else if (const char* h = std::getenv("HOME"); h && h[0]) {
    base = std::string(h) + "/.config";
  } else {
    base = std::filesystem::temp_directory_path().string();
  }
  std::string folder = base + "/tesselyn1";
  std::error_code ec;
  // With ec these calls report failure without throwing, so the path is returned even if the
  // folder could not be made.
  if (!std::filesystem::exists(folder, ec)) {
    std::filesystem::create_directories(folder, ec);
    ::chmod(folder.c_str(), 0700);
  }
  return folder;
}

TCloudSettings ReadCloudSettings(const std::string& iniPath) {
  TCloudSettings s;
  const rtl::TIniFile ini(iniPath);
  for (const TKey& k : kKeys) {
    // Blanks at both ends are cut, since CheckServiceUrl refuses an address containing one.
    std::string value = rtl::Utf16ToUtf8(ini.ReadString(kSection, k.Name, u""));
    while (!value.empty() && std::isspace(static_cast<unsigned char>(value.back()))) value.pop_back();
    while (!value.empty() && std::isspace(static_cast<unsigned char>(value.front()))) value.erase(0, 1);
    s.*k.Field = value;
  }
  return s;
}

void WriteCloudSettings(const std::string& iniPath, const TCloudSettings& settings) {
  rtl::TIniFile ini(iniPath);
  // Has to precede UpdateFile, which writes the file.
  ini.SetFileAccess(rtl::TFileAccess::OwnerOnly);
  for (const TKey& k : kKeys) ini.WriteString(kSection, k.Name, rtl::Utf8ToUtf16(settings.*k.Field));
  ini.UpdateFile();
}

void CheckServiceUrl(const std::string& url, const std::string& what) {
  std::string lower;
  for (char c : url.substr(0, 8)) lower += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  const bool https = lower == "https://" && url.size() > 8 && url[8] != '/';
  bool clean = true;
  // Without the cast, a byte above 0x7F would be negative where char is signed and count as a
  // blank.
  for (char c : url) {
    if (static_cast<unsigned char>(c) <= ' ' || c == 0x7f) clean = false;
  }
  // Tested first because an empty address also fails the https test and would get the wrong
  // message.
  if (url.empty())
    throw ECloudError("The address for " + what + " is not set: enter it in the cloud settings.");
  if (!https || !clean)
    throw ECloudError("The address for " + what +
                      " must start with https:// (a plain-text connection would expose the account); nothing "
                      "was sent.");
}

}  // namespace cloud
