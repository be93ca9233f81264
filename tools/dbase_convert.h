// The dBase converter: a dBase table with its memo file becomes a client data-set file beside it.
#pragma once

#include <string>

#include "platform/cds/dataset.h"
#include "platform/data/dbase_reader.h"

namespace dbconvert {

// The client data-set layout of a dBase table: characters as strings of their length, numbers as
// integers or floats by their width and decimals, logicals, dates, date-times, currency, text memos
// as memos and picture or binary memos as blobs.
cds::TFieldDefs FieldDefsOf(const dbase::DbfTable& table);

// The file the conversion of dbfPath writes: the same folder and name with the extension ".cds".
std::string ResultPathOf(const std::string& dbfPath);

// Converts every record that is not deleted, in file order, and writes the result atomically.
// Returns the result's path. Throws std::runtime_error (dbase::DbfError, cds::EDatabaseError) naming
// the problem.
std::string ConvertDBaseFile(const std::string& dbfPath);

// Appends one line to a text file (created when missing); the file is rewritten atomically.
void AppendLine(const std::string& listPath, const std::string& line);

}  // namespace dbconvert
