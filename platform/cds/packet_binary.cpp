// Binary data packets.
#include <cmath>
#include <cstring>
#include <limits>

#include "platform/cds/client_store.h"
#include "platform/cds/packet_format.h"
#include "platform/cds/text_codec.h"
#include "platform/rtl/byte_reader.h"
#include "platform/rtl/byte_writer.h"
#include "platform/rtl/unicode.h"

namespace cds {

using namespace packet;

namespace {

// Loads a binary data packet into field definitions and a client store, and builds such a packet
// from them. Loading checks the header, turns the descriptors into PField entries, lets Classify
// pick a decoder (a Dec value) and a field kind for each, then walks the records and decodes
// values into cells whose text and bytes go to the store's pools. Writing runs the other way:
// layouts chosen from definitions and stored values become descriptors, and the records in natural
// order follow. Nothing in the format marks where a value starts, so both directions must treat
// size words, length prefixes and null bits alike.
enum class Dec : uint8_t { Skip, Int, UInt, Bool, Float, Bcd, Date, Time, TimeStamp, Ansi, Utf16, Bytes };

// A field descriptor as read from the packet, plus what Classify and ReadBinaryPacket derive from
// it. For a varying field, size is the width of the length prefix, not of the value.
struct PField {
  std::u16string name;
  int code = 0;
  bool varying = false, array = false;
  int size = 0;
  int attrs = 0;
  std::u16string subtype;
  // From the WIDTH property; -1 means the packet gave none, and the size of a string field is then
  // worked out from the descriptor.
  int64_t width = -1;
  Dec dec = Dec::Skip;
  TFieldType kind = ftUnknown;
  int def = -1;  // index in the field definitions; -1 when skipped
};

// A view into the packet buffer. It owns nothing, so it is valid only as long as the caller's data
// is.
struct Span {
  const uint8_t* p;
  size_t n;
};

// A forward cursor over the packet. Reads go through Need before they touch memory, so a short
// file ends in an exception. The buffer and the name are borrowed and must outlive the reader.
class Reader {
 public:
  Reader(const uint8_t* p, size_t n, const std::string& name) : p_(p), n_(n), name_(name) {}

  [[noreturn]] void Fail(const std::string& why) const {
    throw EDatabaseError("Cannot read data packet file '" + name_ + "': " + why);
  }
  // Relies on pos_ never passing n_. Comparing with the remainder, instead of adding k to pos_,
  // keeps a huge k from wrapping around; k stays 64-bit so that lengths are compared before they
  // are narrowed.
  void Need(uint64_t k) const {
    if (k > n_ - pos_) Fail("the file is cut short at byte " + std::to_string(n_));
  }
  size_t Pos() const { return pos_; }
  size_t Left() const { return n_ - pos_; }
  // Does no check of its own: a position past the end would make the subtraction in Need wrap, so
  // callers compare with the file size first.
  void Seek(size_t pos) { pos_ = pos; }
  uint8_t U8() {
    Need(1);
    return p_[pos_++];
  }
  uint16_t U16() {
    Need(2);
    const uint16_t v = rtl::LoadLE<uint16_t>(p_ + pos_);
    pos_ += 2;
    return v;
  }
  int16_t I16() { return static_cast<int16_t>(U16()); }
  uint32_t U32() {
    Need(4);
    uint32_t v;
    std::memcpy(&v, p_ + pos_, 4);
    pos_ += 4;
    return v;
  }
  int32_t I32() { return static_cast<int32_t>(U32()); }
  Span Take(uint64_t k) {
    Need(k);
    Span s{p_ + pos_, static_cast<size_t>(k)};
    pos_ += static_cast<size_t>(k);
    return s;
  }
  // A value laid out by a size and type word: array, varying or fixed.
  Span Value(int size, int type) {
    if (size < 0) Fail("a negative field size at byte " + std::to_string(pos_));
    if (type & kArray) {
      // The element count is 32-bit and the size comes from a 16-bit word, so the 64-bit product
      // cannot overflow before Take checks it.
      uint64_t count = U32();
      return Take(count * static_cast<uint64_t>(size));
    }
    if (type & kVarying) {
      uint64_t len;
      if (size == 1)
        len = U8();
      else if (size == 2)
        len = U16();
      else if (size == 4)
        len = U32();
      else
        Fail("a length prefix of " + std::to_string(size) + " bytes");
      return Take(len);
    }
    return Take(static_cast<uint64_t>(size));
  }

