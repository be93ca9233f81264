// The abstract data set: the record-set interface shared by the client data set (platform/cds), the
// data-access tables (platform/data) and the windows that bind grids and controls to them.
//
// Conventions every implementation keeps:
// - Records are visited in the current order (index field names) among the records the filter lets
//   through (when Filtered is on). RecNo is 1-based in that view; 0 when there is no current record.
// - Field values are set through TField only in edit or insert state; TField converts the value to
//   the field's kind before it reaches the implementation (SetFieldValue receives a normalised
//   Variant: Null, or Integer/Int64 for integer kinds, Double for Float/Currency, Date for the date
//   kinds, Boolean, String for string and memo kinds; blobs go through SetFieldBytes).
// - Moving (First/Next/Prior/Last/SetRecNo/Locate) while editing posts the record first. Close
//   discards a pending edit. Edit on an empty data set appends a record. Post and Cancel outside
//   edit/insert do nothing. Delete while inserting cancels the insert.
// - Post runs BeforePost (which may throw to refuse the post), then checks required fields
//   ("Field 'X' must have a value"). Append/Insert run OnNewRecord after the new empty record exists.
// - Errors are EDatabaseError with the platform's message texts.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/cds/field_types.h"
#include "platform/rtl/datetime.h"
#include "platform/rtl/errors.h"
#include "platform/rtl/variant.h"

namespace cds {

// Errors of data sets and their files. For a file that cannot be read the message names the file.
class EDatabaseError : public rtl::Exception {
 public:
  using rtl::Exception::Exception;
};

enum TDataSetState : uint8_t { dsInactive, dsBrowse, dsEdit, dsInsert };

// What a listener is told.
enum class TDataEvent : uint8_t {
  LayoutChange,   // opened, closed or fields changed
  DataSetChange,  // records added/removed/reordered/refiltered: refetch everything
  RecordChange,   // a value of the current record changed
  Scroll,         // the current record moved
  StateChange,    // browse/edit/insert changed
};

struct TFieldDef {
  std::u16string Name;
  TFieldType DataType = ftUnknown;
  int Size = 0;  // characters for string kinds; 0 for the others
  bool Required = false;
};

class TFieldDefs {
 public:
  void Clear() { items_.clear(); }
  TFieldDef& Add(std::u16string name, TFieldType type, int size = 0, bool required = false) {
    items_.push_back(TFieldDef{std::move(name), type, size, required});
    return items_.back();
  }
  int Count() const { return static_cast<int>(items_.size()); }
  const TFieldDef& operator[](int i) const { return items_.at(static_cast<size_t>(i)); }
  TFieldDef& operator[](int i) { return items_.at(static_cast<size_t>(i)); }
  // Case-insensitive (ASCII) name look-up; -1 when absent.
  int IndexOf(std::u16string_view name) const;
  auto begin() const { return items_.begin(); }
  auto end() const { return items_.end(); }

 private:
  std::vector<TFieldDef> items_;
};

class TDataSet;

// A field of an open data set: reads and writes the current record's value.
class TField {
 public:
  TField(TDataSet& owner, int index, const TFieldDef& def) : owner_(owner), index_(index), def_(def) {}

  const std::u16string& FieldName() const { return def_.Name; }
  TFieldType DataType() const { return def_.DataType; }
  int Size() const { return def_.Size; }
  bool Required() const { return def_.Required; }
  bool ReadOnly() const { return def_.DataType == ftAutoInc; }
  int Index() const { return index_; }
  TDataSet& DataSet() const { return owner_; }
  bool IsBlob() const { return IsBlobKind(def_.DataType); }

  // Reading (no current record reads as null).
  bool IsNull() const;
  rtl::Variant Value() const;  // Null when null; binary blobs as a String of one char16 per byte
  // Null gives "". Float: FloatToStr; Currency: two decimals ("12.50"); Date: DateToStr; DateTime
  // and TimeStamp: DateTimeToStr; Boolean: "True"/"False"; binary blobs: one char16 per byte.
  std::u16string AsString() const;
  int64_t AsInteger() const;          // Null gives 0; throws EConvertError when not convertible
  double AsFloat() const;             // Null gives 0
  bool AsBoolean() const;             // Null gives false
  rtl::TDateTime AsDateTime() const;  // Null gives 0
  // Blob bytes: binary blobs as stored, Memo as UTF-8, WideMemo as UTF-16LE; other kinds: AsString in UTF-8.
  std::vector<uint8_t> AsBytes() const;

