/*
 * Converts text between UTF-8 and UTF-16 and compares or changes case for ASCII letters alone.
 * DecodeUtf8Char judges one sequence; Utf8ToUtf16 and Utf8DecodeBlock both step by it but treat
 * bad input differently: the first writes U+FFFD and goes on, the second stops and returns false.
 * Utf16ToUtf8 runs the other way, from ReadCodePoint to AppendUtf8. Nothing is remembered between
 * calls, so a caller that decodes in blocks must put the unconsumed bytes in front of the next
 * block.
 */
#include "platform/rtl/unicode.h"

#include <cstdint>
#include <cstring>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace rtl {

Utf8Char DecodeUtf8Char(const uint8_t* in, size_t size, size_t i) {
  Utf8Char r;
  const uint8_t b = in[i];
  if (b < 0x80) {
    r.CodePoint = b;
    r.Valid = true;
    return r;
  }
  size_t len;
  char32_t cp;
  uint8_t lo = 0x80, hi = 0xBF;  // the range of the second byte
  // C0 and C1 could only start overlong forms and F5 to FF lie above U+10FFFF, so they end in the
  // last branch with the stray continuation bytes, as bad sequences of length 1.
  if (b >= 0xC2 && b <= 0xDF) {
    len = 2, cp = b & 0x1F;
  } else if (b >= 0xE0 && b <= 0xEF) {
    len = 3, cp = b & 0x0F;
    if (b == 0xE0) lo = 0xA0;  // overlong
    if (b == 0xED) hi = 0x9F;  // surrogates
  } else if (b >= 0xF0 && b <= 0xF4) {
    len = 4, cp = b & 0x07;
    if (b == 0xF0) lo = 0x90;  // overlong
    if (b == 0xF4) hi = 0x8F;  // above U+10FFFF
  } else {
    return r;
  }
  size_t k = 1;
  for (; k < len && i + k < size; ++k) {
    const uint8_t c = in[i + k];
    // Only the second byte has a narrowed range. E0 80 80 stops at k = 1, so its maximal part is
    // the single byte E0.
    if (c < (k == 1 ? lo : 0x80) || c > (k == 1 ? hi : 0xBF)) break;
    cp = (cp << 6) | (c & 0x3F);
  }
  if (k == len) {
    r.CodePoint = cp;
    r.Length = len;
    r.Valid = true;
    return r;
  }
  r.Length = k;
  if (i + k >= size) {
    r.Truncated = true;
  } else {
    // Bytes of the right form but out of range (an overlong or surrogate start) still keep the
    // sequence open until the input ends.
    size_t j = k;
    while (j < len && i + j < size && (in[i + j] & 0xC0) == 0x80) ++j;
    // ED A0 at the end of the input counts as truncated although its Length is 1; ED A0 80 is
    // complete and therefore plainly invalid.
    r.Truncated = j < len && i + j >= size;
  }
  return r;
}

std::u16string Utf8ToUtf16(std::string_view text, Utf8Replacement replacement) {
  std::u16string out;
  // Enough for the whole result: no byte yields more than one unit, and four bytes yield at most
  // two.
  out.reserve(text.size());
  const auto* in = reinterpret_cast<const uint8_t*>(text.data());
  const size_t n = text.size();
  for (size_t i = 0; i < n;) {
    if (in[i] < 0x80) {
      out.push_back(in[i++]);
      continue;
    }
    const Utf8Char c = DecodeUtf8Char(in, n, i);
    AppendCodePoint(out, c.CodePoint);
    // A bad sequence leaves CodePoint at U+FFFD, so only the step differs: E2 82 41 gives one
    // U+FFFD and "A" with MaximalPart, two and "A" with EachByte.
    i += c.Valid || replacement == Utf8Replacement::MaximalPart ? c.Length : 1;
  }
  return out;
}

// U+20AC takes the three-byte branch and becomes E2 82 AC.
void AppendUtf8(std::string& out, char32_t cp) {
  if (cp < 0x80) {
    out.push_back(static_cast<char>(cp));
  } else if (cp < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else if (cp < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  }
}

std::string Utf16ToUtf8(std::u16string_view in) {
  std::string out;
  out.reserve(in.size());
  // ReadCodePoint moves i itself, by two units for a pair.
  for (size_t i = 0; i < in.size();) AppendUtf8(out, ReadCodePoint(in, i));
  return out;
}

bool Utf8DecodeBlock(const uint8_t* in, size_t size, char16_t* out, size_t& consumed, size_t& produced) {
  size_t i = 0, o = 0;
  while (i < size) {
    // Fast path for ASCII runs: sixteen bytes at a time where the processor widens them in one step,
    // then eight.
#if defined(__SSE2__)
    while (i + 16 <= size) {
      const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + i));
      // The mask holds the top bit of each byte, so nonzero means a non-ASCII byte among the
      // sixteen; the loops below take the ASCII bytes before it.
      if (_mm_movemask_epi8(bytes) != 0) break;
      const __m128i zero = _mm_setzero_si128();
      _mm_storeu_si128(reinterpret_cast<__m128i*>(out + o), _mm_unpacklo_epi8(bytes, zero));
      _mm_storeu_si128(reinterpret_cast<__m128i*>(out + o + 8), _mm_unpackhi_epi8(bytes, zero));
      i += 16;
      o += 16;
    }
#endif
    while (i + 8 <= size) {
      // memcpy because in + i need not be aligned for a 64-bit read.
      uint64_t word;
      std::memcpy(&word, in + i, 8);
      if (word & 0x8080808080808080ull) break;
      for (int k = 0; k < 8; ++k) out[o + k] = in[i + k];
      i += 8;
      o += 8;
    }
    while (i < size && in[i] < 0x80) out[o++] = in[i++];
    if (i >= size) break;
    const Utf8Char c = DecodeUtf8Char(in, size, i);
    if (!c.Valid) {
      // An open sequence at the end is no error: the result is true with consumed < size.
      if (c.Truncated) break;
      consumed = i;
      produced = o;
      return false;
    }
    char32_t cp = c.CodePoint;
    if (cp >= 0x10000) {
      cp -= 0x10000;
      // U+1F600 leaves 0xF600 after the subtraction and becomes D83D DE00.
      out[o++] = static_cast<char16_t>(0xD800 + (cp >> 10));
      out[o++] = static_cast<char16_t>(0xDC00 + (cp & 0x3FF));
    } else {
      out[o++] = static_cast<char16_t>(cp);
    }
    i += c.Length;
  }
  consumed = i;
  produced = o;
  return true;
}

std::u16string UpperCaseAscii(std::u16string_view s) {
  std::u16string r(s);
  for (auto& c : r)
    if (c >= u'a' && c <= u'z') c = static_cast<char16_t>(c - 32);
  return r;
}

std::u16string LowerCaseAscii(std::u16string_view s) {
  std::u16string r(s);
  for (auto& c : r)
    if (c >= u'A' && c <= u'Z') c = static_cast<char16_t>(c + 32);
  return r;
}

// Folds unit by unit without building copies; letters outside ASCII must match exactly.
bool SameTextAscii(std::u16string_view a, std::u16string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    char16_t x = a[i], y = b[i];
    if (x >= u'a' && x <= u'z') x = static_cast<char16_t>(x - 32);
    if (y >= u'a' && y <= u'z') y = static_cast<char16_t>(y - 32);
    if (x != y) return false;
  }
  return true;
}

}  // namespace rtl
