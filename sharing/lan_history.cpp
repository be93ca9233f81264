/*
 * Defines the fields of the transfer history, adds records to it and writes a record as one line
 * of text. Fields are reached by position through HistoryField, so its order and that of
 * HistoryFieldDefs must stay the same.
 */
#include "sharing/lan_history.h"

#include "platform/cds/edit_scope.h"

namespace sharing {

namespace {

enum HistoryField { kID, kFileName, kFilePath, kSentRecvd, kRemoteUser, kDateCreated };

QString Text(cds::TDataSet& ds, int field) { return QString::fromStdU16String(ds.Fields(field).AsString()); }

}  // namespace

cds::TFieldDefs HistoryFieldDefs() {
  cds::TFieldDefs d;
  d.Add(u"ID", cds::ftAutoInc);
  d.Add(u"FileName", cds::ftString, 50);
  d.Add(u"FilePath", cds::ftString, 150);
  d.Add(u"SentRecvd", cds::ftString, 1);
  d.Add(u"RemoteUser", cds::ftString, 50);
  d.Add(u"DateCreated", cds::ftString, 25);
  return d;
}

QString HistoryLine(cds::TDataSet& history) {
  const QString sep = QStringLiteral(" - ");
  // Any mode other than "S" reads as "Received", an empty one included.
  const QString way =
      Text(history, kSentRecvd) == QLatin1String("S") ? QStringLiteral("Sent") : QStringLiteral("Received");
  return Text(history, kFileName) + sep + Text(history, kFilePath) + sep + way + sep +
         Text(history, kRemoteUser) + sep + Text(history, kDateCreated) + sep +
         QString::number(history.Fields(kID).AsInteger());
}

QString AddHistoryRecord(cds::TClientDataSet& history, const QString& path, const QString& mode,
                         const QString& remoteUser, const QString& dateText) {
  // With no '/' in the path, slash is -1 and mid(0) takes the whole text as the file name.
  const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
  history.Append();
  cds::TEditScope edit(history);
  history.Fields(kFileName).SetAsString(path.mid(slash + 1).toStdU16String());
  history.Fields(kFilePath).SetAsString(path.toStdU16String());
  history.Fields(kSentRecvd).SetAsString(mode.toStdU16String());
  history.Fields(kRemoteUser).SetAsString(remoteUser.toStdU16String());
  history.Fields(kDateCreated).SetAsString(dateText.toStdU16String());
  edit.Post();
  // The line is built from the record's own fields after the post, so it includes the record's ID
  // and not just the values passed in.
  return HistoryLine(history);  // the post wrote the file
}

}  // namespace sharing
