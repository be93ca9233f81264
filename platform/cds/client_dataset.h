// The client data set: an in-memory data set that loads and saves data packet files (binary, or XML
// when the file name ends in ".xml").
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/cds/dataset.h"
#include "platform/cds/filter.h"

namespace cds {

struct ClientStore;  // records and value pools (client_store.h)
struct Cell;

class TClientDataSet : public TDataSet {
 public:
  TClientDataSet();
  // Closes the data set (so a changed data set with a file name writes its file, as at shutdown);
  // listeners are not told, and a failure to write is swallowed.
  ~TClientDataSet() override;

  // The file the data set loads at Open and writes at every post and delete, and at Close (UTF-8 path):
  // a record posted is in the file at once, so a crash loses none (a write that fails raises from the
  // Post or Delete; the change stays in memory). Inside a TBulkChange the writes wait for the caller.
  const std::string& FileName() const { return file_name_; }
  void SetFileName(std::string path) { file_name_ = std::move(path); }

  // Open: with a file name, loads the file (throws EDatabaseError naming the file when it cannot be
  // read); without one, opens the layout of FieldDefs with no records (as CreateDataSet).
  void Open() override;
  // Close: when a file name is set and the data changed since load/save, or the file does not exist,
  // saves first (a pending edit is discarded). Then deactivates.
  void Close() override;

  // Creates an empty data set from FieldDefs and opens it. Refuses ftVariant and ftUnknown fields:
  // "Field 'X': the field type Variant cannot be stored in a client data set".
  void CreateDataSet();
  // Deletes every record (the data set stays open).
  void EmptyDataSet();

  // Saves the records (all of them, in natural order, whatever the filter) to the file; an empty
  // path saves to FileName. ".xml" (any case) writes an XML packet, anything else the binary packet.
  // Writes go through a temporary file and a rename.
  void SaveToFile(const std::string& path = {});
  // Packets in memory (the same bytes the files hold).
  std::vector<uint8_t> SaveToBytes(bool xml) const;
  // Loads a packet; `name` is used in error messages. Opens the data set.
  void LoadFromBytes(const uint8_t* data, size_t size, const std::string& name);
  // The memory a load of a packet may take beyond what the program holds when it starts, in bytes; 0:
  // the program's setting (rtl::SetLoadMemoryLimit), else what the machine can give. A load that would
  // take more ends with EDatabaseError ("The file "X" is too large to open: ...") and leaves the data
  // set as it was.
  int64_t LoadMemoryLimit = 0;

  // The size of one record buffer: a null flag per field plus each field's slot (integers, floats
  // and dates their size, strings one more character than their size, wide strings twice that,
  // blobs 8).
  int RecordSize() const;

  void SetIndexFieldNames(std::u16string_view names) override;
  void SetFilter(std::u16string_view text) override;
  void SetFiltered(bool on) override;

  // Fast read access for bulk readers (dump, copy): the current record's text of a string or memo
  // field without building a Variant; empty when null.
  std::u16string_view TextView(int field) const;

 protected:
  rtl::Variant GetFieldValue(int field) const override;
  bool GetFieldIsNull(int field) const override;
  std::vector<uint8_t> GetFieldBytes(int field) const override;
  void SetFieldValue(int field, const rtl::Variant& v) override;
  void SetFieldBytes(int field, std::vector<uint8_t> bytes) override;

  int ViewCount() const override { return static_cast<int>(view_.size()); }
  void BeginBuffer(int pos) override;
  void DiscardBuffer() override;
  int StoreInserted(int pos) override;
  int StoreEdited(int pos) override;
  void RemoveRecord(int pos) override;
  int FindValue(int field, const rtl::Variant& value) const override;
  void RecordsStored() override;

 private:
  friend class TBulkChange;
  void Load(const uint8_t* data, size_t size, const std::string& name);
  void OpenLoaded();
  // Both return the visible position of keepRecord, -1 when it is not visible.
  int ApplyViewSettings(int64_t keepRecord);
  int RebuildView(int64_t keepRecord);
  int64_t CurrentRecord() const;
  // The cell of a field of the record read (ReadRecord), the record being edited or inserted, or the
  // current record; false when there is none or the field is outside the layout.
  bool CurrentCell(int field, Cell& cell) const;

  std::string file_name_;
  std::unique_ptr<ClientStore> store_;
  std::vector<uint32_t> view_;  // record ids visible, in order
  TFilter filter_expr_;
  std::vector<int> filter_slots_;  // filter slot -> field index
  std::vector<int> index_fields_;
  int64_t edit_record_ = -1;     // record being edited (dsEdit)
  std::vector<Cell> buf_;        // the record being edited or inserted
  bool view_is_natural_ = true;  // no order and no filter: view_ equals the natural order
  int64_t last_autoinc_ = 0;
  int bulk_ = 0;  // open TBulkChange scopes: posts and deletes do not write the file
};

// Holds back the file writes of posts and deletes while many records change at once (a copy into a
// data set): the caller saves or closes the data set when the change is complete. Any data set may be
// given; only a client data set with a file writes per post.
class TBulkChange {
 public:
  explicit TBulkChange(TDataSet& ds);
  ~TBulkChange();
  TBulkChange(const TBulkChange&) = delete;
  TBulkChange& operator=(const TBulkChange&) = delete;

 private:
  TClientDataSet* ds_;
};

}  // namespace cds
