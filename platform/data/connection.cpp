/*
 * Opens a database from a set of text parameters and offers the same few table operations on
 * whichever back end answers. Open picks a branch by DriverID: SQLite, Firebird and MySQL become
 * named connections in Qt's SQL registry, Access goes through AccessOdbc, and dBase is just a
 * folder. backend_ records the choice and steers quoting, column types and table listing
 * afterwards. Close returns every field set by opening to its initial state, and Open starts with
 * it, so an object can be reopened. Failures are raised as cds::EDatabaseError.
 */
#include "platform/data/connection.h"

#include <ibase.h>

#include <QCoreApplication>
#include <QFileInfo>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlField>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QVariant>
#include <algorithm>
#include <atomic>
#include <filesystem>
#include <memory>

#include "platform/data/access_odbc.h"
#include "platform/data/qt_util.h"
#include "platform/rtl/unicode.h"

namespace data {

const char* const kAccessReadOnlyMessage =
    "Access files are read-only here: tables cannot be created, changed or saved.";
const char* const kDBaseReadOnlyMessage =
    "dBase tables are read-only here: records cannot be changed or saved.";

namespace {

// Qt's registry of connections is shared by the whole process and keyed by name, so each
// connection takes a fresh number. The counter is atomic so that two threads cannot draw the same
// one.
std::atomic<int> g_next_connection{1};

// Anything but yes, true or 1 counts as no, including a missing value.
bool IsYes(const std::u16string& v) {
  const std::u16string t = TrimBlanks(v);
  return SameKey(t, u"yes") || SameKey(t, u"true") || t == u"1";
}

bool ContainsNoCase(const std::u16string& hay, std::u16string_view needle) {
  const std::u16string h = rtl::LowerCaseAscii(hay), n = rtl::LowerCaseAscii(needle);
  return h.find(n) != std::u16string::npos;
}

std::string Utf8(std::u16string_view s) { return rtl::Utf16ToUtf8(s); }

// The file part of a path after its last "/" or "\".
std::u16string FileNameOf(const std::u16string& path) {
  const size_t slash = path.find_last_of(u"/\\");
  return slash == std::u16string::npos ? path : path.substr(slash + 1);
}

// "data/shop.fdb" gives "shop" and "a.b.c" gives "a.b". A name whose only dot comes first, such as
// ".shop", is kept whole.
std::u16string StemOf(const std::u16string& path) {
  std::u16string name = FileNameOf(path);
  const size_t dot = name.find_last_of(u'.');
  return dot == std::u16string::npos || dot == 0 ? name : name.substr(0, dot);
}

// "localhost" would make the MySQL client use its default socket; the servers here listen on TCP.
QString HostOf(const std::u16string& server) {
  const std::u16string s = TrimBlanks(server);
  if (s.empty() || SameKey(s, u"localhost")) return QStringLiteral("127.0.0.1");
  return ToQ(s);
}

// fb_interpret moves p on to the next message with each call and returns 0 after the last, so the
// loop collects the whole chain, one message to a line.
std::string StatusText(const ISC_STATUS* status) {
  std::string out;
  char buf[1024];
  const ISC_STATUS* p = status;
  while (fb_interpret(buf, sizeof buf, &p) > 0) {
    if (!out.empty()) out += "\n";
    out += buf;
  }
  return out.empty() ? std::string("unknown Firebird error") : out;
}

std::string SqlLiteral(const std::string& s) {
  std::string out = "'";
  for (char c : s) {
    if (c == '\'') out += '\'';
    out += c;
  }
  return out + "'";
}

}  // namespace

// Qt's SQL drivers are plugins and need an application object to be loaded. One is made just when
// the host program has none. The arguments are static because QCoreApplication keeps references to
// them, and the object is left alive until the process ends.
void EnsureQtCore() {
  if (QCoreApplication::instance()) return;
  static int argc = 1;
  static char name[] = "tesselyn";
  static char* argv[] = {name, nullptr};
  static QCoreApplication* app = new QCoreApplication(argc, argv);
  (void)app;
}

void CreateFirebirdDatabase(const std::string& host, int port, const std::string& path,
                            const std::string& user, const std::string& password) {
  // The statement is passed on as a NUL-terminated string, so a NUL inside a value would cut it
  // short in the middle of a literal.
  for (const std::string* s : {&path, &user, &password})
    if (s->find('\0') != std::string::npos)
      throw cds::EDatabaseError("Invalid character in a database parameter");
  std::string target = path;
  if (!host.empty()) target = host + "/" + std::to_string(port > 0 ? port : 3050) + ":" + path;
  // Every value is a quoted SQL string literal; the statement itself is fixed.
  std::string sql = "CREATE DATABASE " + SqlLiteral(target);
  if (!user.empty()) sql += " USER " + SqlLiteral(user);
  if (!password.empty()) sql += " PASSWORD " + SqlLiteral(password);
  sql += " PAGE_SIZE 8192 DEFAULT CHARACTER SET NONE";
  ISC_STATUS_ARRAY status{};
  isc_db_handle db = 0;
  isc_tr_handle tr = 0;
  // Both handles start at 0 because CREATE DATABASE runs without an attachment; on success it
  // leaves db attached to the new database.
  if (isc_dsql_execute_immediate(status, &db, &tr, 0, sql.c_str(), SQL_DIALECT_V6, nullptr)) {
    throw cds::EDatabaseError("Cannot create database \"" + path + "\": " + StatusText(status));
  }
  // The attachment is not kept: OpenFirebird connects anew through Qt, with its own character set.
  isc_detach_database(status, &db);
}

TConnection::TConnection() {
  // An open connection no longer matches parameters that have been changed, so it is closed; the
  // next Open reads the new values. While Open is still running connected_ is false and nothing
  // happens here.
  params_.OnChange = [this] {
    if (connected_) Close();
  };
}

TConnection::~TConnection() { Close(); }

// Looks the connection up by name on each call. The false keeps Qt from opening it as a side
// effect.
QSqlDatabase TConnection::Sql() const {
  return QSqlDatabase::database(QString::fromStdString(qt_name_), false);
}

// May be called at any time and repeatedly: with nothing open it just resets the fields. Open,
// OpenQt and the destructor rely on that.
void TConnection::Close() {
  if (!qt_name_.empty()) {
    {
      // The block ends this handle's life before removeDatabase, because Qt warns about and breaks
      // connections that are removed while a handle to them exists.
      QSqlDatabase db = Sql();
      if (db.isOpen()) db.close();
    }
    QSqlDatabase::removeDatabase(QString::fromStdString(qt_name_));
    qt_name_.clear();
  }
  access_.reset();
  connected_ = false;
  backend_ = TBackend::None;
  sqliteReadOnly_ = false;
  dbase_folder_.clear();
}

// The extension in upper case with its dot, ".DB" for "stock.db", for use in messages.
std::string TConnection::FileType() const {
  const std::u16string name = FileNameOf(params_.Value(u"Database"));
  const size_t dot = name.find_last_of(u'.');
  if (dot == std::u16string::npos) return "(none)";
  return Utf8(rtl::UpperCaseAscii(name.substr(dot)));
}

// Raises in either case. Callers ask ReadOnly() first and come here before any SQL is sent, so the
// user gets a plain reason and not a driver error.
void TConnection::RefuseChange() const {
  if (sqliteReadOnly_) {
    throw cds::EDatabaseError("The database file " + Utf8(params_.Value(u"Database")) +
                              " is read-only: the change was not saved.");
  }
  throw cds::EDatabaseError(backend_ == TBackend::DBase ? kDBaseReadOnlyMessage : kAccessReadOnlyMessage);
}

void TConnection::Open() {
  // Clears what an earlier or half-finished attempt left behind, so that the branches below start
  // from empty fields.
  Close();
  EnsureQtCore();
  std::u16string driver = TrimBlanks(params_.Value(u"DriverID"));
  if (driver.empty()) driver = TrimBlanks(params_.Value(u"BaseDriverID"));
  if (SameKey(driver, u"SQLite")) {
    OpenSQLite();
  } else if (SameKey(driver, u"IB") || SameKey(driver, u"IBLite") || SameKey(driver, u"FB")) {
    OpenFirebird();
  } else if (SameKey(driver, u"MySQL")) {
    OpenMySQL();
  } else if (SameKey(driver, u"MSAcc")) {
    OpenAccess();
  } else if (SameKey(driver, u"ODBC")) {
    // The driver may be recognisable from either parameter, so both are searched as one text,
    // joined by ";" so that no word can form across the seam.
    const std::u16string odbc = params_.Value(u"ODBCDriver") + u";" + params_.Value(u"ODBCAdvanced");
    if (ContainsNoCase(odbc, u"dbase")) {
      OpenDBase();
    } else if (ContainsNoCase(odbc, u"paradox")) {
      throw cds::EDatabaseError("Paradox tables (.DB) cannot be opened here: there is no Paradox driver.");
    } else {
      throw cds::EDatabaseError("Files of type " + FileType() + " cannot be opened here: the ODBC driver \"" +
                                Utf8(params_.Value(u"ODBCDriver")) + "\" is not available.");
    }
  } else {
    throw cds::EDatabaseError("Files of type " + FileType() +
                              " cannot be opened here: there is no database driver " +
                              (driver.empty() ? std::string("for them.") : "\"" + Utf8(driver) + "\"."));
  }
  // Set last: a branch that throws leaves the connection marked as not open, and GetTableNames and
  // CreateTable refuse to work.
  connected_ = true;
}

void TConnection::OpenQt() {
  std::string msg;
  {
    // The error text is copied out inside the block, since Close below removes the connection it
    // belongs to.
    QSqlDatabase db = Sql();
    if (db.open()) return;
    msg = FromQ8(db.lastError().text());
  }
  Close();
  throw cds::EDatabaseError(msg.empty() ? std::string("Cannot connect to the database") : msg);
}

void TConnection::OpenSQLite() {
  const std::u16string path = params_.Value(u"Database");
  if (TrimBlanks(path).empty()) throw cds::EDatabaseError("No database file is named (Database= is empty).");
  // SQLite would create a missing file silently on opening. A mistyped path is therefore an error
  // unless CreateDatabase says yes.
  const bool exists = QFileInfo(ToQ(path)).isFile();
  if (!exists && !IsYes(params_.Value(u"CreateDatabase"))) {
    throw cds::EDatabaseError("Cannot open database \"" + Utf8(path) + "\": the file does not exist.");
  }
  qt_name_ = "tess_data_" + std::to_string(g_next_connection++);
  QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QString::fromStdString(qt_name_));
  db.setDatabaseName(ToQ(path));
  // A file the user may not write (by its mode bits too, so that it stays so for root) is opened
  // read-only: changes are refused in plain words before the driver is asked.
  if (exists) {
    const QFileInfo info(ToQ(path));
    const QFile::Permissions write = QFile::WriteOwner | QFile::WriteGroup | QFile::WriteOther;
    // Mode 0444 has none of the three write bits and counts as read-only even for root, for whom
    // isWritable alone would say yes. Mode 0644 owned by someone else has a write bit, but
    // isWritable is false, so it is read-only too.
    sqliteReadOnly_ = (info.permissions() & write) == 0 || !info.isWritable();
    if (sqliteReadOnly_) db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY"));
  }
  backend_ = TBackend::SQLite;
  OpenQt();
  std::string msg;
  {
    // SQLite opens a file without reading it, so a file that is no database shows up at the first
    // query. This probe brings that error forward to Open. The block ends the query before Close
    // removes its connection.
    QSqlQuery probe(Sql());
    if (probe.exec(QStringLiteral("SELECT count(*) FROM sqlite_master"))) return;
    msg = FromQ8(probe.lastError().text());
  }
  Close();
  throw cds::EDatabaseError("Cannot open database \"" + Utf8(path) + "\": " + msg);
}

