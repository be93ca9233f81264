/*
 * Reads tables of an Access file through plain ODBC calls and hands values out as UTF-8 text or
 * raw bytes. The constructor opens an environment and a connection that live as long as the
 * object; Tables and Select each run on a Stmt of their own, which frees its handle on return or
 * throw. Column types pass through KindOfSqlType, and the kind found decides whether GetData
 * fetches a value as characters or as binary. Failures become cds::EDatabaseError with the
 * driver's own messages.
 */
#include "platform/data/access_odbc.h"

#include <sql.h>
#include <sqlext.h>

#include "platform/rtl/unicode.h"

namespace data {

// Kept out of the header so that its users need no ODBC headers. connected tells the destructor
// whether there is a session to disconnect.
struct AccessOdbc::Handles {
  SQLHENV env = SQL_NULL_HENV;
  SQLHDBC dbc = SQL_NULL_HDBC;
  bool connected = false;
};

namespace {

// Joins up to five diagnostic records with blanks, or gives a fixed text when there are none. It
// must run before the handle is freed or used for another call, as ODBC discards the records then.
std::string Diagnostics(SQLSMALLINT type, SQLHANDLE handle) {
  std::string out;
  SQLCHAR state[8] = {0};
  SQLCHAR text[1024] = {0};
  SQLINTEGER native = 0;
  SQLSMALLINT len = 0;
  for (SQLSMALLINT i = 1; i <= 5; ++i) {
    if (!SQL_SUCCEEDED(SQLGetDiagRec(type, handle, i, state, &native, text, sizeof text, &len))) break;
    if (!out.empty()) out += " ";
    out += reinterpret_cast<const char*>(text);
  }
  return out.empty() ? std::string("unknown ODBC error") : out;
}

// Owns one statement handle. When allocation fails, the reason is read from the connection, since
// no statement exists yet. Fail reads the records while the handle is still alive; unwinding frees
// it afterwards.
class Stmt {
 public:
  explicit Stmt(SQLHDBC dbc) {
    if (!SQL_SUCCEEDED(SQLAllocHandle(SQL_HANDLE_STMT, dbc, &h)))
      throw cds::EDatabaseError("Cannot allocate an ODBC statement: " + Diagnostics(SQL_HANDLE_DBC, dbc));
  }
  ~Stmt() { SQLFreeHandle(SQL_HANDLE_STMT, h); }
  [[noreturn]] void Fail(const std::string& what) const {
    throw cds::EDatabaseError(what + ": " + Diagnostics(SQL_HANDLE_STMT, h));
  }
  SQLHSTMT h = SQL_NULL_HSTMT;
};

// Reads a whole value in pieces; false when null.
bool GetData(SQLHSTMT h, SQLUSMALLINT col, SQLSMALLINT ctype, std::string& out) {
  // A text of 5000 bytes takes two calls: the first reports 5000, more than fits, so 4095 bytes
  // are taken; the second reports the remaining 905 and returns SQL_SUCCESS. The guard bounds the
  // loop in case a driver keeps reporting more.
  out.clear();
  char buf[4096];
  for (int guard = 0; guard < 1 << 20; ++guard) {
    SQLLEN ind = 0;
    const SQLRETURN r = SQLGetData(h, col, ctype, buf, sizeof buf, &ind);
    // The previous piece was the last one; what has been gathered so far is the whole value.
    if (r == SQL_NO_DATA) break;
    if (!SQL_SUCCEEDED(r))
      throw cds::EDatabaseError("Cannot read a value: " + Diagnostics(SQL_HANDLE_STMT, h));
    if (ind == SQL_NULL_DATA) return false;
    size_t got;
    // Character data is ended by a NUL inside the buffer, so one byte less is payload; binary data
    // fills it completely. SQL_NO_TOTAL means the driver does not know the remaining length, and
    // the buffer is then full.
    const size_t room = ctype == SQL_C_CHAR ? sizeof buf - 1 : sizeof buf;
    if (ind == SQL_NO_TOTAL || static_cast<size_t>(ind) > room)
      got = room;
    else
      got = static_cast<size_t>(ind);
    out.append(buf, got);
    if (r == SQL_SUCCESS) break;  // SQL_SUCCESS_WITH_INFO: more pieces follow
  }
  return true;
}

// Exact decimals are mapped to ftFloat along with the floating types, and a plain time to
// ftDateTime. Character types reach the default: size 255 gives ftWideString, while 0 (unknown) or
// 9000 gives ftWideMemo.
cds::TFieldType KindOfSqlType(SQLSMALLINT type, SQLULEN size) {
  switch (type) {
    case SQL_BIT:
      return cds::ftBoolean;
    case SQL_TINYINT:
    case SQL_SMALLINT:
      return cds::ftSmallint;
    case SQL_INTEGER:
      return cds::ftInteger;
    case SQL_BIGINT:
      return cds::ftLargeint;
    case SQL_REAL:
    case SQL_FLOAT:
    case SQL_DOUBLE:
    case SQL_NUMERIC:
    case SQL_DECIMAL:
      return cds::ftFloat;
    case SQL_TYPE_DATE:
    case SQL_DATE:
      return cds::ftDate;
    case SQL_TYPE_TIMESTAMP:
    case SQL_TIMESTAMP:
    case SQL_TYPE_TIME:
    case SQL_TIME:
      return cds::ftDateTime;
    case SQL_BINARY:
    case SQL_VARBINARY:
    case SQL_LONGVARBINARY:
      return cds::ftBlob;
    case SQL_LONGVARCHAR:
    case SQL_WLONGVARCHAR:
      return cds::ftWideMemo;
    default:
      return size > 0 && size <= 8000 ? cds::ftWideString : cds::ftWideMemo;
  }
}

}  // namespace

AccessOdbc::AccessOdbc(const std::string& path) : h_(std::make_unique<Handles>()) {
  if (!SQL_SUCCEEDED(SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &h_->env)))
    throw cds::EDatabaseError("Cannot start ODBC");
  // The version must be declared before a connection handle can be allocated from the environment.
  SQLSetEnvAttr(h_->env, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0);
  if (!SQL_SUCCEEDED(SQLAllocHandle(SQL_HANDLE_DBC, h_->env, &h_->dbc))) {
    SQLFreeHandle(SQL_HANDLE_ENV, h_->env);
    throw cds::EDatabaseError("Cannot start ODBC");
  }
  // The path is inserted unquoted, so the caller must have refused names with ";" or braces, as
  // TConnection::OpenAccess does.
  std::string cs = "DRIVER={MDBTools};DBQ=" + path + ";";
  SQLCHAR out[1024];
  SQLSMALLINT outLen = 0;
  const SQLRETURN r =
      SQLDriverConnect(h_->dbc, nullptr, reinterpret_cast<SQLCHAR*>(cs.data()),
                       static_cast<SQLSMALLINT>(cs.size()), out, sizeof out, &outLen, SQL_DRIVER_NOPROMPT);
  if (!SQL_SUCCEEDED(r)) {
    // The message is fetched before its handle goes. Both handles are freed by hand because the
    // destructor does not run for an object whose constructor throws.
    const std::string msg = Diagnostics(SQL_HANDLE_DBC, h_->dbc);
    SQLFreeHandle(SQL_HANDLE_DBC, h_->dbc);
    SQLFreeHandle(SQL_HANDLE_ENV, h_->env);
    throw cds::EDatabaseError("Cannot open database \"" + path + "\": " + msg);
  }
  h_->connected = true;
}

