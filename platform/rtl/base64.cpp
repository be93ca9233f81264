/*
 * Turns bytes into base64 text and back. Encoding takes three bytes at a time and pads the rest.
 * Both decoding overloads share one template, which skips blanks, gathers symbols into groups of
 * four and hands its result over only once the whole text is accepted.
 */
#include "platform/rtl/base64.h"

namespace rtl {

namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

int SymbolValue(char32_t c) {
  if (c >= 'A' && c <= 'Z') return static_cast<int>(c - 'A');
  if (c >= 'a' && c <= 'z') return static_cast<int>(c - 'a') + 26;
  if (c >= '0' && c <= '9') return static_cast<int>(c - '0') + 52;
  if (c == '+') return 62;
  if (c == '/') return 63;
  return -1;
}

bool IsBlank(char32_t c) { return c == '\t' || c == '\n' || c == '\r' || c == ' '; }

// Collects symbols in sym, with k counting those of the open group. "TWFu" has the values 19, 22,
// 5, 46 and gives the bytes 77, 97, 110 ("Man").
template <class Char>
bool Decode(std::basic_string_view<Char> text, std::vector<uint8_t>& out, Base64Padding padding) {
  std::vector<uint8_t> r;
  r.reserve(text.size() / 4 * 3 + 4);
  int sym[4];
  int k = 0;
  size_t i = 0;
  size_t pads = 0;
  for (; i < text.size(); ++i) {
    // Goes through the unsigned type so that a char above 0x7F is not sign-extended.
    const char32_t c = static_cast<std::make_unsigned_t<Char>>(text[i]);
    if (IsBlank(c)) continue;
    if (c == '=') {
      if (k < 2) return false;  // "=" in the first or second place of a group
      pads = 1;
      ++i;
      break;
    }
    const int v = SymbolValue(c);
    if (v < 0) return false;
    sym[k++] = v;
    if (k == 4) {
      r.push_back(static_cast<uint8_t>((sym[0] << 2) | (sym[1] >> 4)));
      r.push_back(static_cast<uint8_t>(((sym[1] & 15) << 4) | (sym[2] >> 2)));
      r.push_back(static_cast<uint8_t>(((sym[2] & 3) << 6) | sym[3]));
      k = 0;
    }
  }
  // An open group of two symbols holds one byte and one of three holds two. A single symbol holds
  // too few bits and adds nothing in lenient mode.
  if (k >= 2) r.push_back(static_cast<uint8_t>((sym[0] << 2) | (sym[1] >> 4)));
  if (k >= 3) r.push_back(static_cast<uint8_t>(((sym[1] & 15) << 4) | (sym[2] >> 2)));
  // What follows the first "=".
  for (; i < text.size(); ++i) {
    const char32_t c = static_cast<std::make_unsigned_t<Char>>(text[i]);
    if (IsBlank(c)) continue;
    if (c == '=') {
      ++pads;
    } else if (padding == Base64Padding::Strict || SymbolValue(c) < 0) {
      return false;
    }
  }
  // k still counts the symbols of the last group: "QQ==" gives 2 + 2 and passes, "QQ=" gives 3 and
  // is refused. The test on pads stops "QQ======", whose sum also divides by four.
  if (padding == Base64Padding::Strict && ((k + pads) % 4 != 0 || pads > 2)) return false;
  out = std::move(r);
  return true;
}

}  // namespace

std::string Base64Encode(std::span<const uint8_t> b, bool lineBreaks) {
  std::string w;
  const size_t n = b.size();
  // A line of 76 characters is 19 groups, or 57 input bytes.
  w.reserve(n / 3 * 4 + 8 + (lineBreaks ? n / 57 * 2 : 0));
  size_t i = 0;
  int groups = 0;
  for (; i + 3 <= n; i += 3) {
    const uint32_t v = (uint32_t{b[i]} << 16) | (uint32_t{b[i + 1]} << 8) | b[i + 2];
    w.push_back(kAlphabet[(v >> 18) & 63]);
    w.push_back(kAlphabet[(v >> 12) & 63]);
    w.push_back(kAlphabet[(v >> 6) & 63]);
    w.push_back(kAlphabet[v & 63]);
    if (lineBreaks && ++groups == 19) {
      w += "\r\n";
      groups = 0;
    }
  }
  // Missing low bits are zero: the single byte "M" becomes "TQ==".
  if (n - i == 2) {
    const uint32_t v = (uint32_t{b[i]} << 16) | (uint32_t{b[i + 1]} << 8);
    w.push_back(kAlphabet[(v >> 18) & 63]);
    w.push_back(kAlphabet[(v >> 12) & 63]);
    w.push_back(kAlphabet[(v >> 6) & 63]);
    w.push_back('=');
  } else if (n - i == 1) {
    const uint32_t v = uint32_t{b[i]} << 16;
    w.push_back(kAlphabet[(v >> 18) & 63]);
    w.push_back(kAlphabet[(v >> 12) & 63]);
    w += "==";
  }
  return w;
}

bool TryBase64Decode(std::string_view text, std::vector<uint8_t>& bytes, Base64Padding padding) {
  return Decode(text, bytes, padding);
}

bool TryBase64Decode(std::u16string_view text, std::vector<uint8_t>& bytes, Base64Padding padding) {
  return Decode(text, bytes, padding);
}

}  // namespace rtl
