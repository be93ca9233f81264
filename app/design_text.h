// Comma-separated text into the design grid: the records of the text (quotes as RFC 4180 has them),
// the field types proposed from the second line, and whether the first line is a header.
#pragma once

#include <QString>
#include <QStringList>
#include <vector>

namespace app {

// The records of a comma-separated text. A value in double quotes may hold commas, line breaks and
// doubled quotes (""); blanks before an opening quote are passed over. Lines end in CRLF, LF or CR;
// empty lines hold no record.
std::vector<QStringList> ParseCsvRecords(const QString& text);

// One step of the type guess: the guess after `value`, given the guess before it. A value that does
// not begin like a whole number gives "Boolean" (exactly True or False) or "String"; a whole number
// above 0 gives "Float"; anything else (0, negative numbers, 12.5) keeps the guess.
QString GuessFieldType(const QString& value, const QString& previous);

struct TProposedField {
  QString Name, Type, Size;
};
// The fields proposed for `columns` columns: Field0, Field1, ...; the guess runs over the first two
// records, value by value, and each field takes the guess at its value of the second record; "String"
// fields get the size 120. Fewer than two records propose nothing.
std::vector<TProposedField> ProposeFields(const std::vector<QStringList>& records, int columns);

// Whether the first record is a header rather than data: some proposed field is "Float" or "Boolean"
// and the first record's value there is no such value.
bool FirstRecordIsHeader(const std::vector<QStringList>& records, const std::vector<TProposedField>& fields);

}  // namespace app
