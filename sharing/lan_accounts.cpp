/*
 * Turns an account record into a block of twelve text lines, and converts lists of such lines to
 * and from UTF-8 bytes. The lines carry no field names, so a value is known only by its distance
 * from the block's mark, and an absent or null field must still give a line.
 */
#include "sharing/lan_accounts.h"

namespace sharing {

namespace {

QString FieldText(cds::TDataSet& ds, const char16_t* name) {
  const cds::TField* f = ds.FindField(name);
  return f && !f->IsNull() ? QString::fromStdU16String(f->AsString()) : QString();
}

QString PortText(cds::TDataSet& ds, const char16_t* name, const char* fallback) {
  const cds::TField* f = ds.FindField(name);
  if (!f || f->IsNull() || f->AsInteger() == -1) return QLatin1String(fallback);
  return QString::number(f->AsInteger());
}

}  // namespace

QStringList AccountListLines(cds::TDataSet& accounts) {
  return {QLatin1String(kAccountListMark),       FieldText(accounts, u"AccountName"),
          FieldText(accounts, u"POPServer"),     PortText(accounts, u"POPPort", "110"),
          FieldText(accounts, u"POPAccount"),    QString(),
          FieldText(accounts, u"EMailAddress"),  FieldText(accounts, u"SMTPServer"),
          PortText(accounts, u"SMTPPort", "25"), FieldText(accounts, u"SMTPType"),
          FieldText(accounts, u"SMTPAccount"),   QString()};
}

QStringList WithoutPasswords(const QStringList& lines) {
  QStringList out = lines;
  qsizetype start = -1;
  for (qsizetype i = 0; i < out.size(); ++i) {
    if (out[i] == QLatin1String(kAccountListMark)) {
      start = i;
      continue;
    }
    if (start >= 0 && (i - start == 5 || i - start == 11)) out[i].clear();
  }
  return out;
}

QByteArray AccountListText(const QStringList& lines) {
  QByteArray out;
  for (const QString& line : lines) out += line.toUtf8() + "\r\n";
  return out;
}

QStringList AccountListLinesOf(const QByteArray& text) {
  QStringList lines = QString::fromUtf8(text).split(QStringLiteral("\r\n"));
  // The final CR LF leaves one extra empty piece after the split. Only that one is removed,
  // because a block itself ends with an empty password line that must stay.
  if (!lines.isEmpty() && lines.last().isEmpty()) lines.removeLast();
  return lines;
}

}  // namespace sharing
