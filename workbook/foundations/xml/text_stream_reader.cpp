/*
 * Reads text files character by character or line by line, by passing calls on to the XML stream
 * decoder over a byte source made from the stream. Once Close has dropped the decoder, Peek and
 * Read report the end and ReadLine gives an empty string.
 */
#include "workbook/foundations/xml/text_stream_reader.h"

#include "platform/rtl/errors.h"

namespace workbook {

namespace {
[[noreturn]] void Fail(const char* message) { throw rtl::Exception(message); }

// UTF-8 and UTF-16 are decoded by their code pages, any other encoding through its converter.
std::string ConverterName(const TTextEncoding& encoding) {
  // 1200 and 1201 are UTF-16 little and big endian, 65001 is UTF-8.
  const int32_t cp = encoding.CodePage();
  return cp == 1200 || cp == 1201 || cp == 65001 ? std::string() : encoding.Name();
}
}  // namespace

// The decoder is built on *source_, so source_ must stay declared before reader_: it is then built
// first and destroyed last.
TVadiDazStreamReader::TVadiDazStreamReader(TStream& stream, int32_t codePage, bool detectBom)
    : source_(std::make_unique<TStreamByteSource>(stream)),
      reader_(std::make_unique<xml::TXmlStreamReader>(*source_, codePage, detectBom)) {}

TVadiDazStreamReader::TVadiDazStreamReader(TStream& stream, const TTextEncoding& encoding, bool detectBom)
    : source_(std::make_unique<TStreamByteSource>(stream)),
      reader_(std::make_unique<xml::TXmlStreamReader>(*source_, encoding.CodePage(), ConverterName(encoding),
                                                      detectBom)) {}

int32_t TVadiDazStreamReader::Peek() {
  // -1 lies outside the range of a UTF-16 unit, so it cannot be mistaken for a character.
  if (!reader_ || reader_->Eof()) return -1;
  return reader_->PeekChar();
}

int32_t TVadiDazStreamReader::Read() {
  if (!reader_ || reader_->Eof()) return -1;
  return reader_->ReadCharUnchecked();
}

std::u16string TVadiDazStreamReader::ReadLine() { return reader_ ? reader_->ReadLine() : std::u16string(); }

int32_t TVadiDazStreamReader::ReadBuffer(char16_t*, int32_t, int32_t) { Fail("Method not implemented."); }
int32_t TVadiDazStreamReader::ReadBlock(char16_t*, int32_t, int32_t) { Fail("Method not implemented."); }
std::u16string TVadiDazStreamReader::ReadToEnd() { Fail("Method not implemented."); }
void TVadiDazStreamReader::Rewind() { Fail("Method not implemented."); }

}  // namespace workbook
