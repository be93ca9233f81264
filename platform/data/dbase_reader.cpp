/*
 * Reads dBase and Visual FoxPro tables from bytes held entirely in memory and turns record fields
 * into typed values. Open and FromBytes load the table, let Parse check the header and build the
 * field list, and then attach the memo bytes with their block size. Parse proves once that the
 * fields fit the record and the records fit the data, so GetValue can compute addresses directly
 * and hand each field to the reader for its type. Text and memos pass through Decode, which shares
 * one lazily opened ICU converter per table. Damaged input ends in a DbfError. MemoBudget is a
 * separate running limit that a caller feeds with the values it reads.
 */
#include "platform/data/dbase_reader.h"

#include <unicode/ucnv.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>
#include <memory>
#include <string_view>

#include "platform/rtl/byte_reader.h"
#include "platform/rtl/convert.h"
#include "platform/rtl/datetime.h"
#include "platform/rtl/errors.h"
#include "platform/rtl/files.h"

namespace dbase {
namespace {

// The month is checked before it indexes kDays. Century years are leap only when divisible by 400,
// so 1900-02-29 is refused and 2000-02-29 accepted.
bool ValidDate(int y, int m, int d) {
  static const int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (y < 1 || y > 9999 || m < 1 || m > 12 || d < 1) return false;
  const bool leap = (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
  return d <= kDays[m - 1] + ((m == 2 && leap) ? 1 : 0);
}

// Blanks and zero bytes go from both ends, inner ones stay. A field of nothing but padding gives
// an empty string, which the numeric, date and memo readers take as null.
std::string Trimmed(const uint8_t* p, size_t n) {
  size_t b = 0, e = n;
  while (b < e && (p[b] == ' ' || p[b] == 0)) ++b;
  while (e > b && (p[e - 1] == ' ' || p[e - 1] == 0)) --e;
  return std::string(reinterpret_cast<const char*>(p + b), e - b);
}

// Used for file content quoted in error messages: bytes outside 0x20 to 0x7E become question
// marks, one for one, so a damaged name cannot put control characters into the message.
std::string Printable(const std::string& s) {
  std::string out;
  for (unsigned char c : s) out += (c >= 0x20 && c < 0x7F) ? static_cast<char>(c) : '?';
  return out;
}

std::vector<uint8_t> ReadAll(const std::filesystem::path& p) {
  try {
    return rtl::ReadFileBytes(p.string());
  } catch (const rtl::EFileError& e) {
    // File errors are rethrown as DbfError, so callers of Open handle one type for unreadable and
    // damaged files alike.
    throw DbfError(e.what());
  }
}

// Finds stem + ext beside the table in any letter case.
std::optional<std::filesystem::path> FindSibling(const std::filesystem::path& table, const std::string& ext) {
  namespace fs = std::filesystem;
  // The error-code overloads make an unreadable folder end the search with no result instead of an
  // exception.
  std::error_code ec;
  // A bare file name has no parent path, and an empty path cannot be listed, so the current folder
  // is searched.
  const fs::path folder = table.has_parent_path() ? table.parent_path() : fs::path(".");
  const std::string stem = table.stem().string();
  auto lower = [](std::string s) {
    for (auto& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
  };
  // The complete file name is compared, not just the extension: for ORDERS.DBF the file Orders.fpt
  // matches, while Orders2.fpt does not.
  const std::string want = lower(stem + ext);
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    if (lower(it->path().filename().string()) == want && it->is_regular_file(ec)) return it->path();
  }
  return std::nullopt;
}

}  // namespace

// Owns the ICU converter and closes it when the last holder lets go. The converter carries state
// and Decode uses it from const methods, so reads of one table must not overlap between threads.
struct DbfTable::ConverterCache {
  UConverter* conv = nullptr;
  ~ConverterCache() {
    if (conv) ucnv_close(conv);
  }
};

// Turns the language driver byte of the header into an ICU converter name. It never fails: an
// unlisted id gets windows-1252, which is also what Decode falls back to.
std::string CodePageOfLanguageDriver(uint8_t id) {
  switch (id) {
    case 0x01:
      return "ibm-437";
    case 0x02:
      return "ibm-850";
    case 0x03:
      return "windows-1252";
    case 0x04:
      return "macintosh";
    // This run of ids shares one return statement. An id added here yields ibm-850 unless the
    // condition below lists it too: 0x09 gives ibm-437, 0x0A gives ibm-850.
    case 0x08:
    case 0x09:
    case 0x0A:
    case 0x0B:
    case 0x0D:
    case 0x0E:
    case 0x0F:
    case 0x10:
    case 0x11:
    case 0x12:
    case 0x14:
    case 0x15:
    case 0x16:
    case 0x17:
    case 0x18:
    case 0x19:
    case 0x1A:
    case 0x1B:
    case 0x1C:
    case 0x1D:
    case 0x1E:
    case 0x1F:
    case 0x24:
    case 0x25:
    case 0x37:
    case 0x40:
      // DOS code pages of the European dBase drivers
      return (id == 0x08 || id == 0x09 || id == 0x0B || id == 0x0D || id == 0x0E || id == 0x0F ||
              id == 0x11 || id == 0x15 || id == 0x18 || id == 0x19 || id == 0x1B)
                 ? "ibm-437"
                 : "ibm-850";
    case 0x26:
      return "ibm-866";
    case 0x57:
    case 0x58:
    case 0x59:
      return "windows-1252";
    case 0x64:
      return "ibm-852";
    case 0x65:
      return "ibm-866";
    case 0x66:
      return "ibm-865";
    case 0x67:
      return "ibm-861";
    case 0x6A:
      return "ibm-737";
    case 0x6B:
      return "ibm-857";
    case 0x78:
      return "windows-950";
    case 0x79:
      return "windows-949";
    case 0x7A:
      return "windows-936";
    case 0x7B:
      return "windows-932";
    case 0x7C:
      return "windows-874";
    case 0x7D:
      return "windows-1255";
    case 0x7E:
      return "windows-1256";
    case 0x96:
      return "x-mac-cyrillic";
    case 0x97:
      return "x-mac-centraleurroman";
    case 0x98:
      return "x-mac-greek";
    case 0xC8:
      return "windows-1250";
    case 0xC9:
      return "windows-1251";
    case 0xCA:
      return "windows-1254";
    case 0xCB:
      return "windows-1253";
    case 0xCC:
      return "windows-1257";
    default:
      return "windows-1252";
  }
}

// Parse has to run before the memo part, because the version byte and the field types decide
// whether a memo file is needed and how it is laid out. A memo file that cannot be found is no
// error here; ReadMemo reports it when a record refers to a block.
DbfTable DbfTable::Open(const std::string& path) {
  namespace fs = std::filesystem;
  const fs::path p(path);
  DbfTable t;
  t.name_ = p.filename().string();
  t.data_ = ReadAll(p);
  t.Parse();
  // Type B is a memo reference in dBase but an eight-byte double stored in the record in Visual
  // FoxPro, hence the version test.
  const bool hasMemoField =
      std::any_of(t.allFields_.begin(), t.allFields_.end(), [&](const FieldDescriptor& f) {
        return f.type == 'M' || f.type == 'G' || f.type == 'P' || (f.type == 'B' && !t.IsFoxPro());
      });
  if (hasMemoField) {
    // When both files lie beside the table, the .fpt file wins.
    if (auto fpt = FindSibling(p, ".fpt")) {
      t.memo_ = ReadAll(*fpt);
      t.memoFormat_ = MemoFormat::FoxPro;
    } else if (auto dbt = FindSibling(p, ".dbt")) {
      t.memo_ = ReadAll(*dbt);
      // For the dBase III format nothing is read from the memo header, so memoBlockSize_ keeps the
      // value the member starts with.
      t.memoFormat_ = (t.version_ == 0x83) ? MemoFormat::DBase3 : MemoFormat::DBase4;
    }
    if (t.memoFormat_ != MemoFormat::None) {
      if (t.memoFormat_ == MemoFormat::FoxPro) {
        if (t.memo_.size() < 8) throw DbfError("The memo file of \"" + t.name_ + "\" is truncated");
        // The FoxPro block size is big-endian at bytes 6 and 7, the dBase IV one little-endian at
        // bytes 20 and 21; the size checks of 8 and 22 bytes cover just these reads.
        t.memoBlockSize_ = rtl::LoadBE<uint16_t>(t.memo_.data() + 6);
      } else if (t.memoFormat_ == MemoFormat::DBase4) {
        if (t.memo_.size() < 22) throw DbfError("The memo file of \"" + t.name_ + "\" is truncated");
        t.memoBlockSize_ = rtl::LoadLE<uint16_t>(t.memo_.data() + 20);
        if (t.memoBlockSize_ == 0) t.memoBlockSize_ = 512;
      }
      // With a block size of 0 every block number would lead to offset 0, the memo file's own
      // header. A dBase IV zero has already become 512, so this catches the FoxPro case.
      if (t.memoBlockSize_ == 0) throw DbfError("The memo file of \"" + t.name_ + "\" has a block size of 0");
    }
  }
  return t;
}

// Does the work of Open without touching the disk. The caller states the memo format instead of
// having it derived from file names and version, and the memo header is checked even if the table
// has no memo field.
DbfTable DbfTable::FromBytes(std::vector<uint8_t> dbf, std::vector<uint8_t> memo, MemoFormat memoFormat,
                             std::string name) {
  DbfTable t;
  t.name_ = std::move(name);
  t.data_ = std::move(dbf);
  t.Parse();
  t.memo_ = std::move(memo);
  t.memoFormat_ = memoFormat;
  if (memoFormat == MemoFormat::FoxPro) {
    if (t.memo_.size() < 8) throw DbfError("The memo file of \"" + t.name_ + "\" is truncated");
    t.memoBlockSize_ = rtl::LoadBE<uint16_t>(t.memo_.data() + 6);
  } else if (memoFormat == MemoFormat::DBase4) {
    if (t.memo_.size() < 22) throw DbfError("The memo file of \"" + t.name_ + "\" is truncated");
    t.memoBlockSize_ = rtl::LoadLE<uint16_t>(t.memo_.data() + 20);
    if (t.memoBlockSize_ == 0) t.memoBlockSize_ = 512;
  }
  if (memoFormat != MemoFormat::None && t.memoBlockSize_ == 0)
    throw DbfError("The memo file of \"" + t.name_ + "\" has a block size of 0");
  return t;
}

// Besides admitting these versions in Parse, the answer changes how type B is read and whether the
// decimals byte can extend a character length.
bool DbfTable::IsFoxPro() const {
  return version_ == 0x30 || version_ == 0x31 || version_ == 0x32 || version_ == 0xF5 || version_ == 0xFB;
}

void DbfTable::Parse() {
  const std::string what = "\"" + name_ + "\"";
  // The fixed header reads below reach up to byte 29, so 32 bytes cover them.
  if (data_.size() < 32) throw DbfError(what + " is not a dBase table: the file is too short");
  version_ = data_[0];
  // The low three bits hold the level: 0x83 gives 3 and 0x8C gives 4. The FoxPro bytes need their
  // own test, since 0x30 gives 0 and 0xF5 gives 5.
  const uint8_t level = version_ & 0x07;
  const bool dbase7 = level == 4;
  if (!(level == 3 || level == 4 || IsFoxPro() || version_ == 0x02)) {
    throw DbfError(what + " is not a dBase table: unknown version byte " + std::to_string(version_));
  }
  const uint32_t count = rtl::LoadLE<uint32_t>(data_.data() + 4);
  headerLength_ = rtl::LoadLE<uint16_t>(data_.data() + 8);
  recordLength_ = rtl::LoadLE<uint16_t>(data_.data() + 10);
  languageDriver_ = data_[29];
  codePage_ = CodePageOfLanguageDriver(languageDriver_);
  if (headerLength_ > data_.size()) throw DbfError(what + " is truncated: the header is incomplete");
  if (recordLength_ < 1) throw DbfError(what + " is damaged: the record length is 0");

  // Level 4 tables have 48-byte descriptors starting at byte 68; the others have 32-byte
  // descriptors starting at byte 32.
  const size_t descStart = dbase7 ? 68 : 32;
  const size_t descSize = dbase7 ? 48 : 32;
  // Byte 0 of a record is the deletion mark, so fields start at 1. Lengths of 10 and 8 give
  // offsets 1 and 11 and need a record length of at least 19.
  uint32_t offset = 1;
  for (size_t pos = descStart;; pos += descSize) {
    // The cut-short check below keeps later steps from passing headerLength_, so a position beyond
    // it means the header is shorter than its fixed part. Leaving the loop then still fails,
    // because no field was read.
    if (pos >= headerLength_) {
      if (pos == headerLength_ || pos + 1 > data_.size()) break;  // no terminator: the header ends here
      throw DbfError(what + " is damaged: the field list runs past the header");
    }
    if (data_[pos] == 0x0D) break;
    if (pos + descSize > headerLength_) throw DbfError(what + " is damaged: a field descriptor is cut short");
    const uint8_t* d = data_.data() + pos;
    FieldDescriptor f;
    // A name that fills its whole space has no closing zero, so the scan is bounded by the space.
    const size_t nameLen = dbase7 ? 32 : 11;
    size_t n = 0;
    while (n < nameLen && d[n] != 0) ++n;
    f.name.assign(reinterpret_cast<const char*>(d), n);
    while (!f.name.empty() && f.name.back() == ' ') f.name.pop_back();
    f.type = static_cast<char>(dbase7 ? d[32] : d[11]);
    f.length = dbase7 ? d[33] : d[16];
    f.decimals = dbase7 ? d[34] : d[17];
    // Length byte 44 with decimals byte 1 means 44 + 256 = 300 characters. The decimals are then
    // cleared so that they are not taken for a number format.
    if (f.type == 'C' && !dbase7 && f.decimals != 0 && !IsFoxPro()) {
      // Character fields longer than 255 keep the high byte of the length in the decimals byte.
      f.length = static_cast<uint16_t>(f.length | (f.decimals << 8));
      f.decimals = 0;
    }
    // Refusing empty fields also lets ReadLogical look at its first byte without checking the
    // length.
    if (f.length == 0) throw DbfError(what + " is damaged: field \"" + Printable(f.name) + "\" has length 0");
    f.offset = offset;
    offset += f.length;
    // The offset now points one past the field. Checking it for each field, with the record count
    // check at the end, keeps later reads of records inside data_.
    if (offset > recordLength_) {
      throw DbfError(what + " is damaged: the fields are longer than the record length");
    }
    // Hidden columns keep their place in allFields_ but are not offered to callers. Byte 18 holds
    // flags only in the 32-byte descriptor; in the 48-byte one it belongs to the name.
    if (f.type == '0' || (!dbase7 && (d[18] & 0x01) != 0 && f.name == "_NullFlags")) f.hidden = true;
    allFields_.push_back(f);
    if (allFields_.size() > 4096) throw DbfError(what + " is damaged: too many fields");
  }
  if (allFields_.empty()) throw DbfError(what + " is damaged: it has no fields");
  // Callers index fields_, which holds the visible columns, while IsNullInRecord needs allFields_
  // in descriptor order. The two indexes differ after a hidden column.
  for (size_t i = 0; i < allFields_.size(); ++i) {
    if (allFields_[i].type == '0')
      nullFlagsField_ = i;
    else if (!allFields_[i].hidden)
      fields_.push_back(allFields_[i]);
  }
  // The sum is done in 64 bits because a 32-bit product could wrap and pass the test. With header
  // 97, record length 19 and 3 records, 154 bytes are needed; a file of 140 is refused as holding
  // 2. Extra bytes at the end are accepted.
  const uint64_t needed = static_cast<uint64_t>(headerLength_) + static_cast<uint64_t>(count) * recordLength_;
  if (needed > data_.size()) {
    const uint64_t present = (data_.size() - headerLength_) / recordLength_;
    throw DbfError(what + " is truncated: the header announces " + std::to_string(count) + " records, only " +
                   std::to_string(present) + " are present");
  }
  recordCount_ = count;
}

// Records count from 0 here and from 1 in messages. Any mark other than an asterisk counts as
// live, and GetValue reads deleted records too.
bool DbfTable::IsDeleted(size_t record) const {
  if (record >= recordCount_) throw DbfError("record " + std::to_string(record + 1) + " does not exist");
  return data_[headerLength_ + record * recordLength_] == '*';
}

// The result holds record numbers for GetValue, in file order.
std::vector<size_t> DbfTable::LiveRecords() const {
  std::vector<size_t> out;
  for (size_t i = 0; i < recordCount_; ++i)
    if (!IsDeleted(i)) out.push_back(i);
  return out;
}

// Always throws. The readers carry on after a call as if their check had passed, so it must never
// return.
void DbfTable::Bad(size_t record, const FieldDescriptor& f, const std::string& what) const {
  throw DbfError("\"" + name_ + "\", record " + std::to_string(record + 1) + ", field \"" +
                 Printable(f.name) + "\": " + what);
}

std::u16string DbfTable::Decode(const uint8_t* p, size_t n) const {
  std::u16string out;
  if (n == 0) return out;
  // Pure ASCII text is widened byte by byte, so a table without accented characters never opens a
  // converter.
  bool ascii = true;
  for (size_t i = 0; i < n && ascii; ++i) ascii = p[i] < 0x80;
  if (ascii) return std::u16string(p, p + n);
  if (!converter_) {
    // The cache object is stored before the opening is tried, so a failure is remembered as well:
    // conv stays null and later calls do not try again.
    converter_ = std::make_shared<ConverterCache>();
    UErrorCode status = U_ZERO_ERROR;
    converter_->conv = ucnv_open(codePage_.c_str(), &status);
    if (U_FAILURE(status)) {
      status = U_ZERO_ERROR;
      converter_->conv = ucnv_open("windows-1252", &status);
      if (U_FAILURE(status)) converter_->conv = nullptr;
    }
  }
  UConverter* conv = converter_->conv;
  if (!conv || n > 0x3FFFFFFF) {  // no converter (or beyond its counts): keep ASCII, mark the rest
    for (size_t i = 0; i < n; ++i) out += p[i] < 0x80 ? char16_t(p[i]) : u'\uFFFD';
    return out;
  }
  ucnv_reset(conv);
  UErrorCode status = U_ZERO_ERROR;
  // Two units per byte plus spare room leave space for the closing zero ICU writes; the returned
  // length excludes it, and the string is cut to that below.
  out.resize(n * 2 + 2);
  const int32_t len =
      ucnv_toUChars(conv, reinterpret_cast<UChar*>(out.data()), static_cast<int32_t>(out.size()),
                    reinterpret_cast<const char*>(p), static_cast<int32_t>(n), &status);
  if (U_FAILURE(status)) {
    out.clear();
    for (size_t i = 0; i < n; ++i) out += p[i] < 0x80 ? char16_t(p[i]) : u'\uFFFD';
    return out;
  }
  out.resize(static_cast<size_t>(len));
  return out;
}

// Finds the block number in the record, locates the block in memo_ and cuts out its content by the
// rules of the memo format. An empty reference or block 0 gives a null value.
Value DbfTable::ReadMemo(size_t record, const FieldDescriptor& f, const uint8_t* p) const {
  Value v;
  uint64_t block = 0;
  // A four-byte reference is a little-endian binary number; other widths hold decimal digits.
  if (f.length == 4) {
    block = rtl::LoadLE<uint32_t>(p);
  } else {
    const std::string digits = Trimmed(p, f.length);
    if (digits.empty()) return v;
    const rtl::TDigitRun run = rtl::ReadDigits(digits);
    if (run.Count != digits.size()) Bad(record, f, "invalid memo block number \"" + Printable(digits) + "\"");
    // Limiting the number to 32 bits keeps the product with a 16-bit block size within 64 bits.
    if (run.Overflow || run.Value > std::numeric_limits<uint32_t>::max())
      Bad(record, f, "memo block number out of range");
    block = static_cast<uint64_t>(run.Value);
  }
  if (block == 0) return v;
  if (memoFormat_ == MemoFormat::None) {
    Bad(record, f, "the memo file (.dbt or .fpt) is missing");
  }
  const bool binary = f.type != 'M';
  // Block 3 with 512-byte blocks starts at byte 1536. Refusing a start equal to the file size
  // leaves at least one byte available.
  const uint64_t start = block * memoBlockSize_;
  if (start >= memo_.size())
    Bad(record, f, "memo block " + std::to_string(block) + " lies beyond the memo file");
  const uint8_t* m = memo_.data() + start;
  const size_t avail = memo_.size() - static_cast<size_t>(start);
  const uint8_t* content = nullptr;
  size_t length = 0;
  bool text = !binary;
  switch (memoFormat_) {
    case MemoFormat::FoxPro: {
      if (avail < 8) Bad(record, f, "memo block " + std::to_string(block) + " is truncated");
      const uint32_t type = rtl::LoadBE<uint32_t>(m);
      length = rtl::LoadBE<uint32_t>(m + 4);
      // The FoxPro length leaves out the eight-byte block header. Subtracting from avail, already
      // known to be at least 8, avoids an overflow that adding to length could cause.
      if (length > avail - 8)
        Bad(record, f, "memo block " + std::to_string(block) + " is longer than the memo file");
      content = m + 8;
      // Only block type 1 in an M field is decoded as text; an M field with another block type
      // comes back as bytes.
      text = type == 1 && f.type == 'M';
      break;
    }
    case MemoFormat::DBase4: {
      if (avail >= 8 && m[0] == 0xFF && m[1] == 0xFF && m[2] == 0x08 && m[3] == 0x00) {
        const uint32_t total = rtl::LoadLE<uint32_t>(m + 4);
        // The dBase IV length includes its eight-byte header, so 20 means 12 bytes of content.
        // Totals below 8 are refused first, as the unsigned subtraction would wrap.
        if (total < 8 || total - 8 > avail - 8) {
          Bad(record, f, "memo block " + std::to_string(block) + " is longer than the memo file");
        }
        content = m + 8;
        length = total - 8;
        break;
      }
      [[fallthrough]];  // some writers use the dBase III layout in a dBase IV table
    }
    case MemoFormat::DBase3: {
      // The content ends before the first 0x1A byte; without one it runs to the end of the memo
      // file.
      const uint8_t* end = static_cast<const uint8_t*>(std::memchr(m, 0x1A, avail));
      content = m;
      length = end ? static_cast<size_t>(end - m) : avail;
      break;
    }
    case MemoFormat::None:
      break;
  }
  if (text) {
    v.kind = ValueKind::Text;
    v.text = Decode(content, length);
  } else {
    v.kind = ValueKind::Binary;
    v.bytes.assign(content, content + length);
  }
  return v;
}

// Both indexes start at 0, and the field index counts visible fields only. A null comes back as a
// default Value.
Value DbfTable::GetValue(size_t record, size_t field) const {
  if (record >= recordCount_) throw DbfError("record " + std::to_string(record + 1) + " does not exist");
  if (field >= fields_.size()) throw DbfError("field " + std::to_string(field + 1) + " does not exist");
  const FieldDescriptor& f = fields_[field];
  const uint8_t* rec = data_.data() + headerLength_ + record * recordLength_;
  const uint8_t* p = rec + f.offset;
  // The null bit is tested before decoding, since the bytes of a null field need not form a valid
  // value.
  if (nullFlagsField_ && IsNullInRecord(rec, f)) return Value();

  switch (f.type) {
    case 'N':
    case 'F':
      return ReadNumeric(record, f, p);
    case 'L':
      return ReadLogical(record, f, p);
    case 'D':
      return ReadDate(record, f, p);
    case 'I':
    case '+':
      return ReadInteger(record, f, p);
    case 'Y': {
      if (f.length != 8) Bad(record, f, "currency field of length " + std::to_string(f.length));
      Value v;
      v.kind = ValueKind::Currency;
      // The 64-bit integer is passed on unscaled. The format has four implied decimals, so 12.5
      // arrives as 125000.
      v.integer = rtl::LoadLE<int64_t>(p);
      return v;
    }
    case 'T':
      return ReadDateTime(record, f, p);
    case 'O':
      return ReadDouble(record, f, p);
    case 'B':
      if (IsFoxPro()) {  // Visual FoxPro double
        if (f.length != 8) Bad(record, f, "double field of length " + std::to_string(f.length));
        Value v;
        v.kind = ValueKind::Number;
        v.number = rtl::LoadLE<double>(p);
        return v;
      }
      return ReadMemo(record, f, p);
    case 'M':
    case 'G':
    case 'P':
      return ReadMemo(record, f, p);
    default:
      // 'C', 'V', 'W' and other types: their stored characters.
      return ReadText(f, p);
  }
}

// Visual FoxPro: nullable fields take one bit each, in field order, in the null-flags field.
bool DbfTable::IsNullInRecord(const uint8_t* rec, const FieldDescriptor& f) const {
  // Walks the descriptors in step with allFields_ and counts the nullable ones before the wanted
  // field. The tenth nullable field has bit 9, which is bit 1 of byte 1 in the flags.
  const FieldDescriptor& nf = allFields_[*nullFlagsField_];
  size_t bit = 0;
  const size_t base = 32;
  for (size_t i = 0, pos = base; i < allFields_.size(); ++i, pos += 32) {
    if (pos + 19 > headerLength_) break;
    const bool nullable = (data_[pos + 18] & 0x02) != 0;
    if (allFields_[i].offset == f.offset && allFields_[i].name == f.name)
      return nullable && bit / 8 < nf.length && ((rec[nf.offset + bit / 8] >> (bit % 8)) & 1);
    if (nullable) ++bit;
  }
  return false;
}

// Characters with trailing blanks and zeros cut.
Value DbfTable::ReadText(const FieldDescriptor& f, const uint8_t* p) const {
  // Leading blanks are kept. A blank field gives an empty text, not a null as in the numeric and
  // date readers.
  size_t n = f.length;
  while (n > 0 && (p[n - 1] == ' ' || p[n - 1] == 0)) --n;
  Value v;
  v.kind = ValueKind::Text;
  v.text = Decode(p, n);
  return v;
}

Value DbfTable::ReadNumeric(size_t record, const FieldDescriptor& f, const uint8_t* p) const {
  Value v;
  const std::string s = Trimmed(p, f.length);
  // A field of asterisks is what dBase writes when a number does not fit its width; it is read as
  // null, like a blank field or a lone point.
  if (s.empty() || s.find_first_not_of('*') == std::string::npos || s == ".") return v;
  std::string norm = s;
  // A comma counts as the decimal sign, so 12,50 reads as 12.5. A thousands separator is not
  // supported: 1,234.5 gets two points and is refused below.
  std::replace(norm.begin(), norm.end(), ',', '.');
  // Decimal text only (no hexadecimal, infinity or NaN), read the same in every C locale.
  std::string_view digits = norm;
  // from_chars does not accept a leading plus, so it is removed. The sign pair +- is left alone
  // and fails.
  if (digits.size() > 1 && digits[0] == '+' && digits[1] != '-') digits.remove_prefix(1);
  double d = 0;
  const bool decimal = digits.find_first_not_of("0123456789+-.eE") == std::string_view::npos;
  const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), d);
  if (!decimal || ec != std::errc() || end != digits.data() + digits.size() || !std::isfinite(d))
    Bad(record, f, "invalid number \"" + Printable(s) + "\"");
  const bool integral = norm.find_first_of(".eE") == std::string::npos;
  // Below 9.0e15 a double holds whole numbers exactly, so the cast loses nothing. The kind can
  // differ within a column: 42 is an Integer, 42.0 a Number.
  if (integral && f.decimals == 0 && std::fabs(d) < 9.0e15) {
    v.kind = ValueKind::Integer;
    v.integer = static_cast<int64_t>(d);
  } else {
    v.kind = ValueKind::Number;
    v.number = d;
  }
  return v;
}

