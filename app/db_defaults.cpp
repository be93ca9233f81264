/*
 * Picks the preset database password; an environment variable set to empty counts as unset.
 */
#include "app/db_defaults.h"

#include <QtGlobal>

namespace app {

QString DefaultDbPassword() {
  const QByteArray fromEnv = qgetenv("TESSELYN_DB_PASSWORD");
  if (!fromEnv.isEmpty()) return QString::fromUtf8(fromEnv);
  return QString::fromLatin1(kDefaultDbPasswordSetting);
}

}  // namespace app
