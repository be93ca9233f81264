/*
 * Converts field values between types and runs the cursor and edit states of a data set whose
 * records are held by a derived class. A write through TField passes CheckEditing, is converted to
 * the field's own kind and range-checked, then reaches the owner through SetFieldValue or
 * SetFieldBytes. TDataSet keeps the state, the visible position cur_ and the bof_/eof_ flags, and
 * asks the back end to begin a buffer, store it or remove a record. Moving the cursor posts a
 * pending edit first, so it can throw what Post throws. Listeners are notified after the state
 * they may read has been set.
 */
#include "platform/cds/dataset.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "platform/rtl/byte_reader.h"
#include "platform/rtl/convert.h"
#include "platform/rtl/unicode.h"

namespace cds {

namespace {

std::string Utf8Text(std::u16string_view s) { return rtl::Utf16ToUtf8(s); }

// Keeps the low byte of each UTF-16 unit. Together with LatinBytesToString this carries binary
// values through strings, one character per byte: byte 0xE9 becomes U+00E9 and comes back as 0xE9.
std::vector<uint8_t> StringToLatinBytes(std::u16string_view s) {
  std::vector<uint8_t> out(s.size());
  for (size_t i = 0; i < s.size(); ++i) out[i] = static_cast<uint8_t>(s[i] & 0xFF);
  return out;
}

std::u16string LatinBytesToString(const std::vector<uint8_t>& b) {
  std::u16string out(b.size(), u'\0');
  for (size_t i = 0; i < b.size(); ++i) out[i] = b[i];
  return out;
}

[[noreturn]] void ConvertFail(const TField& f, std::u16string_view text, const char* what) {
  throw rtl::EConvertError("'" + Utf8Text(text) + "' is not a valid " + what + " value for field '" +
                           Utf8Text(f.FieldName()) + "'");
}

// Must run before IntVariant, whose casts would silently cut a value that is too wide. A Smallint
// field refuses 40000 here; a Largeint field keeps the full 64-bit range.
int64_t CheckedInt(const TField& f, int64_t v) {
  int64_t lo = std::numeric_limits<int64_t>::min(), hi = std::numeric_limits<int64_t>::max();
  if (f.DataType() == ftSmallint) lo = -32768, hi = 32767;
  if (f.DataType() == ftInteger || f.DataType() == ftAutoInc) lo = INT32_MIN, hi = INT32_MAX;
  if (v < lo || v > hi)
    throw EDatabaseError(std::to_string(v) + " is not a valid value for field '" + Utf8Text(f.FieldName()) +
                         "'. The allowed range is " + std::to_string(lo) + " to " + std::to_string(hi));
  return v;
}

rtl::Variant IntVariant(TFieldType t, int64_t v) {
  if (t == ftLargeint) return rtl::Variant::FromInt64(v);
  if (t == ftSmallint) return rtl::Variant::FromSmallInt(static_cast<int16_t>(v));
  return rtl::Variant::FromInteger(static_cast<int32_t>(v));
}

}  // namespace

// Not reversible: ftString and ftWideString share "String", and ftMemo and ftWideMemo share
// "Memo". The switch has no default, so a value outside the cases falls through to "Unknown" as
// ftUnknown does.
std::u16string_view FieldTypeName(TFieldType t) {
  switch (t) {
    case ftBlob:
      return u"Blob";
    case ftBoolean:
      return u"Boolean";
    case ftDate:
      return u"Date";
    case ftDateTime:
      return u"DateTime";
    case ftFloat:
      return u"Float";
    case ftGraphic:
      return u"Graphic";
    case ftInteger:
      return u"Integer";
    case ftLargeint:
      return u"LargeInt";
    case ftMemo:
      return u"Memo";
    case ftSmallint:
      return u"SmallInt";
    case ftString:
      return u"String";
    case ftVariant:
      return u"Variant";
    case ftWideString:
      return u"String";
    case ftWideMemo:
      return u"Memo";
    case ftAutoInc:
      return u"AutoInc";
    case ftCurrency:
      return u"Currency";
    case ftTimeStamp:
      return u"TimeStamp";
    case ftTypedBinary:
      return u"TypedBinary";
    case ftUnknown:
      break;
  }
  return u"Unknown";
}

// With duplicate names the first definition wins; -1 means there is none.
int TFieldDefs::IndexOf(std::u16string_view name) const {
  for (size_t i = 0; i < items_.size(); ++i)
    if (rtl::SameTextAscii(items_[i].Name, name)) return static_cast<int>(i);
  return -1;
}

// ---- TField reading ----

bool TField::IsNull() const { return owner_.GetFieldIsNull(index_); }

// Binary blobs bypass GetFieldValue: their bytes are returned as a string with one character per
// byte, and null is tested first so that it stays distinct from an empty blob.
rtl::Variant TField::Value() const {
  if (IsBinaryBlobKind(def_.DataType)) {
    if (owner_.GetFieldIsNull(index_)) return rtl::Variant::Null();
    return rtl::Variant::FromString(LatinBytesToString(owner_.GetFieldBytes(index_)));
  }
  return owner_.GetFieldValue(index_);
}

// Null gives an empty string, so a caller that must tell null from empty text has to ask IsNull.
// Currency is shown with the fixed format 0.00, while Float goes through FloatToStr.
std::u16string TField::AsString() const {
  rtl::Variant v = Value();
  if (v.IsEmptyOrNull()) return {};
  switch (def_.DataType) {
    case ftFloat:
      return rtl::FloatToStr(v.AsDouble());
    case ftCurrency:
      return rtl::FormatFloat(u"0.00", v.AsDouble());
    case ftDate:
      return rtl::DateToStr(v.AsDate());
    case ftDateTime:
    case ftTimeStamp:
      return rtl::DateTimeToStr(v.AsDate());
    case ftBoolean:
      return v.AsBoolean() ? u"True" : u"False";
    default:
      return v.AsString();
  }
}

// Null reads as 0. Text has to parse as an integer or EConvertError is thrown; fractional values
// round with halves away from zero, so 2.5 gives 3 and -2.5 gives -3.
int64_t TField::AsInteger() const {
  rtl::Variant v = Value();
  if (v.IsEmptyOrNull()) return 0;
  if (v.Type() == rtl::VarType::String) {
    int64_t out = 0;
    std::u16string s = v.AsString();
    if (!rtl::TryStrToInt(s, out)) ConvertFail(*this, s, "integer");
    return out;
  }
  if (v.Type() == rtl::VarType::Double || v.Type() == rtl::VarType::Date ||
      v.Type() == rtl::VarType::Currency)
    return static_cast<int64_t>(std::llround(v.AsDouble()));
  return v.AsInt64();
}

double TField::AsFloat() const {
  rtl::Variant v = Value();
  if (v.IsEmptyOrNull()) return 0;
  if (v.Type() == rtl::VarType::String) {
    double out = 0;
    std::u16string s = v.AsString();
    if (!rtl::TryStrToFloat(s, out)) ConvertFail(*this, s, "floating point");
    return out;
  }
  return v.AsDouble();
}

// For text only True, False, 1, 0 and the empty string are accepted, the empty string counting as
// false; other text throws. Non-text values follow the Variant's own conversion.
bool TField::AsBoolean() const {
  rtl::Variant v = Value();
  if (v.IsEmptyOrNull()) return false;
  if (v.Type() == rtl::VarType::String) {
    std::u16string s = v.AsString();
    if (rtl::SameTextAscii(s, u"True") || s == u"1") return true;
    if (rtl::SameTextAscii(s, u"False") || s == u"0" || s.empty()) return false;
    ConvertFail(*this, s, "boolean");
  }
  return v.AsBoolean();
}

rtl::TDateTime TField::AsDateTime() const {
  rtl::Variant v = Value();
  if (v.IsEmptyOrNull()) return 0;
  if (v.Type() == rtl::VarType::String) {
    rtl::TDateTime out = 0;
    std::u16string s = v.AsString();
    if (!rtl::TryStrToDateTime(s, out)) ConvertFail(*this, s, "date and time");
    return out;
  }
  return v.AsDate();
}

// The encoding depends on the field: binary blobs give their raw bytes, wide memos UTF-16 with the
// low byte first ("A" is 41 00), and the other kinds the UTF-8 form of AsString. SetAsBytes
// decodes by the same split.
std::vector<uint8_t> TField::AsBytes() const {
  if (IsBinaryBlobKind(def_.DataType)) {
    if (owner_.GetFieldIsNull(index_)) return {};
    return owner_.GetFieldBytes(index_);
  }
  std::u16string s = AsString();
  if (def_.DataType == ftWideMemo) {
    std::vector<uint8_t> out(s.size() * 2);
    for (size_t i = 0; i < s.size(); ++i) {
      out[2 * i] = static_cast<uint8_t>(s[i] & 0xFF);
      out[2 * i + 1] = static_cast<uint8_t>(s[i] >> 8);
    }
    return out;
  }
  std::string u8 = Utf8Text(s);
  return std::vector<uint8_t>(u8.begin(), u8.end());
}

// ---- TField writing ----

void TField::SetNull() {
  owner_.CheckEditing();
  if (IsBinaryBlobKind(def_.DataType)) owner_.SetFieldBytes(index_, {});
  owner_.SetFieldValue(index_, rtl::Variant::Null());
}

// Dispatches on the field's type first and the Variant's type second. Strings for numeric, boolean
// and date fields go through SetAsString, so they meet the same parsing and error messages as text
// set directly.
void TField::SetValue(const rtl::Variant& v) {
  if (v.IsEmptyOrNull()) return SetNull();
  switch (def_.DataType) {
    case ftSmallint:
    case ftInteger:
    case ftLargeint:
    case ftAutoInc:
      if (v.Type() == rtl::VarType::String) return SetAsString(v.AsString());
      if (v.Type() == rtl::VarType::Double || v.Type() == rtl::VarType::Single ||
          v.Type() == rtl::VarType::Currency || v.Type() == rtl::VarType::Date)
        return SetAsInteger(static_cast<int64_t>(std::llround(v.AsDouble())));
      return SetAsInteger(v.AsInt64());
    case ftFloat:
    case ftCurrency:
      if (v.Type() == rtl::VarType::String) return SetAsString(v.AsString());
      return SetAsFloat(v.AsDouble());
    case ftBoolean:
      if (v.Type() == rtl::VarType::String) return SetAsString(v.AsString());
      return SetAsBoolean(v.AsBoolean());
    case ftDate:
    case ftDateTime:
    case ftTimeStamp:
      if (v.Type() == rtl::VarType::String) return SetAsString(v.AsString());
      return SetAsDateTime(v.AsDate());
    case ftBlob:
    case ftGraphic:
    case ftTypedBinary:
      return SetAsBytes(StringToLatinBytes(v.AsString()));
    default:
      return SetAsString(v.AsString());
  }
}

// The kinds that hold text are handled before the empty check: an empty string is stored as empty
// text there, but makes a number, boolean or date field null. Parsed values go on to the typed
// setter, which applies the range checks.
void TField::SetAsString(std::u16string_view s) {
  owner_.CheckEditing();
  TFieldType t = def_.DataType;
  if (IsStringKind(t) || IsTextBlobKind(t) || t == ftVariant || t == ftUnknown) {
    std::u16string text(s);
    // Text that is too long is cut without an error, counted in UTF-16 units: with Size 3,
    // "abcdef" is stored as "abc". Memos and fields with Size 0 are not cut.
    if (IsStringKind(t) && def_.Size > 0 && text.size() > static_cast<size_t>(def_.Size))
      text.resize(def_.Size);
    owner_.SetFieldValue(index_, rtl::Variant::FromString(std::move(text)));
    return;
  }
  if (IsBinaryBlobKind(t)) return SetAsBytes(StringToLatinBytes(s));
  if (s.empty()) return SetNull();
  if (IsIntegerKind(t)) {
    int64_t v = 0;
    if (!rtl::TryStrToInt(s, v)) ConvertFail(*this, s, "integer");
    return SetAsInteger(v);
  }
  if (IsFloatKind(t)) {
    double v = 0;
    if (!rtl::TryStrToFloat(s, v)) ConvertFail(*this, s, "floating point");
    return SetAsFloat(v);
  }
  if (t == ftBoolean) {
    if (rtl::SameTextAscii(s, u"True") || s == u"1") return SetAsBoolean(true);
    if (rtl::SameTextAscii(s, u"False") || s == u"0") return SetAsBoolean(false);
    ConvertFail(*this, s, "boolean");
  }
  if (IsDateTimeKind(t)) {
    rtl::TDateTime v = 0;
    bool ok = t == ftDate ? rtl::TryStrToDate(s, v) : rtl::TryStrToDateTime(s, v);
    if (!ok) ConvertFail(*this, s, t == ftDate ? "date" : "date and time");
    return SetAsDateTime(v);
  }
  ConvertFail(*this, s, "field");
}

void TField::SetAsInteger(int64_t v) {
  owner_.CheckEditing();
  TFieldType t = def_.DataType;
  if (IsIntegerKind(t)) return owner_.SetFieldValue(index_, IntVariant(t, CheckedInt(*this, v)));
  if (IsFloatKind(t)) return SetAsFloat(static_cast<double>(v));
  if (t == ftBoolean) return SetAsBoolean(v != 0);
  if (IsDateTimeKind(t)) return SetAsDateTime(static_cast<double>(v));
  // Integer, float, boolean and date fields have returned by now. SetAsString calls back into the
  // typed setters only for those kinds, so the two cannot recurse endlessly.
  SetAsString(rtl::IntToStr(v));
}

void TField::SetAsFloat(double v) {
  owner_.CheckEditing();
  TFieldType t = def_.DataType;
  if (IsFloatKind(t)) {
    if (!std::isfinite(v)) ConvertFail(*this, rtl::FloatToStr(v), "floating point");
    return owner_.SetFieldValue(index_, rtl::Variant::FromDouble(v));
  }
  if (IsIntegerKind(t)) {
    // The limit lies just under 2^63 (about 9.223e18), so llround's result fits in int64_t.
    // SetAsInteger then applies the narrower range of the field's type.
    if (!std::isfinite(v) || std::fabs(v) > 9.2e18) ConvertFail(*this, rtl::FloatToStr(v), "integer");
    return SetAsInteger(static_cast<int64_t>(std::llround(v)));
  }
  if (t == ftBoolean) return SetAsBoolean(v != 0);
  if (IsDateTimeKind(t)) return SetAsDateTime(v);
  SetAsString(rtl::FloatToStr(v));
}

void TField::SetAsBoolean(bool v) {
  owner_.CheckEditing();
  TFieldType t = def_.DataType;
  if (t == ftBoolean) return owner_.SetFieldValue(index_, rtl::Variant::FromBoolean(v));
  if (IsIntegerKind(t)) return SetAsInteger(v ? 1 : 0);
  if (IsFloatKind(t)) return SetAsFloat(v ? 1 : 0);
  SetAsString(v ? u"True" : u"False");
}

void TField::SetAsDateTime(rtl::TDateTime v) {
  owner_.CheckEditing();
  TFieldType t = def_.DataType;
  // The test is written as a negated range so that NaN, which fails every comparison, is refused
  // too. The upper bound is exclusive, which admits any time of day on the last date. A Date field
  // then drops the time: 45000.75 is stored as 45000.
  if (IsDateTimeKind(t)) {
    // 0001-01-01 .. 9999-12-31
    if (!(v >= -693593.0 && v < 2958466.0)) ConvertFail(*this, rtl::FloatToStr(v), "date");
    if (t == ftDate) v = std::trunc(v);
    return owner_.SetFieldValue(index_, rtl::Variant::FromDate(v));
  }
  if (IsFloatKind(t)) return SetAsFloat(v);
  SetAsString(rtl::DateTimeToStr(v));
}

void TField::SetAsBytes(std::vector<uint8_t> bytes) {
  owner_.CheckEditing();
  TFieldType t = def_.DataType;
  if (IsBinaryBlobKind(t)) {
    owner_.SetFieldBytes(index_, std::move(bytes));
    return;
  }
  if (t == ftWideMemo) {
    // Two bytes make one character, so an odd last byte is dropped: five bytes give two
    // characters.
    std::u16string s(bytes.size() / 2, u'\0');
    for (size_t i = 0; i < s.size(); ++i) s[i] = rtl::LoadLE<char16_t>(&bytes[2 * i]);
    return SetAsString(s);
  }
  SetAsString(rtl::Utf8ToUtf16(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size())));
}

