// tesselyn-dump for databases: SQLite (.SDB .SQLITE .DB3), Firebird/InterBase (.FDB .GDB, through the
// embedded engine), MySQL/MariaDB ("mysql://user:password@host:port/database", or a .SQL/.MYD name whose
// stem is the database; credentials from TESS_MYSQL_USER / TESS_MYSQL_PASSWORD / TESS_MYSQL_PORT),
// Access (.MDB) and dBase (.DBF). Prints every table: its fields and its rows.
#ifdef TESS_HAVE_DATA

#include <cstdlib>
#include <filesystem>
#include <string>

#include "platform/data/connection.h"
#include "platform/data/settings.h"
#include "platform/data/table.h"
#include "platform/rtl/unicode.h"
#include "tests/tools/dump/registry.h"

namespace {

std::string U8(const std::u16string& s) { return rtl::Utf16ToUtf8(s); }

std::string Shown(const cds::TField& f) {
  if (f.IsNull()) return "null";
  if (cds::IsBinaryBlobKind(f.DataType())) return "<" + std::to_string(f.AsBytes().size()) + " bytes>";
  std::string out = "\"";
  for (char c : U8(f.AsString())) {
    if (c == '\n')
      out += "\\n";
    else if (c == '\r')
      out += "\\r";
    else if (c == '\t')
      out += "\\t";
    else if (c == '"' || c == '\\')
      out += std::string("\\") + c;
    else
      out += c;
  }
  return out + "\"";
}

int DumpConnection(data::TConnection& c, const std::vector<std::u16string>& onlyTables, std::ostream& out,
                   std::ostream& err) {
  c.SetLoginPrompt(false);
  c.Open();
  const std::vector<std::u16string> tables = onlyTables.empty() ? c.GetTableNames() : onlyTables;
  out << "tables: " << tables.size() << "\n";
  int rc = 0;
  for (const auto& name : tables) {
    out << "table \"" << U8(name) << "\"\n";
    data::TTable t(&c);
    t.SetTableName(name);
    try {
      t.Open();
    } catch (const std::exception& e) {
      out << "  error: " << e.what() << "\n";
      rc = 1;
      continue;
    }
    for (int i = 0; i < t.FieldCount(); ++i) {
      const auto& f = t.Fields(i);
      out << "  field \"" << U8(f.FieldName()) << "\" "
          << U8(std::u16string(cds::FieldTypeName(f.DataType())));
      if (f.DataType() == cds::ftWideString || f.DataType() == cds::ftWideMemo) out << " (wide)";
      if (cds::KindTakesSize(f.DataType())) out << "(" << f.Size() << ")";
      out << "\n";
    }
    out << "  rows: " << t.RecordCount() << "\n";
    for (const auto& w : t.Warnings()) out << "  warning: " << w << "\n";
    int n = 0;
    for (t.First(); !t.Eof(); t.Next()) {
      out << "  " << ++n << ":";
      for (int i = 0; i < t.FieldCount(); ++i) out << (i ? " | " : " ") << Shown(t.Fields(i));
      out << "\n";
    }
  }
  (void)err;
  return rc;
}

std::string Env(const char* name, const std::string& def) {
  const char* v = std::getenv(name);
  return v && *v ? v : def;
}

int DumpSQLite(const std::string& path, std::ostream& out, std::ostream& err) {
  data::TConnection c;
  c.Params().Add(u"DriverID=SQLite");
  c.Params().Add(u"CreateDatabase=no");
  c.Params().Add(rtl::Utf8ToUtf16("Database=" + path));
  return DumpConnection(c, {}, out, err);
}

int DumpFirebird(const std::string& path, std::ostream& out, std::ostream& err) {
  data::TConnection c;
  c.Params().Add(u"DriverID=FB");
  c.Params().Add(u"User_Name=sysdba");
  c.Params().Add(u"Password=" + data::SysdbaPassword(std::filesystem::current_path().string()));
  c.Params().Add(u"CreateDatabase=no");
  c.Params().Add(rtl::Utf8ToUtf16("Database=" + path));
  return DumpConnection(c, {}, out, err);
}

int DumpAccess(const std::string& path, std::ostream& out, std::ostream& err) {
  data::TConnection c;
  c.Params().Add(u"DriverID=MSAcc");
  c.Params().Add(rtl::Utf8ToUtf16("Database=" + path));
  return DumpConnection(c, {}, out, err);
}

int DumpDBase(const std::string& path, std::ostream& out, std::ostream& err) {
  std::filesystem::path p(path);
  const std::string folder = p.has_parent_path() ? p.parent_path().string() : std::string(".");
  data::TConnection c;
  c.Params().Add(u"DriverID=ODBC");
  c.Params().Add(u"ODBCDriver={Driver do Microsoft dBase (*.dbf)}");
  c.Params().Add(rtl::Utf8ToUtf16("Database=" + folder));
  return DumpConnection(c, {rtl::Utf8ToUtf16(p.filename().string())}, out, err);
}

void AddMySQL(data::TConnection& c, const std::string& host, const std::string& port, const std::string& user,
              const std::string& password, const std::string& database) {
  c.Params().Add(u"DriverID=MySQL");
  c.Params().Add(rtl::Utf8ToUtf16("Server=" + host));
  c.Params().Add(rtl::Utf8ToUtf16("Port=" + port));
  c.Params().Add(rtl::Utf8ToUtf16("User_Name=" + user));
  c.Params().Add(rtl::Utf8ToUtf16("Password=" + password));
  c.Params().Add(rtl::Utf8ToUtf16("Database=" + database));
}

int DumpMySQLFile(const std::string& path, std::ostream& out, std::ostream& err) {
  data::TConnection c;
  AddMySQL(c, Env("TESS_MYSQL_HOST", "127.0.0.1"), Env("TESS_MYSQL_PORT", "3306"),
           Env("TESS_MYSQL_USER", "root"), Env("TESS_MYSQL_PASSWORD", ""), path);
  return DumpConnection(c, {}, out, err);
}

// mysql://[user[:password]@]host[:port]/database
int DumpMySQLUrl(const std::string& url, std::ostream& out, std::ostream& err) {
  std::string rest = url.substr(8);
  std::string user = Env("TESS_MYSQL_USER", "root"), password = Env("TESS_MYSQL_PASSWORD", "");
  const size_t at = rest.rfind('@');
  if (at != std::string::npos) {
    const std::string cred = rest.substr(0, at);
    rest = rest.substr(at + 1);
    const size_t colon = cred.find(':');
    user = cred.substr(0, colon);
    if (colon != std::string::npos) password = cred.substr(colon + 1);
  }
  const size_t slash = rest.find('/');
  if (slash == std::string::npos || slash + 1 >= rest.size()) {
    err << "tesselyn-dump: a mysql:// argument names a database: mysql://user:password@host:port/database\n";
    return 2;
  }
  std::string host = rest.substr(0, slash), port = Env("TESS_MYSQL_PORT", "3306");
  const std::string database = rest.substr(slash + 1);
  const size_t colon = host.find(':');
  if (colon != std::string::npos) {
    port = host.substr(colon + 1);
    host = host.substr(0, colon);
  }
  data::TConnection c;
  AddMySQL(c, host, port, user, password, database);
  return DumpConnection(c, {}, out, err);
}

tessdump::Registrar sqlite({".SDB", ".SQLITE", ".DB3"}, &DumpSQLite);
tessdump::Registrar firebird({".FDB", ".GDB"}, &DumpFirebird);
tessdump::Registrar access({".MDB"}, &DumpAccess);
tessdump::Registrar dbase({".DBF"}, &DumpDBase);
tessdump::Registrar mysqlFile({".SQL", ".MYD"}, &DumpMySQLFile);
tessdump::Registrar mysqlUrl([](const std::string& arg) { return arg.rfind("mysql://", 0) == 0; },
                             &DumpMySQLUrl);

}  // namespace

#endif  // TESS_HAVE_DATA
