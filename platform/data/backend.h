// The database back ends a connection can use, identifier quoting for each, and the one table that
// maps the 17 field kinds to column types and back.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/cds/field_types.h"

namespace data {

enum class TBackend : uint8_t { None, SQLite, Firebird, MySQL, Access, DBase };

const char16_t* BackendName(TBackend b);  // "SQLite", "Firebird", "MySQL", "Access", "dBase"

// The identifier quoted for the back end ("a""b" for SQLite and Firebird, `a``b` for MySQL, [a] for
// Access). Names the back end cannot hold or quote safely are refused with cds::EDatabaseError: empty
// names, control characters, and per back end: Firebird longer than 31 bytes, MySQL longer than 64
// characters, ending in a blank or outside the Basic Multilingual Plane, Access holding "]" or "`".
std::u16string QuoteIdentifier(TBackend backend, std::u16string_view name);

// Column type of a field kind for CREATE TABLE; size is the character count of string kinds (a size
// of 0 or less becomes 255). Throws cds::EDatabaseError for ftUnknown/ftTypedBinary and for back ends
// that create no tables here.
std::u16string ColumnTypeOf(TBackend backend, cds::TFieldType kind, int size);

// The field kind of a column type as the back end reports it ("VARCHAR(20)", "BLOB SUB_TYPE TEXT",
// "tinyint(1)"); size receives the character count of string kinds (0 otherwise). Types of no kind
// give ftUnknown.
cds::TFieldType FieldKindOfColumnType(TBackend backend, std::u16string_view columnType, int* size = nullptr);

}  // namespace data
