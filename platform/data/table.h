// A table of a connection as a data set: the records are fetched when the table opens (in the order
// of IndexFieldNames, an ORDER BY of quoted names), filtered by the shared evaluator over the fetched
// records, and written back with bound values when a record is posted or deleted.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/cds/dataset.h"
#include "platform/cds/filter.h"
#include "platform/data/connection.h"

class QVariant;

namespace data {

class TTable : public cds::TDataSet {
 public:
  TTable() = default;
  explicit TTable(TConnection* connection) : connection_(connection) {}
  ~TTable() override;

  TConnection* Connection() const { return connection_; }
  void SetConnection(TConnection* c);
  const std::u16string& TableName() const { return table_name_; }
  void SetTableName(std::u16string_view name);

  // Open reads the table's layout from the database into FieldDefs, then the records.
  void Open() override;
  void Close() override;
  // Creates the table from FieldDefs through the connection (dropping it first when recreate), then
  // leaves the table closed.
  void CreateTable(bool recreate);
  // Fetches the records again (keeps the position as far as it exists).
  void Refresh();

  void SetIndexFieldNames(std::u16string_view names) override;
  void SetFilter(std::u16string_view text) override;
  void SetFiltered(bool on) override;
  // Values the last fetch could not read as their field's kind (record and field named); they read
  // as null. At most 100 are kept.
  const std::vector<std::string>& Warnings() const { return warnings_; }

 protected:
  rtl::Variant GetFieldValue(int field) const override;
  std::vector<uint8_t> GetFieldBytes(int field) const override;
  void SetFieldValue(int field, const rtl::Variant& v) override;
  void SetFieldBytes(int field, std::vector<uint8_t> bytes) override;

  int ViewCount() const override { return static_cast<int>(visible_.size()); }
  void BeginBuffer(int pos) override;
  void DiscardBuffer() override { edit_ = Record(); }
  int StoreInserted(int pos) override;
  int StoreEdited(int pos) override;
  void RemoveRecord(int pos) override;
  int FindValue(int field, const rtl::Variant& value) const override;
  void CheckWritable() const override;

 private:
  struct Cell {
    rtl::Variant value;          // Null, or the normalised value of the field's kind
    std::vector<uint8_t> bytes;  // binary blobs
  };
  using Row = std::vector<Cell>;
  struct Record {
    Row cells;
    int64_t rowid = 0;     // SQLite: the rowid (0: none)
    std::u16string dbkey;  // Firebird: the record's db key as UUID text (empty: none)
  };

  void CheckConnection() const;
  void Fetch();
  void FetchDBase();
  void FetchAccess();
  void SortInMemory();
  void ReadLayout();
  std::u16string OrderBy() const;
  void Rebuild();  // visible_ from records_, filter_obj_ and the current order
  const Row* CurrentRow() const;
  bool Passes(const Row& r, const std::vector<int>& fieldIndex) const;
  void InsertRecord(Record& r);
  void UpdateRecord(const Record& before, Record& after);
  void DeleteRecord(const Record& r);
  void Warn(size_t record, int field, const QVariant& v);

  TConnection* connection_ = nullptr;
  std::u16string table_name_;
  std::vector<Record> records_;  // in fetched order
  std::vector<size_t> visible_;  // indexes into records_
  Record edit_;                  // the record being edited or inserted
  cds::TFilter filter_obj_;
  std::vector<std::string> warnings_;
};

}  // namespace data