void TConnection::OpenFirebird() {
  const std::u16string path = TrimBlanks(params_.Value(u"Database"));
  if (path.empty()) throw cds::EDatabaseError("No database file is named (Database= is empty).");
  const std::u16string server = TrimBlanks(params_.Value(u"Server"));
  // With Protocol=Local a server name is ignored, and the path is opened without host or port.
  const bool remote = !server.empty() && !SameKey(params_.Value(u"Protocol"), u"Local");
  std::u16string user = TrimBlanks(params_.Value(u"User_Name"));
  if (user.empty()) user = u"SYSDBA";
  const std::u16string password = params_.Value(u"Password");
  int port = 3050;
  if (!TrimBlanks(params_.Value(u"Port")).empty())
    port = std::atoi(Utf8(TrimBlanks(params_.Value(u"Port"))).c_str());
  const QString host = remote ? HostOf(server) : QString();
  std::u16string cs = TrimBlanks(params_.Value(u"CharacterSet"));
  if (cs.empty()) cs = u"UTF8";
  // The name is appended as it stands to the connect options, where ";" separates entries, so just
  // letters, digits and "_" are let through.
  for (char16_t c : cs)
    if (!((c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z') || (c >= u'0' && c <= u'9') || c == u'_'))
      throw cds::EDatabaseError("Invalid character set name \"" + Utf8(cs) + "\"");
  // Creation comes before the Qt connection because the driver can attach only to a database that
  // exists.
  if (IsYes(params_.Value(u"CreateDatabase")) && !QFileInfo(ToQ(path)).exists()) {
    CreateFirebirdDatabase(FromQ8(host), port, Utf8(path), Utf8(user), Utf8(password));
  }
  qt_name_ = "tess_data_" + std::to_string(g_next_connection++);
  {
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QIBASE"), QString::fromStdString(qt_name_));
    db.setDatabaseName(ToQ(path));
    if (remote) {
      db.setHostName(host);
      db.setPort(port);
    }
    db.setUserName(ToQ(user));
    db.setPassword(ToQ(password));
    db.setConnectOptions(QStringLiteral("ISC_DPB_LC_CTYPE=") + ToQ(cs));
  }
  backend_ = TBackend::Firebird;
  OpenQt();
}

void TConnection::OpenMySQL() {
  const std::u16string file = TrimBlanks(params_.Value(u"Database"));
  // The parameter may hold a file path from a file-based setup; its stem serves as the database
  // name, so "data/shop.fdb" opens "shop".
  const std::u16string name = StemOf(file);
  if (name.empty()) throw cds::EDatabaseError("No database is named (Database= is empty).");
  // Quoted before connecting, so a name MySQL cannot hold is refused without waiting for the
  // server.
  const std::u16string quoted = QuoteIdentifier(TBackend::MySQL, name);
  int port = 3306;
  if (!TrimBlanks(params_.Value(u"Port")).empty())
    port = std::atoi(Utf8(TrimBlanks(params_.Value(u"Port"))).c_str());
  backend_ = TBackend::MySQL;
  auto configure = [&](QSqlDatabase& db, bool withDatabase) {
    db.setHostName(HostOf(params_.Value(u"Server")));
    db.setPort(port);
    db.setUserName(ToQ(TrimBlanks(params_.Value(u"User_Name"))));
    db.setPassword(ToQ(params_.Value(u"Password")));
    db.setConnectOptions(QStringLiteral("MYSQL_OPT_CONNECT_TIMEOUT=5"));
    if (withDatabase) db.setDatabaseName(ToQ(name));
  };
  // Connecting straight to a database that does not exist fails, so creation takes a first
  // connection that names none, and a second one then opens the database. IF NOT EXISTS leaves an
  // existing database as it is.
  if (IsYes(params_.Value(u"CreateDatabase"))) {
    qt_name_ = "tess_data_" + std::to_string(g_next_connection++);
    {
      QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QMYSQL"), QString::fromStdString(qt_name_));
      configure(db, false);
    }
    OpenQt();
    Exec(u"CREATE DATABASE IF NOT EXISTS " + quoted + u" CHARACTER SET utf8mb4");
    Close();
    // Close has just reset the back end to None, so it is set again for the second connection.
    backend_ = TBackend::MySQL;
  }
  qt_name_ = "tess_data_" + std::to_string(g_next_connection++);
  {
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QMYSQL"), QString::fromStdString(qt_name_));
    configure(db, true);
  }
  OpenQt();
}

void TConnection::OpenAccess() {
  const std::u16string path = TrimBlanks(params_.Value(u"Database"));
  if (path.empty()) throw cds::EDatabaseError("No database file is named (Database= is empty).");
  if (!QFileInfo(ToQ(path)).isFile())
    throw cds::EDatabaseError("Cannot open database \"" + Utf8(path) + "\": the file does not exist.");
  // The ODBC driver takes the path as it stands in the connection string, so ";" would end it early
  // and let the rest of the name add connection keys: such names are refused.
  const QString full = QFileInfo(ToQ(path)).absoluteFilePath();
  if (full.contains(u';') || full.contains(u'{') || full.contains(u'}'))
    throw cds::EDatabaseError("Cannot open database \"" + Utf8(path) +
                              "\": Access file names cannot hold \";\", \"{\" or \"}\".");
  // AccessOdbc connects in its constructor and throws on failure, in which case access_ stays
  // empty. qt_name_ is not set on this path, so Close skips its Qt part.
  access_ = std::make_unique<AccessOdbc>(FromQ8(full));
  backend_ = TBackend::Access;
}

void TConnection::OpenDBase() {
  std::u16string folder = TrimBlanks(params_.Value(u"Database"));
  if (folder.empty()) throw cds::EDatabaseError("No dBase folder is named (Database= is empty).");
  QFileInfo info(ToQ(folder));
  // A table file stands for its folder: "data/stock.dbf" selects the folder "data" with all its
  // tables. Nothing is opened here; the folder is read when table names are asked for.
  if (info.isFile())
    folder = FromQ(info.absolutePath());
  else if (!info.isDir())
    throw cds::EDatabaseError("Cannot open the dBase folder \"" + Utf8(folder) + "\": it does not exist.");
  dbase_folder_ = Utf8(folder);
  backend_ = TBackend::DBase;
}

// Works on the Qt connection alone and does not look at connected_, which lets OpenMySQL create a
// database while Open is still under way.
void TConnection::Exec(const std::u16string& sql) {
  QSqlQuery q(Sql());
  if (!q.exec(ToQ(sql))) throw cds::EDatabaseError(FromQ8(q.lastError().text()));
}

std::vector<std::u16string> TConnection::GetTableNames() {
  if (!connected_) throw cds::EDatabaseError("The connection is not open");
  std::vector<std::u16string> names;
  switch (backend_) {
    case TBackend::SQLite:
    case TBackend::Firebird: {
      QSqlQuery q(Sql());
      q.setForwardOnly(true);
      // In LIKE "_" matches any character, so it is escaped: "sqlite_sequence" is hidden while a
      // user's "sqliteNotes" is listed. Firebird pads system names with blanks, hence the TRIM,
      // and COALESCE counts a null system flag as a user table.
      const QString sql = backend_ == TBackend::SQLite
                              ? QStringLiteral(
                                    "SELECT name FROM sqlite_master WHERE type IN ('table','view') AND "
                                    "name NOT LIKE 'sqlite\\_%' ESCAPE '\\'")
                              : QStringLiteral(
                                    "SELECT TRIM(TRAILING FROM RDB$RELATION_NAME) FROM RDB$RELATIONS "
                                    "WHERE COALESCE(RDB$SYSTEM_FLAG, 0) = 0");
      if (!q.exec(sql)) throw cds::EDatabaseError(FromQ8(q.lastError().text()));
      while (q.next()) names.push_back(FromQ(q.value(0).toString()));
      break;
    }
    case TBackend::MySQL: {
      const QStringList list = Sql().tables(QSql::Tables) + Sql().tables(QSql::Views);
      for (const QString& s : list) names.push_back(FromQ(s));
      break;
    }
    case TBackend::Access:
      // The system tables are not the user's; saved queries cannot run through this driver.
      for (auto& n : access_->Tables())
        if (!(n.size() >= 4 && rtl::SameTextAscii(n.substr(0, 4), u"MSys"))) names.push_back(std::move(n));
      break;
    case TBackend::DBase: {
      std::error_code ec;
      std::vector<std::u16string> files;
      // The error_code forms do not throw: a folder that cannot be read ends the loop, leaving the
      // names found so far.
      for (std::filesystem::directory_iterator it(dbase_folder_, ec), end; !ec && it != end;
           it.increment(ec)) {
        const std::string n = it->path().filename().string();
        // The length test leaves out a file called just ".dbf", which has no table name. The
        // extension may be in either case.
        if (n.size() > 4 && rtl::SameTextAscii(rtl::Utf8ToUtf16(n.substr(n.size() - 4)), u".dbf"))
          files.push_back(rtl::Utf8ToUtf16(n));
      }
      // Directory order is unspecified, so sorting gives callers the same list each time.
      std::sort(files.begin(), files.end());
      names = std::move(files);
      break;
    }
    case TBackend::None:
      break;
  }
  return names;
}

// Firebird and MySQL names must match exactly, as quoted names there can differ by case alone. On
// the other three "Orders" also finds "ORDERS".
bool TConnection::TableExists(std::u16string_view name) {
  for (const auto& n : GetTableNames()) {
    if (n == name) return true;
    if ((backend_ == TBackend::SQLite || backend_ == TBackend::Access || backend_ == TBackend::DBase) &&
        rtl::SameTextAscii(n, name))
      return true;
  }
  return false;
}

void TConnection::DropTable(std::u16string_view name) {
  if (ReadOnly()) RefuseChange();
  Exec(u"DROP TABLE " + Quote(name));
}

void TConnection::CreateTable(std::u16string_view name, const cds::TFieldDefs& defs, bool recreate) {
  if (!connected_) throw cds::EDatabaseError("The connection is not open");
  if (ReadOnly()) RefuseChange();
  if (defs.Count() == 0) throw cds::EDatabaseError("Table \"" + Utf8(name) + "\" needs at least one field");
  // The whole statement is built before the old table is dropped. A field name that cannot be
  // quoted or a kind without a column type thus raises while the existing table and its records
  // are still there.
  std::u16string sql = u"CREATE TABLE " + Quote(name) + u" (";
  for (int i = 0; i < defs.Count(); ++i) {
    if (i) sql += u", ";
    sql += Quote(defs[i].Name) + u" " + ColumnTypeOf(backend_, defs[i].DataType, defs[i].Size);
    if (defs[i].Required) sql += u" NOT NULL";
  }
  sql += u")";
  if (recreate && TableExists(name)) DropTable(name);
  Exec(sql);
}

}  // namespace data
