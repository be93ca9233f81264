// Helpers of the data-access tests: temporary folders and running the command-line checkers.
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/data/connection.h"
#include "platform/data/table.h"
#include "platform/rtl/unicode.h"
#include "tests/support/shell.h"

namespace datatest {

inline std::string Shell(const std::string& cmd) { return tess_test::RunAndRead(cmd); }

// Single-quoted for the shell.
inline std::string Sh(const std::string& s) {
  std::string out = "'";
  for (char c : s) {
    if (c == '\'')
      out += "'\\''";
    else
      out += c;
  }
  return out + "'";
}

class TempDir {
 public:
  TempDir() {
    char tmpl[] = "/tmp/tess-data-XXXXXX";
    path_ = mkdtemp(tmpl);
  }
  ~TempDir() {
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
  }
  std::string operator/(const std::string& name) const { return path_ + "/" + name; }
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

inline std::u16string U(const std::string& s) { return rtl::Utf8ToUtf16(s); }
inline std::string U8(const std::u16string& s) { return rtl::Utf16ToUtf8(s); }

inline std::string ErrorOf(const std::function<void()>& fn) {
  try {
    fn();
  } catch (const std::exception& e) {
    return e.what();
  }
  return "(no error)";
}

// The folder where the service scripts leave their marker files ("mariadb.env", "firebird.env").
inline std::string ServiceMarker(const std::string& name) {
  const char* dir = std::getenv("TESS_SERVICES_DIR");
  return std::string(dir && *dir ? dir : "/tmp/tesselyn-services") + "/" + name;
}

inline bool ServiceStarted(const std::string& name) { return std::filesystem::exists(ServiceMarker(name)); }

}  // namespace datatest

namespace datatest {

// KEY=VALUE lines of a service's marker file.
inline std::string ServiceValue(const std::string& service, const std::string& key) {
  std::ifstream in(ServiceMarker(service + ".env"));
  std::string line;
  while (std::getline(in, line)) {
    if (line.rfind(key + "=", 0) == 0) return line.substr(key.size() + 1);
  }
  return {};
}

// Creates table Twins (Name, Note memo) on the open connection and opens it with three records that
// differ only in their memo: edits must reach the record shown, not a look-alike.
inline void CreateTwins(data::TTable& t) {
  t.SetTableName(u"Twins");
  t.FieldDefs().Add(u"Name", cds::ftString, 10);
  t.FieldDefs().Add(u"Note", cds::ftMemo);
  t.CreateTable(false);
  t.Open();
  for (const char16_t* note : {u"first", u"second", u"third"}) {
    t.Append();
    t.Fields(0).SetAsString(u"same");
    t.Fields(1).SetAsString(note);
    t.Post();
  }
}

// A table name made to break out of the quoting of the SQL it goes into.
inline const std::u16string kHostileTableName = u"x\"; DROP TABLE a; --";

// Creates table "a" (an integer field v) through `a`, then through `t` a table named kHostileTableName
// (a text field s, `recreate` passed on) holding one record, "ok"; both are left closed.
inline void CreateBesideHostileTable(data::TTable& a, data::TTable& t, bool recreate) {
  a.SetTableName(u"a");
  a.FieldDefs().Add(u"v", cds::ftInteger);
  a.CreateTable(false);
  t.SetTableName(kHostileTableName);
  t.FieldDefs().Add(u"s", cds::ftString, 10);
  t.CreateTable(recreate);
  t.Open();
  t.Append();
  t.Fields(0).SetAsString(u"ok");
  t.Post();
  t.Close();
}

// The memos of every record in the table's order.
inline std::vector<std::u16string> Notes(data::TTable& t) {
  std::vector<std::u16string> notes;
  for (t.First(); !t.Eof(); t.Next()) notes.push_back(t.Fields(1).AsString());
  return notes;
}

}  // namespace datatest
