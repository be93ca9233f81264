// Helpers of the Create/Edit tab that need no window: file types by extension, the dialogs' filters,
// backup names and the in-process file copy.
#pragma once

#include <QString>
#include <QStringList>

namespace app {

// The upper-cased extension of a file name: the text from the last "." of its name part ("" when none).
QString ExtensionOfFile(const QString& fileName);
bool IsWorkbookExtension(const QString& ext);
// The name part of a path, trimmed and cut before its first ".".
QString BaseNameOf(const QString& fileName);
// The design tab's dialog filters (open: with the text files too).
QStringList DesignFileFilters(bool open);
// The filter index of a chosen file: 1 .cds, 2 .mdb, 3 .sdb, 4 .fdb, 5 .xls/.xlsx, 6 .gdb, and on
// open 7 for .dbf/.txt/.csv; otherwise `current`.
int DesignFilterIndex(const QString& fileName, bool open, int current);
// The backup name of a design file: the name up to its last ".", then "@1", then `ext` (cust.cds ->
// cust@1.CDS).
QString DesignBackupName(const QString& fileName, const QString& ext);
// Copies a file completely: the copy is written beside its target under a temporary name, flushed to
// disk and renamed over the target, so the target is either the whole copy or what it was; it takes
// its source's access bits. Throws std::runtime_error naming the reason.
void CopyFileInProcess(const QString& source, const QString& target);

}  // namespace app
