// Settings of the data-access layer kept outside Options.cds (whose layout stored files rely on).
#pragma once

#include <string>

namespace data {

// The password the windows offer for the InterBase/Firebird system account "sysdba". It is a setting
// (section [Firebird], key SysdbaPassword of "Database.ini" in the program folder) whose default is
// the servers' well-known default, so an installation can change it without a new build.
extern const char16_t* const kDefaultSysdbaPassword;
std::u16string SysdbaPassword(const std::string& programFolder);
void SetSysdbaPassword(const std::string& programFolder, const std::u16string& password);

// The settings file in the program folder.
std::string DatabaseIniPath(const std::string& programFolder);

}  // namespace data