// ODBC requires this order: disconnect, then free the connection, then its environment.
AccessOdbc::~AccessOdbc() {
  if (h_->connected) SQLDisconnect(h_->dbc);
  SQLFreeHandle(SQL_HANDLE_DBC, h_->dbc);
  SQLFreeHandle(SQL_HANDLE_ENV, h_->env);
}

std::vector<std::u16string> AccessOdbc::Tables() {
  Stmt s(h_->dbc);
  SQLCHAR types[] = "TABLE";
  if (!SQL_SUCCEEDED(SQLTables(s.h, nullptr, 0, nullptr, 0, nullptr, 0, types, SQL_NTS)))
    s.Fail("Cannot list the tables");
  std::vector<std::u16string> names;
  std::string name, type;
  while (SQL_SUCCEEDED(SQLFetch(s.h))) {
    // Columns 3 and 4 of the SQLTables result are the table's name and type. They are read in
    // rising order, and a row without a name is skipped.
    if (!GetData(s.h, 3, SQL_C_CHAR, name)) continue;
    GetData(s.h, 4, SQL_C_CHAR, type);
    // Saved queries (VIEW) cannot run through this driver; system tables are not the user's.
    if (type == "TABLE") names.push_back(rtl::Utf8ToUtf16(name));
  }
  return names;
}

// The name goes into the statement as it stands, so it must already be quoted. With rows null,
// just the columns are described and nothing is fetched.
void AccessOdbc::Select(const std::u16string& quotedTable, std::vector<OdbcColumn>& columns,
                        std::vector<std::vector<OdbcCell>>* rows) {
  Stmt s(h_->dbc);
  std::string sql = "SELECT * FROM " + rtl::Utf16ToUtf8(quotedTable);
  if (!SQL_SUCCEEDED(
          SQLExecDirect(s.h, reinterpret_cast<SQLCHAR*>(sql.data()), static_cast<SQLINTEGER>(sql.size()))))
    s.Fail("Cannot open table " + rtl::Utf16ToUtf8(quotedTable));
  SQLSMALLINT count = 0;
  SQLNumResultCols(s.h, &count);
  columns.clear();
  for (SQLSMALLINT i = 1; i <= count; ++i) {
    SQLCHAR name[512] = {0};
    SQLSMALLINT nameLen = 0, type = 0, digits = 0, nullable = 0;
    SQLULEN size = 0;
    SQLDescribeCol(s.h, static_cast<SQLUSMALLINT>(i), name, sizeof name, &nameLen, &type, &size, &digits,
                   &nullable);
    OdbcColumn c;
    c.name = rtl::Utf8ToUtf16(reinterpret_cast<const char*>(name));
    c.kind = KindOfSqlType(type, size);
    // Other kinds keep size 0, since their length is not a character limit.
    if (c.kind == cds::ftWideString) c.size = static_cast<int>(size);
    columns.push_back(std::move(c));
  }
  if (!rows) return;
  rows->clear();
  for (;;) {
    const SQLRETURN r = SQLFetch(s.h);
    if (r == SQL_NO_DATA) break;
    if (!SQL_SUCCEEDED(r)) s.Fail("Cannot read table " + rtl::Utf16ToUtf8(quotedTable));
    std::vector<OdbcCell> row(columns.size());
    for (size_t i = 0; i < columns.size(); ++i) {
      OdbcCell& cell = row[i];
      const bool binary = cds::IsBinaryBlobKind(columns[i].kind);
      std::string v;
      // ODBC counts columns from 1, and reading them from left to right suits drivers that allow
      // no other order. Numbers and dates are asked for as characters too, so they arrive as the
      // driver's text. A null leaves v empty.
      cell.null = !GetData(s.h, static_cast<SQLUSMALLINT>(i + 1), binary ? SQL_C_BINARY : SQL_C_CHAR, v);
      if (binary)
        cell.bytes.assign(v.begin(), v.end());
      else
        cell.text = std::move(v);
    }
    rows->push_back(std::move(row));
  }
}

}  // namespace data
