// Attachments on disk: received ones saved and unpacked inside the attachment folder, files packed
// into one zip to send.
#pragma once

#include <QString>
#include <QStringList>
#include <cstdint>

#include "platform/mail/mime.h"

namespace sharing {

// Saves an attachment as folder/<safe base name of its file name> (an older file of that name is
// replaced) and returns that path. Raises std::runtime_error when the name leaves nothing usable, a
// symbolic link stands under that name in the folder (it is never written through), or the file cannot
// be written.
QString SaveAttachment(const mail::TMailPart& part, const QString& folder);

struct TZipExtraction {
  QStringList Entries;  // the entries written, in archive order, as named in the archive
  QStringList Refused;  // entries that would have landed outside the folder
  // Why unpacking stopped before the end (empty when every entry was looked at): the entries would
  // have unpacked to more than the limit. The entries written before stay.
  QString Stopped;
};
// What one zip attachment may unpack to, all its entries together.
inline constexpr uint64_t kMaxUnpackedBytes = uint64_t{1} << 30;
// Extracts every entry of a zip file into folder, each streamed to its file, so that memory stays small
// whatever the entries hold. An entry whose name climbs out of the folder (absolute, "..", a drive) is
// refused and not written, and so is one that a symbolic link in the folder stands for; a folder entry
// is created. When the entries would unpack to more than
// `limit` bytes, the entry that passes it is not written and unpacking stops (Stopped says so). A damaged
// archive raises std::runtime_error (entries already written stay).
TZipExtraction ExtractZip(const QString& zipPath, const QString& folder, uint64_t limit = kMaxUnpackedBytes);

// Packs files into one zip under their base names (a repeated base name gets a number). Raises
// std::runtime_error when a file cannot be read or the zip cannot be written.
void ZipFiles(const QString& zipPath, const QStringList& files);

}  // namespace sharing