// ---- TDataSet ----

TDataSet::~TDataSet() = default;

TField& TDataSet::Fields(int i) {
  if (i < 0 || i >= FieldCount())
    throw EDatabaseError("List index out of bounds (" + std::to_string(i) + ")");
  return *fields_[static_cast<size_t>(i)];
}

// Returns null for an unknown name, where FieldByName throws. The pointer belongs to the data set
// and dies when BindFields or ClearFields runs.
TField* TDataSet::FindField(std::u16string_view name) {
  for (auto& f : fields_)
    if (rtl::SameTextAscii(f->FieldName(), name)) return f.get();
  return nullptr;
}

TField& TDataSet::FieldByName(std::u16string_view name) {
  TField* f = FindField(name);
  if (!f) throw EDatabaseError("Field '" + Utf8Text(name) + "' not found");
  return *f;
}

// Ids come from a counter that only goes up, so removing a listener does not free its id for a
// later one.
int TDataSet::AddListener(std::function<void(TDataEvent)> fn) {
  listeners_.emplace_back(next_listener_, std::move(fn));
  return next_listener_++;
}

void TDataSet::RemoveListener(int id) {
  for (auto it = listeners_.begin(); it != listeners_.end(); ++it)
    if (it->first == id) {
      listeners_.erase(it);
      return;
    }
}

