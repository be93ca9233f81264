// The system account that InterBase and Firebird servers are installed with. The sign-on dialog is
// preset with it before a retry; the password is a setting (TESSELYN_DB_PASSWORD in the environment
// overrides the default), never a value written into code paths that use it.
#pragma once

#include <QString>

namespace app {

inline constexpr const char* kDefaultDbUser = "sysdba";
// Default of the database password setting, until the data-access layer offers the setting itself.
inline constexpr const char* kDefaultDbPasswordSetting = "bluegrove";

// The system account's password: the setting's value, or its default.
QString DefaultDbPassword();

}  // namespace app