  // Writing: the data set must be in edit or insert state ("Dataset not in edit or insert mode").
  // Values are converted to the field's kind; an empty text sets null on non-text kinds; a text
  // longer than a string field's size is cut to the size.
  void SetValue(const rtl::Variant& v);
  void SetNull();
  void SetAsString(std::u16string_view s);
  void SetAsInteger(int64_t v);
  void SetAsFloat(double v);
  void SetAsBoolean(bool v);
  void SetAsDateTime(rtl::TDateTime v);
  void SetAsBytes(std::vector<uint8_t> bytes);

 private:
  TDataSet& owner_;
  int index_;
  TFieldDef def_;
};

// The data-set conventions (states, the cursor over the visible records, editing) live here once;
// a back end supplies the storage: its visible records, an edit buffer and the writes.
class TDataSet {
 public:
  TDataSet() = default;
  TDataSet(const TDataSet&) = delete;
  TDataSet& operator=(const TDataSet&) = delete;
  virtual ~TDataSet();

  // Lifecycle.
  virtual void Open() = 0;
  virtual void Close() = 0;
  TDataSetState State() const { return state_; }
  bool Active() const { return state_ != dsInactive; }
  void SetActive(bool active) {
    if (active)
      Open();
    else
      Close();
  }

  // Field definitions (the layout to create, or the layout read at open) and the open fields.
  TFieldDefs& FieldDefs() { return field_defs_; }
  const TFieldDefs& FieldDefs() const { return field_defs_; }
  int FieldCount() const { return static_cast<int>(fields_.size()); }
  TField& Fields(int i);                          // throws EDatabaseError when out of range
  TField* FindField(std::u16string_view name);    // case-insensitive (ASCII); nullptr when absent
  TField& FieldByName(std::u16string_view name);  // throws EDatabaseError "Field 'X' not found"

  // Editing. Append adds the new record after the last visible one, Insert before the current one.
  // Edit on an empty data set appends. Post and Cancel outside edit/insert do nothing. Post tells
  // StateChange then DataSetChange; Cancel tells StateChange then RecordChange.
  void Append();
  void Insert();
  void Edit();
  void Post();
  void Cancel();
  void Delete();  // "Cannot perform this operation on an empty dataset" when empty

  // Navigation over the visible records in the current order; a move that happens tells Scroll.
  // Next on the last record and Prior on the first only set Eof/Bof.
  void First();
  void Next();
  void Prior();
  void Last();
  bool Eof() const { return eof_; }
  bool Bof() const { return bof_; }
  int RecordCount() const { return Active() ? ViewCount() : 0; }  // visible records
  bool IsEmpty() const { return RecordCount() == 0; }
  int RecNo() const;         // 1-based; 0 when there is no current record (and while inserting)
  void SetRecNo(int recNo);  // clamped to 1..RecordCount; nothing on an empty set
  // Moves to the first visible record whose field equals the value exactly (case-sensitive text);
  // returns false and stays put when there is none. Throws when the field does not exist.
  bool Locate(std::u16string_view fieldName, const rtl::Variant& value);
  // Reads visible record recNo (1-based) without moving and without leaving an edit or insert:
  // while `read` runs the fields answer with that record's values; the current record, the edit
  // buffer, Eof and Bof stay as they are and no listener is told. Fields cannot be set meanwhile.
  // Does nothing when there is no such record.
  void ReadRecord(int recNo, const std::function<void()>& read);

  // Order: field names separated by ";" ("City;Name"), ascending, nulls first, text compared by
  // code unit. An unknown name throws EDatabaseError "Field 'X' not found" when applied (at once
  // when open, else at open).
  const std::u16string& IndexFieldNames() const { return index_field_names_; }
  virtual void SetIndexFieldNames(std::u16string_view names) { index_field_names_ = names; }
  // Filter text (see filter.h) applied while Filtered is on; a text that does not parse throws
  // when applied (at once when open, else at open).
  const std::u16string& Filter() const { return filter_; }
  virtual void SetFilter(std::u16string_view text) { filter_ = text; }
  bool Filtered() const { return filtered_; }
  virtual void SetFiltered(bool on) { filtered_ = on; }