// Builds one TField per definition, in the same order, so a field's index is also its index in
// field_defs_. The old objects are destroyed, and references to them must not be kept across this
// call.
void TDataSet::BindFields() {
  fields_.clear();
  for (int i = 0; i < field_defs_.Count(); ++i)
    fields_.push_back(std::make_unique<TField>(*this, i, field_defs_[i]));
}

void TDataSet::ClearFields() { fields_.clear(); }

void TDataSet::CheckActive() const {
  if (State() == dsInactive) throw EDatabaseError("Cannot perform this operation on a closed dataset");
}

// Every typed setter comes through here. Writes are also refused while ReadRecord is running, even
// in edit mode, because read_pos_ then directs reads to another record.
void TDataSet::CheckEditing() const {
  if (State() != dsEdit && State() != dsInsert) throw EDatabaseError("Dataset not in edit or insert mode");
  if (read_pos_ >= 0) throw EDatabaseError("A record being read cannot be changed");
}

// Called before each cursor move. If Post throws, for example on a missing required value, the
// move does not happen and the edit stays open.
void TDataSet::CheckBrowseMode() {
  CheckActive();
  if (Editing()) Post();
}

// ---- the state machine ----

void TDataSet::Activated() {
  const int n = ViewCount();
  state_ = dsBrowse;
  cur_ = n > 0 ? 0 : -1;
  bof_ = true;
  eof_ = n == 0;
  changed_ = false;
  Notify(TDataEvent::LayoutChange);
}

