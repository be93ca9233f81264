// Helpers of Copy / Convert that need no window: field list lines, the automatic field match, the
// field map, the number test of the query window and the extension of a file name.
#pragma once

#include <QString>
#include <QStringList>
#include <utility>
#include <vector>

#include "platform/cds/dataset.h"

namespace app {

// The upper-cased extension of a file name: the text from the last "." of its name part ("" when none).
QString FileExtension(const QString& fileName);
// The part of a path after its last "/" (the whole text when it has none).
QString FileNamePart(const QString& path);

// The size the data-set layer reports for a field's data in bytes (a string of n characters takes n + 1).
int FieldDataSize(cds::TFieldType type, int size);

// A field list line: name, " - ", type name, " - ", size.
QString FieldLine(const QString& name, const QString& typeName, int size);
// The Excel field suffix of sheet field lines.
inline QString ExcelFieldSuffix() { return QStringLiteral(" - String - 255"); }
// The field name of a field list line: the text before its first "-", less the blank before it.
QString FieldLineName(const QString& line);
// A field definition from a field list line: name before the first " - ", then type name and size;
// "AutoInc" becomes "LargeInt" so converted tables keep the values. typeOf maps a type name to a kind.
cds::TFieldDef FieldDefFromLine(const QString& line, cds::TFieldType (*typeOf)(const QString&));

// One side of a match: its field list lines and, per line, the data type and size of the field arrays.
struct TMatchSide {
  QStringList Lines;
  std::vector<cds::TFieldType> Types;
  std::vector<int> Sizes;
};
// Automatic match lines: a pair by name (" = ", case-insensitive A to Z) wherever the names agree,
// otherwise the first unused To line of the same data type whose size is at least the From size ("  =  ").
QStringList AutoMatchLines(const TMatchSide& from, const TMatchSide& to);
// The field map of match lines: per line, the From and To positions (the index of the first field line
// equal to each part, compared upper-cased and trimmed; 0 when none is).
std::vector<std::pair<int, int>> FieldMapOf(const QStringList& matchLines, const QStringList& fromLines,
                                            const QStringList& toLines);

// Whether the field's present value is text (a string or text memo field, or a variant field holding
// a string): written to a sheet, it stays text however much it looks like a number.
bool HoldsText(const cds::TField& field);

// Whether a typed text is a number: optional sign, digits with at most one point, optional exponent.
// Nothing else ("inf", "nan", hexadecimal, blanks inside) counts.
bool IsNumberText(const QString& text);

// A file or table name as one component of a path: "/", "\", NUL and control characters become "_",
// leading dots are dropped, and "." and ".." or an empty result give "table".
QString SafeNameComponent(const QString& name);

}  // namespace app
