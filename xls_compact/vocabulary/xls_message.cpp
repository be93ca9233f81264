/*
 * Builds the engine's error texts from a format and its arguments, throws them as UTF-8
 * exceptions, and translates cell error codes to texts and back. FormatMessage takes arguments
 * strictly in order, one per placeholder.
 */
#include "xls_compact/vocabulary/xls_message.h"

#include <vector>

#include "platform/rtl/unicode.h"

namespace xls_compact {

namespace {

std::u16string ToDecimal(int64_t v) {
  std::u16string digits;
  // Negating in unsigned arithmetic also handles the lowest int64_t, whose magnitude has no signed
  // form.
  uint64_t u = v < 0 ? 0 - static_cast<uint64_t>(v) : static_cast<uint64_t>(v);
  // The loop body runs once even for zero, giving "0" and not an empty text.
  do {
    digits.insert(digits.begin(), static_cast<char16_t>(u'0' + u % 10));
    u /= 10;
  } while (u != 0);
  if (v < 0) digits.insert(digits.begin(), u'-');
  return digits;
}

std::u16string ToHex(int64_t v) {
  // Negative values show their 32-bit two's complement form, as a 32-bit integer would.
  uint64_t u = v < 0 ? static_cast<uint32_t>(v) : static_cast<uint64_t>(v);
  static constexpr char16_t kDigits[] = u"0123456789ABCDEF";
  std::u16string digits;
  do {
    digits.insert(digits.begin(), kDigits[u & 0xF]);
    u >>= 4;
  } while (u != 0);
  return digits;
}

}  // namespace

std::u16string FormatMessage(std::u16string_view format, std::initializer_list<FmtArg> args) {
  std::u16string out;
  out.reserve(format.size() + 16);
  auto next = args.begin();
  for (size_t i = 0; i < format.size(); ++i) {
    char16_t c = format[i];
    if (c != u'%') {
      out += c;
      continue;
    }
    size_t j = i + 1;
    if (j < format.size() && format[j] == u'%') {
      out += u'%';
      i = j;
      continue;
    }
    size_t width = 0;
    while (j < format.size() && format[j] >= u'0' && format[j] <= u'9') {
      width = width * 10 + static_cast<size_t>(format[j] - u'0');
      // Capping at every digit keeps a long run of digits from overflowing width.
      if (width > 64) width = 64;
      ++j;
    }
    if (j >= format.size()) {  // a lone '%' at the end stays as it is
      out.append(format.substr(i));
      break;
    }
    char16_t kind = format[j];
    // For an unknown kind only the "%" is copied and i stays put, so the following characters come
    // out as plain text.
    if (kind != u'd' && kind != u's' && kind != u'x') {
      out += c;
      continue;
    }
    i = j;
    std::u16string piece;
    // A missing argument is still padded to the width: "%4d" then gives four spaces.
    if (next != args.end()) {
      const FmtArg& a = *next++;
      if (kind == u's')
        piece = a.IsText() ? std::u16string(a.Text()) : ToDecimal(a.Num());
      else if (a.IsText())
        piece = std::u16string(a.Text());
      else
        piece = kind == u'd' ? ToDecimal(a.Num()) : ToHex(a.Num());
    }
    // Padding uses spaces, so "0x%2x" with 5 gives "0x 5".
    if (piece.size() < width) out.append(width - piece.size(), u' ');
    out += piece;
  }
  return out;
}

void RaiseMessage(std::u16string_view format, std::initializer_list<FmtArg> args) {
  throw rtl::Exception(rtl::Utf16ToUtf8(FormatMessage(format, args)));
}

std::u16string_view ErrorCodeToText(uint8_t code) {
  // Both tables share one index, so their entries must stay paired and the 7 must match their
  // length.
  for (size_t i = 0; i < 7; ++i)
    if (ErrorCodeValues[i] == code) return ErrorCodeTexts[i];
  return {};
}

int ErrorTextToCode(std::u16string_view text) {
  for (size_t i = 0; i < 7; ++i)
    if (ErrorCodeTexts[i] == text) return ErrorCodeValues[i];
  return -1;
}

}  // namespace xls_compact
