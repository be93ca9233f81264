#include "platform/data/settings.h"

#include "platform/rtl/ini_file.h"

namespace data {

const char16_t* const kDefaultSysdbaPassword = u"bluegrove";

std::string DatabaseIniPath(const std::string& programFolder) {
  if (programFolder.empty()) return "Database.ini";
  return programFolder + (programFolder.back() == '/' ? "" : "/") + "Database.ini";
}

std::u16string SysdbaPassword(const std::string& programFolder) {
  rtl::TIniFile ini(DatabaseIniPath(programFolder));
  return ini.ReadString(u"Firebird", u"SysdbaPassword", kDefaultSysdbaPassword);
}

void SetSysdbaPassword(const std::string& programFolder, const std::u16string& password) {
  rtl::TIniFile ini(DatabaseIniPath(programFolder));
  // The file holds the password in clear: readable by its owner alone, also when it was not before.
  ini.SetFileAccess(rtl::TFileAccess::OwnerOnly);
  ini.WriteString(u"Firebird", u"SysdbaPassword", password);
  ini.UpdateFile();
}

}  // namespace data
