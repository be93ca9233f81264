// Read-only access to Access (.mdb) files through the unixODBC driver manager and the mdbtools
// driver, with the plain ODBC calls (the driver supports no statement attributes, which Qt's ODBC
// plugin requires). Internal to platform/data.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/cds/dataset.h"

namespace data {

struct OdbcColumn {
  std::u16string name;
  cds::TFieldType kind = cds::ftWideString;
  int size = 0;
};

struct OdbcCell {
  bool null = true;
  std::string text;            // UTF-8 text of every non-binary value
  std::vector<uint8_t> bytes;  // binary values
};

class AccessOdbc {
 public:
  // Connects to the file; throws cds::EDatabaseError with the driver's message.
  explicit AccessOdbc(const std::string& path);
  ~AccessOdbc();
  AccessOdbc(const AccessOdbc&) = delete;
  AccessOdbc& operator=(const AccessOdbc&) = delete;

  std::vector<std::u16string> Tables();
  // SELECT * of a table (the name quoted by the caller); columns and every row.
  void Select(const std::u16string& quotedTable, std::vector<OdbcColumn>& columns,
              std::vector<std::vector<OdbcCell>>* rows);

 private:
  struct Handles;
  std::unique_ptr<Handles> h_;
};

}  // namespace data
