// The mail accounts file shared by the main window and the setup window: its fields, and where the
// passwords go (the secret store; the file never holds them).
#pragma once

#include <QString>
#include <QStringList>

#include "platform/cds/dataset.h"

class QWidget;

namespace app {

class TTesselyn1;

// The fields of EMailCfg.cds in order; the last, AllowPlain, says whether the account's log-ins may
// go unencrypted (files written before it existed read it as false).
cds::TFieldDefs EMailCfgFieldDefs();

// A field's text ("" when the field is missing or null).
QString AccountField(cds::TDataSet& ds, const char16_t* name);

// Before a record is posted: a non-blank password goes into the secret store under the record's
// account name and user, the password fields of the record are emptied (an older file's scrambled
// passwords go too), and LastUpdated takes the current date and time. A password the secret store
// cannot keep (no desktop keyring runs) is kept in the run's memory instead, and the user is told so:
// after a restart it is asked for when the account is used. Nothing is dropped silently and no
// password reaches a file.
void StoreAccountPasswords(TTesselyn1& main, QWidget* parent, cds::TDataSet& ds, const QString& popPassword,
                           const QString& smtpPassword);

// What the user is told when the secret store could not keep the passwords of kinds ("POP3", "SMTP")
// of an account.
QString UnkeptPasswordsText(const QStringList& kinds, const QString& accountName);

// The password of the current record ("pop" or "smtp"): the secret store's, else the one this run
// keeps because the store could not, else an older file's scrambled one, else empty.
QString AccountPassword(const TTesselyn1& main, cds::TDataSet& ds, const QString& kind);

}  // namespace app
