/*
 * Decides whether an offered file is accepted, and supplies the free-space figure and the display
 * form of peer text that go with such a question. FreeBytesOf reports an unknown volume as -1,
 * which DecideOffer treats as a refusal when it arrives in the limits.
 */
#include "sharing/lan_receive.h"

#include <QStorageInfo>

#include "platform/rtl/safe_file_name.h"

namespace sharing {

// The user is asked last, so no question appears for an offer the limits already rule out; a
// missing ask counts as a no. The spare room is subtracted from the free space rather than added
// to the size, which could overflow: 20 MB free admits at most 4 MB.
lan::TFileDecision DecideOffer(const lan::TFileOffer& offer, const TReceiveLimits& limits,
                               const std::function<bool(const QString&, qint64, const QString&)>& ask) {
  lan::TFileDecision d;
  const QString name = QString::fromStdU16String(rtl::SafeBaseName(offer.Name.toStdU16String()));
  if (name.isEmpty()) {
    d.Reason = QStringLiteral("The file name cannot be used");
  } else if (offer.Size > limits.MaxSize) {
    d.Reason = QStringLiteral("The file is larger than the receiver accepts (%1 bytes)").arg(limits.MaxSize);
  } else if (limits.FreeBytes < 0 || offer.Size > limits.FreeBytes - kReceiveSpareBytes) {
    d.Reason = QStringLiteral("There is not enough free space for the file");
  } else if (!ask || !ask(name, offer.Size, offer.User)) {
    d.Reason = QStringLiteral("The receiver declined the file");
  } else {
    d.Accept = true;
    d.Folder = limits.Folder;
    d.BaseName = name;
  }
  return d;
}

QString ShownPeerText(const QString& text) {
  QString out;
  out.reserve(text.size());
  for (qsizetype i = 0; i < text.size(); ++i) {
    char32_t c = text[i].unicode();
    // A valid surrogate pair is judged as one character; a lone half keeps its own value and is
    // written out as hidden.
    if (QChar::isHighSurrogate(c) && i + 1 < text.size() && text[i + 1].isLowSurrogate())
      c = QChar::surrogateToUcs4(text[i], text[i + 1]);
    const QChar::Category category = QChar::category(c);
    const bool hidden = category == QChar::Other_Format || category == QChar::Other_Control ||
                        category == QChar::Separator_Line || category == QChar::Separator_Paragraph ||
                        (QChar::isSurrogate(c) && c <= 0xFFFF);
    if (hidden)
      out += QStringLiteral("<U+%1>").arg(
          QString::number(static_cast<uint>(c), 16).toUpper().rightJustified(4, u'0'));
    else if (c > 0xFFFF)
      out += text.mid(i, 2);
    else
      out += text[i];
    // Steps over the second half of a pair, whether it was copied or written as a code.
    if (c > 0xFFFF) ++i;
  }
  return out;
}

qint64 FreeBytesOf(const QString& folder) {
  const QStorageInfo info(folder);
  return info.isValid() && info.isReady() ? info.bytesAvailable() : -1;
}

}  // namespace sharing