Value DbfTable::ReadLogical(size_t record, const FieldDescriptor& f, const uint8_t* p) const {
  Value v;
  // Only the first byte counts. A question mark, blank or zero byte means not entered and gives
  // null, not false.
  switch (p[0]) {
    case 'T':
    case 't':
    case 'Y':
    case 'y':
      v.kind = ValueKind::Boolean;
      v.boolean = true;
      return v;
    case 'F':
    case 'f':
    case 'N':
    case 'n':
      v.kind = ValueKind::Boolean;
      v.boolean = false;
      return v;
    case '?':
    case ' ':
    case 0:
      return v;
    default:
      Bad(record, f, "invalid logical value \"" + Printable(std::string(1, static_cast<char>(p[0]))) + "\"");
  }
}

// YYYYMMDD.
Value DbfTable::ReadDate(size_t record, const FieldDescriptor& f, const uint8_t* p) const {
  Value v;
  const std::string s = Trimmed(p, f.length);
  if (s.empty() || s == "00000000") return v;
  // The test for exactly eight digits comes first, so the stoi calls cannot throw; 20230229 passes
  // it and is then refused by ValidDate.
  bool digits = s.size() == 8 && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
  const int y = digits ? std::stoi(s.substr(0, 4)) : 0;
  const int m = digits ? std::stoi(s.substr(4, 2)) : 0;
  const int d = digits ? std::stoi(s.substr(6, 2)) : 0;
  if (!digits || !ValidDate(y, m, d)) Bad(record, f, "invalid date \"" + Printable(s) + "\"");
  v.kind = ValueKind::Date;
  v.number = static_cast<double>(rtl::DaysFromCivil(y, m, d) + rtl::kDateTimeToUnixDays);
  return v;
}

