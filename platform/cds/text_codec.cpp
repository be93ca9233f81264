/*
 * Converts between the 8-bit or UTF-16LE bytes of data packets and UTF-16 text. The Append
 * functions add to the end of the caller's buffer, so a reused buffer has to be cleared first.
 */
#include "platform/cds/text_codec.h"

#include "platform/rtl/byte_reader.h"
#include "platform/rtl/unicode.h"

namespace cds::codec {

void AppendAnsi(std::u16string& out, const uint8_t* p, size_t n) {
  size_t i = 0;
  while (i < n && p[i] < 0x80) ++i;
  // ASCII reads the same in UTF-8 and Latin-1, so it is widened directly; empty input also ends
  // here.
  if (i == n) {
    size_t base = out.size();
    out.resize(base + n);
    for (size_t k = 0; k < n; ++k) out[base + k] = p[k];
    return;
  }
  // Validate first, so a Latin-1 text is not half decoded.
  bool valid = true;
  for (size_t k = i; k < n;) {
    const rtl::Utf8Char c = rtl::DecodeUtf8Char(p, n, k);
    if (!c.Valid) {
      valid = false;
      break;
    }
    k += c.Length;
  }
  // One bad sequence turns the whole text to Latin-1: C3 A9 gives one character, but C3 A9 FF
  // gives three.
  if (!valid) {
    for (size_t k = 0; k < n; ++k) out.push_back(p[k]);
    return;
  }
  for (size_t k = 0; k < n;) {
    const rtl::Utf8Char c = rtl::DecodeUtf8Char(p, n, k);
    rtl::AppendCodePoint(out, c.CodePoint);
    k += c.Length;
  }
}

void AppendUtf16Le(std::u16string& out, const uint8_t* p, size_t n) {
  size_t base = out.size(), m = n / 2;
  out.resize(base + m);
  for (size_t k = 0; k < m; ++k) out[base + k] = rtl::LoadLE<char16_t>(p + 2 * k);
}

void AppendUtf8(std::vector<uint8_t>& out, std::u16string_view s) {
  const std::string bytes = rtl::Utf16ToUtf8(s);
  out.insert(out.end(), bytes.begin(), bytes.end());
}

size_t Utf8Length(std::u16string_view s) {
  size_t n = 0;
  for (size_t i = 0; i < s.size();) n += rtl::Utf8Length(rtl::ReadCodePoint(s, i));
  return n;
}

}  // namespace cds::codec
