/*
 * Reads a table from SQLite, Firebird, MySQL, Access or dBase into memory and writes edits back
 * with SQL through Qt. Opening reads the column layout, fetches the records into records_ and
 * fills visible_ with the indexes of those that pass the filter; the positions the editing methods
 * take are indexes into visible_. Edits are made in edit_, a separate copy, and each store or
 * removal changes the database first, then records_, then visible_. A row is found again by a key
 * fetched with it or, without one, by its old values.
 */
#include "platform/data/table.h"

#include <QByteArray>
#include <QDate>
#include <QDateTime>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlField>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTime>
#include <QVariant>
#include <algorithm>
#include <cmath>
#include <filesystem>

#include "platform/data/access_odbc.h"
#include "platform/data/dbase_reader.h"
#include "platform/data/qt_util.h"
#include "platform/rtl/datetime.h"
#include "platform/rtl/unicode.h"

namespace data {

using cds::EDatabaseError;
using cds::TFieldType;

namespace {

std::string Utf8Text(std::u16string_view s) { return rtl::Utf16ToUtf8(s); }

// A Firebird db key (8 bytes) as text, and back.
constexpr const char16_t* kFirebirdKeySelect =
    u"UUID_TO_CHAR(CAST(RDB$DB_KEY || RDB$DB_KEY AS CHAR(16) CHARACTER SET OCTETS))";
// A db key has 8 bytes and a UUID 16, so the select joins the key to itself before making the
// text. Going back, the first 8 bytes of the UUID are the key again.
constexpr const char16_t* kFirebirdKeyWhere =
    u" WHERE RDB$DB_KEY = CAST(SUBSTRING(CHAR_TO_UUID(CAST(? AS CHAR(36))) FROM 1 FOR 8) AS CHAR(8) "
    u"CHARACTER SET OCTETS)";

// Day 0 of TDateTime is 1899-12-30.
const QDate kEpoch(1899, 12, 30);

// Whole days count from kEpoch and the time is the fraction of a day: 2024-02-29 12:00 gives
// 45351.5. An invalid time adds nothing, which means midnight.
rtl::TDateTime ToDateTime(const QDate& d, const QTime& t) {
  double v = static_cast<double>(kEpoch.daysTo(d));
  if (t.isValid()) v += t.msecsSinceStartOfDay() / 86400000.0;
  return v;
}

QDateTime FromDateTime(rtl::TDateTime v) {
  // Rounding down rather than towards zero keeps the fraction positive before 1899-12-30. For
  // -0.25 the day is -1 and the fraction 0.75, so the result is 1899-12-29 18:00, the inverse of
  // ToDateTime.
  double days = std::floor(v);
  int64_t ms = std::llround((v - days) * 86400000.0);
  // Rounding to milliseconds can reach a full day: 1.999999999 leaves 86400000 ms, which is no
  // valid QTime. The carry turns it into day 2 at 00:00.
  if (ms >= 86400000) {
    days += 1;
    ms -= 86400000;
  }
  return QDateTime(kEpoch.addDays(static_cast<qint64>(days)),
                   QTime::fromMSecsSinceStartOfDay(static_cast<int>(ms)));
}

// Text dates as SQLite keeps them ("2024-02-29", "2024-02-29 13:45:00.250", with "T" or " ").
bool ParseTextDate(const QString& s, rtl::TDateTime& out) {
  const QString t = s.trimmed();
  // The date part takes exactly ten characters; anything shorter cannot hold one.
  if (t.size() < 10) return false;
  const QDate d = QDate::fromString(t.left(10), QStringLiteral("yyyy-MM-dd"));
  if (!d.isValid()) return false;
  QTime tm(0, 0);
  if (t.size() > 10) {
    // Character 10 is skipped without a look at it, so "T" and a blank both work as the separator.
    QString rest = t.mid(11);
    // The longest format is tried first so that milliseconds are not lost. The text is cut to the
    // length of each format, so "13:45:00Z" fails the first and matches "hh:mm:ss". A time that
    // fits none of them leaves midnight.
    for (const char* f : {"hh:mm:ss.zzz", "hh:mm:ss", "hh:mm"}) {
      QTime x = QTime::fromString(rest.left(static_cast<qsizetype>(std::strlen(f))), QString::fromLatin1(f));
      if (x.isValid()) {
        tm = x;
        break;
      }
    }
  }
  out = ToDateTime(d, tm);
  return true;
}

bool IsBinary(TFieldType k) { return cds::IsBinaryBlobKind(k); }

// A value fetched from Qt as the normalised Variant of the field's kind. Returns false for a value that
// cannot be one of its kind where a text would be taken for one (dates, numbers, logical values); the
// value is then null rather than an invented one.
bool FromQtChecked(const QVariant& q, TFieldType kind, rtl::Variant& value, std::vector<uint8_t>& bytes);

// Converts by the field's kind, not by the type Qt delivers. A case that cannot convert the value
// breaks out of the switch and ends in the text conversion at the bottom; FromQtChecked relies on
// that, since a String result is its sign that the conversion failed.
void FromQt(const QVariant& q, TFieldType kind, rtl::Variant& value, std::vector<uint8_t>& bytes) {
  bytes.clear();
  if (q.isNull() || !q.isValid()) {
    value = rtl::Variant::Null();
    return;
  }
  // Binary content travels in bytes, so value only tells present from null. An empty but present
  // blob is therefore not null.
  if (IsBinary(kind)) {
    const QByteArray b = q.toByteArray();
    bytes.assign(b.begin(), b.end());
    value = rtl::Variant::FromBoolean(true);  // present; the bytes hold the content
    return;
  }
  const int type = q.metaType().id();
  const bool isText = type == QMetaType::QString;
  switch (kind) {
    case cds::ftSmallint:
    case cds::ftInteger:
    case cds::ftAutoInc:
    case cds::ftLargeint: {
      bool ok = false;
      const qlonglong v = q.toLongLong(&ok);
      if (ok) {
        value = kind == cds::ftLargeint ? rtl::Variant::FromInt64(v)
                                        : rtl::Variant::FromInteger(static_cast<int32_t>(v));
        // A column declared as a 32-bit integer can still deliver more, as with 3000000000 from
        // SQLite. Such a value is kept whole as Int64 and replaces the narrowed one set just
        // before.
        if (kind != cds::ftLargeint && (v < INT32_MIN || v > INT32_MAX)) value = rtl::Variant::FromInt64(v);
        return;
      }
      break;
    }
    case cds::ftFloat:
    case cds::ftCurrency: {
      bool ok = false;
      const double v = q.toDouble(&ok);
      if (ok) {
        value = rtl::Variant::FromDouble(v);
        return;
      }
      break;
    }
    case cds::ftBoolean: {
      // Text counts as logical only when it is one of these words, in any letter case. Another
      // text, such as "maybe", leaves the switch and becomes a String.
      if (isText) {
        const QString s = q.toString().trimmed().toLower();
        if (s == u"true" || s == u"1" || s == u"t" || s == u"y" || s == u"yes")
          value = rtl::Variant::FromBoolean(true);
        else if (s == u"false" || s == u"0" || s == u"f" || s == u"n" || s == u"no")
          value = rtl::Variant::FromBoolean(false);
        else
          break;
        return;
      }
      value = rtl::Variant::FromBoolean(q.toBool());
      return;
    }
    case cds::ftDate:
    case cds::ftDateTime:
    case cds::ftTimeStamp: {
      if (type == QMetaType::QDate) {
        // The empty QTime is invalid, so ToDateTime yields a whole day number.
        value = rtl::Variant::FromDate(ToDateTime(q.toDate(), QTime()));
        return;
      }
      if (type == QMetaType::QDateTime) {
        const QDateTime dt = q.toDateTime();
        value = rtl::Variant::FromDate(ToDateTime(dt.date(), dt.time()));
        return;
      }
      if (type == QMetaType::QTime) {
        // A time without a date becomes a fraction of day 0, so 06:00 reads as 0.25.
        value = rtl::Variant::FromDate(q.toTime().msecsSinceStartOfDay() / 86400000.0);
        return;
      }
      rtl::TDateTime d = 0;
      if (isText && ParseTextDate(q.toString(), d)) {
        // A date field drops a time stored with it: "2024-02-29 13:45" reads as 45351.
        value = rtl::Variant::FromDate(kind == cds::ftDate ? std::floor(d) : d);
        return;
      }
      break;
    }
    default:
      break;
  }
  // Text kinds, Variant, and values a loosely typed column holds that do not fit its kind (integer
  // kinds show such text as it is; the other kinds are checked by FromQtChecked).
  if (type == QMetaType::QByteArray) {
    // Byte arrays that reach this point belong to fields that are not binary, so their content is
    // taken as UTF-8 text.
    const QByteArray b = q.toByteArray();
    value = rtl::Variant::FromString(FromQ(QString::fromUtf8(b)));
    return;
  }
  value = rtl::Variant::FromString(FromQ(q.toString()));
}

bool FromQtChecked(const QVariant& q, TFieldType kind, rtl::Variant& value, std::vector<uint8_t>& bytes) {
  FromQt(q, kind, value, bytes);
  // Any result other than String means that FromQt converted the value or found it null. A String
  // is right for text and variant fields and is tolerated in integer fields; the kinds tested next
  // would show a wrong value, so they get null and the caller is told.
  if (value.Type() != rtl::VarType::String) return true;
  if (cds::IsDateTimeKind(kind) || cds::IsFloatKind(kind) || kind == cds::ftBoolean) {
    value = rtl::Variant::Null();
    return false;
  }
  return true;
}

// A value to bind for the back end.
QVariant ToQt(TBackend backend, TFieldType kind, const rtl::Variant& v, const std::vector<uint8_t>& bytes) {
  // A null is bound with a type that matches the kind, so the driver sees the same type as for a
  // real value. SQLite dates get a text null because their values are bound as text further down.
  if (v.IsEmptyOrNull()) {
    switch (kind) {
      case cds::ftSmallint:
      case cds::ftInteger:
      case cds::ftAutoInc:
        return QVariant(QMetaType::fromType<int>());
      case cds::ftLargeint:
        return QVariant(QMetaType::fromType<qlonglong>());
      case cds::ftFloat:
      case cds::ftCurrency:
        return QVariant(QMetaType::fromType<double>());
      case cds::ftBoolean:
        return QVariant(QMetaType::fromType<bool>());
      case cds::ftDate:
        return backend == TBackend::SQLite ? QVariant(QMetaType::fromType<QString>())
                                           : QVariant(QMetaType::fromType<QDate>());
      case cds::ftDateTime:
      case cds::ftTimeStamp:
        return backend == TBackend::SQLite ? QVariant(QMetaType::fromType<QString>())
                                           : QVariant(QMetaType::fromType<QDateTime>());
      case cds::ftBlob:
      case cds::ftGraphic:
      case cds::ftTypedBinary:
        return QVariant(QMetaType::fromType<QByteArray>());
      default:
        return QVariant(QMetaType::fromType<QString>());
    }
  }
  switch (kind) {
    case cds::ftSmallint:
    case cds::ftInteger:
    case cds::ftAutoInc:
      // FromQt leaves text in an integer column as text. Binding it unchanged lets such a cell go
      // back as it was read, or match its own row in a WHERE condition.
      if (v.Type() == rtl::VarType::String) return ToQ(v.AsString());
      return QVariant(static_cast<int>(v.AsInt64()));
    case cds::ftLargeint:
      if (v.Type() == rtl::VarType::String) return ToQ(v.AsString());
      return QVariant(static_cast<qlonglong>(v.AsInt64()));
    case cds::ftFloat:
    case cds::ftCurrency:
      if (v.Type() == rtl::VarType::String) return ToQ(v.AsString());
      return QVariant(v.AsDouble());
    case cds::ftBoolean:
      // These two back ends get logical values as the numbers 1 and 0; the others get a real
      // boolean.
      if (backend == TBackend::SQLite || backend == TBackend::MySQL) return QVariant(v.AsBoolean() ? 1 : 0);
      return QVariant(v.AsBoolean());
    case cds::ftDate:
    case cds::ftDateTime:
    case cds::ftTimeStamp: {
      if (v.Type() == rtl::VarType::String) return ToQ(v.AsString());
      const QDateTime dt = FromDateTime(v.AsDate());
      if (backend == TBackend::SQLite) {
        // The text has the form ParseTextDate reads. Milliseconds are written only when there are
        // some, so a value on a whole second stays "2024-02-29 13:45:00".
        if (kind == cds::ftDate) return dt.date().toString(QStringLiteral("yyyy-MM-dd"));
        return dt.toString(dt.time().msec() ? QStringLiteral("yyyy-MM-dd hh:mm:ss.zzz")
                                            : QStringLiteral("yyyy-MM-dd hh:mm:ss"));
      }
      if (kind == cds::ftDate) return QVariant(dt.date());
      return QVariant(dt);
    }
    case cds::ftBlob:
    case cds::ftGraphic:
    case cds::ftTypedBinary:
      return QVariant(
          QByteArray(reinterpret_cast<const char*>(bytes.data()), static_cast<qsizetype>(bytes.size())));
    default:
      return ToQ(v.AsString());
  }
}

// Orders two cells for sorting, with nulls before all values and equal to each other. If either
// side is text both are compared as text by code unit, so the text "10" sorts before "9";
// otherwise both are compared as doubles.
int CompareCells(const rtl::Variant& a, const rtl::Variant& b) {
  if (a.IsEmptyOrNull() || b.IsEmptyOrNull())
    return (a.IsEmptyOrNull() ? 0 : 1) - (b.IsEmptyOrNull() ? 0 : 1);
  if (a.Type() == rtl::VarType::String || b.Type() == rtl::VarType::String) {
    const std::u16string x = a.AsString(), y = b.AsString();
    return x < y ? -1 : (y < x ? 1 : 0);
  }
  const double x = a.AsDouble(), y = b.AsDouble();
  return x < y ? -1 : (y < x ? 1 : 0);
}

std::vector<std::u16string> SplitNames(std::u16string_view names) {
  std::vector<std::u16string> out;
  size_t start = 0;
  // The loop ends because start becomes one past the size after the last name. Blanks around names
  // and empty parts are dropped, so "A; B;;" gives "A" and "B".
  while (start <= names.size()) {
    size_t end = names.find(u';', start);
    if (end == std::u16string_view::npos) end = names.size();
    std::u16string n = TrimBlanks(names.substr(start, end - start));
    if (!n.empty()) out.push_back(n);
    start = end + 1;
  }
  return out;
}

// Turns the numeric type codes of Firebird's system tables into declared type names, so that
// ReadFieldDefs can pass every column through the same FieldKindOfColumnType as the other SQL back
// ends.
std::u16string FirebirdTypeText(int type, int subType, int scale, int precision, int charLength,
                                int charset) {
  const std::u16string utf8 = charset == 4 ? u" CHARACTER SET UTF8" : u"";
  auto num = [&](const char16_t* base) -> std::u16string {
    // Firebird stores exact decimals as scaled integers with a negative scale. Precision 9 and
    // scale -2 give "NUMERIC(9,2)" on any of the three integer bases; a missing precision (0)
    // becomes 18.
    if (scale < 0) {
      return u"NUMERIC(" + rtl::Utf8ToUtf16(std::to_string(precision > 0 ? precision : 18)) + u"," +
             rtl::Utf8ToUtf16(std::to_string(-scale)) + u")";
    }
    return base;
  };
  switch (type) {
    case 7:
      return num(u"SMALLINT");
    case 8:
      return num(u"INTEGER");
    case 16:
      return num(u"BIGINT");
    case 10:
      return u"FLOAT";
    case 27:
      return u"DOUBLE PRECISION";
    case 12:
      return u"DATE";
    case 13:
      return u"TIME";
    case 35:
      return u"TIMESTAMP";
    case 23:
      return u"BOOLEAN";
    case 14:
      return u"CHAR(" + rtl::Utf8ToUtf16(std::to_string(charLength)) + u")" + utf8;
    case 37:
      return u"VARCHAR(" + rtl::Utf8ToUtf16(std::to_string(charLength)) + u")" + utf8;
    case 261:
      return subType == 1 ? u"BLOB SUB_TYPE TEXT" + utf8 : u"BLOB SUB_TYPE BINARY";
    default:
      return u"UNKNOWN";
  }
}

}  // namespace

// Builds the column list in table order, each back end by its own catalogue query. For dBase the
// list stays empty, because FetchDBase takes the fields from the file itself.
cds::TFieldDefs TConnection::ReadFieldDefs(std::u16string_view table) {
  if (!connected_) throw EDatabaseError("The connection is not open");
  cds::TFieldDefs defs;
  const std::u16string quoted = Quote(table);
  auto fail = [&](const QSqlQuery& q) {
    throw EDatabaseError("Cannot open table \"" + Utf8Text(table) + "\": " + FromQ8(q.lastError().text()));
  };
  // A column by its name and its type as the back end writes it; types of no kind read as Variant.
  auto addColumn = [&](const QVariant& name, std::u16string_view type) {
    int size = 0;
    const cds::TFieldType k = FieldKindOfColumnType(backend_, type, &size);
    defs.Add(FromQ(name.toString()), k == cds::ftUnknown ? cds::ftVariant : k, size);
  };
  switch (backend_) {
    case TBackend::SQLite: {
      QSqlQuery q(Sql());
      // The table name is part of the statement here, so it goes in quoted; the Firebird and MySQL
      // queries bind the bare name as a value instead.
      if (!q.exec(ToQ(u"PRAGMA table_info(" + quoted + u")"))) fail(q);
      while (q.next()) addColumn(q.value(1), FromQ(q.value(2).toString()));
      break;
    }
    case TBackend::Firebird: {
      QSqlQuery q(Sql());
      q.prepare(QStringLiteral(
          "SELECT TRIM(TRAILING FROM rf.RDB$FIELD_NAME), f.RDB$FIELD_TYPE, COALESCE(f.RDB$FIELD_SUB_TYPE, "
          "0), "
          "COALESCE(f.RDB$FIELD_SCALE, 0), COALESCE(f.RDB$FIELD_PRECISION, 0), "
          "COALESCE(f.RDB$CHARACTER_LENGTH, "
          "f.RDB$FIELD_LENGTH), COALESCE(f.RDB$CHARACTER_SET_ID, 0), COALESCE(rf.RDB$NULL_FLAG, 0) "
          "FROM RDB$RELATION_FIELDS rf JOIN RDB$FIELDS f ON f.RDB$FIELD_NAME = rf.RDB$FIELD_SOURCE "
          "WHERE rf.RDB$RELATION_NAME = ? ORDER BY rf.RDB$FIELD_POSITION"));
      q.addBindValue(ToQ(table));
      if (!q.exec()) fail(q);
      while (q.next()) {
        addColumn(q.value(0), FirebirdTypeText(q.value(1).toInt(), q.value(2).toInt(), q.value(3).toInt(),
                                               q.value(4).toInt(), q.value(5).toInt(), q.value(6).toInt()));
      }
      break;
    }
    case TBackend::MySQL: {
      QSqlQuery q(Sql());
      q.prepare(QStringLiteral(
          "SELECT COLUMN_NAME, COLUMN_TYPE, COALESCE(CHARACTER_SET_NAME, '') FROM information_schema.COLUMNS "
          "WHERE TABLE_SCHEMA = DATABASE() AND TABLE_NAME = ? ORDER BY ORDINAL_POSITION"));
      q.addBindValue(ToQ(table));
      if (!q.exec()) fail(q);
      while (q.next()) {
        std::u16string type = FromQ(q.value(1).toString());
        // The prefix test covers both "utf8" and "utf8mb4". The character set is not part of
        // COLUMN_TYPE, so it is appended to the type text for FieldKindOfColumnType to see.
        if (q.value(2).toString().startsWith(QStringLiteral("utf8"))) type += u" CHARACTER SET utf8mb4";
        addColumn(q.value(0), type);
      }
      break;
    }
    case TBackend::Access: {
      std::vector<OdbcColumn> cols;
      // No row buffer is passed, since only the columns matter here; FetchAccess repeats the
      // select with one.
      access_->Select(quoted, cols, nullptr);
      for (const auto& c : cols) defs.Add(c.name, c.kind, c.size);
      break;
    }
    case TBackend::DBase:
    case TBackend::None:
      break;
  }
  // A catalogue query for an unknown table succeeds with no rows, so an empty list is the only
  // sign that the table is missing.
  if (defs.Count() == 0 && backend_ != TBackend::DBase)
    throw EDatabaseError("Cannot open table \"" + Utf8Text(table) + "\": the table does not exist");
  return defs;
}

TTable::~TTable() = default;

// Closing first keeps records fetched through the old connection from being written to the new
// one.
void TTable::SetConnection(TConnection* c) {
  if (Active()) Close();
  connection_ = c;
}

void TTable::SetTableName(std::u16string_view name) {
  // The fetched records belong to the old name, so they must be gone before it changes.
  if (Active()) Close();
  table_name_ = std::u16string(name);
}

void TTable::CheckConnection() const {
  if (!connection_ || !connection_->Connected()) throw EDatabaseError("The table has no open connection");
  if (table_name_.empty()) throw EDatabaseError("The table has no table name");
}

// Does nothing without a connection; a missing connection is reported by CheckConnection.
void TTable::CheckWritable() const {
  if (connection_ && connection_->ReadOnly()) connection_->RefuseChange();
}

void TTable::CreateTable(bool recreate) {
  // An open table would go on showing records of the layout that is about to be replaced.
  if (Active()) Close();
  CheckConnection();
  connection_->CreateTable(table_name_, field_defs_, recreate);
}

void TTable::ReadLayout() {
  if (connection_->Backend() == TBackend::DBase) return;  // FetchDBase reads it
  field_defs_ = connection_->ReadFieldDefs(table_name_);
}

// Gives an empty text when no index fields are set, otherwise a clause such as ORDER BY "A", "B"
// in the back end's quoting.
std::u16string TTable::OrderBy() const {
  std::u16string out;
  for (const auto& n : SplitNames(index_field_names_)) {
    const int i = field_defs_.IndexOf(n);
    // A name must match a known field before it enters the SQL, and the clause then uses the
    // field's own spelling from field_defs_.
    if (i < 0) throw EDatabaseError("Field '" + Utf8Text(n) + "' not found");
    out += out.empty() ? u" ORDER BY " : u", ";
    out += connection_->Quote(field_defs_[i].Name);
  }
  return out;
}

void TTable::FetchDBase() {
  // The table name is a file of the connection's folder: it never reaches another folder.
  if (table_name_.find_first_of(u"/\\") != std::u16string::npos || table_name_ == u"." ||
      table_name_ == u"..")
    throw EDatabaseError("\"" + Utf8Text(table_name_) + "\" is not a table of the dBase folder");
  std::filesystem::path p(connection_->DBaseFolder());
  p /= std::filesystem::path(Utf8Text(table_name_));
  // DbfTable has no public default constructor, so it cannot be declared first and assigned inside
  // a try block. The lambda returns the opened table and still turns a DbfError into the error
  // type that users of this layer expect.
  dbase::DbfTable t = [&] {
    try {
      return dbase::DbfTable::Open(p.string());
    } catch (const dbase::DbfError& e) {
      throw EDatabaseError(e.what());
    }
  }();
  field_defs_.Clear();
  for (const auto& f : t.Fields()) {
    cds::TFieldType k = cds::ftString;
    int size = 0;
    switch (f.type) {
      case 'C':
      case 'V':
      case 'W':
        k = cds::ftString;
        size = f.length;
        break;
      case 'N':
        // Without decimals the width decides the kind. Up to 9 digits fit 32 bits (999999999 is
        // below 2147483647) and up to 18 digits fit 64 bits; wider fields become floating point.
        k = f.decimals > 0
                ? cds::ftFloat
                : (f.length < 10 ? cds::ftInteger : (f.length < 19 ? cds::ftLargeint : cds::ftFloat));
        break;
      case 'F':
      case 'O':
        k = cds::ftFloat;
        break;
      case 'L':
        k = cds::ftBoolean;
        break;
      case 'D':
        k = cds::ftDate;
        break;
      case 'T':
      case '@':
        k = cds::ftDateTime;
        break;
      case 'I':
        k = cds::ftInteger;
        break;
      case '+':
        k = cds::ftAutoInc;
        break;
      case 'Y':
        k = cds::ftCurrency;
        break;
      case 'M':
        k = cds::ftMemo;
        break;
      case 'G':
      case 'P':
        k = cds::ftGraphic;
        break;
      case 'B':
        // The letter B has two meanings: in Visual FoxPro tables, known by these version bytes, it
        // is a binary double, elsewhere a binary memo.
        k = (t.Version() == 0x30 || t.Version() == 0x31 || t.Version() == 0x32) ? cds::ftFloat : cds::ftBlob;
        break;
      default:
        k = cds::ftString;
        size = f.length;
        break;
    }
    field_defs_.Add(rtl::Utf8ToUtf16(f.name), k, size);
  }
  records_.clear();
  dbase::MemoBudget memoBudget(t, Utf8Text(table_name_));
  try {
    // Deleted records are left out here, so an index in records_ is not the physical record
    // number.
    for (size_t rec : t.LiveRecords()) {
      Record r;
      r.cells.resize(t.Fields().size());
      for (size_t i = 0; i < t.Fields().size(); ++i) {
        const dbase::Value v = t.GetValue(rec, i);
        // Called for every value while reading, so a damaged table stops with an error before its
        // repeated memos fill the memory.
        memoBudget.Add(t.Fields()[i], v);
        Cell& c = r.cells[i];
        switch (v.kind) {
          case dbase::ValueKind::Null:
            c.value = rtl::Variant::Null();
            break;
          case dbase::ValueKind::Text:
            c.value = rtl::Variant::FromString(v.text);
            break;
          case dbase::ValueKind::Number:
            c.value = rtl::Variant::FromDouble(v.number);
            break;
          case dbase::ValueKind::Integer:
            // The reader may return an integer for a field that was mapped to a wider kind above.
            // The variant follows the field's kind, so a whole column holds a single numeric type.
            c.value = field_defs_[static_cast<int>(i)].DataType == cds::ftFloat
                          ? rtl::Variant::FromDouble(static_cast<double>(v.integer))
                      : field_defs_[static_cast<int>(i)].DataType == cds::ftLargeint
                          ? rtl::Variant::FromInt64(v.integer)
                          : rtl::Variant::FromInteger(static_cast<int32_t>(v.integer));
            break;
          case dbase::ValueKind::Boolean:
            c.value = rtl::Variant::FromBoolean(v.boolean);
            break;
          case dbase::ValueKind::Date:
          case dbase::ValueKind::DateTime:
            c.value = rtl::Variant::FromDate(v.number);
            break;
          case dbase::ValueKind::Currency:
            // The reader gives currency as the amount times 10,000, so 12345 becomes 1.2345.
            c.value = rtl::Variant::FromDouble(static_cast<double>(v.integer) / 10000.0);
            break;
          case dbase::ValueKind::Binary:
            // Binary content of a field that is not a binary kind still has to be shown as text,
            // so each byte becomes one character with the same code.
            if (cds::IsBinaryBlobKind(field_defs_[static_cast<int>(i)].DataType)) {
              c.bytes = v.bytes;
              c.value = rtl::Variant::FromBoolean(true);
            } else {
              c.value = rtl::Variant::FromString(std::u16string(v.bytes.begin(), v.bytes.end()));
            }
            break;
        }
      }
      records_.push_back(std::move(r));
    }
  } catch (const dbase::DbfError& e) {
    throw EDatabaseError(e.what());
  }
  SortInMemory();  // the reader has no SQL
}

// Gives dBase and Access records the order that the SQL back ends get from OrderBy. All names are
// resolved before sorting starts, so an unknown one leaves the records in the order they were
// read.
void TTable::SortInMemory() {
  std::vector<int> keys;
  for (const auto& n : SplitNames(index_field_names_)) {
    const int i = field_defs_.IndexOf(n);
    if (i < 0) throw EDatabaseError("Field '" + Utf8Text(n) + "' not found");
    keys.push_back(i);
  }
  if (keys.empty()) return;
  // A stable sort keeps records with equal keys in the order they were read. Each further key is
  // compared only while the earlier ones tie.
  std::stable_sort(records_.begin(), records_.end(), [&](const Record& a, const Record& b) {
    for (int k : keys) {
      const int c =
          CompareCells(a.cells[static_cast<size_t>(k)].value, b.cells[static_cast<size_t>(k)].value);
      if (c != 0) return c < 0;
    }
    return false;
  });
}

void TTable::FetchAccess() {
  // The Access driver has no ORDER BY: the order is made here.
  std::vector<OdbcColumn> columns;
  std::vector<std::vector<OdbcCell>> rows;
  connection_->AccessLink()->Select(connection_->Quote(table_name_), columns, &rows);
  // Refresh fetches again without reading the layout, so the table may have gained or lost columns
  // since Open. The cells are matched to fields by position, which needs equal counts.
  if (static_cast<int>(columns.size()) != field_defs_.Count())
    throw EDatabaseError("The table layout changed");
  for (auto& row : rows) {
    Record r;
    r.cells.resize(columns.size());
    for (size_t i = 0; i < columns.size(); ++i) {
      QVariant q;
      // A null cell leaves q as an invalid QVariant, which FromQt turns into a null value.
      if (!row[i].null) {
        q = cds::IsBinaryBlobKind(columns[i].kind)
                ? QVariant(QByteArray(reinterpret_cast<const char*>(row[i].bytes.data()),
                                      static_cast<qsizetype>(row[i].bytes.size())))
                : QVariant(QString::fromUtf8(row[i].text.data(), static_cast<qsizetype>(row[i].text.size())));
      }
      if (!FromQtChecked(q, field_defs_[static_cast<int>(i)].DataType, r.cells[i].value, r.cells[i].bytes))
        Warn(records_.size(), static_cast<int>(i), q);
    }
    records_.push_back(std::move(r));
  }
  SortInMemory();
}

// Takes a record index counted from 0 and reports it counted from 1. Callers pass records_.size()
// before they append the record, which is its index to be.
void TTable::Warn(size_t record, int field, const QVariant& v) {
  // At most 100 warnings are kept and each quotes at most 64 characters of the value, so a table
  // full of bad values cannot flood the list.
  if (warnings_.size() >= 100) return;
  warnings_.push_back("Table \"" + Utf8Text(table_name_) + "\", record " + std::to_string(record + 1) +
                      ", field \"" + Utf8Text(field_defs_[field].Name) + "\": \"" +
                      FromQ8(v.toString().left(64)) + "\" is not a valid " +
                      Utf8Text(cds::FieldTypeName(field_defs_[field].DataType)) + " value; it reads as null");
}

// Replaces the records and warnings of the previous fetch and leaves visible_ untouched. Its old
// indexes no longer fit, so the callers run Rebuild straight afterwards.
void TTable::Fetch() {
  records_.clear();
  warnings_.clear();
  const TBackend backend = connection_->Backend();
  if (backend == TBackend::DBase) return FetchDBase();
  if (backend == TBackend::Access) return FetchAccess();
  std::u16string cols;
  for (int i = 0; i < field_defs_.Count(); ++i) {
    if (i) cols += u", ";
    cols += connection_->Quote(field_defs_[i].Name);
  }
  const std::u16string from = u" FROM " + connection_->Quote(table_name_);
  const std::u16string order = OrderBy();
  // Records are found again for writing by a key fetched with them: SQLite's rowid, Firebird's db key
  // (as UUID text, the only form the driver carries intact). Views and tables without one fall back
  // to a plain select and are found by their values.
  std::u16string keyColumn;
  if (backend == TBackend::SQLite) keyColumn = u"rowid, ";
  if (backend == TBackend::Firebird) keyColumn = std::u16string(kFirebirdKeySelect) + u", ";
  // Attempt 0 selects with the key column and attempt 1 without it. MySQL has no key column here
  // and starts at attempt 1, so its first failure is final.
  for (int attempt = keyColumn.empty() ? 1 : 0; attempt < 2; ++attempt) {
    const bool withKey = attempt == 0;
    // The first attempt may have failed halfway through the rows; without this the second would
    // append to its records and warnings.
    records_.clear();
    warnings_.clear();
    QSqlQuery q(connection_->Sql());
    // The rows are read once from first to last, so Qt need not cache the result set beside
    // records_.
    q.setForwardOnly(true);
    std::u16string select = u"SELECT ";
    if (withKey) select += keyColumn;
    select += cols;
    select += from;
    select += order;
    if (!q.exec(ToQ(select))) {
      if (withKey) continue;
      throw EDatabaseError("Cannot open table \"" + Utf8Text(table_name_) +
                           "\": " + FromQ8(q.lastError().text()));
    }
    // The key takes result column 0 when it is selected, which moves the fields up by one.
    const int base = withKey ? 1 : 0;
    while (q.next()) {
      Record r;
      if (withKey && backend == TBackend::SQLite) r.rowid = q.value(0).toLongLong();
      if (withKey && backend == TBackend::Firebird) r.dbkey = FromQ(q.value(0).toString().trimmed());
      r.cells.resize(static_cast<size_t>(field_defs_.Count()));
      for (int i = 0; i < field_defs_.Count(); ++i) {
        const QVariant v = q.value(base + i);
        if (!FromQtChecked(v, field_defs_[i].DataType, r.cells[static_cast<size_t>(i)].value,
                           r.cells[static_cast<size_t>(i)].bytes))
          Warn(records_.size(), i, v);
      }
      records_.push_back(std::move(r));
    }
    // A failure while reading must not pass for the end of the table.
    if (q.lastError().type() != QSqlError::NoError) {
      // Reading also gets its second try without the key, which starts again from the first row.
      if (withKey) continue;
      throw EDatabaseError("Cannot read table \"" + Utf8Text(table_name_) +
                           "\": " + FromQ8(q.lastError().text()));
    }
    return;
  }
}

bool TTable::Passes(const Row& r, const std::vector<int>& fieldIndex) const {
  // With the filter switched off or empty, every record is visible.
  if (!filtered_ || filter_obj_.IsEmpty()) return true;
  const auto& names = filter_obj_.FieldNames();
  return filter_obj_.Matches([&](size_t slot) -> rtl::Variant {
    // A slot is the position of a name in the filter's own name list. Rebuild makes fieldIndex in
    // the same order, once for all records, so no name is looked up per record.
    const int i = fieldIndex[slot];
    // Open checks the names only while filtering is on, so an unknown one can first come to light
    // here, after SetFiltered turns the filter on.
    if (i < 0) throw EDatabaseError("Field '" + Utf8Text(names[slot]) + "' not found");
    const Cell& c = r[static_cast<size_t>(i)];
    // The value of a binary cell only says that it is present, so the filter is given the bytes
    // instead, one character for each.
    if (cds::IsBinaryBlobKind(field_defs_[i].DataType))
      return c.value.IsNull() ? rtl::Variant::Null()
                              : rtl::Variant::FromString(std::u16string(c.bytes.begin(), c.bytes.end()));
    return c.value;
  });
}

// visible_ holds ascending indexes into records_. Every insertion or removal in records_ shifts
// the later ones, and an edit can change what the filter lets through, so this must run after each
// such change.
void TTable::Rebuild() {
  visible_.clear();
  std::vector<int> fieldIndex;  // the filter's field names as field numbers
  for (const auto& n : filter_obj_.FieldNames()) fieldIndex.push_back(field_defs_.IndexOf(n));
  for (size_t i = 0; i < records_.size(); ++i)
    if (Passes(records_[i].cells, fieldIndex)) visible_.push_back(i);
}

// The order matters: the filter is parsed before any data is read, Fetch needs the layout from
// ReadLayout, and Rebuild needs the fetched records. BindFields and Activated come last, so they
// are not reached when an earlier step throws. Opening an open table does nothing.
void TTable::Open() {
  if (Active()) return;
  CheckConnection();
  filter_obj_ = cds::TFilter(filter_);  // throws EFilterError for a text that does not parse
  ReadLayout();
  for (const auto& n : filter_obj_.FieldNames())
    if (filtered_ && field_defs_.IndexOf(n) < 0)
      throw EDatabaseError("Field '" + Utf8Text(n) + "' not found");
  Fetch();
  Rebuild();
  BindFields();
  Activated();
}

void TTable::Close() {
  if (!Active()) return;
  // A pending edit is dropped while the records and fields it refers to still exist.
  Cancel();
  records_.clear();
  visible_.clear();
  ClearFields();
  Deactivated();
}

void TTable::Refresh() {
  // This comes before the fetch, because an edit in progress refers to a position in the records
  // about to be replaced.
  CheckBrowseMode();
  Fetch();
  Rebuild();
  ViewChanged(-1, false);
}

// Chooses the row that field reads see: an explicit read position comes first, then the edit
// buffer, then the current record. The pointer leads into records_ or edit_, so it must not be
// kept across a change of either.
const TTable::Row* TTable::CurrentRow() const {
  if (const int read = ReadPos(); read >= 0)
    return Active() && read < static_cast<int>(visible_.size())
               ? &records_[visible_[static_cast<size_t>(read)]].cells
               : nullptr;
  if (Editing()) return &edit_.cells;
  const int pos = CurrentPos();
  if (!Active() || pos < 0 || pos >= static_cast<int>(visible_.size())) return nullptr;
  return &records_[visible_[static_cast<size_t>(pos)]].cells;
}

rtl::Variant TTable::GetFieldValue(int field) const {
  const Row* r = CurrentRow();
  // An empty table or an unknown field number reads as null rather than as an error.
  if (!r || field < 0 || static_cast<size_t>(field) >= r->size()) return rtl::Variant::Null();
  return (*r)[static_cast<size_t>(field)].value;
}

std::vector<uint8_t> TTable::GetFieldBytes(int field) const {
  const Row* r = CurrentRow();
  if (!r || field < 0 || static_cast<size_t>(field) >= r->size()) return {};
  return (*r)[static_cast<size_t>(field)].bytes;
}

void TTable::SetFieldValue(int field, const rtl::Variant& v) {
  CheckEditing();
  // Only the buffer changes here; the database is written when the record is stored. A field
  // number out of range, negative ones included, makes at() throw.
  Cell& c = edit_.cells.at(static_cast<size_t>(field));
  c.value = v;
  // Bytes from an earlier SetFieldBytes must not remain beside the new value, since binary fields
  // are bound from the bytes.
  c.bytes.clear();
  Notify(cds::TDataEvent::RecordChange);
}

void TTable::SetFieldBytes(int field, std::vector<uint8_t> bytes) {
  CheckEditing();
  Cell& c = edit_.cells.at(static_cast<size_t>(field));
  // Marks the cell as present, so that ToQt binds the bytes, even when there are none, instead of
  // a null.
  c.value = rtl::Variant::FromBoolean(true);
  c.bytes = std::move(bytes);
  Notify(cds::TDataEvent::RecordChange);
}

// A position from 0 up starts an edit with a copy of that record, its rowid and dbkey included. A
// negative position starts a new record with all fields null and no key left over from an earlier
// edit.
void TTable::BeginBuffer(int pos) {
  if (pos >= 0) {
    edit_ = records_[visible_[static_cast<size_t>(pos)]];
    return;
  }
  edit_ = Record();
  edit_.cells.resize(static_cast<size_t>(field_defs_.Count()));
  for (auto& c : edit_.cells) c.value = rtl::Variant::Null();
}

int TTable::StoreInserted(int pos) {
  // The database comes first: if it refuses the record, the exception leaves records_ and visible_
  // as they were. The call may also fill in the key and the stored values in edit_ before it is
  // moved.
  InsertRecord(edit_);
  // Keep the new record where it was inserted among the visible ones.
  const size_t at = static_cast<size_t>(pos);
  // Translates the visible position into a place in records_. With visible_ {0, 2, 5}, position 1
  // puts the new record before record 2, while position 3 is past the end and appends it.
  const size_t recIndex = at < visible_.size() ? visible_[at] : records_.size();
  records_.insert(records_.begin() + static_cast<std::ptrdiff_t>(recIndex), std::move(edit_));
  Rebuild();
  auto it = std::find(visible_.begin(), visible_.end(), recIndex);
  // The filter may hide the new record, and then there is no visible position to return.
  return it == visible_.end() ? -1 : static_cast<int>(it - visible_.begin());
}

int TTable::StoreEdited(int pos) {
  Record& target = records_[visible_[static_cast<size_t>(pos)]];
  // Needs both versions: target still holds the fetched values that find the row, and edit_ holds
  // the new ones. The buffer replaces target only after the statement has succeeded.
  UpdateRecord(target, edit_);
  target = std::move(edit_);
  Rebuild();
  return pos;
}

void TTable::RemoveRecord(int pos) {
  // The index is taken before anything changes, because the erase shifts the records behind it and
  // makes visible_ stale until Rebuild.
  const size_t idx = visible_[static_cast<size_t>(pos)];
  DeleteRecord(records_[idx]);
  records_.erase(records_.begin() + static_cast<std::ptrdiff_t>(idx));
  Rebuild();
}

// ---- writing ----

void TTable::InsertRecord(Record& r) {
  // Every field is listed, also those left null, and the values are bound further down in the same
  // order as these marks.
  const TBackend backend = connection_->Backend();
  std::u16string cols, marks;
  for (int i = 0; i < field_defs_.Count(); ++i) {
    if (i) {
      cols += u", ";
      marks += u", ";
    }
    cols += connection_->Quote(field_defs_[i].Name);
    marks += u"?";
  }
  const std::u16string insert =
      u"INSERT INTO " + connection_->Quote(table_name_) + u" (" + cols + u") VALUES (" + marks + u")";
  QSqlQuery q(connection_->Sql());
  // Firebird gives the new record's key back, so it can be found again (not for every view).
  bool returning = backend == TBackend::Firebird &&
                   q.prepare(ToQ(insert + u" RETURNING " + std::u16string(kFirebirdKeySelect)));
  // When a statement with RETURNING cannot be prepared, the plain insert is prepared instead, and
  // the record then has no dbkey.
  if (!returning && !q.prepare(ToQ(insert))) throw EDatabaseError(FromQ8(q.lastError().text()));
  for (int i = 0; i < field_defs_.Count(); ++i) {
    const Cell& c = r.cells[static_cast<size_t>(i)];
    q.addBindValue(ToQt(backend, field_defs_[i].DataType, c.value, c.bytes));
  }
  if (!q.exec()) throw EDatabaseError(FromQ8(q.lastError().text()));
  if (backend == TBackend::SQLite) r.rowid = q.lastInsertId().toLongLong();
  if (returning && q.next()) r.dbkey = FromQ(q.value(0).toString().trimmed());
  // The record as stored: keys and defaults the database filled in show at once.
  if (backend == TBackend::SQLite && r.rowid != 0) {
    std::u16string storedCols;
    for (int i = 0; i < field_defs_.Count(); ++i)
      storedCols += (i ? u", " : u"") + connection_->Quote(field_defs_[i].Name);
    QSqlQuery back(connection_->Sql());
    if (back.prepare(ToQ(u"SELECT " + storedCols + u" FROM " + connection_->Quote(table_name_) +
                         u" WHERE rowid = ?"))) {
      back.addBindValue(QVariant::fromValue(static_cast<qlonglong>(r.rowid)));
      // Reading back is a bonus: the row is already inserted, so a failure here raises no error
      // and the entered values stay.
      if (back.exec() && back.next()) {
        Row stored(static_cast<size_t>(field_defs_.Count()));
        bool ok = true;
        // Stops at the first value that does not fit its kind; the stored row replaces the entered
        // one only as a whole.
        for (int i = 0; i < field_defs_.Count() && ok; ++i)
          ok = FromQtChecked(back.value(i), field_defs_[i].DataType, stored[static_cast<size_t>(i)].value,
                             stored[static_cast<size_t>(i)].bytes);
        if (ok) r.cells = std::move(stored);
      }
    }
  }
}

namespace {
// The condition that finds a record: by its key when it was fetched with one, otherwise by its
// fetched values.
struct Where {
  // Starts with " WHERE ", ready to be appended to a statement. It stays empty when no field could
  // be compared.
  std::u16string sql;
  // One value for each mark in sql, in the same order. Null fields use IS NULL and add none, so
  // this can be shorter than the field list.
  std::vector<QVariant> values;
  bool byValues = false;  // no key: the record is found by all its values
};
}  // namespace

// Rec is the table's fetched record: its cells, rowid and dbkey.
template <class Rec>
static Where MatchCondition(const TConnection& conn, const cds::TFieldDefs& defs, const Rec& record) {
  const int64_t rowid = record.rowid;
  const std::u16string& dbkey = record.dbkey;
  Where w;
  const TBackend backend = conn.Backend();
  // A rowid of 0 stands for a record fetched or inserted without one, which falls through to the
  // comparison of values.
  if (backend == TBackend::SQLite && rowid != 0) {
    w.sql = u" WHERE rowid = ?";
    w.values.push_back(QVariant(static_cast<qlonglong>(rowid)));
    return w;
  }
  if (backend == TBackend::Firebird && !dbkey.empty()) {
    w.sql = kFirebirdKeyWhere;
    w.values.push_back(QVariant(ToQ(dbkey)));
    return w;
  }
  w.byValues = true;
  for (int i = 0; i < defs.Count(); ++i) {
    // MySQL compares every column null-safely; elsewhere large objects cannot be compared.
    const bool blob = cds::IsBlobKind(defs[i].DataType) || defs[i].DataType == cds::ftVariant;
    // Skipped fields take no part in finding the row. Two rows that differ only in a memo
    // therefore look the same, which is the case CheckMatchesOneRow guards against.
    if (blob && backend != TBackend::MySQL) continue;
    w.sql += w.sql.empty() ? u" WHERE " : u" AND ";
    const std::u16string col = conn.Quote(defs[i].Name);
    const auto& cell = record.cells[static_cast<size_t>(i)];
    // In SQL "= NULL" is never true, so a null field needs a condition of its own.
    if (cell.value.IsEmptyOrNull()) {
      w.sql += col + u" IS NULL";
      continue;
    }
    w.sql += col + (backend == TBackend::MySQL ? u" <=> ?" : u" = ?");
    w.values.push_back(ToQt(backend, defs[i].DataType, cell.value, cell.bytes));
  }
  return w;
}

// A record found by its values changes one row only: MySQL and Firebird limit the statement to one
// row; elsewhere a record whose values another row shares too is refused before anything changes.
static void CheckMatchesOneRow(const TConnection& conn, const std::u16string& table, const Where& w) {
  const TBackend backend = conn.Backend();
  // A key already names one row, and the two back ends listed get a row limit in the statement
  // itself, so the count is needed for the rest only.
  if (!w.byValues || backend == TBackend::MySQL || backend == TBackend::Firebird) return;
  QSqlQuery q(conn.Sql());
  if (!q.prepare(ToQ(u"SELECT COUNT(*) FROM " + conn.Quote(table) + w.sql)))
    throw EDatabaseError(FromQ8(q.lastError().text()));
  for (const auto& v : w.values) q.addBindValue(v);
  if (!q.exec() || !q.next()) throw EDatabaseError(FromQ8(q.lastError().text()));
  const qlonglong rows = q.value(0).toLongLong();
  // A count of 0 passes: the update or delete that follows then affects no row, and its caller
  // reports that. With 3 matching rows the message speaks of 2 others.
  if (rows > 1)
    throw EDatabaseError("The record cannot be told apart from " + std::to_string(rows - 1) +
                         " other record(s) with the same values in \"" + Utf8Text(table) +
                         "\", which has no key: nothing was changed");
}

// Sets every column from after and finds the row by before, so columns the user did not touch are
// written again with their fetched values.
void TTable::UpdateRecord(const Record& before, Record& after) {
  const TBackend backend = connection_->Backend();
  const Where w = MatchCondition(*connection_, field_defs_, before);
  CheckMatchesOneRow(*connection_, table_name_, w);
  std::u16string sets;
  for (int i = 0; i < field_defs_.Count(); ++i) {
    if (i) sets += u", ";
    sets += connection_->Quote(field_defs_[i].Name) + u" = ?";
  }
  std::u16string sql = u"UPDATE " + connection_->Quote(table_name_) + u" SET " + sets + w.sql;
  if (backend == TBackend::MySQL) sql += u" LIMIT 1";
  if (backend == TBackend::Firebird) sql += u" ROWS 1";
  QSqlQuery q(connection_->Sql());
  if (!q.prepare(ToQ(sql))) throw EDatabaseError(FromQ8(q.lastError().text()));
  for (int i = 0; i < field_defs_.Count(); ++i) {
    const Cell& c = after.cells[static_cast<size_t>(i)];
    q.addBindValue(ToQt(backend, field_defs_[i].DataType, c.value, c.bytes));
  }
  // Values are bound by position, and the marks of the SET list stand before those of the
  // condition, so these have to come second.
  for (const auto& v : w.values) q.addBindValue(v);
  if (!q.exec()) throw EDatabaseError(FromQ8(q.lastError().text()));
  if (q.numRowsAffected() == 0 && backend != TBackend::MySQL)  // MySQL counts changed rows only
    throw EDatabaseError("Record not found or changed by another user");
}

void TTable::DeleteRecord(const Record& r) {
  const TBackend backend = connection_->Backend();
  // Uses the fetched record, so a row found by its values is deleted only while it still holds
  // them.
  const Where w = MatchCondition(*connection_, field_defs_, r);
  CheckMatchesOneRow(*connection_, table_name_, w);
  std::u16string sql = u"DELETE FROM " + connection_->Quote(table_name_) + w.sql;
  if (backend == TBackend::MySQL) sql += u" LIMIT 1";
  if (backend == TBackend::Firebird) sql += u" ROWS 1";
  QSqlQuery q(connection_->Sql());
  if (!q.prepare(ToQ(sql))) throw EDatabaseError(FromQ8(q.lastError().text()));
  for (const auto& v : w.values) q.addBindValue(v);
  if (!q.exec()) throw EDatabaseError(FromQ8(q.lastError().text()));
  // No exception for MySQL here, unlike in UpdateRecord: a deleted row always counts as affected,
  // so 0 does mean that nothing was found.
  if (q.numRowsAffected() == 0) throw EDatabaseError("Record not found or changed by another user");
}

// ---- finding ----

int TTable::FindValue(int f, const rtl::Variant& value) const {
  for (size_t i = 0; i < visible_.size(); ++i) {
    const rtl::Variant& v = records_[visible_[i]].cells[static_cast<size_t>(f)].value;
    bool same = false;
    if (v.IsEmptyOrNull() || value.IsEmptyOrNull())
      same = v.IsEmptyOrNull() && value.IsEmptyOrNull();
    else if (v.Type() == rtl::VarType::String || value.Type() == rtl::VarType::String)
      same = v.AsString() == value.AsString();
    else
      same = CompareCells(v, value) == 0;
    if (same) return static_cast<int>(i);
  }
  return -1;
}

void TTable::SetIndexFieldNames(std::u16string_view names) {
  if (Active()) {  // refuse unknown names before anything changes
    for (const auto& n : SplitNames(names))
      if (field_defs_.IndexOf(n) < 0) throw EDatabaseError("Field '" + Utf8Text(n) + "' not found");
  }
  cds::TDataSet::SetIndexFieldNames(names);
  if (!Active()) return;
  CheckBrowseMode();
  // The order is made while fetching, by ORDER BY or by SortInMemory, so a new order means reading
  // the records again.
  Fetch();
  Rebuild();
  ViewChanged(0, true);
}

void TTable::SetFilter(std::u16string_view text) {
  if (Active()) {
    // Parsing into a local first keeps the old filter in force when the text is bad or names an
    // unknown field. The stored text and filter_obj_ change together afterwards.
    cds::TFilter parsed(text);  // throws before anything changes
    for (const auto& n : parsed.FieldNames())
      if (field_defs_.IndexOf(n) < 0) throw EDatabaseError("Field '" + Utf8Text(n) + "' not found");
    cds::TDataSet::SetFilter(text);
    filter_obj_ = std::move(parsed);
    // With filtering off the visible records do not depend on the text, so the view and the
    // current position stay as they are.
    if (filtered_) {
      CheckBrowseMode();
      Rebuild();
      ViewChanged(0, true);
    }
    return;
  }
  // A closed table has no fields to check names against; Open parses the text.
  cds::TDataSet::SetFilter(text);
}

void TTable::SetFiltered(bool on) {
  cds::TDataSet::SetFiltered(on);
  if (!Active()) return;
  CheckBrowseMode();
  // Filtering works on the records already in memory, so switching it needs no new fetch.
  Rebuild();
  ViewChanged(0, true);
}

}  // namespace data
