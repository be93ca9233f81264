/*
 * Converts between UTF-8 and UTF-16 by hand. Both decoders rest on DecodeOne, which judges a
 * single character, and differ in what they do with a bad one: the lenient one substitutes and
 * goes on, the block one stops and reports how far it came.
 */
#include "workbook/foundations/utf.h"

#include <cstring>

namespace workbook {

std::string Utf16ToUtf8(std::u16string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    uint32_t c = text[i];
    if (c >= 0xD800 && c <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF) {
      // Each surrogate carries ten bits of the value above 0x10000: D83D DE00 gives 0x10000 +
      // 0xF400 + 0x200 = 0x1F600.
      c = 0x10000 + ((c - 0xD800) << 10) + (text[i + 1] - 0xDC00);
      ++i;
    } else if (c >= 0xD800 && c <= 0xDFFF) {
      c = 0xFFFD;
    }
    if (c < 0x80) {
      out += static_cast<char>(c);
    } else if (c < 0x800) {
      out += static_cast<char>(0xC0 | (c >> 6));
      out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
      out += static_cast<char>(0xE0 | (c >> 12));
      out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
      out += static_cast<char>(0xF0 | (c >> 18));
      out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
      out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (c & 0x3F));
    }
  }
  return out;
}

namespace {

// Decodes one character at in[i]; returns its length, 0 when incomplete at the end, -1 when invalid.
inline int DecodeOne(const uint8_t* in, size_t size, size_t i, uint32_t& cp) {
  uint8_t b = in[i];
  int len;
  uint32_t min;
  if (b < 0x80) {
    cp = b;
    return 1;
  } else if (b >= 0xC2 && b <= 0xDF) {
    len = 2;
    cp = b & 0x1F;
    min = 0x80;
  } else if (b >= 0xE0 && b <= 0xEF) {
    len = 3;
    cp = b & 0x0F;
    min = 0x800;
  } else if (b >= 0xF0 && b <= 0xF4) {
    len = 4;
    cp = b & 0x07;
    min = 0x10000;
  } else {
    // Continuation bytes, C0 and C1 (which could only start overlong forms) and bytes above F4
    // cannot begin a character.
    return -1;
  }
  for (int k = 1; k < len; ++k) {
    // Reports an incomplete character only if the bytes present fit so far; a wrong one before the
    // end gives -1.
    if (i + static_cast<size_t>(k) >= size) return 0;
    uint8_t c = in[i + static_cast<size_t>(k)];
    if ((c & 0xC0) != 0x80) return -1;
    cp = (cp << 6) | (c & 0x3F);
  }
  // The minimum for the length rejects overlong forms: E0 80 80 decodes to 0, below 0x800.
  if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return -1;
  return len;
}

}  // namespace

bool Utf8DecodeBlock(const uint8_t* in, size_t size, char16_t* out, size_t& consumed, size_t& produced) {
  size_t i = 0, o = 0;
  while (i < size) {
    // Fast path for ASCII runs, eight bytes at a time.
    while (i + 8 <= size) {
      uint64_t word;
      std::memcpy(&word, in + i, 8);
      // A set top bit in any of the eight bytes means non-ASCII; the loop below then copies up to
      // that byte.
      if (word & 0x8080808080808080ull) break;
      for (int k = 0; k < 8; ++k) out[o + k] = in[i + k];
      i += 8;
      o += 8;
    }
    while (i < size && in[i] < 0x80) out[o++] = in[i++];
    if (i >= size) break;
    uint32_t cp;
    int len = DecodeOne(in, size, i, cp);
    if (len < 0) {
      consumed = i;
      produced = o;
      return false;
    }
    // Still a success: consumed stays at the start of the cut character, so the caller can supply
    // those bytes again with the next block.
    if (len == 0) break;
    if (cp >= 0x10000) {
      cp -= 0x10000;
      out[o++] = static_cast<char16_t>(0xD800 + (cp >> 10));
      out[o++] = static_cast<char16_t>(0xDC00 + (cp & 0x3FF));
    } else {
      out[o++] = static_cast<char16_t>(cp);
    }
    i += static_cast<size_t>(len);
  }
  consumed = i;
  produced = o;
  return true;
}

std::u16string Utf8ToUtf16Lenient(std::string_view text) {
  std::u16string out;
  out.reserve(text.size());
  const uint8_t* in = reinterpret_cast<const uint8_t*>(text.data());
  size_t i = 0;
  while (i < text.size()) {
    uint32_t cp;
    int len = DecodeOne(in, text.size(), i, cp);
    // Advances one byte only, so a cut sequence such as E2 82 gives two U+FFFD.
    if (len <= 0) {
      out += u'\uFFFD';
      ++i;
      continue;
    }
    AppendCodePoint(out, cp);
    i += static_cast<size_t>(len);
  }
  return out;
}

void AppendCodePoint(std::u16string& out, uint32_t cp) {
  if (cp >= 0x10000) {
    cp -= 0x10000;
    out += static_cast<char16_t>(0xD800 + (cp >> 10));
    out += static_cast<char16_t>(0xDC00 + (cp & 0x3FF));
  } else {
    out += static_cast<char16_t>(cp);
  }
}

}  // namespace workbook