void TDataSet::Deactivated() {
  state_ = dsInactive;
  cur_ = -1;
  bof_ = eof_ = true;
  changed_ = false;
  Notify(TDataEvent::LayoutChange);
}

// A negative pos keeps the current position. Either way it is clamped to the new count: position 7
// in a view that shrank to 3 records becomes 2, and an empty view gives -1.
void TDataSet::ViewChanged(int pos, bool atStart) {
  const int n = ViewCount();
  if (pos < 0) pos = cur_;
  cur_ = n == 0 ? -1 : std::clamp(pos, 0, n - 1);
  bof_ = atStart || n == 0;
  eof_ = n == 0;
  Notify(TDataEvent::DataSetChange);
}

void TDataSet::MoveTo(int pos) {
  cur_ = pos;
  Notify(TDataEvent::Scroll);
}

void TDataSet::First() {
  CheckBrowseMode();
  const int n = ViewCount();
  bof_ = true;
  eof_ = n == 0;
  MoveTo(n > 0 ? 0 : -1);
}

void TDataSet::Last() {
  CheckBrowseMode();
  const int n = ViewCount();
  eof_ = true;
  bof_ = n == 0;
  MoveTo(n - 1);
}

// eof_ becomes true only when a Next finds nowhere to go, not on arriving at the last record. With
// three records, starting from the first, the third Next sets eof_ and leaves cur_ at 2, so a loop
// that runs until eof_ still visits the last one. Prior mirrors this with bof_.
void TDataSet::Next() {
  CheckBrowseMode();
  if (cur_ + 1 < ViewCount()) {
    bof_ = eof_ = false;
    MoveTo(cur_ + 1);
  } else {
    eof_ = true;
  }
}

