/*
 * Decodes the strings in old records, either through the file's code page or, where there is none,
 * as BIFF8 unicode strings. ReadOldString reads the character count, has OldTextBytes turn it into
 * a byte length, checks that length against the body and only then calls DecodeOldText, which does
 * no bounds check of its own. The code page comes from a CODEPAGE number, a font character set or
 * the default.
 */
#include "workbook/biff8/loaders/old_text.h"

#include "workbook/foundations/xls_adapter_errors.h"

namespace workbook {

void TOldBody::Require(size_t offset, size_t count) const {
  // Has compares count with the bytes left after offset instead of adding the two, so a huge value
  // cannot wrap round and pass.
  if (!Has(offset, count)) RaiseXlsAdapterError(TXlsAdapterError::ErrorReadingRecords);
}

TTextEncoding CodePageOfRecord(uint16_t value) {
  switch (value) {
    case 367:
      return TTextEncoding::FromCodePage(20127);
    case 1200:
      return TTextEncoding::Utf16LE();
    case 0x8000: {
      std::optional<TTextEncoding> mac = TTextEncoding::FromName(u"macintosh");
      if (!mac) throw EEncodingError("No mapping for the code page 10000");
      return *mac;
    }
    case 0x8001:
      return DefaultOldCodePage();
    default:
      return TTextEncoding::FromCodePage(value);
  }
}

TTextEncoding DefaultOldCodePage() { return TTextEncoding::FromCodePage(1252); }

std::optional<int32_t> CodePageOfCharset(int32_t charset) {
  switch (charset) {
    case 128:
      return 932;
    case 129:
      return 949;
    case 134:
      return 936;
    case 136:
      return 950;
    case 161:
      return 1253;
    case 162:
      return 1254;
    case 177:
      return 1255;
    case 178:
      return 1256;
    case 186:
      return 1257;
    case 204:
      return 1251;
    case 238:
      return 1250;
    default:
      return std::nullopt;
  }
}

size_t OldTextBytes(size_t count, const TOldCodePage& codePage) {
  // Five characters take 10 bytes in code page 1200 and 5 in the others, so a double-byte page
  // such as 932 has its count taken as bytes.
  return codePage && codePage->CodePage() == 1200 ? count * 2 : count;
}

std::u16string DecodeOldText(const uint8_t* data, size_t count, const TOldCodePage& codePage) {
  if (count == 0) return {};
  if (!codePage) {
    std::u16string text;
    for (size_t i = 0; i < count; ++i) text.push_back(data[i]);
    return text;
  }
  return codePage->GetString(data, OldTextBytes(count, codePage));
}

std::u16string ReadOldString(const TOldBody& body, size_t offset, int32_t countWidth,
                             const TOldCodePage& codePage, size_t* end) {
  // countWidth must be 1 or 2: any value but 1 reads two bytes here, while the offset advances by
  // countWidth itself.
  const size_t count = countWidth == 1 ? body.U8(offset) : body.U16(offset);
  size_t at = offset + static_cast<size_t>(countWidth);
  std::u16string text;
  if (codePage) {
    const size_t bytes = OldTextBytes(count, codePage);
    body.Require(at, bytes);
    text = DecodeOldText(body.Data() + at, count, codePage);
    at += bytes;
  } else {
    // A BIFF8 unicode string: option byte, then 8-bit or UTF-16 characters (rich text and phonetic
    // blocks are not read by the callers of the older formats).
    if (count == 0 && !body.Has(at, 1)) {
      // An empty string may end the body without its option byte; if a byte does follow the zero
      // count, it is consumed as the option byte.
      if (end) *end = at;
      return {};
    }
    const uint8_t options = body.U8(at++);
    const bool wide = (options & 0x01) != 0;
    body.Require(at, count * (wide ? 2 : 1));
    for (size_t i = 0; i < count; ++i) {
      text.push_back(wide ? static_cast<char16_t>(body.U16(at)) : static_cast<char16_t>(body.U8(at)));
      at += wide ? 2 : 1;
    }
  }
  if (end) *end = at;
  return text;
}

}  // namespace workbook