Value DbfTable::ReadInteger(size_t record, const FieldDescriptor& f, const uint8_t* p) const {
  // Level 4 stores 5 as 80 00 00 05 and -1 as 7F FF FF FF; flipping the top bit restores the usual
  // two's complement.
  if (f.length != 4) Bad(record, f, "integer field of length " + std::to_string(f.length));
  // dBase 7 stores them big-endian with the sign bit flipped; Visual FoxPro little-endian.
  const uint32_t raw =
      (version_ & 0x07) == 4 ? rtl::LoadBE<uint32_t>(p) ^ 0x80000000u : rtl::LoadLE<uint32_t>(p);
  Value v;
  v.kind = ValueKind::Integer;
  v.integer = static_cast<int32_t>(raw);
  return v;
}

// A Julian day and the milliseconds of the day.
Value DbfTable::ReadDateTime(size_t record, const FieldDescriptor& f, const uint8_t* p) const {
  if (f.length != 8) Bad(record, f, "date-time field of length " + std::to_string(f.length));
  Value v;
  const uint32_t julian = rtl::LoadLE<uint32_t>(p);
  const uint32_t ms = rtl::LoadLE<uint32_t>(p + 4);
  if (julian == 0 && ms == 0) return v;
  // The limit is the number of milliseconds in a day, so the fraction below stays under 1 and
  // cannot spill into the next day.
  if (ms >= 86400000u) Bad(record, f, "invalid time of day");
  // Julian day 2415019 is 1899-12-30.
  v.kind = ValueKind::DateTime;
  // Julian day 2451545 with 43200000 ms gives 36526.5, noon on 2000-01-01.
  v.number = (static_cast<double>(julian) - 2415019.0) + static_cast<double>(ms) / 86400000.0;
  return v;
}