void TDataSet::Prior() {
  CheckBrowseMode();
  if (cur_ > 0) {
    bof_ = eof_ = false;
    MoveTo(cur_ - 1);
  } else {
    bof_ = true;
  }
}

int TDataSet::RecNo() const {
  if (state_ == dsInsert || state_ == dsInactive) return 0;
  return cur_ < 0 ? 0 : cur_ + 1;
}

// Record numbers start at 1 and are clamped: with 10 records, 0 goes to the first and 99 to the
// last. Both end flags are cleared even when it lands on an end.
void TDataSet::SetRecNo(int recNo) {
  CheckBrowseMode();
  const int n = ViewCount();
  if (n == 0) return;
  bof_ = eof_ = false;
  MoveTo(std::clamp(recNo, 1, n) - 1);
}

// When nothing matches, the position and flags stay as they were, though a pending edit has
// already been posted. An unknown field name throws.
bool TDataSet::Locate(std::u16string_view fieldName, const rtl::Variant& value) {
  CheckBrowseMode();
  const int pos = FindValue(FieldByName(fieldName).Index(), value);
  if (pos < 0) return false;
  bof_ = eof_ = false;
  MoveTo(pos);
  return true;
}

// Lets the callback read another record through the fields without moving cur_ or notifying
// listeners. A number out of range, or a call from inside another ReadRecord, returns without
// running the callback. read_pos_ is reset on exceptions as well, since a leftover value would
// block all later edits.
void TDataSet::ReadRecord(int recNo, const std::function<void()>& read) {
  CheckActive();
  if (recNo < 1 || recNo > ViewCount() || read_pos_ >= 0) return;
  read_pos_ = recNo - 1;
  try {
    read();
  } catch (...) {
    read_pos_ = -1;
    throw;
  }
  read_pos_ = -1;
}