  // Hooks.
  std::function<void(TDataSet&)> OnNewRecord;
  std::function<void(TDataSet&)> BeforePost;

  // Whether the data changed since it was opened, loaded or saved.
  bool Changed() const { return changed_; }

  // Listeners (grids and bound controls); the id removes the listener.
  int AddListener(std::function<void(TDataEvent)> fn);
  void RemoveListener(int id);

 protected:
  friend class TField;
  // Current record's value of field i: Null when null or when there is no current record. While
  // editing or inserting, the edit buffer's value.
  virtual rtl::Variant GetFieldValue(int field) const = 0;
  virtual bool GetFieldIsNull(int field) const { return GetFieldValue(field).IsNull(); }
  // Bytes of a binary blob field (Blob, Graphic, TypedBinary); empty when null. Text blobs (Memo,
  // WideMemo) are read and written as String values through GetFieldValue/SetFieldValue.
  virtual std::vector<uint8_t> GetFieldBytes(int field) const = 0;
  // Store a normalised value (see the header comment) into the record being edited.
  virtual void SetFieldValue(int field, const rtl::Variant& v) = 0;
  virtual void SetFieldBytes(int field, std::vector<uint8_t> bytes) = 0;  // binary blobs only

  // ---- storage a back end supplies ----
  // The number of visible records.
  virtual int ViewCount() const = 0;
  // Fills the edit buffer with a copy of visible record `pos`, or with an empty record when pos < 0.
  virtual void BeginBuffer(int pos) = 0;
  virtual void DiscardBuffer() = 0;
  // Stores the buffer as a new record before visible position `pos` (ViewCount() appends), or over
  // visible record `pos`; returns the record's visible position afterwards, -1 when it is no
  // longer visible. Throws (leaving the buffer and the records as they were) when it cannot.
  virtual int StoreInserted(int pos) = 0;
  virtual int StoreEdited(int pos) = 0;
  virtual void RemoveRecord(int pos) = 0;
  // The first visible position whose field equals the value; -1 when none.
  virtual int FindValue(int field, const rtl::Variant& value) const = 0;
  // Throws when the records cannot be written (a read-only source).
  virtual void CheckWritable() const {}
  // After a post or a delete has changed the records (the data set is browsing again, its listeners
  // told): a back end that keeps a file writes it here.
  virtual void RecordsStored() {}

  // ---- helpers for back ends ----
  // Builds Fields() from FieldDefs(); ClearFields empties it.
  void BindFields();
  void ClearFields();
  void CheckActive() const;   // "Cannot perform this operation on a closed dataset"
  void CheckEditing() const;  // "Dataset not in edit or insert mode"
  void CheckBrowseMode();     // active, and a pending edit posted
  bool Editing() const { return state_ == dsEdit || state_ == dsInsert; }
  // The current visible position (-1: none).
  int CurrentPos() const { return cur_; }
  // The visible position ReadRecord is reading (-1: none): while it is one, back ends answer field
  // reads from that record instead of the current record or the edit buffer.
  int ReadPos() const { return read_pos_; }
  // After a back end loaded its records: browse state on the first record, told as LayoutChange.
  void Activated();
  // After a back end let go of its records: inactive, told as LayoutChange.
  void Deactivated();
  // After the visible records changed (order, filter, refetch): the cursor moves to `pos` (clamped;
  // -1 keeps the position as far as it exists) and DataSetChange is told.
  void ViewChanged(int pos, bool atStart);
  void Notify(TDataEvent e);
  void ClearListeners() { listeners_.clear(); }

  TFieldDefs field_defs_;
  std::vector<std::unique_ptr<TField>> fields_;
  std::u16string index_field_names_;
  std::u16string filter_;
  bool filtered_ = false;
  bool changed_ = false;

 private:
  void BeginNew(int pos);
  void MoveTo(int pos);

  TDataSetState state_ = dsInactive;
  int cur_ = -1;  // position among the visible records; -1 none
  bool bof_ = true, eof_ = true;
  int insert_pos_ = 0;  // visible position of a pending insert
  int read_pos_ = -1;   // visible position being read by ReadRecord
  std::vector<std::pair<int, std::function<void(TDataEvent)>>> listeners_;
  int next_listener_ = 1;
};

}  // namespace cds
