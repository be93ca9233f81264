// Attachments on disk: received ones saved and unpacked inside the attachment folder, files packed
// into one zip to send.
#pragma once

#include <QString>
#include <QStringList>

#include "platform/mail/mime.h"

namespace sharing {

// Saves an attachment as folder/<safe base name of its file name> (an older file of that name is
// replaced) and returns that path. Raises std::runtime_error when the name leaves nothing usable or
// the file cannot be written.
QString SaveAttachment(const mail::TMailPart& part, const QString& folder);

struct TZipExtraction {
  QStringList Entries;  // the entries written, in archive order, as named in the archive
  QStringList Refused;  // entries that would have landed outside the folder
};
// Extracts every entry of a zip file into folder. An entry whose name climbs out of the folder
// (absolute, "..", a drive) is refused and not written; a folder entry is created. A damaged archive
// raises std::runtime_error (entries already written stay).
TZipExtraction ExtractZip(const QString& zipPath, const QString& folder);

// Packs files into one zip under their base names (a repeated base name gets a number). Raises
// std::runtime_error when a file cannot be read or the zip cannot be written.
void ZipFiles(const QString& zipPath, const QStringList& files);

}  // namespace sharing