// cur_ is left alone, so Cancel returns to the record that was current before. The state has to be
// dsInsert before OnNewRecord runs, or a handler filling in defaults would be refused by
// CheckEditing.
void TDataSet::BeginNew(int pos) {
  BeginBuffer(-1);
  insert_pos_ = pos;
  state_ = dsInsert;
  Notify(TDataEvent::StateChange);
  if (OnNewRecord) OnNewRecord(*this);
}

void TDataSet::Append() {
  CheckBrowseMode();
  CheckWritable();
  BeginNew(ViewCount());
}

void TDataSet::Insert() {
  CheckBrowseMode();
  CheckWritable();
  BeginNew(cur_ < 0 ? ViewCount() : cur_);
}

// Does nothing when an edit or insert is already open, which keeps its buffer. On an empty view
// there is no record to edit, so a new one is started instead.
void TDataSet::Edit() {
  CheckActive();
  if (Editing()) return;
  CheckWritable();
  if (ViewCount() == 0) return Append();
  BeginBuffer(cur_);
  state_ = dsEdit;
  Notify(TDataEvent::StateChange);
}

void TDataSet::Post() {
  CheckActive();
  if (!Editing()) return;
  // Runs before the required-field check, so a handler can still supply missing values.
  if (BeforePost) BeforePost(*this);
  const bool inserting = state_ == dsInsert;
  for (int i = 0; i < field_defs_.Count(); ++i) {
    const TFieldDef& d = field_defs_[i];
    // A new record's AutoInc value is given by the back end when it is stored.
    if (inserting && d.DataType == ftAutoInc) continue;
    if (d.Required && GetFieldIsNull(i))
      throw EDatabaseError("Field '" + Utf8Text(d.Name) + "' must have a value");
  }
  CheckWritable();
  // Storing comes before DiscardBuffer and the state change: if it throws, the data set is still
  // in edit or insert mode. The insert position was taken when the insert began, so it is clamped
  // to the present count.
  const int pos = inserting ? StoreInserted(std::clamp(insert_pos_, 0, ViewCount())) : StoreEdited(cur_);
  DiscardBuffer();
  state_ = dsBrowse;
  const int n = ViewCount();
  // A negative pos keeps cur_, clamped to the view. If the last of 5 records was edited and the
  // view now shows 4, cur_ goes from 4 to 3.
  cur_ = n == 0 ? -1 : std::clamp(pos < 0 ? cur_ : pos, 0, n - 1);
  bof_ = false;
  eof_ = n == 0;
  changed_ = true;
  Notify(TDataEvent::StateChange);
  Notify(TDataEvent::DataSetChange);
  // Comes last because a back end may write its file here and throw. By then the record is stored,
  // the state is dsBrowse and listeners have been told.
  RecordsStored();
}

