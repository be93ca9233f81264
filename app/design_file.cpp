/*
 * Derives extensions, dialog filter indexes and backup names from file names as text, and copies a
 * file. ExtensionOfFile gives the upper-cased form, dot included, that IsWorkbookExtension and
 * DesignFilterIndex compare with, so ".xls" passed to IsWorkbookExtension as typed is no workbook.
 */
#include "app/design_file.h"

#include <QFileInfo>
#include <stdexcept>

#include "platform/rtl/files.h"

namespace app {

QString ExtensionOfFile(const QString& fileName) {
  const qsizetype slash = fileName.lastIndexOf(QLatin1Char('/'));
  const qsizetype dot = fileName.lastIndexOf(QLatin1Char('.'));
  // A dot before the last slash belongs to a folder: "/data.v2/cust" has no extension.
  if (dot < 0 || dot < slash) return QString();
  return fileName.mid(dot).toUpper();
}

bool IsWorkbookExtension(const QString& ext) {
  return ext == QLatin1String(".XLS") || ext == QLatin1String(".XLSX");
}

// Cuts at the first dot, where ExtensionOfFile starts at the last: "/data/cust.old.cds" gives
// "cust" here and ".CDS" there.
QString BaseNameOf(const QString& fileName) {
  QString name = fileName.mid(fileName.lastIndexOf(QLatin1Char('/')) + 1).trimmed();
  const qsizetype dot = name.indexOf(QLatin1Char('.'));
  if (dot >= 0) name.truncate(dot);
  return name;
}

// The first six entries follow the indexes of DesignFilterIndex, counted from 1, so reordering
// them means changing that table too.
QStringList DesignFileFilters(bool open) {
  QStringList f = {QStringLiteral("DataSnap Files (*.cds)"),
                   QStringLiteral("Access Files (*.mdb)"),
                   QStringLiteral("SQLite Files (*.sdb)"),
                   QStringLiteral("Firebird Files (*.fdb)"),
                   QStringLiteral("Excell Files (*.xls)"),
                   open ? QStringLiteral("Interbase Files (*.gdb)") : QStringLiteral("Interbase (*.gdb)"),
                   QStringLiteral("All Database Files (*.cds *.mdb *.sdb *.fdb *.xls *.xlsx *.gdb)")};
  // Text files are opened into the design grid as well.
  if (open) f.append(QStringLiteral("Text Files (*.txt *.csv)"));
  return f;
}

int DesignFilterIndex(const QString& fileName, bool open, int current) {
  static const std::pair<const char*, int> kIndexes[] = {{".CDS", 1}, {".MDB", 2},  {".SDB", 3}, {".FDB", 4},
                                                         {".XLS", 5}, {".XLSX", 5}, {".GDB", 6}};
  const QString ext = ExtensionOfFile(fileName);
  for (const auto& [e, index] : kIndexes) {
    if (ext == QLatin1String(e)) return index;
  }
  if (open && (ext == QLatin1String(".DBF") || ext == QLatin1String(".TXT") || ext == QLatin1String(".CSV")))
    return 7;
  return current;
}

QString DesignBackupName(const QString& fileName, const QString& ext) {
  const qsizetype slash = fileName.lastIndexOf(QLatin1Char('/'));
  const qsizetype dot = fileName.lastIndexOf(QLatin1Char('.'));
  const QString stem = dot > slash ? fileName.left(dot) : fileName;
  return stem + QStringLiteral("@1") + ext;
}

void CopyFileInProcess(const QString& source, const QString& target) {
  // Both names are made absolute, so a relative name and the full path of the same file compare
  // equal.
  if (QFileInfo(source).absoluteFilePath() == QFileInfo(target).absoluteFilePath())
    throw std::runtime_error("a file cannot be copied onto itself");
  // Written under a temporary name, synced and renamed over the target; the copy may be read by those
  // who may read its source, no one else.
  rtl::CopyFileAtomic(source.toStdString(), target.toStdString());
}

}  // namespace app