 private:
  const uint8_t* p_;
  size_t n_;
  size_t pos_ = 0;
  const std::string& name_;
};

// Reads up to 8 little-endian bytes; an empty span gives 0. A shorter signed value is
// sign-extended: FE FF gives 0xFFFE, its top bit is set, the bits from 16 up are filled, and the
// result is -2. Eight bytes need no filling, and a shift by 64 would be undefined.
int64_t LeInt(Span s, bool isSigned) {
  uint64_t v = 0;
  size_t n = s.n > 8 ? 8 : s.n;
  for (size_t i = 0; i < n; ++i) v |= static_cast<uint64_t>(s.p[i]) << (8 * i);
  if (isSigned && n > 0 && n < 8 && (s.p[n - 1] & 0x80)) v |= ~uint64_t{0} << (8 * n);
  return static_cast<int64_t>(v);
}

std::u16string AnsiText(Span s) {
  std::u16string out;
  codec::AppendAnsi(out, s.p, s.n);
  return out;
}

// Reads count properties and keeps WIDTH and SUBTYPE. Trailing NULs are cut from a subtype so that
// the comparisons in IsSub can match.
void ReadProperties(Reader& r, unsigned count, PField* field) {
  for (unsigned k = 0; k < count; ++k) {
    uint8_t len = r.U8();
    std::u16string name = AnsiText(r.Take(len));
    int size = r.I16();
    int type = r.I16();
    Span v = r.Value(size, type);
    // Tested after the value has been read: even an unwanted property must be consumed, or the
    // next read would start in the wrong place.
    if (!field) continue;
    int code = type & kTypeMask;
    if (rtl::SameTextAscii(name, u"WIDTH") && (code == kInt || code == kUInt) && !(type & kArray))
      field->width = LeInt(v, code == kInt);
    else if (rtl::SameTextAscii(name, u"SUBTYPE") && (code == kAnsi || code == kUtf16)) {
      if (code == kAnsi) {
        field->subtype = AnsiText(v);
      } else {
        codec::AppendUtf16Le(field->subtype, v.p, v.n);
      }
      while (!field->subtype.empty() && field->subtype.back() == u'\0') field->subtype.pop_back();
    }
  }
}

bool IsSub(const PField& f, std::u16string_view s) { return rtl::SameTextAscii(f.subtype, s); }

// Chooses how values are decoded and which kind the field gets.
void Classify(PField& f) {
  // Skip stays in force for arrays, unknown type codes and sizes not handled below. Such a field
  // gets no definition, but its values are still read past in each record.
  f.dec = Dec::Skip;
  if (f.array) return;
  int s = f.size;
  switch (f.code) {
    case kInt:
      if (s == 1 || s == 2)
        f.dec = Dec::Int, f.kind = ftSmallint;
      else if (s == 4)
        f.dec = Dec::Int, f.kind = IsSub(f, u"Autoinc") ? ftAutoInc : ftInteger;
      else if (s == 8)
        f.dec = Dec::Int, f.kind = ftLargeint;
      break;
    // Unsigned values may need a wider kind than signed ones of the same size: one byte (up to
    // 255) fits a Smallint, two bytes (up to 65535) need an Integer, four bytes need a Largeint.
    case kUInt:
      if (s == 1)
        f.dec = Dec::UInt, f.kind = ftSmallint;
      else if (s == 2)
        f.dec = Dec::UInt, f.kind = ftInteger;
      else if (s == 4 || s == 8)
        f.dec = Dec::UInt, f.kind = ftLargeint;
      break;
    case kBool:
      if (s == 1 || s == 2 || s == 4) f.dec = Dec::Bool, f.kind = ftBoolean;
      break;
    case kFloat:
      if (s == 8 || s == 4) f.dec = Dec::Float, f.kind = IsSub(f, u"Money") ? ftCurrency : ftFloat;
      break;
    case kBcd:
      if (s == 34) f.dec = Dec::Bcd, f.kind = IsSub(f, u"Money") ? ftCurrency : ftFloat;
      break;
    case kDate:
      if (s == 4) f.dec = Dec::Date, f.kind = ftDate;
      break;
    case kTime:
      if (s == 4) f.dec = Dec::Time, f.kind = ftDateTime;
      break;
    case kTimeStamp:
      if (s == 8) f.dec = Dec::TimeStamp, f.kind = ftDateTime;
      break;
    case kAnsi:
      f.dec = Dec::Ansi, f.kind = ftString;
      break;
    case kUtf16:
      f.dec = Dec::Utf16, f.kind = ftWideString;
      break;
    case kBytes:
      // The subtype decides what a byte field is. Text subtypes switch to a text decoder, so the
      // value lands in the text pool; an unknown or missing subtype becomes a plain blob.
      f.dec = Dec::Bytes;
      if (IsSub(f, u"Text") || IsSub(f, u"Memo") || IsSub(f, u"Formatted"))
        f.dec = Dec::Ansi, f.kind = ftMemo;
      else if (IsSub(f, u"WideText"))
        f.dec = Dec::Utf16, f.kind = ftWideMemo;
      else if (IsSub(f, u"Graphics"))
        f.kind = ftGraphic;
      else if (IsSub(f, u"TypedBinary"))
        f.kind = ftTypedBinary;
      else
        f.kind = ftBlob;
      break;
    default:
      break;
  }
}

// Needs at least 34 bytes, which DecodeValue checks. Example: precision 5, scale 2 and digit bytes
// 12 34 50 (hex) accumulate to 12345, and dividing by 100 gives 123.45; with bit 0x80 set in the
// second byte the result is -123.45.
double DecodeBcd(Span v) {
  // Precision byte, sign and scale byte, then 32 bytes of two digits each.
  int precision = v.p[0];
  int places = v.p[1] & 0x3F;
  bool negative = (v.p[1] & 0x80) != 0;
  // 32 bytes hold 64 digits, so a larger precision would read past the value.
  if (precision > 64) precision = 64;
  double value = 0;
  for (int d = 0; d < precision; ++d) {
    uint8_t b = v.p[2 + d / 2];
    int digit = (d % 2 == 0) ? (b >> 4) : (b & 0x0F);
    value = value * 10 + (digit > 9 ? 0 : digit);
  }
  value /= std::pow(10.0, places);
  return negative ? -value : value;
}

// Converts milliseconds to a day number with a fraction. For days before zero the fraction points
// away from zero: floor yields day -2 and a quarter day elapsed, and the result is -2.25, not
// -1.75.
double TimeStampToDateTime(double ms) {
  if (!std::isfinite(ms)) return 0;
  double days = std::floor(ms / kMsPerDay);
  double frac = (ms - days * kMsPerDay) / kMsPerDay;
  double whole = days - static_cast<double>(kDayOfEpoch);
  return whole < 0 ? whole - frac : whole + frac;
}

// The inverse of TimeStampToDateTime: -2.25 splits into day -2 and a quarter of kMsPerDay. If the
// fraction rounds up to a full day, the sum simply carries into the next day.
double DateTimeToTimeStamp(double dt) {
  double whole = std::trunc(dt);
  double frac = std::fabs(dt - whole);
  double ms = std::round(frac * kMsPerDay);
  return (whole + static_cast<double>(kDayOfEpoch)) * kMsPerDay + ms;
}

// Fills a cell that the caller has preset to null. Each early return leaves it null; only a value
// that reaches the last line counts as present. Text is appended to the store's pool, and the cell
// keeps its offset and length.
void DecodeValue(const PField& f, Span v, Cell& c, ClientStore& st) {
  switch (f.dec) {
    case Dec::Int:
      c.i = LeInt(v, true);
      break;
    case Dec::UInt:
      c.i = LeInt(v, false);
      break;
    case Dec::Bool: {
      bool any = false;
      for (size_t i = 0; i < v.n; ++i) any |= v.p[i] != 0;
      c.i = any ? 1 : 0;
      break;
    }
    case Dec::Float: {
      // A value with its own length prefix may have any length: only 4 and 8 bytes hold a number.
      if (v.n == 8) {
        double dv;
        std::memcpy(&dv, v.p, 8);
        c.d = dv;
      } else if (v.n == 4) {
        float fl;
        std::memcpy(&fl, v.p, 4);
        c.d = fl;
      } else {
        return;  // null
      }
      break;
    }
    case Dec::Bcd:
      if (v.n < 34) return;  // null
      c.d = DecodeBcd(v);
      break;
    case Dec::Date:
      if (v.n != 4) return;  // a day number is an int32: null
      c.d = static_cast<double>(LeInt(v, true) - kDayOfEpoch);
      break;
    case Dec::Time:
      c.d = static_cast<double>(LeInt(v, true)) / kMsPerDay;
      break;
    case Dec::TimeStamp: {
      if (v.n != 8) return;  // null
      double ms;
      std::memcpy(&ms, v.p, 8);
      c.d = TimeStampToDateTime(ms);
      break;
    }
    case Dec::Ansi: {
      size_t n = v.n;
      // In a varying value trailing zero bytes are data and stay. A fixed value of ten bytes
      // holding Bob and seven NULs is cut to length 3; one of NULs alone becomes an empty string,
      // not null.
      if (!f.varying)
        while (n > 0 && v.p[n - 1] == 0) --n;  // fixed strings are padded with NULs
      ClientStore::CheckPool(st.text.size(), 2 * n);
      // The offset must be taken before the append, because the length is computed as the growth
      // of the pool since then.
      c.off = static_cast<uint32_t>(st.text.size());
      codec::AppendAnsi(st.text, v.p, n);
      c.len = static_cast<uint32_t>(st.text.size() - c.off);
      break;
    }
    case Dec::Utf16: {
      ClientStore::CheckPool(st.text.size(), v.n);
      c.off = static_cast<uint32_t>(st.text.size());
      codec::AppendUtf16Le(st.text, v.p, v.n);
      // Padding is removed after decoding here. The bound c.off stops the loop from eating into
      // the text of cells stored earlier.
      if (!f.varying)
        while (st.text.size() > c.off && st.text.back() == u'\0') st.text.pop_back();
      c.len = static_cast<uint32_t>(st.text.size() - c.off);
      break;
    }
    case Dec::Bytes:
      st.SetBytes(c, v.p, v.n);
      break;
    case Dec::Skip:
      return;
  }
  if ((f.dec == Dec::Date || f.dec == Dec::TimeStamp) && !(c.d >= kMinDateTime && c.d < kMaxDateTime))
    return;  // not a date of the calendar: null
  if ((f.dec == Dec::Float || f.dec == Dec::Bcd) && !std::isfinite(c.d)) return;  // NaN or infinity: null
  c.null = 0;
}

// ---- writer helpers ----

class Out {
 public:
  // Open to the writers below, which fill UTF-16 text in place, patch the header size and finally
  // move the buffer out.
  std::vector<uint8_t> b;
  void U8(uint8_t v) { b.push_back(v); }
  void U16(uint16_t v) { rtl::AppendLE<uint16_t>(b, v); }
  void U32(uint32_t v) { rtl::AppendLE<uint32_t>(b, v); }
  void U64(uint64_t v) { rtl::AppendLE<uint64_t>(b, v); }
  void F64(double d) { rtl::AppendLE<double>(b, d); }
  void Bytes(const void* p, size_t n) {
    const uint8_t* q = static_cast<const uint8_t*>(p);
    b.insert(b.end(), q, q + n);
  }
  // Writes len in 1, 2 or 4 bytes and does not check that it fits. For string fields PrefixFor has
  // picked the size from the longest value; memo and blob fields use 4.
  void Prefix(int size, size_t len) {
    if (size == 1)
      U8(static_cast<uint8_t>(len));
    else if (size == 2)
      U16(static_cast<uint16_t>(len));
    else
      U32(static_cast<uint32_t>(len));
  }
  void Name(std::u16string_view name) {
    std::vector<uint8_t> u;
    codec::AppendUtf8(u, name);
    // The length goes out as a single byte, so a longer name is cut to 255 bytes of UTF-8.
    if (u.size() > 255) u.resize(255);
    U8(static_cast<uint8_t>(u.size()));
    Bytes(u.data(), u.size());
  }
  void PropInt(std::u16string_view name, int32_t v) {
    Name(name);
    U16(4);
    U16(kInt);
    U32(static_cast<uint32_t>(v));
  }
  // The size word 1 announces a one-byte length prefix, as Reader::Value expects, so the encoded
  // text must not exceed 255 bytes.
  void PropText(std::u16string_view name, std::u16string_view v) {
    Name(name);
    U16(1);
    U16(kAnsi | kVarying);
    std::vector<uint8_t> u;
    codec::AppendUtf8(u, v);
    U8(static_cast<uint8_t>(u.size()));
    Bytes(u.data(), u.size());
  }
};

// Returns the smallest prefix that is not below the preferred size and can count maxLen. With
// preferred 1, a length of 200 gives 1, 300 gives 2 and 70000 gives 4; with preferred 2, even a
// length of 10 gives 2.
int PrefixFor(size_t maxLen, int preferred) {
  if (preferred == 1 && maxLen <= 0xFF) return 1;
  if (preferred <= 2 && maxLen <= 0xFFFF) return 2;
  return 4;
}

}  // namespace

// Replaces defs and store with the packet's contents and throws EDatabaseError on malformed data.
// The descriptors are parsed in full before defs is cleared, so a failure up to that point leaves
// both arguments untouched; a failure among the records leaves them partly filled.
void ReadBinaryPacket(const uint8_t* data, size_t size, const std::string& name, TFieldDefs& defs,
                      ClientStore& store) {
  Reader r(data, size, name);
  if (size < kHeaderSize || std::memcmp(data, kSignature, 4) != 0) {
    // A file that starts with the right signature but ends inside the header is reported as cut
    // short, not as a foreign format.
    if (size >= 4 && std::memcmp(data, kSignature, 4) == 0)
      r.Fail("the file is cut short at byte " + std::to_string(size));
    r.Fail("not a data packet (bad signature)");
  }
  // The signature and two 32-bit words fill bytes 0 to 11. The field count is at 12, the record
  // count at 14, and the header size at 22 after a skipped word; WriteBinaryPacket uses the same
  // layout.
  r.Seek(12);
  unsigned fieldCount = r.U16();
  int32_t recordCount = r.I32();
  r.Seek(22);
  size_t headerSize = r.U16();
  if (recordCount < 0) r.Fail("a negative record count (" + std::to_string(recordCount) + ")");

  std::vector<PField> fields;
  // Each descriptor takes at least 9 bytes.
  if (static_cast<uint64_t>(fieldCount) * 9 > r.Left())
    r.Fail(std::to_string(fieldCount) + " fields announced in " + std::to_string(size) + " bytes");
  fields.reserve(fieldCount);
  for (unsigned i = 0; i < fieldCount; ++i) {
    PField f;
    uint8_t len = r.U8();
    f.name = AnsiText(r.Take(len));
    f.size = r.I16();
    int type = r.I16();
    f.code = type & kTypeMask;
    f.varying = (type & kVarying) != 0;
    f.array = (type & kArray) != 0;
    f.attrs = r.I16();
    unsigned props = r.U16();
    ReadProperties(r, props, &f);
    // Reader::Value would reject these sizes too, but checking here names the field and also
    // covers a packet without records.
    if (f.size < 0) r.Fail("field '" + rtl::Utf16ToUtf8(f.name) + "' has a negative size");
    if (f.varying && f.size != 1 && f.size != 2 && f.size != 4)
      r.Fail("field '" + rtl::Utf16ToUtf8(f.name) + "' has a length prefix of " + std::to_string(f.size) +
             " bytes");
    Classify(f);
    fields.push_back(std::move(f));
  }
  unsigned dsProps = r.U16();
  ReadProperties(r, dsProps, nullptr);
  if (headerSize > size)
    r.Fail("the header size " + std::to_string(headerSize) + " lies beyond the end of the file");
  // Moves forward only: a larger header size skips extra header data, while a smaller one is
  // ignored, because the writer caps this 16-bit word at 65535 even when the descriptors take
  // more.
  if (headerSize > r.Pos()) r.Seek(headerSize);

  defs.Clear();
  for (auto& f : fields) {
    // A skipped field stays in the list with def at -1, because it still has its place in the
    // bitmap and in the value order of each record.
    if (f.dec == Dec::Skip) continue;
    // WIDTH wins when present. Without it, a fixed UTF-16 field of 20 bytes gets size 10, a fixed
    // narrow one its byte size, and a varying one 255.
    int sz = 0;
    if (f.kind == ftString || f.kind == ftWideString) {
      if (f.width >= 0)
        sz = static_cast<int>(std::min<int64_t>(f.width, std::numeric_limits<int>::max()));
      else if (!f.varying)
        sz = f.kind == ftWideString ? f.size / 2 : f.size;
      else
        sz = 255;
    }
    // Taken before Add, so the count equals the index the new definition will get.
    f.def = defs.Count();
    defs.Add(f.name, f.kind, sz, (f.attrs & kAttrRequired) != 0);
  }
  store.Reset(defs);

  size_t nfAll = fields.size();
  // Two bits per field, four fields to a byte, rounded up: 5 fields take 2 bytes. Skipped fields
  // count as well.
  size_t bitmapBytes = (nfAll + 3) / 4;
  // The smallest record is a status byte and a bitmap with no values. The product below is
  // computed in 64 bits, and the check keeps a false record count from driving the reservations
  // that follow.
  uint64_t minRecord = 1 + bitmapBytes;
  if (static_cast<uint64_t>(recordCount) * minRecord > r.Left())
    r.Fail(std::to_string(recordCount) + " records announced but only " + std::to_string(r.Left()) +
           " bytes of records present");
  store.Reserve(static_cast<size_t>(recordCount));
  store.natural.reserve(static_cast<size_t>(recordCount));
  // Values never take more characters or bytes than the file has left: reserving that once avoids
  // copying the pools as they grow (untouched reserved pages cost no memory).
  bool hasText = false, hasBytes = false;
  for (const auto& f : fields) {
    hasText |= f.dec == Dec::Ansi || f.dec == Dec::Utf16;
    hasBytes |= f.dec == Dec::Bytes;
  }
  if (hasText) store.text.reserve(r.Left());
  if (hasBytes) store.bytes.reserve(r.Left());
  // Id of the latest record marked as an original; -1 until one has been read.
  int64_t original = -1;
  std::vector<Cell> row(store.nf);  // the record being read, null fields included
  // The memory is looked at every quarter million fields read: a record of fields unchanged from its original
  // takes a few bits of the file but a cell of memory each.
  size_t fieldsSinceLook = 0;
  for (int32_t rec = 0; rec < recordCount; ++rec) {
    fieldsSinceLook += nfAll + 1;
    // With 7 fields each record adds 8, so the look comes every 32768 records.
    if (fieldsSinceLook >= (size_t{1} << 18)) {
      fieldsSinceLook = 0;
      store.LookAtMemory(name);
    }
    uint8_t status = r.U8();
    Span bitmap = r.Take(bitmapBytes);
    // Without this reset, null and skipped fields would keep the cells of the previous record.
    std::fill(row.begin(), row.end(), Cell());
    for (size_t f = 0; f < nfAll; ++f) {
      const PField& pf = fields[f];
      // Field 5, for example, has its two bits in byte 1, shifted right by 2.
      int bits = (bitmap.p[f / 4] >> (2 * (f % 4))) & 3;
      // Null and unchanged fields have no bytes in the record, so both cases must continue without
      // reading a value.
      if (bits & kFieldNull) continue;
      if (bits & kFieldUnchanged) {
        // Copies the cell from the latest original, so text is not decoded again. With no original
        // read yet, the field stays null.
        if (pf.def >= 0 && original >= 0)
          row[static_cast<size_t>(pf.def)] =
              store.Get(static_cast<uint32_t>(original), static_cast<size_t>(pf.def));
        continue;
      }
      // Read even when the field has no definition, since this moves the cursor to the next value.
      Span v = r.Value(pf.size, (pf.varying ? kVarying : 0) | (pf.array ? kArray : 0));
      if (pf.def >= 0) DecodeValue(pf, v, row[static_cast<size_t>(pf.def)], store);
    }
    // Originals and deleted records are stored too, but only the others enter natural, the order
    // WriteBinaryPacket saves. An original must be in the store for later records to take
    // unchanged fields from it.
    const uint32_t id = store.AddRecord(row.data());
    if (status & kStatusOriginal) {
      original = id;
      continue;
    }
    if (status & (kStatusDeleted | kStatusUnused)) continue;
    store.natural.push_back(id);
  }
}

namespace {

// A field's column description in the packet: its kind, size word, attributes and subtype.
struct FieldLayout {
  int type = 0, size = 0, attrs = 0;
  std::u16string_view subtype;
};

// The longest value of a string field, in the units its length prefix counts.
size_t LongestText(const ClientStore& st, size_t f, bool wide) {
  size_t longest = 0;
  // Looks at the same ids that WriteBinaryPacket writes, so no written value can be longer than
  // the result.
  for (uint32_t id : st.natural) {
    const Cell c = st.Get(id, f);
    if (c.null) continue;
    longest = std::max<size_t>(
        longest, wide ? c.len * (kUtf16LengthInBytes ? 2u : 1u) : codec::Utf8Length(st.Text(c)));
  }
  return longest;
}

// Per-field layout: size word and the prefix of varying kinds (chosen from the longest value).
FieldLayout LayoutOf(const TFieldDef& d, size_t f, const ClientStore& st) {
  // The choices mirror Classify, so that reading a packet back gives matching kinds. Some kinds
  // merge: ftTimeStamp is laid out like ftDateTime and comes back as ftDateTime.
  FieldLayout l;
  l.attrs = d.Required ? kAttrRequired : 0;
  switch (d.DataType) {
    case ftSmallint:
      l.type = kInt, l.size = 2;
      break;
    case ftInteger:
      l.type = kInt, l.size = 4;
      break;
    case ftLargeint:
      l.type = kInt, l.size = 8;
      break;
    case ftAutoInc:
      l.type = kInt, l.size = 4, l.subtype = u"Autoinc", l.attrs |= kAttrReadOnly;
      break;
    case ftBoolean:
      l.type = kBool, l.size = 2;
      break;
    case ftFloat:
      l.type = kFloat, l.size = 8;
      break;
    case ftCurrency:
      l.type = kFloat, l.size = 8, l.subtype = u"Money";
      break;
    case ftDate:
      l.type = kDate, l.size = 4;
      break;
    case ftDateTime:
    case ftTimeStamp:
      l.type = kTimeStamp, l.size = 8;
      break;
    case ftString:
      // Size alone cannot settle the prefix, because lengths are counted in UTF-8 bytes: 200
      // letters of two bytes each fit a Size of 200 but take 400 bytes, so the prefix grows from 1
      // to 2.
      l.type = kAnsi | kVarying, l.size = PrefixFor(LongestText(st, f, false), d.Size < 256 ? 1 : 2);
      break;
    case ftWideString:
      l.type = kUtf16 | kVarying, l.size = PrefixFor(LongestText(st, f, true), 2);
      break;
    case ftMemo:
      l.type = kBytes | kVarying, l.size = 4, l.subtype = u"Text";
      break;
    case ftWideMemo:
      l.type = kBytes | kVarying, l.size = 4, l.subtype = u"WideText";
      break;
    case ftBlob:
      l.type = kBytes | kVarying, l.size = 4, l.subtype = u"Binary";
      break;
    case ftGraphic:
      l.type = kBytes | kVarying, l.size = 4, l.subtype = u"Graphics";
      break;
    case ftTypedBinary:
      l.type = kBytes | kVarying, l.size = 4, l.subtype = u"TypedBinary";
      break;
    default:
      l.type = kBytes | kVarying, l.size = 4;
      break;  // refused at create; kept readable
  }
  return l;
}

void WriteFieldHeader(Out& o, const TFieldDef& d, const FieldLayout& l) {
  o.Name(d.Name);
  o.U16(static_cast<uint16_t>(l.size));
  o.U16(static_cast<uint16_t>(l.type));
  o.U16(static_cast<uint16_t>(l.attrs));
  bool width = IsStringKind(d.DataType);
  // Must equal the number of properties written below, since ReadProperties reads exactly this
  // many.
  o.U16(static_cast<uint16_t>((width ? 1 : 0) + (l.subtype.empty() ? 0 : 1)));
  if (width) o.PropInt(u"WIDTH", d.Size);
  if (!l.subtype.empty()) o.PropText(u"SUBTYPE", l.subtype);
}

// One non-null value of field f; u8 is scratch space for UTF-8 text.
void WriteValue(Out& o, TFieldType type, const Cell& c, size_t f, int prefixSize, const ClientStore& st,
                std::vector<uint8_t>& u8) {
  switch (type) {
    case ftSmallint:
      o.U16(static_cast<uint16_t>(c.i));
      break;
    case ftInteger:
    case ftAutoInc:
      o.U32(static_cast<uint32_t>(c.i));
      break;
    case ftLargeint:
      o.U64(static_cast<uint64_t>(c.i));
      break;
    case ftBoolean:
      o.U16(c.i ? kBoolTrue : 0);
      break;
    case ftFloat:
    case ftCurrency:
      o.F64(c.d);
      break;
    case ftDate: {
      // Dropping the fraction gives the right day before zero too, as fractions there point away
      // from zero: -2.25 is day -2.
      double day = std::trunc(c.d) + static_cast<double>(kDayOfEpoch);
      // Converting a double outside the int32 range would be undefined, hence the clamp before the
      // cast.
      o.U32(static_cast<uint32_t>(static_cast<int32_t>(std::clamp(day, -2147483648.0, 2147483647.0))));
      break;
    }
    case ftDateTime:
    case ftTimeStamp:
      o.F64(DateTimeToTimeStamp(c.d));
      break;
    case ftString:
    case ftMemo:
      u8.clear();
      codec::AppendUtf8(u8, st.Text(c));
      o.Prefix(prefixSize, u8.size());
      o.Bytes(u8.data(), u8.size());
      break;
    case ftWideString:
    case ftWideMemo: {
      std::u16string_view s = st.Text(c);
      o.Prefix(prefixSize, kUtf16LengthInBytes ? s.size() * 2 : s.size());
      size_t at = o.b.size();
      o.b.resize(at + s.size() * 2);
      // Writes the low byte first whatever the byte order of the machine.
      for (size_t k = 0; k < s.size(); ++k) {
        o.b[at + 2 * k] = static_cast<uint8_t>(s[k]);
        o.b[at + 2 * k + 1] = static_cast<uint8_t>(s[k] >> 8);
      }
      break;
    }
    default:
      // Only a byte slot has data to copy. Otherwise an empty value is written, because the reader
      // expects a prefix for each field not marked null.
      if (st.slots[f] == Slot::Bytes) {
        o.Prefix(prefixSize, c.len);
        o.Bytes(st.Bytes(c), c.len);
      } else {
        o.Prefix(prefixSize, 0);
      }
      break;
  }
}

}  // namespace

// Builds the whole packet in memory. Only records in natural order are written, so stored
// originals and deleted records are left out and no field is marked unchanged.
std::vector<uint8_t> WriteBinaryPacket(const TFieldDefs& defs, const ClientStore& st) {
  Out o;
  size_t nf = static_cast<size_t>(defs.Count());
  o.Bytes(kSignature, 4);
  o.U32(kVersion);
  o.U32(kHeaderWord8);
  o.U16(static_cast<uint16_t>(nf));
  o.U32(static_cast<uint32_t>(st.natural.size()));
  o.U32(kHeaderWord18);
  o.U16(0);  // header size, patched below

  std::vector<int> fsize(nf);
  for (size_t f = 0; f < nf; ++f) {
    const TFieldDef& d = defs[static_cast<int>(f)];
    const FieldLayout layout = LayoutOf(d, f, st);
    // Kept for the record loop: values must use the same prefix size as the descriptor, and
    // finding it again would mean another scan of the records.
    fsize[f] = layout.size;
    WriteFieldHeader(o, d, layout);
  }
  o.U16(0);  // data-set properties
  size_t header = o.b.size();
  uint16_t h16 = static_cast<uint16_t>(std::min<size_t>(header, 0xFFFF));
  // Bytes 22 and 23 are the placeholder written above: 4 + 4 + 4 + 2 + 4 + 4 bytes come before it.
  o.b[22] = static_cast<uint8_t>(h16);
  o.b[23] = static_cast<uint8_t>(h16 >> 8);

  size_t bitmapBytes = (nf + 3) / 4;
  o.b.reserve(o.b.size() + st.natural.size() * (1 + bitmapBytes) + st.text.size() * 2 + st.bytes.size());
  std::vector<uint8_t> bitmap(bitmapBytes);
  std::vector<uint8_t> u8;
  std::vector<Cell> row(nf);
  for (uint32_t id : st.natural) {
    st.Fetch(id, row.data());
    // Status 0 marks an ordinary record, which ReadBinaryPacket adds to natural.
    o.U8(0);
    std::fill(bitmap.begin(), bitmap.end(), 0);
    // The bitmap has to be complete before any value, since the reader takes it first. A null in
    // field 5 sets bits in byte 1, shifted left by 2.
    for (size_t f = 0; f < nf; ++f)
      if (row[f].null) bitmap[f / 4] |= static_cast<uint8_t>(kFieldNull << (2 * (f % 4)));
    o.Bytes(bitmap.data(), bitmapBytes);
    for (size_t f = 0; f < nf; ++f) {
      if (row[f].null) continue;
      WriteValue(o, defs[static_cast<int>(f)].DataType, row[f], f, fsize[f], st, u8);
    }
  }
  // The buffer is a member of a local object, so without the move it would be copied.
  return std::move(o.b);
}

}  // namespace cds