void TDataSet::Cancel() {
  if (!Editing()) return;
  state_ = dsBrowse;
  DiscardBuffer();
  Notify(TDataEvent::StateChange);
  Notify(TDataEvent::RecordChange);
}

// Uses CheckActive instead of CheckBrowseMode, so a pending edit is thrown away and not posted
// before its record is removed. During an insert only the new record is dropped.
void TDataSet::Delete() {
  CheckActive();
  if (state_ == dsInsert) return Cancel();
  if (ViewCount() == 0) throw EDatabaseError("Cannot perform this operation on an empty dataset");
  CheckWritable();
  if (state_ == dsEdit) {
    state_ = dsBrowse;
    DiscardBuffer();
  }
  RemoveRecord(cur_);
  const int n = ViewCount();
  // The record after the deleted one takes over its position; deleting the last one steps back.
  // Deleting the only record gives -1, and then both end flags are set.
  if (cur_ >= n) cur_ = n - 1;
  bof_ = eof_ = n == 0;
  changed_ = true;
  Notify(TDataEvent::DataSetChange);
  RecordsStored();
}

// The copy holds the callbacks too, so a listener added during an event first hears the next one,
// and one removed by an earlier listener still receives the current event.
void TDataSet::Notify(TDataEvent e) {
  // A listener may remove itself: iterate over a copy of the ids.
  auto copy = listeners_;
  for (auto& l : copy) l.second(e);
}

}  // namespace cds
