#include "platform/xml/xml_stream_reader.h"

#include <unicode/ucnv.h>

#include <algorithm>
#include <cstring>
#include <string>

#include "platform/rtl/byte_reader.h"
#include "platform/rtl/errors.h"
#include "platform/rtl/unicode.h"

namespace xml {

namespace {
[[noreturn]] void Fail(const char* message) { throw rtl::Exception(message); }
constexpr const char* kInvalidXml = "Invalid XML file.";
constexpr const char* kInvalidChars = "The file has invalid characters for the encoding used.";
constexpr const char* kEndOfXml = "Reached the end of the xml file.";
constexpr const char* kUnexpected = "Unexpected error.";

int32_t ReadSome(TByteSource& s, uint8_t* p, int32_t n, int64_t& counter) {
  int32_t total = 0;
  while (total < n) {
    int64_t got = s.Read(p + total, n - total);
    if (got <= 0) break;
    total += static_cast<int32_t>(got);
  }
  counter += total;
  return total;
}
}  // namespace

int64_t TMemorySource::Read(void* buffer, int64_t count) {
  if (count <= 0) return 0;
  const size_t n = std::min(static_cast<size_t>(count), size_ - pos_);
  if (n > 0) std::memcpy(buffer, data_ + pos_, n);
  pos_ += n;
  return static_cast<int64_t>(n);
}

TXmlStreamReader::TXmlStreamReader(TByteSource& stream, TInvalidUtf8 invalidUtf8)
    : stream_(stream), invalidUtf8_(invalidUtf8) {
  Allocate();
  DetectEncoding();
}

TXmlStreamReader::TXmlStreamReader(TByteSource& stream, int32_t codePage, bool detectBom) : stream_(stream) {
  Allocate();
  DetectBom(codePage, detectBom);
}

TXmlStreamReader::TXmlStreamReader(TByteSource& stream, int32_t codePage, const std::string& converterName,
                                   bool detectBom)
    : stream_(stream) {
  Allocate();
  DetectBom(codePage, detectBom, converterName);
}

TXmlStreamReader::~TXmlStreamReader() {
  if (converter_ != nullptr) ucnv_close(converter_);
}

void TXmlStreamReader::Allocate() {
  bytes_.Resize(ByteBufferSize, 0);
  // Every encoding used here gives at most one UTF-16 unit per byte (UTF-8, UTF-16, and the single-
  // and double-byte code pages); unit 0 is the push-back slot.
  chars_.Resize(ByteBufferSize + 1, 0);
}

void TXmlStreamReader::PushBackBytes(const uint8_t* bytes, int32_t count) {
  if (byteCount_ + count > ByteBufferSize - 1) Fail(kUnexpected);
  std::memcpy(bytes_.data() + byteCount_, bytes, static_cast<size_t>(count));
  byteCount_ += count;
}

void TXmlStreamReader::DetectEncoding() {
  uint8_t b[2];
  int32_t n = ReadSome(stream_, b, 2, streamBytes_);
  if (n == 0) {
    kind_ = Utf8;
    exhausted_ = true;
    return;
  }
  if (n == 1) Fail(kInvalidXml);
  if (b[0] == 0xEF) {
    kind_ = Utf8;
    uint8_t third;
    ReadSome(stream_, &third, 1, streamBytes_);  // the third byte of the mark is skipped unseen
  } else if (b[0] == 0xFE || b[0] == 0xFF) {
    kind_ = b[0] == 0xFE ? Utf16BE : Utf16LE;
    // Some writers put a UTF-16 mark before UTF-8 text. A document starts with '<' or a blank, which
    // UTF-16 writes beside a zero byte: the same byte beside another one is such text, read as UTF-8.
    uint8_t next[2];
    const int32_t more = ReadSome(stream_, next, 2, streamBytes_);
    const bool mark = (b[0] == 0xFE && b[1] == 0xFF) || (b[0] == 0xFF && b[1] == 0xFE);
    const bool starts = more == 2 && (next[0] == '<' || next[0] == ' ' || next[0] == '\t' ||
                                      next[0] == '\r' || next[0] == '\n');
    if (mark && starts && next[1] != 0x00) kind_ = Utf8;
    PushBackBytes(next, more);
  } else if (b[0] == 0x00) {
    kind_ = Utf16BE;
    PushBackBytes(b, 2);
  } else {
    kind_ = b[1] == 0x00 ? Utf16LE : Utf8;
    PushBackBytes(b, 2);
  }
}

void TXmlStreamReader::DetectBom(int32_t codePage, bool flag, const std::string& converterName) {
  int32_t cp = codePage;
  int64_t left = stream_.Remaining();
  if (left >= 3) {
    uint8_t b[3];
    ReadSome(stream_, b, 2, streamBytes_);
    if (b[0] == 0xFF && b[1] == 0xFE && (flag || cp == 1200)) {
      cp = 1200;
    } else if (b[0] == 0xFE && b[1] == 0xFF && (flag || cp == 1201)) {
      cp = 1201;
    } else if (b[0] == 0xEF && b[1] == 0xBB && left >= 4 && (flag || cp == 65001)) {
      ReadSome(stream_, b + 2, 1, streamBytes_);
      if (b[2] == 0xBF)
        cp = 65001;
      else
        PushBackBytes(b, 3);
    } else {
      PushBackBytes(b, 2);
    }
  }
  if (cp == 1200) {
    kind_ = Utf16LE;
  } else if (cp == 1201) {
    kind_ = Utf16BE;
  } else if (cp == 65001) {
    kind_ = Utf8;
  } else {
    kind_ = CodePage;
    UErrorCode status = U_ZERO_ERROR;
    std::string name = converterName.empty() ? "windows-" + std::to_string(cp) : converterName;
    converter_ = ucnv_open(name.c_str(), &status);
    if ((U_FAILURE(status) || converter_ == nullptr) && converterName.empty()) {
      status = U_ZERO_ERROR;
      name = "cp" + std::to_string(cp);
      converter_ = ucnv_open(name.c_str(), &status);
    }
    if (U_FAILURE(status) || converter_ == nullptr) Fail(kInvalidChars);
    status = U_ZERO_ERROR;
    ucnv_setToUCallBack(converter_, UCNV_TO_U_CALLBACK_STOP, nullptr, nullptr, nullptr, &status);
  }
}

void TXmlStreamReader::FillBuffer() {
  int32_t produced = DecodeInto(1, static_cast<int32_t>(chars_.size()) - 1);
  if (produced == 0) return;
  position_ = 1;
  limit_ = produced + 1;
}

bool TXmlStreamReader::Refill(int32_t keepFrom, int32_t& shift) {
  shift = keepFrom - 1;
  const int32_t kept = limit_ - keepFrom;
  if (shift > 0) {
    if (kept > 0)
      std::memmove(chars_.data() + 1, chars_.data() + keepFrom, static_cast<size_t>(kept) * sizeof(char16_t));
    position_ -= shift;
    limit_ -= shift;
  }
  // A construct that fills half the buffer grows it, at most to the size of the input.
  if (static_cast<size_t>(limit_) + ByteBufferSize / 2 > chars_.size()) {
    if (limit_ > (1 << 30)) Fail(kInvalidXml);
    chars_.Resize(std::max(chars_.size() * 2, static_cast<size_t>(limit_) + ByteBufferSize),
                  static_cast<size_t>(limit_));
  }
  int32_t produced = DecodeInto(limit_, static_cast<int32_t>(chars_.size()) - limit_);
  limit_ += produced;
  return produced > 0;
}

int64_t TXmlStreamReader::ByteOffsetOf(int32_t position) const {
  int64_t after = 0;  // bytes of the characters [position, limit_)
  const char16_t* c = chars_.data();
  for (int32_t i = std::max(position, 0); i < limit_; ++i) {
    if (kind_ == Utf16LE || kind_ == Utf16BE) {
      after += 2;
    } else if (kind_ == Utf8) {
      char16_t u = c[i];
      after += u < 0x80 ? 1 : u < 0x800 ? 2 : (u >= 0xD800 && u <= 0xDFFF) ? 2 : 3;  // a pair is 4
    } else {
      after += 1;
    }
  }
  return streamBytes_ - byteCount_ - droppedBytes_ - after;
}

// Decodes what the byte buffer holds (after topping it up) to chars_[at...], at most room characters;
// returns the count. Bytes that do not fit stay for the next call.
int32_t TXmlStreamReader::DecodeInto(int32_t at, int32_t room) {
  if (exhausted_ && byteCount_ == 0) return 0;
  if (!exhausted_) {
    int32_t want = ByteBufferSize - byteCount_;
    int32_t got = ReadSome(stream_, bytes_.data() + byteCount_, want, streamBytes_);
    if (got < want) exhausted_ = true;
    byteCount_ += got;
  }
  // No encoding gives more than one character a byte.
  const int32_t usable = std::min(byteCount_, kind_ == Utf16LE || kind_ == Utf16BE ? 2 * room : room);
  const bool final = exhausted_ && usable == byteCount_;  // nothing comes after these bytes
  int32_t consumed = 0, produced = 0;
  char16_t* out = chars_.data() + at;
  switch (kind_) {
    case Utf8: {
      size_t c = 0, p = 0;
      bool valid = rtl::Utf8DecodeBlock(bytes_.data(), static_cast<size_t>(usable), out, c, p);
      if (invalidUtf8_ == TInvalidUtf8::Latin1) {
        const size_t size = static_cast<size_t>(usable);
        // The first byte of each bad sequence as itself, then on with the next; an incomplete
        // character at the end of the stream likewise.
        while (!valid || (final && c < size)) {
          out[p++] = bytes_[c++];
          size_t moreConsumed = 0, moreProduced = 0;
          valid = rtl::Utf8DecodeBlock(bytes_.data() + c, size - c, out + p, moreConsumed, moreProduced);
          c += moreConsumed;
          p += moreProduced;
        }
      }
      if (!valid) Fail(kInvalidChars);
      consumed = static_cast<int32_t>(c);
      produced = static_cast<int32_t>(p);
      // Only an incomplete character at the end stays behind; at the end of the stream it is damage,
      // and a full buffer that yields nothing could never make progress.
      if (consumed < usable && (final || consumed == 0)) Fail(kInvalidChars);
      break;
    }
    case Utf16LE:
    case Utf16BE: {
      int32_t even = usable & ~1;
      const uint8_t* b = bytes_.data();
      produced = even / 2;
      if (kind_ == Utf16LE) {
        for (int32_t i = 0; i < produced; ++i)
          out[i] = static_cast<char16_t>(rtl::LoadLE<uint16_t>(b + 2 * i));
      } else {
        for (int32_t i = 0; i < produced; ++i)
          out[i] = static_cast<char16_t>(rtl::LoadBE<uint16_t>(b + 2 * i));
      }
      consumed = even;
      if (final) {  // an odd final byte is never decoded
        droppedBytes_ += usable - even;
        consumed = usable;
      }
      break;
    }
    case CodePage: {
      UErrorCode status = U_ZERO_ERROR;
      const char* src = reinterpret_cast<const char*>(bytes_.data());
      const char* srcEnd = src + usable;
      UChar* dst = reinterpret_cast<UChar*>(out);
      UChar* dstEnd = dst + room;
      ucnv_toUnicode(converter_, &dst, dstEnd, &src, srcEnd, nullptr, final, &status);
      if (U_FAILURE(status)) Fail(kInvalidChars);
      consumed = static_cast<int32_t>(src - reinterpret_cast<const char*>(bytes_.data()));
      produced = static_cast<int32_t>(dst - reinterpret_cast<UChar*>(out));
      if (produced == 0 && usable > 0 && !final && consumed == 0) Fail(kInvalidChars);
      break;
    }
  }
  int32_t rest = byteCount_ - consumed;
  if (rest > 0) std::memmove(bytes_.data(), bytes_.data() + consumed, static_cast<size_t>(rest));
  byteCount_ = rest;
  return produced;
}

char16_t TXmlStreamReader::ReadChar() {
  if (Eof()) Fail(kEndOfXml);
  return chars_[static_cast<size_t>(position_++)];
}

char16_t TXmlStreamReader::PeekChar() {
  if (Eof()) Fail(kEndOfXml);
  return chars_[static_cast<size_t>(position_)];
}

void TXmlStreamReader::PushBackChar(char16_t c) {
  --position_;
  if (position_ == 0) chars_[0] = c;
}

std::u16string TXmlStreamReader::ReadChars(int32_t count) {
  std::u16string out;
  out.reserve(static_cast<size_t>(count > 0 ? std::min(count, 1 << 20) : 0));
  while (static_cast<int32_t>(out.size()) < count) {
    int32_t avail = Available();
    if (avail <= 0) Fail(kEndOfXml);
    int32_t n = std::min(avail, count - static_cast<int32_t>(out.size()));
    out.append(chars_.data() + position_, static_cast<size_t>(n));
    position_ += n;
  }
  return out;
}

std::u16string TXmlStreamReader::ReadLine() {
  std::u16string out;
  while (true) {
    int32_t avail = Available();
    if (avail <= 0) return out;
    const char16_t* p = chars_.data() + position_;
    int32_t i = 0;
    while (i < avail && p[i] != u'\n' && p[i] != u'\r') ++i;
    out.append(p, static_cast<size_t>(i));
    position_ += i;
    if (i < avail) {
      char16_t c = chars_[static_cast<size_t>(position_++)];
      if (c == u'\r' && !Eof() && chars_[static_cast<size_t>(position_)] == u'\n') ++position_;
      return out;
    }
  }
}

}  // namespace xml
