/*
 * Holds what differs between the database back ends when SQL is built: how names are quoted and
 * which column type stands for each field kind. ColumnTypeOf reads the table kKinds forwards to
 * create columns. FieldKindOfColumnType reads it backwards, comparing types normalised by
 * Normalise, and falls back to ordered substring tests for types the table does not hold. Apart
 * from the constant table there is no state, so calls do not depend on each other. Names or kinds
 * a back end cannot take raise cds::EDatabaseError.
 */
#include "platform/data/backend.h"

#include <cctype>
#include <string>

#include "platform/cds/dataset.h"
#include "platform/rtl/unicode.h"

namespace data {

namespace {

[[noreturn]] void Refuse(std::u16string_view name, const std::string& why) {
  throw cds::EDatabaseError("The name \"" + rtl::Utf16ToUtf8(name) + "\" cannot be used: " + why);
}

// The one mapping table: for each kind the column type created on each back end. "%d" stands for the
// size of string kinds. Reading a column type back looks it up here first (without its size).
struct KindRow {
  cds::TFieldType kind;
  const char* sqlite;
  const char* firebird;
  const char* mysql;
};
// Notes on the choices: SQLite keeps declared types as written, so every kind gets a distinct name
// whose column affinity keeps values intact (memo texts must not turn into numbers, so they are CLOB
// and NCLOB; Variant has BLOB affinity and stores each value as given). Firebird and MySQL have fewer
// distinct types; their rows are read back by the rules of FieldKindOfColumnType below.
constexpr KindRow kKinds[] = {
    {cds::ftBlob, "BLOB", "BLOB SUB_TYPE BINARY", "LONGBLOB"},
    {cds::ftBoolean, "BOOLEAN", "BOOLEAN", "BOOLEAN"},
    {cds::ftDate, "DATE", "DATE", "DATE"},
    {cds::ftDateTime, "DATETIME", "TIMESTAMP", "DATETIME"},
    {cds::ftFloat, "DOUBLE", "DOUBLE PRECISION", "DOUBLE"},
    {cds::ftGraphic, "GRAPHIC", "BLOB SUB_TYPE BINARY", "MEDIUMBLOB"},
    {cds::ftInteger, "INTEGER", "INTEGER", "INT"},
    {cds::ftLargeint, "BIGINT", "BIGINT", "BIGINT"},
    {cds::ftMemo, "CLOB", "BLOB SUB_TYPE TEXT", "LONGTEXT"},
    {cds::ftSmallint, "SMALLINT", "SMALLINT", "SMALLINT"},
    {cds::ftString, "VARCHAR(%d)", "VARCHAR(%d)", "VARCHAR(%d)"},
    {cds::ftVariant, "VARIANT BLOB", "BLOB SUB_TYPE TEXT", "LONGTEXT"},
    {cds::ftWideString, "NVARCHAR(%d)", "VARCHAR(%d) CHARACTER SET UTF8",
     "VARCHAR(%d) CHARACTER SET utf8mb4"},
    {cds::ftWideMemo, "NCLOB", "BLOB SUB_TYPE TEXT CHARACTER SET UTF8", "LONGTEXT CHARACTER SET utf8mb4"},
    {cds::ftAutoInc, "AUTOINC", "INTEGER", "INT"},
    {cds::ftCurrency, "MONEY", "NUMERIC(18,4)", "DECIMAL(19,4)"},
    {cds::ftTimeStamp, "TIMESTAMP", "TIMESTAMP", "TIMESTAMP"},
};

// Null for Access, dBase and None, which have no column in the table. ColumnTypeOf then raises,
// and FieldKindOfColumnType goes straight on to its general rules.
const char* Column(const KindRow& r, TBackend b) {
  switch (b) {
    case TBackend::SQLite:
      return r.sqlite;
    case TBackend::Firebird:
      return r.firebird;
    case TBackend::MySQL:
      return r.mysql;
    default:
      return nullptr;
  }
}

// Takes out blanks inside the text too, so that "18, 4" and "18,4" compare equal after
// normalising.
std::string TrimAll(const std::string& s) {
  std::string out;
  for (char c : s)
    if (c != ' ') out += c;
  return out;
}

// Upper case, blanks collapsed, "(n)" / "(n,m)" taken out into size.
std::string Normalise(std::string_view type, int* size) {
  // "varchar(20)" gives "VARCHAR(%d)" with size 20, the same text that the table's own
  // "VARCHAR(%d)" gives, so the two can be compared. "numeric(18, 4)" gives "NUMERIC(%d,4)" with
  // size 18.
  std::string out;
  if (size) *size = 0;
  bool blank = false;
  for (size_t i = 0; i < type.size(); ++i) {
    const char c = type[i];
    if (c == '(') {
      const size_t close = type.find(')', i);
      // Without a closing bracket the rest of the text is dropped.
      if (close == std::string_view::npos) break;
      std::string inner(type.substr(i + 1, close - i - 1));
      // The table's own "%d" does not start with a digit and leaves the size at 0.
      if (size && !inner.empty() && std::isdigit(static_cast<unsigned char>(inner[0])))
        *size = std::atoi(inner.c_str());
      const size_t comma = inner.find(',');
      // The scale stays: NUMERIC(18,4) is currency, NUMERIC(15,2) is not.
      out += comma != std::string::npos ? "(%d," + TrimAll(inner.substr(comma + 1)) + ")" : "(%d)";
      i = close;
      continue;
    }
    if (c == ' ' || c == '\t') {
      // A blank is just remembered here and written before the next ordinary character. Leading
      // and trailing blanks therefore vanish, runs become one, and a blank before "(" is dropped.
      blank = !out.empty();
      continue;
    }
    if (blank) out += ' ';
    blank = false;
    out += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  }
  return out;
}

bool Contains(const std::string& s, const char* part) { return s.find(part) != std::string::npos; }

}  // namespace

const char16_t* BackendName(TBackend b) {
  switch (b) {
    case TBackend::SQLite:
      return u"SQLite";
    case TBackend::Firebird:
      return u"Firebird";
    case TBackend::MySQL:
      return u"MySQL";
    case TBackend::Access:
      return u"Access";
    case TBackend::DBase:
      return u"dBase";
    default:
      return u"none";
  }
}

// Quoting works by doubling the closing quote character inside the name, so no name can end its
// own quotes and run on as SQL. What the back end could not store faithfully is refused first,
// giving a clear message in place of a server error.
std::u16string QuoteIdentifier(TBackend backend, std::u16string_view name) {
  if (name.empty()) Refuse(name, "it is empty");
  for (char16_t c : name)
    if (c < 0x20 || c == 0x7F) Refuse(name, "it holds a control character");
  std::u16string out;
  switch (backend) {
    case TBackend::SQLite:
    case TBackend::Firebird:
    case TBackend::DBase: {
      if (backend == TBackend::Firebird) {
        // The limit counts UTF-8 bytes, not characters: 16 letters "ä" make 32 bytes and are
        // refused, though the name has 16 characters.
        if (rtl::Utf16ToUtf8(name).size() > 31) Refuse(name, "Firebird names are at most 31 bytes long");
        if (name.back() == u' ') Refuse(name, "Firebird names cannot end in a blank");
      }
      out = u"\"";
      for (char16_t c : name) {
        if (c == u'"') out += u'"';
        out += c;
      }
      out += u'"';
      return out;
    }
    case TBackend::MySQL: {
      if (name.size() > 64) Refuse(name, "MySQL names are at most 64 characters long");
      if (name.back() == u' ') Refuse(name, "MySQL names cannot end in a blank");
      // Characters beyond U+FFFF are surrogate pairs in UTF-16, so finding either half is enough
      // to refuse the name.
      for (char16_t c : name)
        if (c >= 0xD800 && c <= 0xDFFF) Refuse(name, "MySQL names hold no characters beyond U+FFFF");
      out = u"`";
      for (char16_t c : name) {
        if (c == u'`') out += u'`';
        out += c;
      }
      out += u'`';
      return out;
    }
    case TBackend::Access: {
      // Brackets have no doubled form to fall back on here, so these characters are refused and
      // the name can be wrapped unchanged.
      for (char16_t c : name)
        if (c == u']' || c == u'[' || c == u'`') Refuse(name, "Access names cannot hold brackets or \"`\"");
      return u"[" + std::u16string(name) + u"]";
    }
    case TBackend::None:
      break;
  }
  // Reached for TBackend::None. Refuse does not return, so no value is needed after it.
  Refuse(name, "no database is connected");
}

// An ftString of size 20 gives "VARCHAR(20)", and of size 0 "VARCHAR(255)". Types without "%d",
// such as NUMERIC(18,4), ignore the size.
std::u16string ColumnTypeOf(TBackend backend, cds::TFieldType kind, int size) {
  for (const auto& r : kKinds) {
    if (r.kind != kind) continue;
    const char* c = Column(r, backend);
    if (!c) break;
    std::string s(c);
    const size_t pos = s.find("%d");
    if (pos != std::string::npos) s.replace(pos, 2, std::to_string(size > 0 ? size : 255));
    return rtl::Utf8ToUtf16(s);
  }
  throw cds::EDatabaseError("Field type " + rtl::Utf16ToUtf8(cds::FieldTypeName(kind)) +
                            " cannot be created in " + rtl::Utf16ToUtf8(BackendName(backend)) + " tables");
}

cds::TFieldType FieldKindOfColumnType(TBackend backend, std::u16string_view columnType, int* size) {
  int n = 0;
  const std::string t = Normalise(rtl::Utf16ToUtf8(columnType), &n);
  if (size) *size = 0;
  // 1. The table, as written by this layer.
  for (const auto& r : kKinds) {
    const char* c = Column(r, backend);
    // Kinds sharing a type do not survive the round trip: on Firebird ftTimeStamp is created as
    // TIMESTAMP and reads back as ftDateTime, whose row comes first. Reordering kKinds would
    // change such results.
    if (c && Normalise(c, nullptr) == t) {
      if (size && cds::KindTakesSize(r.kind)) *size = n;
      // Rows that share a column type read back as the first kind listed.
      return r.kind;
    }
  }
  // 2. Column types written by other programs.
  auto text = [&](cds::TFieldType k) {
    if (size && cds::KindTakesSize(k)) *size = n > 0 ? n : 255;
    return k;
  };
  // MySQL stores BOOLEAN as TINYINT(1) and reports it that way. This test must come before the
  // integer rules, which would make it ftSmallint.
  if (backend == TBackend::MySQL && t == "TINYINT(%d)" && n == 1) return cds::ftBoolean;
  if (t.empty()) return cds::ftVariant;  // SQLite columns without a type hold anything
  if (Contains(t, "BOOL") || t == "BIT") return cds::ftBoolean;
  // From here the order matters, as the tests look for parts of names. BIGINT and SMALLINT both
  // contain "INT" and must be caught before the plain integer test.
  if (Contains(t, "BIGINT") || t == "INT8" || t == "LONGLONG") return cds::ftLargeint;
  if (Contains(t, "SMALLINT") || Contains(t, "TINYINT") || t == "INT2") return cds::ftSmallint;
  if (Contains(t, "INT") || t == "COUNTER" || t == "LONG") return cds::ftInteger;
  if (Contains(t, "MONEY") || Contains(t, "CURRENCY")) return cds::ftCurrency;
  if (Contains(t, "DOUB") || Contains(t, "FLOA") || Contains(t, "REAL") || Contains(t, "NUMERIC") ||
      Contains(t, "DECIMAL"))
    return cds::ftFloat;
  if (Contains(t, "TIMESTAMP")) return cds::ftTimeStamp;
  if (Contains(t, "DATETIME")) return cds::ftDateTime;
  if (t == "DATE") return cds::ftDate;
  if (t == "TIME") return cds::ftDateTime;
  // Must precede the tests for "TEXT" and "BLOB" below, since this Firebird type contains both
  // words. The character set decides between the two memo kinds.
  if (Contains(t, "BLOB SUB_TYPE TEXT") || Contains(t, "BLOB SUB_TYPE 1"))
    return Contains(t, "UTF8") ? cds::ftWideMemo : cds::ftMemo;
  // A MySQL text type that names no UTF8 character set reads as ftMemo; a plain "TEXT" column in
  // SQLite reads as ftWideMemo.
  if (Contains(t, "NCLOB") || Contains(t, "NTEXT") || t == "TEXT" || Contains(t, "LONGTEXT") ||
      Contains(t, "MEDIUMTEXT"))
    return (t == "CLOB" || (backend == TBackend::MySQL && !Contains(t, "UTF8"))) ? cds::ftMemo
                                                                                 : cds::ftWideMemo;
  if (Contains(t, "CLOB") || Contains(t, "MEMO") || Contains(t, "TEXT")) return cds::ftMemo;
  if (Contains(t, "GRAPHIC") || Contains(t, "IMAGE") || Contains(t, "PICTURE")) return cds::ftGraphic;
  if (Contains(t, "BLOB") || Contains(t, "BINARY") || Contains(t, "BYTEA")) return cds::ftBlob;
  // Tested before the plain character types because NCHAR and NVARCHAR contain "CHAR". A type
  // without a length gets 255, the same default ColumnTypeOf uses.
  if (Contains(t, "NCHAR") || Contains(t, "NVARCHAR") || Contains(t, "UTF8")) return text(cds::ftWideString);
  if (Contains(t, "CHAR") || Contains(t, "STRING")) return text(cds::ftString);
  return cds::ftUnknown;
}

}  // namespace data
