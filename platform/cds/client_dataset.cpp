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
  if (state_ == dsEdit || state_ == dsInsert) Cancel();
  Load(data, size, name);  // replaces the open data only when the bytes read
}

void TClientDataSet::Load(const uint8_t* data, size_t size, const std::string& name) {
  // Read into fresh objects so a broken file leaves this data set as it was.
  auto store = std::make_unique<ClientStore>();
  TFieldDefs defs;
  if (LooksLikeXml(data, size))
    ReadXmlPacket(data, size, name, defs, *store);
  else
    ReadBinaryPacket(data, size, name, defs, *store);
  store_ = std::move(store);
  field_defs_ = std::move(defs);
  OpenLoaded();
}

void TClientDataSet::OpenLoaded() {
  BindFields();
  state_ = dsBrowse;
  changed_ = false;
  buf_.clear();
  last_autoinc_ = 0;
  for (size_t f = 0; f < store_->nf; ++f)
    if (field_defs_[static_cast<int>(f)].DataType == ftAutoInc)
      for (uint32_t id : store_->natural) {
        const Cell& c = store_->Row(id)[f];
        if (!c.null) {
          int64_t v = c.i;  // read by value: the cells are packed
          last_autoinc_ = std::max(last_autoinc_, v);
        }
      }
  try {
    ApplyViewSettings(-1);
  } catch (...) {
    state_ = dsInactive;
    ClearFields();
    view_.clear();
    cur_ = -1;
    throw;
  }
  cur_ = view_.empty() ? -1 : 0;
  bof_ = true;
  eof_ = view_.empty();
  Notify(TDataEvent::LayoutChange);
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
  if (Active()) {
    state_ = dsInactive;
    ClearFields();
  }
  store_ = std::make_unique<ClientStore>();
  store_->Reset(field_defs_);
  OpenLoaded();
}

void TClientDataSet::Close() {
  if (!Active()) return;
  if (state_ == dsEdit || state_ == dsInsert) {  // a pending edit is discarded
    state_ = dsBrowse;
    buf_.clear();
  }
  if (!file_name_.empty() && (changed_ || !rtl::FileExists(file_name_))) SaveToFile(file_name_);
  state_ = dsInactive;
  ClearFields();
  store_ = std::make_unique<ClientStore>();
  view_.clear();
  cur_ = -1;
  eof_ = bof_ = true;
  changed_ = false;
  Notify(TDataEvent::LayoutChange);
}

void TClientDataSet::EmptyDataSet() {
  CheckActive();
  if (state_ == dsEdit || state_ == dsInsert) Cancel();
  if (!store_->natural.empty()) changed_ = true;
  store_->Reset(field_defs_);
  RebuildView(-1);
  Notify(TDataEvent::DataSetChange);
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
  if (target == file_name_) changed_ = false;
}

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
    ApplyViewSettings(CurrentRecord());
    Notify(TDataEvent::DataSetChange);
  }
}

void TClientDataSet::SetFilter(std::u16string_view text) {
  filter_ = text;
  if (Active() && filtered_) {
    CheckBrowseMode();
    ApplyViewSettings(CurrentRecord());
    Notify(TDataEvent::DataSetChange);
  }
}

void TClientDataSet::SetFiltered(bool on) {
  filtered_ = on;
  if (Active()) {
    CheckBrowseMode();
    ApplyViewSettings(CurrentRecord());
    Notify(TDataEvent::DataSetChange);
  }
}

void TClientDataSet::ApplyViewSettings(int64_t keepRecord) {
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
      slots.push_back(i);
    }
  }
  index_fields_ = std::move(index);
  filter_expr_ = std::move(expr);
  filter_slots_ = std::move(slots);
  RebuildView(keepRecord);
}

void TClientDataSet::RebuildView(int64_t keepRecord) {
  const ClientStore& st = *store_;
  view_.clear();
  bool filtering = !filter_expr_.IsEmpty();
  if (!filtering) {
    view_ = st.natural;
  } else {
    view_.reserve(st.natural.size());
    for (uint32_t id : st.natural) {
      const Cell* row = st.Row(id);
      auto get = [&](size_t slot) {
        int f = filter_slots_[slot];
        return CellValue(st, field_defs_[f].DataType, row[f]);
      };
      if (filter_expr_.Matches(get)) view_.push_back(id);
    }
  }
  if (!index_fields_.empty()) {
    std::stable_sort(view_.begin(), view_.end(), [&](uint32_t a, uint32_t b) {
      const Cell* ra = st.Row(a);
      const Cell* rb = st.Row(b);
      for (int f : index_fields_) {
        int c = CompareCells(st, st.slots[f], ra[f], rb[f]);
        if (c) return c < 0;
      }
      return false;
    });
  }
  view_is_natural_ = !filtering && index_fields_.empty();
  int pos = -1;
  if (keepRecord >= 0) {
    auto it = std::find(view_.begin(), view_.end(), static_cast<uint32_t>(keepRecord));
    if (it != view_.end()) pos = static_cast<int>(it - view_.begin());
  }
  if (pos < 0) pos = view_.empty() ? -1 : std::clamp(cur_, 0, static_cast<int>(view_.size()) - 1);
  cur_ = pos;
  eof_ = bof_ = view_.empty();
}

