/*
 * Converts between bytes and UTF-16 text and works out which encoding an XML document's bytes use.
 * An encoding is a small value holding a code page and a converter name; UTF-8 and little-endian
 * UTF-16 have direct paths, and other conversions open an ICU converter for the length of one
 * call. Detection first looks at the leading bytes, then decodes just the stretch up to the first
 * ">" with that provisional encoding and searches it for a declared name. The declared name can
 * replace a byte-oriented guess but not a 16- or 32-bit one.
 */
#include "workbook/foundations/text_encoding.h"

#include <unicode/ucnv.h>

#include <memory>
#include <utility>

#include "platform/rtl/byte_reader.h"
#include "platform/rtl/unicode.h"
#include "workbook/foundations/base64_iso8601.h"

namespace workbook {

namespace {

struct TConverterCloser {
  void operator()(UConverter* c) const { ucnv_close(c); }
};
using TConverter = std::unique_ptr<UConverter, TConverterCloser>;

// Gives null instead of throwing when ICU has no such converter, so callers can use it to probe
// for a name; the returned pointer closes the converter.
TConverter OpenConverter(const std::string& name) {
  UErrorCode status = U_ZERO_ERROR;
  UConverter* c = ucnv_open(name.c_str(), &status);
  if (U_FAILURE(status)) {
    if (c != nullptr) ucnv_close(c);
    return nullptr;
  }
  return TConverter(c);
}

bool ConverterExists(const std::string& name) { return OpenConverter(name) != nullptr; }

// A single non-ASCII character empties the whole result, which FromName then treats as an unknown
// name.
std::string LowerAscii(std::u16string_view s) {
  std::string out;
  for (char16_t c : s) {
    if (c >= 0x80) return std::string();  // encoding names are ASCII
    out += static_cast<char>(c >= u'A' && c <= u'Z' ? c + 32 : c);
  }
  return out;
}

}  // namespace

TTextEncoding TTextEncoding::FromCodePage(int32_t codePage) {
  switch (codePage) {
    case 0:
    case 65001:
      return Utf8();
    case 1200:
      return Utf16LE();
    case 1201:
      return Utf16BE();
    case 12000:
      return Utf32LE();
    case 12001:
      return Utf32BE();
    case 65000:
      return TTextEncoding(65000, "UTF-7", false);
    case 20127:
      return TTextEncoding(20127, "US-ASCII", false);
    default:
      break;
  }
  // The first name ICU can open wins, so the order matters: 28592 tries ISO-8859-2 first, while
  // 1252 leaves that slot empty and starts with windows-1252. Zero and the Unicode code pages were
  // handled above; negative numbers go straight to the exception.
  if (codePage > 0) {
    std::string candidates[4];
    if (codePage >= 28591 && codePage <= 28605)
      candidates[0] = "ISO-8859-" + std::to_string(codePage - 28590);
    candidates[1] = "windows-" + std::to_string(codePage);
    candidates[2] = "ibm-" + std::to_string(codePage);
    candidates[3] = "cp" + std::to_string(codePage);
    for (const auto& name : candidates)
      if (!name.empty() && ConverterExists(name)) return TTextEncoding(codePage, name, false);
  }
  throw EEncodingError("No mapping for the Unicode character exists in the target multi-byte code page (" +
                       std::to_string(codePage) + ")");
}

std::optional<TTextEncoding> TTextEncoding::FromName(std::u16string_view name) {
  const std::string n = LowerAscii(name);
  if (n.empty()) return std::nullopt;
  // The Unicode names without a byte order mean little-endian, as the writers of these files use them.
  if (n == "utf-8" || n == "utf8") return Utf8();
  if (n == "utf-16" || n == "utf-16le" || n == "unicode" || n == "ucs-2") return Utf16LE();
  if (n == "utf-16be" || n == "unicodefffe") return Utf16BE();
  if (n == "utf-32" || n == "utf-32le") return Utf32LE();
  if (n == "utf-32be") return Utf32BE();
  TConverter c = OpenConverter(n);
  if (!c) return std::nullopt;
  UErrorCode status = U_ZERO_ERROR;
  // Storing ICU's canonical name makes aliases of one converter compare equal when both were
  // looked up here, since operator== compares names only.
  const char* canonical = ucnv_getName(c.get(), &status);
  std::string icuName = U_SUCCESS(status) && canonical != nullptr ? std::string(canonical) : n;
  int32_t cp = 0;
  // The offset 8 skips "windows-", so "windows-1250" gives 1250. Names other than these and the
  // Latin-1 pair below keep code page 0 and work through the converter name alone.
  if (n.rfind("windows-", 0) == 0) cp = std::atoi(n.c_str() + 8);
  if (n == "iso-8859-1" || n == "latin1") cp = 28591;
  return TTextEncoding(cp, icuName, false);
}

bool TTextEncoding::IsUtf16Or32() const {
  return codePage_ == 1200 || codePage_ == 1201 || codePage_ == 12000 || codePage_ == 12001;
}

std::u16string TTextEncoding::GetString(const uint8_t* data, size_t count) const {
  if (count == 0) return std::u16string();
  if (codePage_ == 65001)
    return rtl::Utf8ToUtf16PerByte(std::string_view(reinterpret_cast<const char*>(data), count));
  // Units are copied one by one without validation, so unpaired surrogates and a leading
  // byte-order mark stay in the text.
  if (codePage_ == 1200) {
    std::u16string out(count / 2, u'\0');
    for (size_t i = 0; i < out.size(); ++i)
      out[i] = static_cast<char16_t>(rtl::LoadLE<uint16_t>(data + 2 * i));
    // An odd last byte is half a unit: 5 bytes give two units and one U+FFFD.
    if (count % 2) out += u'\uFFFD';
    return out;
  }
  TConverter c = OpenConverter(name_);
  if (!c) throw EEncodingError("No mapping for the code page " + name_);
  // Every byte gives at most two UTF-16 units.
  std::u16string out(count * 2 + 2, u'\0');
  UErrorCode status = U_ZERO_ERROR;
  int32_t n = ucnv_toUChars(c.get(), reinterpret_cast<UChar*>(out.data()), static_cast<int32_t>(out.size()),
                            reinterpret_cast<const char*>(data), static_cast<int32_t>(count), &status);
  // ICU's default handling substitutes malformed bytes without reporting an error, so bad input
  // alone does not normally end here.
  if (U_FAILURE(status)) throw EEncodingError("The bytes cannot be decoded as " + name_);
  out.resize(static_cast<size_t>(n));
  return out;
}

TBytes TTextEncoding::GetBytes(std::u16string_view text) const {
  if (text.empty()) return TBytes();
  if (codePage_ == 65001) {
    std::string s = rtl::Utf16ToUtf8(text);
    return TBytes(s.begin(), s.end());
  }
  TConverter c = OpenConverter(name_);
  if (!c) throw EEncodingError("No mapping for the code page " + name_);
  // If the estimate were too small, ICU would report a buffer overflow, which counts as a failure
  // below, so the output is never silently cut.
  TBytes out(text.size() * 4 + 8);
  UErrorCode status = U_ZERO_ERROR;
  int32_t n = ucnv_fromUChars(c.get(), reinterpret_cast<char*>(out.data()), static_cast<int32_t>(out.size()),
                              reinterpret_cast<const UChar*>(text.data()), static_cast<int32_t>(text.size()),
                              &status);
  if (U_FAILURE(status)) throw EEncodingError("The text cannot be encoded as " + name_);
  out.resize(static_cast<size_t>(n));
  // ICU writes a byte-order mark for some Unicode forms; the bytes carry none.
  if (out.size() >= 2 && ((out[0] == 0xFF && out[1] == 0xFE) || (out[0] == 0xFE && out[1] == 0xFF)) &&
      (name_ == "UTF-16" || name_ == "UTF-32"))
    out.erase(out.begin(), out.begin() + 2);
  return out;
}

// ---------------------------------------------------------------- XML detection

bool IsXmlDeclWhiteSpace(char16_t c) { return c == 9 || c == 10 || c == 13 || c == 16 || c == 32; }

bool BytesStartWith(const TBytes& bytes, std::initializer_list<uint8_t> pattern) {
  if (bytes.size() < pattern.size()) return false;
  size_t i = 0;
  for (uint8_t b : pattern)
    if (bytes[i++] != b) return false;
  return true;
}

// The extra non-zero byte tells a UTF-16 mark from a longer pattern: FF FE 3C matches {FF, FE}, FF
// FE 00 does not. Input that ends right after the pattern does not match either.
bool BytesStartWithThenNonZero(const TBytes& bytes, std::initializer_list<uint8_t> pattern) {
  return BytesStartWith(bytes, pattern) && bytes.size() > pattern.size() && bytes[pattern.size()] != 0;
}

// Matches the pattern from the second byte on, after any non-zero first byte: 3C 00 00 00, a "<"
// in UTF-32LE, matches three zeros.
bool BytesFollowNonZeroByte(const TBytes& bytes, std::initializer_list<uint8_t> pattern) {
  if (bytes.size() < pattern.size() + 1 || bytes[0] == 0) return false;
  size_t i = 1;
  for (uint8_t b : pattern)
    if (bytes[i++] != b) return false;
  return true;
}

// The four-byte patterns must be tested before the two-byte ones: 3C 00 00 00 would otherwise pass
// the last UTF-16LE test. Tail is set for the little-endian forms only, where the zero bytes of an
// ASCII character follow its low byte.
TSniffedEncoding SniffXmlEncoding(const TBytes& bytes, const std::optional<TTextEncoding>& defaultEncoding) {
  auto r = [](std::optional<TTextEncoding> e, int32_t bom, int32_t tail) {
    return TSniffedEncoding{std::move(e), bom, tail};
  };
  // The default is used only for input this short; from 5 bytes on the result comes from the
  // bytes, with UTF-8 when no pattern fits.
  if (bytes.size() < 5) return r(defaultEncoding, 0, 0);
  if (BytesStartWith(bytes, {0x00, 0x00, 0xFE, 0xFF})) return r(TTextEncoding::Utf32BE(), 4, 0);
  if (BytesStartWith(bytes, {0xFF, 0xFE, 0x00, 0x00})) return r(TTextEncoding::Utf32LE(), 4, 3);
  if (BytesStartWithThenNonZero(bytes, {0xFE, 0xFF})) return r(TTextEncoding::Utf16BE(), 2, 0);
  if (BytesStartWithThenNonZero(bytes, {0xFF, 0xFE})) return r(TTextEncoding::Utf16LE(), 2, 1);
  if (BytesStartWith(bytes, {0xEF, 0xBB, 0xBF})) return r(TTextEncoding::Utf8(), 3, 0);
  if (BytesStartWithThenNonZero(bytes, {0x00, 0x00, 0x00})) return r(TTextEncoding::Utf32BE(), 0, 0);
  if (BytesFollowNonZeroByte(bytes, {0x00, 0x00, 0x00})) return r(TTextEncoding::Utf32LE(), 0, 3);
  if (bytes[0] == 0 && bytes[1] != 0) return r(TTextEncoding::Utf16BE(), 0, 0);
  if (bytes[0] != 0 && bytes[1] == 0) return r(TTextEncoding::Utf16LE(), 0, 1);
  return r(TTextEncoding::Utf8(), 0, 0);
}

// The tail completes the code unit whose low byte is the ">". In UTF-16LE a ">" at byte 10 gives
// 10 + 1 + 1 = 12, an exclusive end. On truncated input the result can exceed the size, so callers
// must clamp it.
int32_t FindXmlDeclarationEnd(const TBytes& bytes, int32_t tail) {
  for (size_t i = 1; i < bytes.size(); ++i)
    if (bytes[i] == 0x3E) return static_cast<int32_t>(i) + 1 + tail;
  return -1;
}

// The marks appear as little-endian units: the bytes FE FF read as 0xFFFE, and 00 00 FE FF as
// 0x0000, 0xFFFE. The two-unit forms come first because 0xFEFF alone also begins the UTF-32LE
// mark. Only the mark is removed; the remaining text is not decoded again.
void StripTextBom(std::u16string& text, std::optional<TTextEncoding>& defaultEncoding) {
  if (text.size() < 5) return;
  if (text[0] == 0x0000 && text[1] == 0xFFFE) {
    defaultEncoding = TTextEncoding::Utf32BE();
    text.erase(0, 2);
  } else if (text[0] == 0xFEFF && text[1] == 0x0000) {
    defaultEncoding = TTextEncoding::Utf32LE();
    text.erase(0, 2);
  } else if (text[0] == 0xFFFE) {
    defaultEncoding = TTextEncoding::Utf16BE();
    text.erase(0, 1);
  } else if (text[0] == 0xFEFF) {
    defaultEncoding = TTextEncoding::Utf16LE();
    text.erase(0, 1);
  }
}

namespace {
size_t SkipWhite(const std::u16string& t, size_t p) {
  while (p < t.size() && IsXmlDeclWhiteSpace(t[p])) ++p;
  return p;
}
size_t SkipToWhite(const std::u16string& t, size_t p) {
  while (p < t.size() && !IsXmlDeclWhiteSpace(t[p])) ++p;
  return p;
}
}  // namespace

// Scans for the word "encoding" after "<?xml", then expects "=" and a quoted value. Anything
// missing or malformed on the way ends with the default, which a mark in the text may have
// changed.
std::optional<TTextEncoding> ParseDeclaredEncoding(std::u16string& text,
                                                   const std::optional<TTextEncoding>& defaultEncoding) {
  std::optional<TTextEncoding> def = defaultEncoding;
  if (text.empty()) return def;
  StripTextBom(text, def);
  if (text.compare(0, 5, u"<?xml") != 0) return def;
  static constexpr std::u16string_view kWord = u"encoding";
  size_t pos = 5;
  size_t count = 0;
  while (true) {
    if (pos >= text.size()) return def;
    // pos starts at 5, so looking one unit back stays inside the text.
    if (text[pos - 1] == u'?' && text[pos] == u'>') return def;
    pos = SkipWhite(text, pos);
    if (pos >= text.size()) return def;
    if (text[pos] == kWord[count]) {
      ++count;
      ++pos;
      if (count == kWord.size()) break;
    } else {
      // A mismatch drops the partial match and jumps to the next whitespace. In <?xml
      // version="1.0" encoding="x"?> the "v" fails, the scan lands on the space after "1.0", and
      // the next word matches.
      count = 0;
      ++pos;
      pos = SkipToWhite(text, pos);
    }
  }
  pos = SkipWhite(text, pos);
  if (pos >= text.size() || text[pos] != u'=') return def;
  pos = SkipWhite(text, pos + 1);
  if (pos >= text.size() || (text[pos] != u'"' && text[pos] != u'\'')) return def;
  const size_t open = pos;
  // The value ends at the same kind of quote that opened it, so the other kind may occur inside.
  const size_t close = text.find(text[open], open + 1);
  if (close == std::u16string::npos) return def;
  const std::u16string value = text.substr(open + 1, close - open - 1);
  if (value.empty()) return def;
  std::optional<TTextEncoding> found = TTextEncoding::FromName(value);
  if (found) return found;
  // The right side is built in full before the assignment, so open and close still refer to the
  // old text; both quotes are kept.
  if (def) text = text.substr(0, open + 1) + EncodingWebName(def->CodePage()) + text.substr(close);
  return def;
}

// Combines the byte patterns with the declaration. The declaration is decoded into a local copy,
// so a name replaced there does not reach the caller's bytes.
TSniffedEncoding DetectXmlEncoding(const TBytes& bytes, const std::optional<TTextEncoding>& defaultEncoding) {
  TSniffedEncoding s = SniffXmlEncoding(bytes, defaultEncoding);
  int32_t end = FindXmlDeclarationEnd(bytes, s.Tail);
  if (end > 0 && s.Encoding) {
    // The tail may point past truncated input; clamping keeps the decoder inside the buffer.
    if (end > static_cast<int32_t>(bytes.size())) end = static_cast<int32_t>(bytes.size());
    if (end > s.BomLength) {
      std::u16string decl =
          s.Encoding->GetString(bytes.data() + s.BomLength, static_cast<size_t>(end - s.BomLength));
      // Passing the sniffed encoding as the default means a missing or unknown declaration leaves
      // the result as it was. BomLength is kept even when a declared name replaces UTF-8.
      std::optional<TTextEncoding> declared = ParseDeclaredEncoding(decl, s.Encoding);
      // The bytes already fix a 16- or 32-bit form (and its byte order); a declaration cannot
      // change that, only name the form the bytes show.
      if (declared && !s.Encoding->IsUtf16Or32()) s.Encoding = declared;
    }
  }
  return s;
}

}  // namespace workbook
