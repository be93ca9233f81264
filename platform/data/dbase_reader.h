// Read-only dBase reader: dBase III, IV, 7 and FoxPro / Visual FoxPro tables (.dbf) with their memo
// files (.dbt, .fpt). Plain C++ (ICU for the code pages): the data-access layer and the dBase converter
// both use it. Every length, count and offset is checked against the bytes present; a broken file ends
// with a DbfError naming the problem (and the record and field where a value is bad).
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace dbase {

class DbfError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

enum class MemoFormat : uint8_t {
  None,    // no memo file
  DBase3,  // .dbt, 512-byte blocks, text ends at 0x1A
  DBase4,  // .dbt, block size in the header, each memo has an 8-byte header with its length
  FoxPro,  // .fpt, big-endian block size and memo headers
};

struct FieldDescriptor {
  std::string name;     // as stored (ASCII in practice), without the trailing NULs
  char type = 'C';      // C N F L D M G B P I Y T @ O + 0 V Q W ...
  uint16_t length = 0;  // bytes in the record
  uint8_t decimals = 0;
  uint32_t offset = 0;  // offset in the record (the deletion flag is byte 0)
  bool hidden = false;  // system fields (Visual FoxPro's _NullFlags)
};

enum class ValueKind : uint8_t { Null, Text, Number, Integer, Boolean, Date, DateTime, Currency, Binary };

struct Value {
  ValueKind kind = ValueKind::Null;
  std::u16string text;         // Text (character fields and text memos)
  double number = 0;           // Number, Date, DateTime (days since 1899-12-30)
  int64_t integer = 0;         // Integer; Currency as the value times 10,000
  bool boolean = false;        // Boolean
  std::vector<uint8_t> bytes;  // Binary (picture / general / binary memos)
  bool IsNull() const { return kind == ValueKind::Null; }
};

class DbfTable {
 public:
  // Reads path and, when the table has memo fields, the memo file beside it (same stem, ".dbt" or
  // ".fpt" in any letter case). Throws DbfError.
  static DbfTable Open(const std::string& path);
  // From bytes (tests, fuzzing); memo may be empty.
  static DbfTable FromBytes(std::vector<uint8_t> dbf, std::vector<uint8_t> memo = {},
                            MemoFormat memoFormat = MemoFormat::None, std::string name = "table");

  uint8_t Version() const { return version_; }
  uint8_t LanguageDriver() const { return languageDriver_; }
  const std::string& CodePage() const { return codePage_; }  // ICU converter name
  // Visible fields (hidden system fields are left out).
  const std::vector<FieldDescriptor>& Fields() const { return fields_; }
  // Every physical record, deleted ones included.
  size_t RecordCount() const { return recordCount_; }
  bool IsDeleted(size_t record) const;
  // A value of a physical record. Bad content throws DbfError naming the record (1-based) and field.
  Value GetValue(size_t record, size_t field) const;
  // The records that are not deleted, in file order (physical record numbers).
  std::vector<size_t> LiveRecords() const;
  bool HasMemoFile() const { return memoFormat_ != MemoFormat::None; }
  // Bytes of the memo file (0 without one). Memos of distinct records never take more than it holds
  // in a sound table: readers of whole tables check their total against it.
  size_t MemoFileSize() const { return memo_.size(); }

 private:
  DbfTable() = default;
  void Parse();
  std::u16string Decode(const uint8_t* p, size_t n) const;
  Value ReadMemo(size_t record, const FieldDescriptor& f, const uint8_t* p) const;
  // GetValue's handlers, one per field type.
  bool IsNullInRecord(const uint8_t* rec, const FieldDescriptor& f) const;
  Value ReadText(const FieldDescriptor& f, const uint8_t* p) const;
  Value ReadNumeric(size_t record, const FieldDescriptor& f, const uint8_t* p) const;
  Value ReadLogical(size_t record, const FieldDescriptor& f, const uint8_t* p) const;
  Value ReadDate(size_t record, const FieldDescriptor& f, const uint8_t* p) const;
  Value ReadInteger(size_t record, const FieldDescriptor& f, const uint8_t* p) const;
  Value ReadDateTime(size_t record, const FieldDescriptor& f, const uint8_t* p) const;
  Value ReadDouble(size_t record, const FieldDescriptor& f, const uint8_t* p) const;
  [[noreturn]] void Bad(size_t record, const FieldDescriptor& f, const std::string& what) const;
  bool IsFoxPro() const;

  std::string name_;
  std::vector<uint8_t> data_;
  std::vector<uint8_t> memo_;
  MemoFormat memoFormat_ = MemoFormat::None;
  uint8_t version_ = 0;
  uint8_t languageDriver_ = 0;
  std::string codePage_;
  uint32_t headerLength_ = 0;
  uint32_t recordLength_ = 0;
  size_t recordCount_ = 0;
  uint32_t memoBlockSize_ = 512;
  std::vector<FieldDescriptor> fields_;
  std::optional<size_t> nullFlagsField_;  // index into allFields_
  std::vector<FieldDescriptor> allFields_;
  // The code page's converter, opened at the first text that needs it.
  struct ConverterCache;
  mutable std::shared_ptr<ConverterCache> converter_;
};

// Whole-table readers count the memo bytes they copy. Each memo of a sound table has blocks of its own,
// so all memos together fit in the memo file; records that share blocks would copy them again and
// again. Well past that size (with room for text that decodes into more characters) the table is
// damaged, and reading stops before memory runs out.
class MemoBudget {
 public:
  MemoBudget(const DbfTable& table, std::string tableName);
  // Counts a value of a memo field (other fields cost nothing); throws DbfError naming the table once
  // the memos take many times the memo file.
  void Add(const FieldDescriptor& field, const Value& value);

 private:
  uint64_t limit_;
  uint64_t total_ = 0;
  std::string name_;
};

// ICU converter name of a dBase language-driver byte ("windows-1252" when unknown or 0).
std::string CodePageOfLanguageDriver(uint8_t id);

}  // namespace dbase