// ---- navigation ----

int64_t TClientDataSet::CurrentRecord() const {
  if (cur_ < 0 || cur_ >= static_cast<int>(view_.size())) return -1;
  return view_[static_cast<size_t>(cur_)];
}

const Cell* TClientDataSet::CurrentCells() const {
  if (state_ == dsEdit || state_ == dsInsert) return buf_.data();
  int64_t id = CurrentRecord();
  if (id < 0) return nullptr;
  return store_->Row(static_cast<uint32_t>(id));
}

void TClientDataSet::CheckBrowseMode() {
  CheckActive();
  if (state_ == dsEdit || state_ == dsInsert) Post();
}

void TClientDataSet::MoveTo(int pos) {
  cur_ = pos;
  Notify(TDataEvent::Scroll);
}

void TClientDataSet::First() {
  CheckBrowseMode();
  bof_ = true;
  eof_ = view_.empty();
  MoveTo(view_.empty() ? -1 : 0);
}

void TClientDataSet::Next() {
  CheckBrowseMode();
  if (cur_ + 1 < static_cast<int>(view_.size())) {
    bof_ = eof_ = false;
    MoveTo(cur_ + 1);
  } else {
    eof_ = true;
  }
}

void TClientDataSet::Prior() {
  CheckBrowseMode();
  if (cur_ > 0) {
    bof_ = eof_ = false;
    MoveTo(cur_ - 1);
  } else {
    bof_ = true;
  }
}

void TClientDataSet::Last() {
  CheckBrowseMode();
  eof_ = true;
  bof_ = view_.empty();
  MoveTo(static_cast<int>(view_.size()) - 1);
}

int TClientDataSet::RecordCount() const { return Active() ? static_cast<int>(view_.size()) : 0; }

int TClientDataSet::RecNo() const {
  if (state_ == dsInsert) return 0;
  return cur_ < 0 ? 0 : cur_ + 1;
}

void TClientDataSet::SetRecNo(int recNo) {
  CheckBrowseMode();
  if (view_.empty()) return;
  bof_ = eof_ = false;
  MoveTo(std::clamp(recNo, 1, static_cast<int>(view_.size())) - 1);
}

bool TClientDataSet::Locate(std::u16string_view fieldName, const rtl::Variant& value) {
  CheckBrowseMode();
  int f = FieldByName(fieldName).Index();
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
            if (!rtl::TryStrToInt(value.AsString(), wi)) return false;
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
          return false;
      }
    } catch (const rtl::EConvertError&) {
      return false;
    }
  }
  for (size_t pos = 0; pos < view_.size(); ++pos) {
    const Cell& c = st.Row(view_[pos])[f];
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
    if (hit) {
      bof_ = eof_ = false;
      MoveTo(static_cast<int>(pos));
      return true;
    }
  }
  return false;
}

// ---- editing ----

void TClientDataSet::BeginNew(size_t naturalPos) {
  CheckBrowseMode();
  buf_.assign(store_->nf, Cell());
  insert_pos_ = naturalPos;
  state_ = dsInsert;
  Notify(TDataEvent::StateChange);
  if (OnNewRecord) OnNewRecord(*this);
}

void TClientDataSet::Append() {
  CheckBrowseMode();
  BeginNew(store_->natural.size());
}

void TClientDataSet::Insert() {
  CheckBrowseMode();
  size_t pos = store_->natural.size();
  int64_t id = CurrentRecord();
  if (id >= 0) {
    auto it = std::find(store_->natural.begin(), store_->natural.end(), static_cast<uint32_t>(id));
    pos = static_cast<size_t>(it - store_->natural.begin());
  }
  BeginNew(pos);
}

void TClientDataSet::Edit() {
  CheckActive();
  if (state_ == dsEdit || state_ == dsInsert) return;
  if (view_.empty()) return Insert();
  int64_t id = CurrentRecord();
  const Cell* row = store_->Row(static_cast<uint32_t>(id));
  buf_.assign(row, row + store_->nf);
  edit_record_ = id;
  state_ = dsEdit;
  Notify(TDataEvent::StateChange);
}