// dBase 7 doubles: big-endian, sign bit flipped for positives, all bits for negatives.
Value DbfTable::ReadDouble(size_t record, const FieldDescriptor& f, const uint8_t* p) const {
  if (f.length != 8) Bad(record, f, "double field of length " + std::to_string(f.length));
  uint64_t raw = rtl::LoadBE<uint64_t>(p);
  // The stored form makes byte order match numeric order. 1.0 is stored as BFF0 and zeros, and
  // flipping the top bit gives 3FF0; -1.0 is stored as 400F and all ones, and inverting gives
  // BFF0.
  raw = (raw & 0x8000000000000000ull) ? (raw ^ 0x8000000000000000ull) : ~raw;
  Value v;
  v.kind = ValueKind::Number;
  v.number = std::bit_cast<double>(raw);
  return v;
}

// The limit is four times the memo file plus 1 MiB, so a memo file of 1,000,000 bytes allows
// 5,048,576. The table is consulted only here.
MemoBudget::MemoBudget(const DbfTable& table, std::string tableName)
    : limit_(4 * static_cast<uint64_t>(table.MemoFileSize()) + (uint64_t{1} << 20)),
      name_(std::move(tableName)) {}

// Meant to be called with the values of one pass over the table, as the total is never reset.
// Several records can name the same block, which lets a small file expand hugely; the limit stops
// that.
void MemoBudget::Add(const FieldDescriptor& field, const Value& value) {
  if (field.type != 'M' && field.type != 'G' && field.type != 'P' && field.type != 'B') return;
  // Text counts in UTF-16 units and binary content in bytes. A FoxPro double also has type B but
  // fills neither, so it adds nothing.
  total_ += value.text.size() + value.bytes.size();
  if (total_ > limit_)
    throw DbfError("\"" + name_ +
                   "\" is damaged: its records share memo blocks, so their memos take many times "
                   "the size of the memo file");
}

}  // namespace dbase
