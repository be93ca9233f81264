// The mail accounts file shared by the main window and the setup window: its fields, and where the
// passwords go (the secret store; the file never holds them).
#pragma once

#include <QString>
#include <QStringList>

#include "platform/cds/dataset.h"

namespace app {

class TTesselyn1;

// The fields of EMailCfg.cds in order; the last, AllowPlain, says whether the account's log-ins may
// go unencrypted (files written before it existed read it as false).
cds::TFieldDefs EMailCfgFieldDefs();

// A field's text ("" when the field is missing or null).
QString AccountField(cds::TDataSet& ds, const char16_t* name);

// Before a record is posted: a non-blank password goes into the secret store under the record's
// account name and user, the password fields of the record are emptied (an older file's scrambled
// passwords go too), and LastUpdated takes the current date and time.
void StoreAccountPasswords(cds::TDataSet& ds, const QString& popPassword, const QString& smtpPassword);

// The password of the current record ("pop" or "smtp"): the secret store's, else an older file's
// scrambled one, else empty.
QString AccountPassword(const TTesselyn1& main, cds::TDataSet& ds, const QString& kind);

}  // namespace app
