// The character decoder over the engine's byte streams: the stream as the decoder's byte source, and
// the text reader for the import of delimited and fixed-width text files.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "platform/xml/xml_stream_reader.h"
#include "workbook/foundations/streams.h"
#include "workbook/foundations/text_encoding.h"

namespace workbook {

// A stream read from its current position; the stream must outlive the source.
class TStreamByteSource : public xml::TByteSource {
 public:
  explicit TStreamByteSource(TStream& stream) : stream_(stream) {}
  int64_t Read(void* buffer, int64_t count) override { return stream_.Read(buffer, count); }
  int64_t Remaining() override { return stream_.GetSize() - stream_.GetPosition(); }

 private:
  TStream& stream_;
};

// A text reader over the decoder for the import of delimited and fixed-width text files.
class TVadiDazStreamReader {
 public:
  TVadiDazStreamReader(TStream& stream, int32_t codePage, bool detectBom);
  TVadiDazStreamReader(TStream& stream, const TTextEncoding& encoding, bool detectBom);
  void Close() { reader_.reset(); }
  int32_t Peek();  // -1 at the end
  int32_t Read();  // -1 at the end
  std::u16string ReadLine();
  // Not provided: "Method not implemented.".
  int32_t ReadBuffer(char16_t* buffer, int32_t index, int32_t count);
  int32_t ReadBlock(char16_t* buffer, int32_t index, int32_t count);
  std::u16string ReadToEnd();
  void Rewind();

 private:
  std::unique_ptr<TStreamByteSource> source_;
  std::unique_ptr<xml::TXmlStreamReader> reader_;
};

}  // namespace workbook
