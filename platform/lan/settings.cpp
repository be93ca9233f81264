/*
 * Reads and writes the pairing secret and the receive limit in Lan.ini; each call builds its own
 * ini object from the path, so nothing is kept in memory between calls.
 */
#include "platform/lan/settings.h"

#include "platform/rtl/ini_file.h"

namespace lan {

const char16_t* const kDefaultPairingSecret = u"7093";

std::string LanIniPath(const std::string& programFolder) { return programFolder + "/Lan.ini"; }

std::u16string PairingSecret(const std::string& programFolder) {
  const rtl::TIniFile ini(LanIniPath(programFolder));
  return ini.ReadString(u"Pairing", u"Secret", kDefaultPairingSecret);
}

void SetPairingSecret(const std::string& programFolder, const std::u16string& secret) {
  rtl::TIniFile ini(LanIniPath(programFolder));
  ini.SetFileAccess(rtl::TFileAccess::OwnerOnly);
  ini.WriteString(u"Pairing", u"Secret", secret);
  ini.UpdateFile();
}

int64_t MaxReceivedFileSize(const std::string& programFolder) {
  const rtl::TIniFile ini(LanIniPath(programFolder));
  const int64_t v = ini.ReadInteger(u"Receive", u"MaxFileSize", kDefaultMaxReceivedFileSize);
  // A stored 0 or negative number counts as unset: -5 gives the 1 GiB default, while 1 is taken as
  // it stands.
  return v > 0 ? v : kDefaultMaxReceivedFileSize;
}

void SetMaxReceivedFileSize(const std::string& programFolder, int64_t bytes) {
  rtl::TIniFile ini(LanIniPath(programFolder));
  ini.SetFileAccess(rtl::TFileAccess::OwnerOnly);
  ini.WriteInteger(u"Receive", u"MaxFileSize", bytes);
  ini.UpdateFile();
}

}  // namespace lan
