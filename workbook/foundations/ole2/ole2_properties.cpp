/*
 * Parses an OLE property set from the open stream of a TOle2File into typed values, turns them
 * into text, and can overwrite two dates in place. Reading runs from the set's header to one
 * chosen section, then through its properties in offset order. Strings stay raw bytes at first and
 * are decoded in a last pass, because their code page is itself a property of the section. Loading
 * and stamping share the header step, which expects the stream to be at its start. Counts and
 * sizes are compared with the bytes left before memory is reserved for them.
 */
#include "workbook/foundations/ole2/ole2_properties.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "platform/rtl/byte_reader.h"
#include "platform/rtl/datetime.h"
#include "workbook/foundations/base64_iso8601.h"
#include "workbook/foundations/messages.h"
#include "workbook/foundations/number_utils.h"
#include "workbook/foundations/platform_errors.h"
#include "workbook/foundations/xls_adapter_errors.h"

namespace workbook {

namespace {

// Depth starts at 0 and values at depth 8 are still read; depth 9 raises. The limit bounds the
// recursion a file can cause by nesting variants.
constexpr int kMaxVariantDepth = 8;
// 1601-01-01 as days since 1899-12-30.
constexpr double kFileTimeEpoch = -109205.0;
// The engine's date range: 0100-01-01 to 9999-12-31.
constexpr double kMinDate = -657434.0;
constexpr double kMaxDate = 2958466.0;

// The next little-endian value of the stream (the stream raises its own error when it ends first).
template <rtl::LittleEndianValue T>
T ReadValue(TOle2File& f) {
  uint8_t b[sizeof(T)];
  f.Read(b, sizeof(T));
  return rtl::LoadLE<T>(b);
}
uint16_t ReadU16(TOle2File& f) { return ReadValue<uint16_t>(f); }
uint32_t ReadU32(TOle2File& f) { return ReadValue<uint32_t>(f); }
uint64_t ReadU64(TOle2File& f) { return ReadValue<uint64_t>(f); }
double ReadDouble(TOle2File& f) { return ReadValue<double>(f); }

int64_t BytesLeft(TOle2File& f) { return f.GetLength() - f.GetPosition(); }

// A count or size taken from the stream must fit in what is left of it before anything is allocated.
void RequireLeft(TOle2File& f, int64_t bytes) {
  // The error carries the shortfall: asking for 100 bytes with 60 left reports 40.
  const int64_t left = BytesLeft(f);
  if (bytes > left) RaiseXlsAdapterError(TXlsAdapterError::EndOfStreamReached, {bytes - left});
}

TOleProperty Make(TOlePropertyKind kind) {
  TOleProperty p;
  p.Kind = kind;
  return p;
}
TOleProperty MakeInt(int64_t v) {
  TOleProperty p = Make(TOlePropertyKind::Integer);
  p.IntValue = v;
  return p;
}
TOleProperty MakeDouble(double v) {
  TOleProperty p = Make(TOlePropertyKind::Double);
  p.DoubleValue = v;
  return p;
}
TOleProperty MakeDate(double v) {
  TOleProperty p = Make(TOlePropertyKind::Date);
  p.DoubleValue = v;
  return p;
}
// An empty array gives a String with no pending bytes, so the decoding pass in ReadSection has
// nothing to do for it. Otherwise the unicode flag tells Decode which of its two ways to take.
TOleProperty MakeRawString(TBytes bytes, bool unicode) {
  TOleProperty p = Make(TOlePropertyKind::String);
  if (bytes.empty()) return p;
  p.Bytes = std::move(bytes);
  p.IsUnconverted = true;
  p.IsUnicode = unicode;
  return p;
}

[[noreturn]] void RaiseCantRead() { RaiseXlsAdapterError(TXlsAdapterError::CantReadProperties); }

}  // namespace

// ---------------------------------------------------------------- texts

std::u16string OleDateToIsoText(double dateTime) {
  // Infinities and NaN must leave here, since the casts to int64_t below are undefined for them.
  if (!std::isfinite(dateTime)) return std::u16string();
  // Rounding to whole milliseconds comes before the split into day and time, so a carry reaches
  // the date: 0.999999999 becomes 86400000 ms, which is day 1 at 00:00:00 and not day 0 at
  // 23:59:59.
  const double msTotal = std::floor(dateTime * 86400000.0 + 0.5);
  // Floor, not truncation, keeps the time of day non-negative before the epoch: -0.25 gives day -1
  // and 64800000 ms, printed as 18:00:00 of 1899-12-29.
  int64_t days = static_cast<int64_t>(std::floor(msTotal / 86400000.0));
  int64_t ms = static_cast<int64_t>(msTotal - static_cast<double>(days) * 86400000.0);
  int y, m, d;
  rtl::CivilFromDays(days - rtl::kDateTimeToUnixDays, y, m, d);
  // Milliseconds are cut off here, not rounded, so 1999 ms prints as second 1.
  const int64_t secs = ms / 1000;
  char buf[48];
  std::snprintf(buf, sizeof buf, "%04d-%02d-%02dT%02d:%02d:%02dZ", y, m, d, static_cast<int>(secs / 3600),
                static_cast<int>(secs / 60 % 60), static_cast<int>(secs % 60));
  std::u16string out;
  for (const char* p = buf; *p; ++p) out += static_cast<char16_t>(*p);
  return out;
}

std::u16string TOleProperty::ToString() const {
  switch (Kind) {
    case TOlePropertyKind::String:
      // Raw bytes have no meaning before the code page is known, so a string that is still
      // undecoded gives empty text.
      return IsUnconverted ? std::u16string() : Text;
    case TOlePropertyKind::Integer:
      return IntToStrCulture(IntValue, 0);
    case TOlePropertyKind::Double:
      return DoubleToStrCulture(DoubleValue, 0);
    case TOlePropertyKind::Date:
      return OleDateToIsoText(DoubleValue);
    case TOlePropertyKind::Boolean:
      return BoolToFormulaText(BoolValue);
    default:
      return std::u16string();
  }
}

// ---------------------------------------------------------------- property list

void TPropertyList::Add(uint32_t id, TOleValAndType value) {
  // An id can be added once; a second Add of it throws and keeps the first value. Replacing goes
  // through AddOrReplace.
  if (!map_.emplace(id, std::move(value)).second) throw EDuplicateKeyException();
}

// On a missing id the caller's value is left as it was.
bool TPropertyList::TryGetValue(uint32_t id, TOleValAndType& value) const {
  auto it = map_.find(id);
  if (it == map_.end()) return false;
  value = it->second;
  return true;
}

const TOleValAndType& TPropertyList::GetValue(uint32_t id) const {
  auto it = map_.find(id);
  if (it == map_.end()) throw EKeyNotFoundException();
  return it->second;
}

// The ids are a sorted snapshot, so a caller may replace entries of the list while looping over
// them, as ReadSection does.
std::vector<uint32_t> TPropertyList::Keys() const {
  std::vector<uint32_t> keys;
  for (const auto& kv : map_) keys.push_back(kv.first);
  std::sort(keys.begin(), keys.end());
  return keys;
}

// ---------------------------------------------------------------- encoding

std::u16string LazyEncoding::GetString(const uint8_t* bytes, size_t count) {
  if (count == 0) return std::u16string();
  // The code page is looked up at the first byte of 0x80 or more. Until then each ASCII byte is
  // widened to one UTF-16 unit; once the encoding exists, it decodes ASCII texts too.
  if (!encoding_) {
    bool ascii = true;
    for (size_t i = 0; i < count && ascii; ++i) ascii = bytes[i] < 0x80;
    if (ascii) return std::u16string(bytes, bytes + count);
    encoding_ = TTextEncoding::FromCodePage(CodePage);
  }
  return encoding_->GetString(bytes, count);
}

namespace {
// Trailing zeros are terminators or padding and are cut before decoding. Unicode text loses them
// in pairs, so the zero high byte of a last letter survives: 41 00 00 00 shrinks to 41 00, "A".
std::u16string Decode(const TBytes& raw, bool unicode, LazyEncoding& encoding) {
  size_t n = raw.size();
  if (unicode) {
    while (n > 1 && raw[n - 1] == 0 && raw[n - 2] == 0) n -= 2;
    return TTextEncoding::Utf16LE().GetString(raw.data(), n);
  }
  while (n > 0 && raw[n - 1] == 0) --n;
  return encoding.GetString(raw.data(), n);
}
}  // namespace

// ---------------------------------------------------------------- reading

bool TOle2Properties::ReadHeaderAndSelect(TOle2File& file, int32_t sectionIndex) {
  Header = file.ReadBytes(28);
  // These four bytes are the byte-order mark FFFE, stored little-endian, and format version 0;
  // anything else is rejected as not a property set.
  if (!(Header[0] == 0xFE && Header[1] == 0xFF && Header[2] == 0 && Header[3] == 0)) RaiseCantRead();
  const uint32_t count = rtl::LoadLE<uint32_t>(Header.data() + 24);
  if (count < 1) RaiseCantRead();
  // A section the set does not have is no error: the caller gets false and Sections keeps its old
  // content, though Header is already replaced. A count above INT32_MAX turns negative in the cast
  // and ends here as well.
  if (sectionIndex < 0 ||
      static_cast<int64_t>(sectionIndex) >= static_cast<int64_t>(static_cast<int32_t>(count)) ||
      static_cast<int32_t>(count) < 0)
    return false;
  // Each section entry takes 20 bytes: a 16-byte format id and then the section's offset, which is
  // why the seek below reads at 16.
  RequireLeft(file, static_cast<int64_t>(count) * 20);
  Sections.clear();
  for (uint32_t i = 0; i < count; ++i) Sections.push_back(file.ReadBytes(20));
  file.SeekForward(rtl::LoadLE<uint32_t>(Sections[static_cast<size_t>(sectionIndex)].data() + 16));
  return true;
}

void TOle2Properties::Load(TOle2File& file, bool documentSummary, int32_t sectionIndex) {
  // Clearing comes first, so a set without the wanted section leaves an empty list and not the
  // properties of an earlier load.
  properties_.Clear();
  if (!ReadHeaderAndSelect(file, sectionIndex)) return;
  ReadSection(file, documentSummary);
}

// Falls back to 1252 when the code page property is absent, has several values or is not an
// integer. The answer reflects the properties added so far.
int32_t TOle2Properties::SectionCodePage() const {
  TOleValAndType cp;
  if (!properties_.TryGetValue(CodePageId, cp) || cp.Values.size() != 1 ||
      cp.Values[0].Kind != TOlePropertyKind::Integer)
    return 1252;
  const int64_t v = cp.Values[0].IntValue;
  if (v < INT32_MIN || v > INT32_MAX) RaiseRangeError();
  return static_cast<int32_t>(v);
}

void TOle2Properties::ReadSection(TOle2File& file, bool documentSummary) {
  // Property offsets count from the section's first byte, so this position is taken before its
  // 8-byte head is read.
  const int64_t start = file.GetPosition();
  uint8_t head[8];
  file.Read(head, 8);
  const uint32_t count = rtl::LoadLE<uint32_t>(head + 4);
  RequireLeft(file, static_cast<int64_t>(count) * 8);
  std::vector<TPropIdOffset> pairs(count);
  for (auto& p : pairs) {
    p.PropId = ReadU32(file);
    p.Offset = ReadU32(file);
  }
  // Visiting properties by ascending offset lets SeekForward move on through the stream, whatever
  // order the id table has.
  std::stable_sort(pairs.begin(), pairs.end(),
                   [](const TPropIdOffset& a, const TPropIdOffset& b) { return a.Offset < b.Offset; });
  std::optional<int64_t> dictionary;
  for (const auto& p : pairs) {
    file.SeekForward(start + p.Offset);
    // For a document summary these two ids never enter the list; their values are passed over
    // unread.
    if (documentSummary && (p.PropId == 12 || p.PropId == 13)) continue;
    // Names in the dictionary depend on the code page, which may lie further on, so only the
    // position is remembered and the dictionary is read after the loop.
    if (p.PropId == DictionaryId) {
      dictionary = file.GetPosition();
      continue;
    }
    uint32_t type = ReadU32(file);
    // Read as signed 16 bits, code page 65001 (0xFDE9) would come out as -535. Type 18 reads the
    // same two bytes unsigned.
    if (p.PropId == CodePageId && type == 2) type = 18;
    TOleValAndType v;
    v.VarType = static_cast<int32_t>(type);
    v.Values = ReadValue(file, type, 0);
    properties_.Add(p.PropId, std::move(v));
  }
  LazyEncoding encoding(SectionCodePage());
  if (dictionary) {
    file.SetPosition(*dictionary);
    TOleValAndType d;
    // No stored type applies to the dictionary; with -1, ToCustomPropertyValue sees base 0xFF and
    // reports Other.
    d.VarType = -1;
    d.Values = ReadDictionary(file, encoding.IsUnicode());
    properties_.Add(DictionaryId, std::move(d));
  }
  // Works on a copy of each entry and puts it back, because GetValue returns a const reference.
  // The dictionary is already in the list, so its names are decoded here too.
  for (uint32_t id : properties_.Keys()) {
    TOleValAndType v = properties_.GetValue(id);
    for (auto& value : v.Values) {
      if (!value.IsUnconverted) continue;
      value.Text = Decode(value.Bytes, value.IsUnicode, encoding);
      value.Bytes.clear();
      value.IsUnconverted = false;
    }
    properties_.AddOrReplace(id, std::move(v));
  }
}

// The low byte of the type word selects the value type and 0x1000 marks a vector. The result holds
// one value for a plain type, none for an empty or unknown one, and n for a vector.
std::vector<TOleProperty> TOle2Properties::ReadValue(TOle2File& file, uint32_t typeWord, int depth) {
  if (depth > kMaxVariantDepth) RaiseXlsAdapterError(TXlsAdapterError::ErrorReadingRecords);
  const uint32_t base = typeWord & 0xFF;
  if ((typeWord & 0x1000) != 0) {
    const int32_t n = static_cast<int32_t>(ReadU32(file));
    if (n < 0) RaiseRangeError();
    // Every element takes at least one byte, except empty ones, which no writer puts in a vector.
    RequireLeft(file, n);
    std::vector<TOleProperty> out;
    out.reserve(static_cast<size_t>(n));
    for (int32_t i = 0; i < n; ++i) {
      // Elements get the bare base type, so a vector can sit inside another only through a variant
      // (12), which reads its own type word. Each level adds to depth.
      std::vector<TOleProperty> one = ReadValue(file, base, depth + 1);
      // An element that did not yield exactly one value becomes Empty, which keeps the later
      // elements at their own index.
      out.push_back(one.size() == 1 ? std::move(one[0]) : Make(TOlePropertyKind::Empty));
    }
    return out;
  }
  std::vector<TOleProperty> out;
  switch (base) {
    case 0:
      break;
    case 2:
      out.push_back(MakeInt(static_cast<int16_t>(ReadU16(file))));
      break;
    case 3:
      out.push_back(MakeInt(static_cast<int32_t>(ReadU32(file))));
      break;
    case 4: {
      uint32_t v = ReadU32(file);
      // The four bytes are the bit pattern of a float, so they are copied and not converted as a
      // number.
      float f;
      std::memcpy(&f, &v, 4);
      out.push_back(MakeDouble(f));
      break;
    }
    case 5:
      out.push_back(MakeDouble(ReadDouble(file)));
      break;
    case 6:
      // A currency value is a 64-bit integer scaled by 10000: 12345 stands for 1.2345.
      out.push_back(MakeDouble(static_cast<double>(static_cast<int64_t>(ReadU64(file))) / 10000.0));
      break;
    case 7: {
      // An OLE Automation date is days since 1899-12-30 already, with its time of day.
      const double d = ReadDouble(file);
      // Both bounds are exclusive. 2958465.5, noon on the last day, is kept as a date, while
      // 2958466.0 becomes Integer 0, for which ToCustomPropertyValue gives kind Date with empty
      // text.
      if (std::isfinite(d) && d > kMinDate && d < kMaxDate)
        out.push_back(MakeDate(d));
      else
        out.push_back(MakeInt(0));
      break;
    }
    case 8:
    case 30: {
      const uint32_t size = ReadU32(file);
      RequireLeft(file, size);
      TBytes raw = file.ReadBytes(size);
      // In a Unicode (1200) set these strings are UTF-16LE as well.
      const bool unicode = SectionCodePage() == 1200;
      // The size counts the terminator, so one byte is dropped here. In a 1200 set the bytes stay
      // whole and Decode removes the two-byte terminator.
      if (!unicode && !raw.empty()) raw.pop_back();
      out.push_back(MakeRawString(std::move(raw), unicode));
      break;
    }
    case 11:
      out.push_back([&] {
        TOleProperty p = Make(TOlePropertyKind::Boolean);
        p.BoolValue = ReadU16(file) != 0;
        return p;
      }());
      break;
    case 12: {
      const uint32_t inner = ReadU32(file);
      return ReadValue(file, inner, depth + 1);
    }
    case 18:
      out.push_back(MakeInt(ReadU16(file)));
      break;
    case 20:
      out.push_back(MakeInt(static_cast<int64_t>(ReadU64(file))));
      break;
    case 31: {
      // This length counts UTF-16 units with the terminator, not bytes: 3 reads 6 bytes and keeps
      // the first 4.
      const uint32_t length = ReadU32(file);
      RequireLeft(file, static_cast<int64_t>(length) * 2);
      TBytes raw = file.ReadBytes(static_cast<int64_t>(length) * 2);
      if (raw.size() >= 2) raw.resize(raw.size() - 2);
      out.push_back(MakeRawString(std::move(raw), true));
      break;
    }
    case 64: {
      const int64_t ticks = static_cast<int64_t>(ReadU64(file));
      // The division drops what is below a millisecond. One day, 864000000000 ticks, gives
      // 86400000 ms and so the date -109204.
      const int64_t milliseconds = ticks / 10000;  // whole milliseconds of 100-nanosecond ticks
      out.push_back(MakeDate(kFileTimeEpoch + static_cast<double>(milliseconds) / 86400000.0));
      break;
    }
    case 65: {
      const uint32_t size = ReadU32(file);
      RequireLeft(file, size);
      // An empty blob adds no value at all, so the property is listed with an empty value array.
      if (size > 0) {
        TOleProperty p = Make(TOlePropertyKind::Blob);
        p.Bytes = file.ReadBytes(size);
        out.push_back(std::move(p));
      }
      break;
    }
    // An unknown type consumes nothing and gives no value. The next property is still found, since
    // ReadSection seeks to each one by its offset.
    default:
      break;
  }
  return out;
}

std::vector<TOleProperty> TOle2Properties::ReadDictionary(TOle2File& file, bool unicode) {
  const int32_t n = static_cast<int32_t>(ReadU32(file));
  if (n < 0) RaiseRangeError();
  // Every entry has at least its id and its length, 8 bytes, which bounds n before the reserve.
  RequireLeft(file, static_cast<int64_t>(n) * 8);
  std::vector<TOleProperty> out;
  out.reserve(static_cast<size_t>(n));
  const int64_t width = unicode ? 2 : 1;
  for (int32_t i = 0; i < n; ++i) {
    TOleProperty p = Make(TOlePropertyKind::Name);
    p.IsName = true;
    p.NameId = ReadU32(file);
    const int32_t length = static_cast<int32_t>(ReadU32(file));
    if (length >= 1) {
      const int64_t bytes = length * width;
      RequireLeft(file, bytes);
      TBytes raw = file.ReadBytes(bytes);
      if (unicode) {
        // Unicode names are padded to a multiple of four bytes: 3 units take 6 bytes and 2 of
        // padding, 4 units take 8 and none. Without this skip the next id would be read from the
        // padding.
        const int64_t pad = (2 * static_cast<int64_t>(length)) % 4;
        RequireLeft(file, pad);
        file.ReadBytes(pad);
      }
      // A length of 1 is the terminator alone: its bytes are consumed, but the entry keeps an
      // empty name.
      if (length > 1) {
        p.Bytes = std::move(raw);
        p.IsUnconverted = true;
        p.IsUnicode = unicode;
      }
    }
    out.push_back(std::move(p));
  }
  return out;
}

std::vector<TOleProperty> TOle2Properties::GetValues(uint32_t id) const {
  TOleValAndType v;
  return properties_.TryGetValue(id, v) ? v.Values : std::vector<TOleProperty>();
}

std::u16string TOle2Properties::GetPropertyText(uint32_t id) const {
  std::u16string out;
  // A flag, not a test for empty output, decides on the separator, so empty values keep their
  // place: an empty value followed by "b" gives ";b".
  bool first = true;
  for (const auto& v : GetValues(id)) {
    if (!first) out += u';';
    out += v.ToString();
    first = false;
  }
  return out;
}

void TOle2Properties::ToCustomPropertyValue(const TOleValAndType& value, TCustomPropertyKind& kind,
                                            std::u16string& text) {
  text.clear();
  // The mask also drops the vector flag, so 0x1003 has kind Integer like 3. The text is filled
  // only when there is exactly one value of the matching kind; a longer vector leaves it empty.
  const uint32_t base = static_cast<uint32_t>(value.VarType) & 0xFF;
  auto one = [&](TOlePropertyKind k) { return value.Values.size() == 1 && value.Values[0].Kind == k; };
  switch (base) {
    case 2:
    case 3:
    case 18:
    case 20:
      kind = TCustomPropertyKind::Integer;
      if (one(TOlePropertyKind::Integer)) text = value.Values[0].ToString();
      break;
    case 4:
    case 5:
    case 6:
      kind = TCustomPropertyKind::Number;
      if (one(TOlePropertyKind::Double)) text = value.Values[0].ToString();
      break;
    case 7:
    case 64:
      kind = TCustomPropertyKind::Date;
      if (one(TOlePropertyKind::Date)) text = value.Values[0].ToString();
      break;
    case 8:
    case 30:
    case 31:
      kind = TCustomPropertyKind::Text;
      if (one(TOlePropertyKind::String)) text = value.Values[0].Text;
      break;
    case 11:
      kind = TCustomPropertyKind::Boolean;
      // Unlike the other kinds, a boolean always gets a text: anything but a single true value
      // reads "false".
      text = one(TOlePropertyKind::Boolean) && value.Values[0].BoolValue ? u"true" : u"false";
      break;
    case 65:
      kind = TCustomPropertyKind::Blob;
      if (one(TOlePropertyKind::Blob)) text = Base64Encode(value.Values[0].Bytes, true);
      break;
    default:
      kind = TCustomPropertyKind::Other;
      break;
  }
}

// Overwrites existing dates of the first section without changing any size or offset; a property
// that is absent is not added. Header and Sections are replaced on the way, while the loaded
// property list stays as it was.
void TOle2Properties::StampDates(TOle2File& file, double created, double lastSaved, bool setCreated,
                                 bool setLastSaved) {
  if (!ReadHeaderAndSelect(file, 0)) return;
  const int64_t start = file.GetPosition();
  uint8_t head[8];
  file.Read(head, 8);
  const uint32_t count = rtl::LoadLE<uint32_t>(head + 4);
  RequireLeft(file, static_cast<int64_t>(count) * 8);
  // Zero marks an id that was not found. No property can start there, because the section's own
  // head occupies that offset.
  uint32_t createdOffset = 0, savedOffset = 0;
  for (uint32_t i = 0; i < count; ++i) {
    const uint32_t id = ReadU32(file);
    const uint32_t offset = ReadU32(file);
    if (id == 12) createdOffset = offset;
    if (id == 13) savedOffset = offset;
  }
  struct TStamp {
    uint32_t Offset;
    double Date;
    bool Set;
  };
  std::vector<TStamp> stamps{{createdOffset, created, setCreated}, {savedOffset, lastSaved, setLastSaved}};
  // The two dates may be stored in either order, so they are sorted for the forward seeks below.
  std::stable_sort(stamps.begin(), stamps.end(),
                   [](const TStamp& a, const TStamp& b) { return a.Offset < b.Offset; });
  for (const auto& s : stamps) {
    if (!s.Set || s.Offset == 0) continue;
    file.SeekForward(start + s.Offset);
    // Only a value stored as type 64 has the 8-byte tick layout written here; another type is left
    // untouched. Reading the type word also moves the position onto the value itself.
    if (ReadU32(file) != 64) continue;
    // The reverse of the type 64 case in ReadValue, rounded to the nearest millisecond: date
    // -109204 gives 86400000 ms and 864000000000 ticks.
    const double ms = std::floor((s.Date - kFileTimeEpoch) * 86400000.0 + 0.5);
    const int64_t ticks = static_cast<int64_t>(ms) * 10000;
    TBytes bytes(8);
    for (int i = 0; i < 8; ++i)
      bytes[static_cast<size_t>(i)] = static_cast<uint8_t>(static_cast<uint64_t>(ticks) >> (8 * i));
    file.WriteInPlace(bytes);
  }
}

}  // namespace workbook
