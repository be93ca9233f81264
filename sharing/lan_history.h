// The transfer history "History.cds": one record per file sent to or received from another copy of
// the program on the local network, written only once the transfer has completed.
#pragma once

#include <QString>

#include "platform/cds/client_dataset.h"

namespace sharing {

// ID (auto-increment), FileName 50, FilePath 150, SentRecvd 1, RemoteUser 50, DateCreated 25.
cds::TFieldDefs HistoryFieldDefs();

// The text of the current record as the history tree shows it: "FileName - FilePath - Sent|Received -
// RemoteUser - DateCreated - ID".
QString HistoryLine(cds::TDataSet& history);

// Appends a record for a completed transfer (mode "S" or "R") of the file at path, saves the file
// and returns the new record's line. dateText: the moment as the user's locale writes it.
QString AddHistoryRecord(cds::TClientDataSet& history, const QString& path, const QString& mode,
                         const QString& remoteUser, const QString& dateText);

}  // namespace sharing
