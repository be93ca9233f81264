#include "platform/cds/text_codec.h"

#include "platform/rtl/unicode.h"

namespace cds::codec {

namespace {

// Length of the valid UTF-8 sequence at p (1..4), 0 when invalid.
size_t Utf8Seq(const uint8_t* p, size_t n, uint32_t& cp) {
  uint8_t b = p[0];
  if (b < 0x80) return cp = b, 1;
  size_t len;
  uint32_t min;
  if ((b & 0xE0) == 0xC0)
    len = 2, cp = b & 0x1F, min = 0x80;
  else if ((b & 0xF0) == 0xE0)
    len = 3, cp = b & 0x0F, min = 0x800;
  else if ((b & 0xF8) == 0xF0)
    len = 4, cp = b & 0x07, min = 0x10000;
  else
    return 0;
  if (len > n) return 0;
  for (size_t k = 1; k < len; ++k) {
    if ((p[k] & 0xC0) != 0x80) return 0;
    cp = (cp << 6) | (p[k] & 0x3F);
  }
  if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0;
  return len;
}

}  // namespace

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
    uint32_t cp;
    size_t len = Utf8Seq(p + k, n - k, cp);
    if (!len) {
      valid = false;
      break;
    }
    k += len;
  }
  if (!valid) {
    for (size_t k = 0; k < n; ++k) out.push_back(p[k]);
    return;
  }
  for (size_t k = 0; k < n;) {
    uint32_t cp;
    k += Utf8Seq(p + k, n - k, cp);
    rtl::AppendCodePoint(out, cp);
  }
}

void AppendUtf16Le(std::u16string& out, const uint8_t* p, size_t n) {
  size_t base = out.size(), m = n / 2;
  out.resize(base + m);
  for (size_t k = 0; k < m; ++k) out[base + k] = static_cast<char16_t>(p[2 * k] | (p[2 * k + 1] << 8));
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
  for (size_t i = 0; i < s.size(); ++i) {
    char16_t c = s[i];
    if (c < 0x80)
      n += 1;
    else if (c < 0x800)
      n += 2;
    else if (c >= 0xD800 && c <= 0xDBFF && i + 1 < s.size() && s[i + 1] >= 0xDC00 && s[i + 1] <= 0xDFFF)
      n += 4, ++i;
    else
      n += 3;
  }
  return n;
}

}  // namespace cds::codec
