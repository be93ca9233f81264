/*
 * Keeps a table in memory and reads and writes it as an XML or binary packet. Cells live in the
 * ClientStore, whose natural list holds the record ids in their unsorted order; view_ holds the
 * ids that pass the filter, in index order, and record positions are positions in view_. An edit
 * works on buf_, a copy of one record's cells, which StoreInserted or StoreEdited puts into the
 * store. A new filter or index goes through ApplyViewSettings, which checks it and then calls
 * RebuildView. Loading and creating both end in OpenLoaded, which needs store_ and field_defs_ to
 * match.
 */
#include "platform/cds/client_dataset.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "platform/cds/client_store.h"
#include "platform/cds/packet_format.h"
#include "platform/rtl/convert.h"
#include "platform/rtl/files.h"
#include "platform/rtl/memory.h"
#include "platform/rtl/unicode.h"

namespace cds {

namespace {

std::string U8(std::u16string_view s) { return rtl::Utf16ToUtf8(s); }

bool EndsWithXml(const std::string& path) {
  if (path.size() < 4) return false;
  std::string ext = path.substr(path.size() - 4);
  for (char& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return ext == ".xml";
}

// The content decides the format on loading, while saving goes by the file extension, so a binary
// packet in a file named .xml is still read as binary. A UTF-8 byte order mark and leading blanks
// are skipped before the test.
bool LooksLikeXml(const uint8_t* data, size_t size) {
  size_t i = 0;
  if (size >= 3 && data[0] == 0xEF && data[1] == 0xBB && data[2] == 0xBF) i = 3;
  while (i < size && (data[i] == ' ' || data[i] == '\t' || data[i] == '\r' || data[i] == '\n')) ++i;
  return i < size && data[i] == '<';
}

rtl::Variant CellValue(const ClientStore& st, TFieldType t, const Cell& c) {
  if (c.null) return rtl::Variant::Null();
  switch (SlotOf(t)) {
    case Slot::Int:
      if (t == ftLargeint) return rtl::Variant::FromInt64(c.i);
      if (t == ftSmallint) return rtl::Variant::FromSmallInt(static_cast<int16_t>(c.i));
      return rtl::Variant::FromInteger(static_cast<int32_t>(c.i));
    case Slot::Float:
      // A currency value read from a file may lie beyond the fixed-point range: it stays a double.
      if (t == ftCurrency && std::fabs(c.d) < 9.2e14)
        return rtl::Variant::FromCurrency(rtl::Currency::FromDouble(c.d));
      return rtl::Variant::FromDouble(c.d);
    case Slot::Bool:
      return rtl::Variant::FromBoolean(c.i != 0);
    case Slot::Date:
      return rtl::Variant::FromDate(c.d);
    case Slot::Text:
      return rtl::Variant::FromString(std::u16string(st.Text(c)));
    case Slot::Bytes: {
      // Each byte becomes one UTF-16 unit of the same value, 0xFF giving U+00FF, so SetFieldValue
      // can turn the string back into the same bytes.
      std::u16string s(c.len, u'\0');
      const uint8_t* p = st.Bytes(c);
      for (size_t i = 0; i < c.len; ++i) s[i] = p[i];
      return rtl::Variant::FromString(std::move(s));
    }
    case Slot::None:
      break;
  }
  return rtl::Variant::Null();
}

// Three-way comparison of two cells of one field: nulls first.
int CompareCells(const ClientStore& st, Slot slot, const Cell& a, const Cell& b) {
  // With only a null the sum is -1 + 0 = -1, with only b null 0 + 1 = 1, and with both null 0 + 0
  // = 0.
  if (a.null || b.null) return (b.null ? 0 : -1) + (a.null ? 0 : 1);
  switch (slot) {
    case Slot::Int:
    case Slot::Bool:
      return a.i < b.i ? -1 : (a.i > b.i ? 1 : 0);
    case Slot::Float:
    case Slot::Date:
      return a.d < b.d ? -1 : (a.d > b.d ? 1 : 0);
    case Slot::Text: {
      int c = st.Text(a).compare(st.Text(b));
      return c < 0 ? -1 : (c > 0 ? 1 : 0);
    }
    case Slot::Bytes: {
      size_t n = std::min<uint32_t>(a.len, b.len);  // by value: the cells are packed
      int c = n ? std::memcmp(st.Bytes(a), st.Bytes(b), n) : 0;
      if (c == 0) c = a.len < b.len ? -1 : (a.len > b.len ? 1 : 0);
      return c < 0 ? -1 : (c > 0 ? 1 : 0);
    }
    case Slot::None:
      break;
  }
  return 0;
}

std::vector<std::u16string> SplitNames(std::u16string_view s) {
  std::vector<std::u16string> out;
  size_t start = 0;
  // The end of the string counts as a last separator, so i runs up to s.size(). "A; B;;" gives A
  // and B, as empty names are dropped.
  for (size_t i = 0; i <= s.size(); ++i) {
    if (i == s.size() || s[i] == u';') {
      std::u16string_view part = s.substr(start, i - start);
      while (!part.empty() && part.front() == u' ') part.remove_prefix(1);
      while (!part.empty() && part.back() == u' ') part.remove_suffix(1);
      if (!part.empty()) out.emplace_back(part);
      start = i + 1;
    }
  }
  return out;
}

// The whole file in one read; devices and pipes are refused.
std::vector<uint8_t> ReadWholeFile(const std::string& path) {
  try {
    return rtl::ReadFileBytes(path);
  } catch (const rtl::EFileError& e) {
    throw EDatabaseError(e.what());
  }
}

}  // namespace

TClientDataSet::TClientDataSet() : store_(std::make_unique<ClientStore>()) {}
// Close may write the file and raise, which a destructor must not do, so errors are dropped here.
// A caller that needs to know whether the save worked calls Close itself first.
TClientDataSet::~TClientDataSet() {
  ClearListeners();
  try {
    Close();
  } catch (...) {
  }
}

// ---- lifecycle ----

void TClientDataSet::Open() {
  if (Active()) return;
  if (file_name_.empty()) throw EDatabaseError("Missing data provider or data packet");
  if (!rtl::FileExists(file_name_))
    throw EDatabaseError("Cannot open file \"" + file_name_ + "\". No such file or directory");
  std::vector<uint8_t> bytes = ReadWholeFile(file_name_);
  Load(bytes.data(), bytes.size(), file_name_);
}

void TClientDataSet::LoadFromBytes(const uint8_t* data, size_t size, const std::string& name) {
  Cancel();
  Load(data, size, name);  // replaces the open data only when the bytes read
}

void TClientDataSet::Load(const uint8_t* data, size_t size, const std::string& name) {
  // Read into fresh objects so a broken file leaves this data set as it was.
  auto store = std::make_unique<ClientStore>();
  TFieldDefs defs;
  const rtl::TLoadMemoryWatch memory(rtl::ResolveLoadMemoryLimit(LoadMemoryLimit));
  // The store points at this function's local watch only while it is being filled; the pointer is
  // cleared before the store outlives the function.
  store->loadMemory = &memory;
  if (LooksLikeXml(data, size))
    ReadXmlPacket(data, size, name, defs, *store);
  else
    ReadBinaryPacket(data, size, name, defs, *store);
  store->loadMemory = nullptr;
  store_ = std::move(store);
  field_defs_ = std::move(defs);
  OpenLoaded();
}

void TClientDataSet::OpenLoaded() {
  buf_.clear();
  last_autoinc_ = 0;
  // The counter continues from the highest value present: 3, 7 and a null give 7, and the next
  // inserted record gets 8. An empty table starts at 1.
  for (size_t f = 0; f < store_->nf; ++f)
    if (field_defs_[static_cast<int>(f)].DataType == ftAutoInc)
      for (uint32_t id : store_->natural) {
        const Cell c = store_->Get(id, f);
        if (!c.null) {
          int64_t v = c.i;  // read by value: the cells are packed
          last_autoinc_ = std::max(last_autoinc_, v);
        }
      }
  try {
    // The index or filter set earlier may name a field the new data lacks, which raises. Fields
    // still bound from before then have to go, as they belong to the replaced store.
    ApplyViewSettings(-1);
  } catch (...) {
    if (Active()) {
      ClearFields();
      Deactivated();
    }
    view_.clear();
    throw;
  }
  BindFields();
  Activated();
}

void TClientDataSet::CreateDataSet() {
  for (int i = 0; i < field_defs_.Count(); ++i) {
    const TFieldDef& d = field_defs_[i];
    if (d.Name.empty()) throw EDatabaseError("Field name missing");
    if (d.DataType == ftVariant || d.DataType == ftUnknown)
      throw EDatabaseError("Field '" + U8(d.Name) + "': the field type " + U8(FieldTypeName(d.DataType)) +
                           " cannot be stored in a client data set");
    if (IsStringKind(d.DataType) && d.Size <= 0)
      throw EDatabaseError("Field '" + U8(d.Name) + "': a string field needs a size above 0");
    for (int j = 0; j < i; ++j)
      if (rtl::SameTextAscii(field_defs_[j].Name, d.Name))
        throw EDatabaseError("Duplicate field name '" + U8(d.Name) + "'");
  }
  // All definitions are checked by now, so a bad one leaves the open data untouched.
  if (Active()) {
    Cancel();
    ClearFields();
    Deactivated();
  }
  store_ = std::make_unique<ClientStore>();
  store_->Reset(field_defs_);
  OpenLoaded();
}

void TClientDataSet::Close() {
  if (!Active()) return;
  Cancel();  // a pending edit is discarded
  // The save comes before anything is torn down, so if it fails the exception leaves the data set
  // open with its records. A file that no longer exists is written even when nothing changed.
  if (!file_name_.empty() && (changed_ || !rtl::FileExists(file_name_))) SaveToFile(file_name_);
  ClearFields();
  store_ = std::make_unique<ClientStore>();
  view_.clear();
  Deactivated();
}

// Each call rewrites the whole file, which a living TBulkChange holds back.
void TClientDataSet::RecordsStored() {
  if (!file_name_.empty() && bulk_ == 0) SaveToFile(file_name_);
}

// bulk_ is a count, so these objects may nest, and saving resumes once the last one is gone; its
// destructor does not save by itself. For another kind of data set the cast gives null and the
// object does nothing. The data set must outlive it.
TBulkChange::TBulkChange(TDataSet& ds) : ds_(dynamic_cast<TClientDataSet*>(&ds)) {
  if (ds_) ++ds_->bulk_;
}

TBulkChange::~TBulkChange() {
  if (ds_) --ds_->bulk_;
}

void TClientDataSet::EmptyDataSet() {
  CheckActive();
  Cancel();
  if (!store_->natural.empty()) changed_ = true;
  store_->Reset(field_defs_);
  ViewChanged(RebuildView(-1), true);
}

std::vector<uint8_t> TClientDataSet::SaveToBytes(bool xml) const {
  CheckActive();
  return xml ? WriteXmlPacket(field_defs_, *store_) : WriteBinaryPacket(field_defs_, *store_);
}

void TClientDataSet::SaveToFile(const std::string& path) {
  CheckActive();
  std::string target = path.empty() ? file_name_ : path;
  if (target.empty()) throw EDatabaseError("Missing file name");
  CheckBrowseMode();
  std::vector<uint8_t> bytes = SaveToBytes(EndsWithXml(target));
  try {
    rtl::WriteFileAtomic(target, bytes);
  } catch (const rtl::Exception& e) {
    throw EDatabaseError(e.what());
  }
  // A copy written to another path leaves changed_ as it is, since the data set's own file has not
  // been brought up to date.
  if (target == file_name_) changed_ = false;
}

// Each field adds one byte for its null flag and a width by type, strings counting a terminator.
// An integer, a string of 10 and a wide string of 10 make 5 + 12 + 23 = 40.
int TClientDataSet::RecordSize() const {
  int size = 0;
  for (const auto& d : field_defs_) {
    size += 1;  // null flag
    switch (d.DataType) {
      case ftSmallint:
      case ftBoolean:
        size += 2;
        break;
      case ftInteger:
      case ftAutoInc:
      case ftDate:
        size += 4;
        break;
      case ftLargeint:
      case ftFloat:
      case ftCurrency:
      case ftDateTime:
      case ftTimeStamp:
        size += 8;
        break;
      case ftString:
        size += d.Size + 1;
        break;
      case ftWideString:
        size += 2 * (d.Size + 1);
        break;
      default:
        size += 8;
        break;
    }
  }
  return size;
}

// ---- order and filter ----

void TClientDataSet::SetIndexFieldNames(std::u16string_view names) {
  index_field_names_ = names;
  if (Active()) {
    CheckBrowseMode();
    // The current record's id is taken before the view is rebuilt, so the record can be found
    // again at its new position.
    ViewChanged(ApplyViewSettings(CurrentRecord()), false);
  }
}

void TClientDataSet::SetFilter(std::u16string_view text) {
  filter_ = text;
  if (Active() && filtered_) {
    CheckBrowseMode();
    ViewChanged(ApplyViewSettings(CurrentRecord()), false);
  }
}

void TClientDataSet::SetFiltered(bool on) {
  filtered_ = on;
  if (Active()) {
    CheckBrowseMode();
    ViewChanged(ApplyViewSettings(CurrentRecord()), false);
  }
}

// Names and filter are resolved into locals first, and the members change only when all of that
// succeeded, so an unknown field leaves the index and filter in force as they were.
int TClientDataSet::ApplyViewSettings(int64_t keepRecord) {
  std::vector<int> index;
  for (const auto& n : SplitNames(index_field_names_)) {
    int i = field_defs_.IndexOf(n);
    if (i < 0) throw EDatabaseError("Field '" + U8(n) + "' not found");
    index.push_back(i);
  }
  TFilter expr;
  std::vector<int> slots;
  if (filtered_) {
    expr = TFilter(filter_);
    for (const auto& n : expr.FieldNames()) {
      int i = field_defs_.IndexOf(n);
      if (i < 0) throw EDatabaseError("Field '" + U8(n) + "' not found");
      // The filter asks for values by the place of a name in its own list; slots maps that place
      // to the field's index.
      slots.push_back(i);
    }
  }
  index_fields_ = std::move(index);
  filter_expr_ = std::move(expr);
  filter_slots_ = std::move(slots);
  return RebuildView(keepRecord);
}

// Starts again from the natural order, filters it and sorts what is left. With neither filter nor
// index the view is a plain copy, which view_is_natural_ records so that inserting and editing can
// skip the rebuild. keepRecord is a record id; the result is its position, or -1 when it is
// negative or not in the view.
int TClientDataSet::RebuildView(int64_t keepRecord) {
  const ClientStore& st = *store_;
  view_.clear();
  bool filtering = !filter_expr_.IsEmpty();
  if (!filtering) {
    view_ = st.natural;
  } else {
    view_.reserve(st.natural.size());
    for (uint32_t id : st.natural) {
      auto get = [&](size_t slot) {
        int f = filter_slots_[slot];
        return CellValue(st, field_defs_[f].DataType, st.Get(id, static_cast<size_t>(f)));
      };
      if (filter_expr_.Matches(get)) view_.push_back(id);
    }
  }
  if (!index_fields_.empty()) {
    // A stable sort leaves records with equal keys in their natural order.
    std::stable_sort(view_.begin(), view_.end(), [&](uint32_t a, uint32_t b) {
      for (int f : index_fields_) {
        const size_t field = static_cast<size_t>(f);
        int c = CompareCells(st, st.slots[field], st.Get(a, field), st.Get(b, field));
        if (c) return c < 0;
      }
      return false;
    });
  }
  view_is_natural_ = !filtering && index_fields_.empty();
  if (keepRecord >= 0) {
    auto it = std::find(view_.begin(), view_.end(), static_cast<uint32_t>(keepRecord));
    if (it != view_.end()) return static_cast<int>(it - view_.begin());
  }
  return -1;
}

// ---- navigation ----

int64_t TClientDataSet::CurrentRecord() const {
  const int pos = CurrentPos();
  if (pos < 0 || pos >= static_cast<int>(view_.size())) return -1;
  return view_[static_cast<size_t>(pos)];
}

bool TClientDataSet::CurrentCell(int field, Cell& cell) const {
  if (field < 0 || static_cast<size_t>(field) >= store_->nf) return false;
  const size_t f = static_cast<size_t>(field);
  // A read position of 0 or more wins over the edit buffer and the current record, so it gives
  // stored values even during an edit.
  if (const int read = ReadPos(); read >= 0) {
    if (read >= static_cast<int>(view_.size())) return false;
    cell = store_->Get(view_[static_cast<size_t>(read)], f);
    return true;
  }
  if (Editing()) {
    if (f >= buf_.size()) return false;
    cell = buf_[f];
    return true;
  }
  const int64_t id = CurrentRecord();
  if (id < 0) return false;
  cell = store_->Get(static_cast<uint32_t>(id), f);
  return true;
}

// Returns the position of the first match in view_, or -1, so records the filter hides are not
// found. The wanted value is converted once, before the scan, and one that cannot be converted
// matches nothing. A null finds the first null cell; text must match exactly, case included.
int TClientDataSet::FindValue(int f, const rtl::Variant& value) const {
  const ClientStore& st = *store_;
  Slot slot = st.slots[static_cast<size_t>(f)];
  bool wantNull = value.IsEmptyOrNull();
  // The wanted value in the cell's form.
  int64_t wi = 0;
  double wd = 0;
  std::u16string ws;
  if (!wantNull) {
    try {
      switch (slot) {
        case Slot::Int:
          if (value.Type() == rtl::VarType::String) {
            if (!rtl::TryStrToInt(value.AsString(), wi)) return -1;
          } else {
            wi = value.AsInt64();
          }
          break;
        case Slot::Bool:
          wi = value.AsBoolean() ? 1 : 0;
          break;
        case Slot::Float:
          wd = value.AsDouble();
          break;
        case Slot::Date:
          wd = value.AsDate();
          break;
        case Slot::Text:
        case Slot::Bytes:
          ws = value.AsString();
          break;
        case Slot::None:
          return -1;
      }
    } catch (const rtl::EConvertError&) {
      return -1;
    }
  }
  for (size_t pos = 0; pos < view_.size(); ++pos) {
    const Cell c = st.Get(view_[pos], static_cast<size_t>(f));
    bool hit;
    if (wantNull || c.null) {
      hit = wantNull && c.null;
    } else {
      switch (slot) {
        case Slot::Int:
        case Slot::Bool:
          hit = c.i == wi;
          break;
        case Slot::Float:
        case Slot::Date:
          hit = c.d == wd;
          break;
        case Slot::Text:
          hit = st.Text(c) == ws;
          break;
        case Slot::Bytes: {
          hit = c.len == ws.size();
          const uint8_t* p = st.Bytes(c);
          for (size_t i = 0; hit && i < c.len; ++i) hit = p[i] == ws[i];
          break;
        }
        default:
          hit = false;
          break;
      }
    }
    if (hit) return static_cast<int>(pos);
  }
  return -1;
}

// ---- editing ----

void TClientDataSet::BeginBuffer(int pos) {
  // A negative pos starts a new record, which has no id yet, so edit_record_ is -1.
  if (pos < 0) {
    buf_.assign(store_->nf, Cell());
    edit_record_ = -1;
    return;
  }
  edit_record_ = view_[static_cast<size_t>(pos)];
  buf_.assign(store_->nf, Cell());
  store_->Fetch(static_cast<uint32_t>(edit_record_), buf_.data());
}

void TClientDataSet::DiscardBuffer() { buf_.clear(); }

int TClientDataSet::StoreInserted(int pos) {
  ClientStore& st = *store_;
  // The new record goes before the visible record at pos in the natural order.
  size_t natural = st.natural.size();
  // A filter or index can make a place in the view differ from the natural one. With view ids 5, 9
  // and natural ids 5, 7, 9, pos 1 inserts before 9, at natural place 2; a pos past the view
  // appends.
  if (pos < static_cast<int>(view_.size())) {
    auto it = std::find(st.natural.begin(), st.natural.end(), view_[static_cast<size_t>(pos)]);
    natural = static_cast<size_t>(it - st.natural.begin());
  }
  for (size_t f = 0; f < st.nf; ++f)
    if (field_defs_[static_cast<int>(f)].DataType == ftAutoInc) {
      // A null cell takes the next number. A given number is kept and may raise the counter: with
      // the counter at 7, a given 20 makes the next one 21.
      if (buf_[f].null) {
        buf_[f].i = ++last_autoinc_;
        buf_[f].null = 0;
      } else {
        int64_t v = buf_[f].i;
        last_autoinc_ = std::max(last_autoinc_, v);
      }
    }
  uint32_t id = st.AddRecord(buf_.data());
  st.natural.insert(st.natural.begin() + static_cast<std::ptrdiff_t>(natural), id);
  // The rebuild gives -1 when the filter hides the new record. Without it, view and natural list
  // are equal and take the id at the same place.
  if (!view_is_natural_) return RebuildView(id);
  view_.insert(view_.begin() + static_cast<std::ptrdiff_t>(natural), id);
  return static_cast<int>(natural);
}

int TClientDataSet::StoreEdited(int pos) {
  store_->SetRecord(static_cast<uint32_t>(edit_record_), buf_.data());
  // A changed value can move the record in the index order or make it fail the filter; in a
  // natural view its place stays.
  if (!view_is_natural_) return RebuildView(edit_record_);
  return pos;
}

// Only the id is unlinked, from both lists; the store's cells are not touched here. Taking one id
// out cannot disturb the order of the rest, so no rebuild is needed.
void TClientDataSet::RemoveRecord(int pos) {
  uint32_t id = view_[static_cast<size_t>(pos)];
  auto& nat = store_->natural;
  nat.erase(std::find(nat.begin(), nat.end(), id));
  view_.erase(view_.begin() + pos);
}

// ---- values ----

rtl::Variant TClientDataSet::GetFieldValue(int field) const {
  Cell c;
  if (!CurrentCell(field, c)) return rtl::Variant::Null();
  return CellValue(*store_, field_defs_[field].DataType, c);
}

bool TClientDataSet::GetFieldIsNull(int field) const {
  Cell c;
  return !CurrentCell(field, c) || c.null != 0;
}

std::vector<uint8_t> TClientDataSet::GetFieldBytes(int field) const {
  Cell c;
  if (!CurrentCell(field, c)) return {};
  if (c.null || store_->slots[static_cast<size_t>(field)] != Slot::Bytes) return {};
  const uint8_t* p = store_->Bytes(c);
  return std::vector<uint8_t>(p, p + c.len);
}

std::u16string_view TClientDataSet::TextView(int field) const {
  Cell c;
  if (!CurrentCell(field, c)) return {};
  if (c.null || store_->slots[static_cast<size_t>(field)] != Slot::Text) return {};
  return store_->Text(c);
}

void TClientDataSet::SetFieldValue(int field, const rtl::Variant& v) {
  CheckEditing();
  if (field < 0 || static_cast<size_t>(field) >= buf_.size()) return;
  Cell& c = buf_[static_cast<size_t>(field)];
  if (v.IsEmptyOrNull()) {
    c = Cell();
  } else {
    switch (store_->slots[static_cast<size_t>(field)]) {
      case Slot::Int:
        c.i = v.AsInt64();
        break;
      case Slot::Bool:
        c.i = v.AsBoolean() ? 1 : 0;
        break;
      case Slot::Float:
        c.d = v.AsDouble();
        break;
      case Slot::Date:
        c.d = v.AsDate();
        break;
      case Slot::Text:
        store_->SetText(c, v.AsString());
        break;
      case Slot::Bytes: {
        std::u16string s = v.AsString();
        std::vector<uint8_t> b(s.size());
        // Only the low byte of each unit is kept, so U+0141 is stored as 0x41. Strings that
        // CellValue made from bytes hold no unit above 255 and come back unchanged.
        for (size_t i = 0; i < s.size(); ++i) b[i] = static_cast<uint8_t>(s[i]);
        store_->SetBytes(c, b.data(), b.size());
        break;
      }
      case Slot::None:
        return;
    }
    // Reached only when the conversion succeeded; one that raises leaves the null flag as it was
    // and sends no notice.
    c.null = 0;
  }
  Notify(TDataEvent::RecordChange);
}

void TClientDataSet::SetFieldBytes(int field, std::vector<uint8_t> bytes) {
  CheckEditing();
  if (field < 0 || static_cast<size_t>(field) >= buf_.size()) return;
  Cell& c = buf_[static_cast<size_t>(field)];
  if (store_->slots[static_cast<size_t>(field)] != Slot::Bytes) return;
  store_->SetBytes(c, bytes.data(), bytes.size());
  Notify(TDataEvent::RecordChange);
}

}  // namespace cds
