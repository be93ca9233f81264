// A database connection configured by parameter lines, as the windows write them:
//   DriverID=SQLite | IB | IBLite | FB | MySQL | MSAcc | ODBC (dBase lines; Paradox is refused)
//   Database=, User_Name=, Password=, Server=, Port=, Protocol=, CharacterSet=, CreateDatabase=yes|no,
//   VendorLib= (stored and shown, never loaded: the system client libraries serve), BaseDriverID=,
//   ODBCDriver=, ODBCAdvanced=, DataSource=.
// Back ends: SQLite (Qt's driver), Firebird (the client library; local files through the embedded
// engine, Server= lines through a server), MySQL/MariaDB (Database= names a file whose stem is the
// database), Access (ODBC with mdbtools, read-only) and dBase (our reader, read-only; Database= is
// the folder and the table is the file name).
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/cds/dataset.h"
#include "platform/data/backend.h"
#include "platform/data/params.h"

class QSqlDatabase;

namespace data {

class TTable;
class AccessOdbc;

// The message of every attempt to change an Access file.
extern const char* const kAccessReadOnlyMessage;
// The message of every attempt to change a dBase table.
extern const char* const kDBaseReadOnlyMessage;

class TConnection {
 public:
  TConnection();
  ~TConnection();
  TConnection(const TConnection&) = delete;
  TConnection& operator=(const TConnection&) = delete;

  TConnectionParams& Params() { return params_; }
  const TConnectionParams& Params() const { return params_; }
  // The platform would ask for a login when a connection is refused; this layer never asks (the
  // windows run their own sign-on dialog), so the flag is only kept.
  bool LoginPrompt() const { return login_prompt_; }
  void SetLoginPrompt(bool on) { login_prompt_ = on; }
  // The client library a window names for the driver: stored and shown, never loaded.
  const std::u16string& VendorLib() const { return vendor_lib_; }
  void SetVendorLib(std::u16string path) { vendor_lib_ = std::move(path); }

  // Connects with the current lines; throws cds::EDatabaseError with the back end's message.
  // Changing the lines of a live connection closes it, so the next Open connects with the new lines;
  // Open on a live connection reconnects.
  void Open();
  void Close();  // never throws
  bool Connected() const { return connected_; }
  TBackend Backend() const { return backend_; }
  // Access and dBase files, and a SQLite file the user may not write (opened read-only).
  bool ReadOnly() const {
    return backend_ == TBackend::Access || backend_ == TBackend::DBase || sqliteReadOnly_;
  }

  // Table and view names in the order the database gives them.
  std::vector<std::u16string> GetTableNames();
  bool TableExists(std::u16string_view name);
  // Creates a table from field definitions (the table only: no key, index or generator). With
  // recreate an existing table of that name is dropped first; without it an existing table is an
  // error from the back end.
  void CreateTable(std::u16string_view name, const cds::TFieldDefs& defs, bool recreate);
  void DropTable(std::u16string_view name);
  // The layout of a table as field definitions (kinds through the mapping table).
  cds::TFieldDefs ReadFieldDefs(std::u16string_view table);

  // Quoting for this connection's back end (see QuoteIdentifier).
  std::u16string Quote(std::u16string_view name) const { return QuoteIdentifier(backend_, name); }

  // For the tables of this layer.
  QSqlDatabase Sql() const;
  const std::string& DBaseFolder() const { return dbase_folder_; }
  AccessOdbc* AccessLink() const { return access_.get(); }
  [[noreturn]] void RefuseChange() const;

 private:
  void OpenSQLite();
  void OpenFirebird();
  void OpenMySQL();
  void OpenAccess();
  void OpenDBase();
  void OpenQt();
  std::string FileType() const;
  void Exec(const std::u16string& sql);

  TConnectionParams params_;
  bool login_prompt_ = true;
  std::u16string vendor_lib_;
  bool connected_ = false;
  TBackend backend_ = TBackend::None;
  bool sqliteReadOnly_ = false;
  std::string qt_name_;
  std::string dbase_folder_;
  std::unique_ptr<AccessOdbc> access_;
};

// Creates a Firebird database file through the client library's create-database call. host empty:
// the embedded engine; otherwise "host/port". Throws cds::EDatabaseError with the client's message.
void CreateFirebirdDatabase(const std::string& host, int port, const std::string& path,
                            const std::string& user, const std::string& password);

}  // namespace data
