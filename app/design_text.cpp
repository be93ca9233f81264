#include "app/design_text.h"

#include <QFile>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTableWidget>
#include <stdexcept>

#include "app/create_edit_tab.h"
#include "app/tesselyn_m.h"
#include "platform/sheetgrid/sheet_grid_view.h"

namespace app {

std::vector<QStringList> ParseCsvRecords(const QString& text) {
  std::vector<QStringList> records;
  QStringList record;
  QString value;
  bool inQuotes = false, quoted = false, lineHasData = false;
  const qsizetype n = text.size();
  auto endValue = [&] {
    record.append(value);
    value.clear();
    quoted = false;
  };
  auto endRecord = [&] {
    if (lineHasData) {
      endValue();
      records.push_back(record);
    }
    record.clear();
    value.clear();
    quoted = false;
    lineHasData = false;
  };
  for (qsizetype i = 0; i < n; ++i) {
    const QChar c = text[i];
    if (inQuotes) {
      if (c == u'"') {
        if (i + 1 < n && text[i + 1] == u'"') {
          value += u'"';
          ++i;
        } else {
          inQuotes = false;
        }
      } else {
        value += c;
      }
      continue;
    }
    if (c == u'\r' || c == u'\n') {
      if (c == u'\r' && i + 1 < n && text[i + 1] == u'\n') ++i;
      endRecord();
      continue;
    }
    lineHasData = true;
    if (c == u',') {
      endValue();
    } else if (c == u'"' && !quoted && value.trimmed().isEmpty()) {
      // An opening quote (blanks before it are not part of the value).
      value.clear();
      inQuotes = quoted = true;
    } else {
      value += c;
    }
  }
  endRecord();
  return records;
}

namespace {

// Where the conversion of a text to a whole number stops: 0 when it converts completely, 1 when it
// fails at the first character, the 1-based position of the first bad character otherwise.
int WholeNumberStop(const QString& v, long long* result) {
  if (v.isEmpty()) return 1;
  qsizetype i = 0;
  if (v[0] == u'+' || v[0] == u'-') i = 1;
  if (i >= v.size() || !(v[i] >= u'0' && v[i] <= u'9')) return i == 0 ? 1 : static_cast<int>(i + 1);
  long long n = 0;
  for (; i < v.size(); ++i) {
    if (!(v[i] >= u'0' && v[i] <= u'9')) return static_cast<int>(i + 1);
    if (n > (9223372036854775807LL - 9) / 10) return static_cast<int>(i + 1);
    n = n * 10 + (v[i].unicode() - u'0');
  }
  *result = v[0] == u'-' ? -n : n;
  return 0;
}

bool IsNumber(const QString& v) {
  bool ok = false;
  v.trimmed().toDouble(&ok);
  return ok && !v.trimmed().isEmpty();
}

}  // namespace

QString GuessFieldType(const QString& value, const QString& previous) {
  long long n = 0;
  const int stop = WholeNumberStop(value, &n);
  if (stop == 1) {
    return value == QLatin1String("True") || value == QLatin1String("False") ? QStringLiteral("Boolean")
                                                                             : QStringLiteral("String");
  }
  if (stop == 0 && n > 0) return QStringLiteral("Float");
  return previous;
}

std::vector<TProposedField> ProposeFields(const std::vector<QStringList>& records, int columns) {
  std::vector<TProposedField> fields;
  if (records.size() < 2 || columns <= 0) return fields;
  QString guess;
  for (size_t line = 0; line < 2; ++line) {
    for (int c = 0; c < columns; ++c) {
      // A value the line does not have keeps the guess.
      if (c < records[line].size()) guess = GuessFieldType(records[line][c], guess);
      if (line == 1) {
        fields.push_back({QStringLiteral("Field") + QString::number(c), guess,
                          guess == QLatin1String("String") ? QStringLiteral("120") : QString()});
      }
    }
  }
  return fields;
}

bool FirstRecordIsHeader(const std::vector<QStringList>& records, const std::vector<TProposedField>& fields) {
  if (records.size() < 2) return false;
  const QStringList& first = records.front();
  for (size_t c = 0; c < fields.size() && static_cast<qsizetype>(c) < first.size(); ++c) {
    const QString& v = first[static_cast<qsizetype>(c)];
    if (fields[c].Type == QLatin1String("Float") && !v.isEmpty() && !IsNumber(v)) return true;
    if (fields[c].Type == QLatin1String("Boolean") && !v.isEmpty() &&
        v.compare(QLatin1String("True"), Qt::CaseInsensitive) != 0 &&
        v.compare(QLatin1String("False"), Qt::CaseInsensitive) != 0 && !IsNumber(v))
      return true;
  }
  return false;
}

void TCreateEditTab::LoadTextIntoDesignGrid(const QString& fileName) {
  QFile file(fileName);
  if (!file.open(QIODevice::ReadOnly))
    throw std::runtime_error("Cannot read " + fileName.toStdString() + ": " +
                             file.errorString().toStdString());
  // Text files are UTF-8 (a byte-order mark is passed over).
  QByteArray bytes = file.readAll();
  if (bytes.startsWith("\xEF\xBB\xBF")) bytes.remove(0, 3);
  const QString text = QString::fromUtf8(bytes);
  bytes.clear();
  // The lines are shown in the hidden memo while they are read into the grid; the records are read
  // from the text itself, which the memo's plain text would change (its line ends, no-break spaces).
  Memo1->setPlainText(text);
  const std::vector<QStringList> records = ParseCsvRecords(text);
  Memo1->clear();

  // The table is named after the file.
  QString name = fileName.mid(fileName.lastIndexOf(QLatin1Char('/')) + 1).trimmed();
  const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
  if (dot >= 0) name.truncate(dot);
  Edit6->setText(name);

  // Every record is a grid row and every value a cell; the widest record sets the columns.
  int columns = 0;
  for (const QStringList& r : records) columns = std::max(columns, static_cast<int>(r.size()));
  sheetgrid::TSheetGridData& g = m_.GridExl2->GridData();
  g.BeginUpdate();
  g.Clear();
  m_.GridExl2TextCells.Clear();
  g.SetColumnCount(std::max(1, columns));
  g.SetRowCount(std::max(1, static_cast<int>(records.size())));
  for (size_t row = 0; row < records.size(); ++row) {
    for (qsizetype c = 0; c < records[row].size(); ++c)
      g.SetCells(static_cast<int>(c), static_cast<int>(row), records[row][c].toStdU16String());
  }
  g.EndUpdate();

  const std::vector<TProposedField> fields = ProposeFields(records, columns);
  m_.TEXTHEADER_FLG = FirstRecordIsHeader(records, fields);
  if (!fields.empty()) {
    StringGrid2->setRowCount(static_cast<int>(fields.size()));
    for (size_t c = 0; c < fields.size(); ++c) {
      SetDesignCell(static_cast<int>(c), 0, fields[c].Name);
      SetDesignCell(static_cast<int>(c), 1, fields[c].Type);
      SetDesignCell(static_cast<int>(c), 2, fields[c].Size);
    }
  }
  m_.GridExl2->show();
}

}  // namespace app
