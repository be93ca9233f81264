#include "workbook/drawingml/stream_read_write.h"

#include "platform/rtl/unicode.h"
#include "workbook/foundations/messages.h"
#include "workbook/foundations/platform_errors.h"

namespace workbook {

void StreamReadWriteBytes(TStream& stream, std::vector<uint8_t>& bytes, int64_t offset, int64_t count,
                          bool write) {
  if (count < 0 || offset < 0 || static_cast<uint64_t>(offset) > bytes.size() ||
      static_cast<uint64_t>(count) > bytes.size() - static_cast<uint64_t>(offset))
    RaiseRangeError();
  uint8_t* p = bytes.data() + offset;
  if (write) {
    StreamWriteFully(stream, p, count);
    return;
  }
  // A short read is followed by further reads; an end of stream with bytes still missing is an error,
  // never a partly filled buffer.
  while (count > 0) {
    int64_t n = stream.Read(p, count);
    if (n <= 0)
      throw EReadError(rtl::Utf16ToUtf8(
          FormatErrorMessage(TCoreError::EndOfStreamReached, {static_cast<int64_t>(count)})));
    p += n;
    count -= n;
  }
}

}  // namespace workbook
