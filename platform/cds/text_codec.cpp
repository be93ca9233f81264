#include "platform/cds/text_codec.h"

#include "platform/rtl/byte_reader.h"
#include "platform/rtl/unicode.h"

namespace cds::codec {

void AppendAnsi(std::u16string& out, const uint8_t* p, size_t n) {
  size_t i = 0;
  while (i < n && p[i] < 0x80) ++i;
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
  for (size_t i = 0; i < s.size();) {
    const char32_t c = rtl::ReadCodePoint(s, i);
    if (c < 0x80) {
      out.push_back(static_cast<uint8_t>(c));
      continue;
    }
    if (c < 0x800) {
      out.push_back(static_cast<uint8_t>(0xC0 | (c >> 6)));
    } else if (c < 0x10000) {
      out.push_back(static_cast<uint8_t>(0xE0 | (c >> 12)));
      out.push_back(static_cast<uint8_t>(0x80 | ((c >> 6) & 0x3F)));
    } else {
      out.push_back(static_cast<uint8_t>(0xF0 | (c >> 18)));
      out.push_back(static_cast<uint8_t>(0x80 | ((c >> 12) & 0x3F)));
      out.push_back(static_cast<uint8_t>(0x80 | ((c >> 6) & 0x3F)));
    }
    out.push_back(static_cast<uint8_t>(0x80 | (c & 0x3F)));
  }
}

size_t Utf8Length(std::u16string_view s) {
  size_t n = 0;
  for (size_t i = 0; i < s.size();) n += rtl::Utf8Length(rtl::ReadCodePoint(s, i));
  return n;
}

}  // namespace cds::codec
