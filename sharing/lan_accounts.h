// The account list one copy of the program sends another: text lines, each ended by CR LF, in blocks
// that start with "|##|" and hold an account's fields. Passwords never travel: their lines are empty.
#pragma once

#include <QByteArray>
#include <QStringList>

#include "platform/cds/dataset.h"

namespace sharing {

inline constexpr const char* kAccountListMark = "|##|";

// The block of the current record of EMailCfg.cds (fields AccountName ... SMTPPassword): "|##|",
// AccountName, POPServer, POPPort ("110" when -1 or empty), POPAccount, an empty password line,
// EMailAddress, SMTPServer, SMTPPort ("25" when -1 or empty), SMTPType, SMTPAccount, an empty password
// line.
QStringList AccountListLines(cds::TDataSet& accounts);

// Empties the two password lines (6th and 12th) of every block: whatever a list carries, no password
// is kept or sent.
QStringList WithoutPasswords(const QStringList& lines);

QByteArray AccountListText(const QStringList& lines);
QStringList AccountListLinesOf(const QByteArray& text);

}  // namespace sharing
