// What happens to a file another copy of the program offers: refused when its name cannot be made
// safe, when it is larger than the cap or than the free space of the received-files folder, or when
// the user says no; otherwise accepted into that folder under its safe base name.
#pragma once

#include <QString>
#include <functional>

#include "platform/lan/tethering.h"

namespace sharing {

// Room kept free on the disk beside an accepted file.
inline constexpr qint64 kReceiveSpareBytes = 16 * 1024 * 1024;

struct TReceiveLimits {
  QString Folder;         // the received-files folder
  qint64 MaxSize = 0;     // the size cap
  qint64 FreeBytes = -1;  // free space in Folder; -1 when unknown (then the offer is refused)
};

// ask(safeName, size, user): the user's answer.
lan::TFileDecision DecideOffer(const lan::TFileOffer& offer, const TReceiveLimits& limits,
                               const std::function<bool(const QString&, qint64, const QString&)>& ask);

// A name a peer sent, as a question or message shows it: characters that change how text around them
// is drawn or read (direction marks and overrides, other invisible format characters, control
// characters) are written as "<U+202E>", so "report<U+202E>fdp.exe" cannot pass for "report.pdf".
QString ShownPeerText(const QString& text);

// The free space of the volume a folder is on; -1 when it cannot be told.
qint64 FreeBytesOf(const QString& folder);

}  // namespace sharing