void TClientDataSet::Post() {
  CheckActive();
  if (state_ != dsEdit && state_ != dsInsert) return;
  if (BeforePost) BeforePost(*this);
  ClientStore& st = *store_;
  std::vector<int64_t> autoinc;
  for (size_t f = 0; f < st.nf; ++f) {
    const TFieldDef& d = field_defs_[static_cast<int>(f)];
    if (d.DataType == ftAutoInc && buf_[f].null && state_ == dsInsert) continue;
    if (d.Required && buf_[f].null) throw EDatabaseError("Field '" + U8(d.Name) + "' must have a value");
  }
  if (state_ == dsInsert) {
    for (size_t f = 0; f < st.nf; ++f)
      if (field_defs_[static_cast<int>(f)].DataType == ftAutoInc) {
        if (buf_[f].null) {
          buf_[f].i = ++last_autoinc_;
          buf_[f].null = 0;
        } else {
          int64_t v = buf_[f].i;
          last_autoinc_ = std::max(last_autoinc_, v);
        }
      }
    uint32_t id = st.NewRecord();
    std::copy(buf_.begin(), buf_.end(), st.Row(id));
    size_t pos = std::min(insert_pos_, st.natural.size());
    st.natural.insert(st.natural.begin() + static_cast<std::ptrdiff_t>(pos), id);
    state_ = dsBrowse;
    buf_.clear();
    if (view_is_natural_) {
      view_.insert(view_.begin() + static_cast<std::ptrdiff_t>(pos), id);
      cur_ = static_cast<int>(pos);
      eof_ = bof_ = false;
    } else {
      RebuildView(id);
    }
  } else {
    std::copy(buf_.begin(), buf_.end(), st.Row(static_cast<uint32_t>(edit_record_)));
    state_ = dsBrowse;
    buf_.clear();
    if (!view_is_natural_) RebuildView(edit_record_);
  }
  changed_ = true;
  Notify(TDataEvent::DataSetChange);
}

void TClientDataSet::Cancel() {
  CheckActive();
  if (state_ != dsEdit && state_ != dsInsert) return;
  state_ = dsBrowse;
  buf_.clear();
  Notify(TDataEvent::DataSetChange);
}

void TClientDataSet::Delete() {
  CheckActive();
  if (state_ == dsInsert) return Cancel();
  if (state_ == dsEdit) Cancel();
  if (view_.empty()) throw EDatabaseError("Cannot perform this operation on an empty dataset");
  uint32_t id = view_[static_cast<size_t>(cur_)];
  auto& nat = store_->natural;
  nat.erase(std::find(nat.begin(), nat.end(), id));
  view_.erase(view_.begin() + cur_);
  if (cur_ >= static_cast<int>(view_.size())) cur_ = static_cast<int>(view_.size()) - 1;
  eof_ = bof_ = view_.empty();
  changed_ = true;
  Notify(TDataEvent::DataSetChange);
}

// ---- values ----

rtl::Variant TClientDataSet::GetFieldValue(int field) const {
  const Cell* row = CurrentCells();
  if (!row || field < 0 || static_cast<size_t>(field) >= store_->nf) return rtl::Variant::Null();
  return CellValue(*store_, field_defs_[field].DataType, row[field]);
}

bool TClientDataSet::GetFieldIsNull(int field) const {
  const Cell* row = CurrentCells();
  if (!row || field < 0 || static_cast<size_t>(field) >= store_->nf) return true;
  return row[field].null != 0;
}

std::vector<uint8_t> TClientDataSet::GetFieldBytes(int field) const {
  const Cell* row = CurrentCells();
  if (!row || field < 0 || static_cast<size_t>(field) >= store_->nf) return {};
  const Cell& c = row[field];
  if (c.null || store_->slots[static_cast<size_t>(field)] != Slot::Bytes) return {};
  const uint8_t* p = store_->Bytes(c);
  return std::vector<uint8_t>(p, p + c.len);
}

std::u16string_view TClientDataSet::TextView(int field) const {
  const Cell* row = CurrentCells();
  if (!row || field < 0 || static_cast<size_t>(field) >= store_->nf) return {};
  const Cell& c = row[field];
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
        for (size_t i = 0; i < s.size(); ++i) b[i] = static_cast<uint8_t>(s[i]);
        store_->SetBytes(c, b.data(), b.size());
        break;
      }
      case Slot::None:
        return;
    }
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
