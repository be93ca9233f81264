/*
 * Implements reading, writing and seeking for the memory and file streams, and builds exact-count
 * transfers on top of them. Both memory streams share one pair of helpers that take the position
 * by reference, so they treat the end of the data alike, while the file stream leaves its position
 * to the descriptor. A single Read may give less than asked, so the loops at the end repeat it and
 * turn a call without progress into an exception.
 */
#include "workbook/foundations/streams.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <map>
#include <mutex>

#include "platform/rtl/errors.h"
#include "platform/rtl/unicode.h"
#include "workbook/foundations/messages.h"
#include "workbook/foundations/platform_errors.h"
#include "workbook/foundations/text_utils.h"

namespace workbook {

namespace {
int64_t NewPosition(int64_t current, int64_t size, int64_t offset, TSeekOrigin origin) {
  switch (origin) {
    case TSeekOrigin::Begin:
      return offset;
    case TSeekOrigin::Current:
      return current + offset;
    case TSeekOrigin::End:
      return size + offset;
  }
  return current;
}

// Reads from bytes in memory at pos, which moves on.
int64_t ReadFromMemory(const uint8_t* data, int64_t size, int64_t& pos, void* buffer, int64_t count) {
  // Seeking may leave pos beyond size; without this test size - pos would be negative and become a
  // huge length in memcpy.
  if (count <= 0 || pos >= size) return 0;
  // With size 10 and pos 8, a request for 5 copies 2 bytes; the next call returns 0.
  const int64_t n = std::min(count, size - pos);
  std::memcpy(buffer, data + pos, static_cast<size_t>(n));
  pos += n;
  return n;
}

// Seeks in memory: a position before the start becomes 0; one past the end is kept.
int64_t SeekInMemory(int64_t& pos, int64_t size, int64_t offset, TSeekOrigin origin) {
  const int64_t p = NewPosition(pos, size, offset, origin);
  pos = p < 0 ? 0 : p;
  return pos;
}
}  // namespace

int64_t TMemoryStream::Read(void* buffer, int64_t count) {
  return ReadFromMemory(data_.data(), GetSize(), pos_, buffer, count);
}

int64_t TMemoryStream::Write(const void* buffer, int64_t count) {
  if (count <= 0) return 0;
  // After a seek past the end, resize fills the gap with zeros: size 4, position 6 and 2 bytes
  // written give 8 bytes, of which 4 and 5 are zero.
  if (pos_ + count > GetSize()) data_.resize(static_cast<size_t>(pos_ + count));
  std::memcpy(data_.data() + pos_, buffer, static_cast<size_t>(count));
  pos_ += count;
  return count;
}

int64_t TMemoryStream::Seek(int64_t offset, TSeekOrigin origin) {
  return SeekInMemory(pos_, GetSize(), offset, origin);
}

void TMemoryStream::SetSize(int64_t size) {
  data_.resize(static_cast<size_t>(size < 0 ? 0 : size));
  if (pos_ > GetSize()) pos_ = GetSize();
}

int64_t TReadOnlyMemoryStream::Read(void* buffer, int64_t count) {
  return ReadFromMemory(data_, GetSize(), pos_, buffer, count);
}

int64_t TReadOnlyMemoryStream::Seek(int64_t offset, TSeekOrigin origin) {
  return SeekInMemory(pos_, GetSize(), offset, origin);
}

TFileReadStream::TFileReadStream(const std::string& path) {
  fd_ = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd_ < 0) throw rtl::EFileError("Cannot open file \"" + path + "\": " + std::strerror(errno));
}

TFileReadStream::~TFileReadStream() {
  if (fd_ >= 0) ::close(fd_);
}

int64_t TFileReadStream::GetSize() {
  struct stat st {};
  if (::fstat(fd_, &st) != 0) return 0;
  return static_cast<int64_t>(st.st_size);
}

int64_t TFileReadStream::Read(void* buffer, int64_t count) {
  if (count <= 0) return 0;
  while (true) {
    ssize_t n = ::read(fd_, buffer, static_cast<size_t>(count));
    if (n >= 0) return n;
    // EINTR means a signal came before any byte was read, so the call is simply repeated.
    if (errno != EINTR) throw EReadError("Stream read error");
  }
}

int64_t TFileReadStream::Seek(int64_t offset, TSeekOrigin origin) {
  int whence =
      origin == TSeekOrigin::Begin ? SEEK_SET : (origin == TSeekOrigin::Current ? SEEK_CUR : SEEK_END);
  off_t r = ::lseek(fd_, static_cast<off_t>(offset), whence);
  // Unlike the memory streams, which clamp to 0, a file seek to before the start throws.
  if (r < 0) throw EReadError("Stream seek error");
  return static_cast<int64_t>(r);
}

void StreamReadFully(TStream& stream, void* buffer, int64_t count) {
  uint8_t* p = static_cast<uint8_t*>(buffer);
  while (count > 0) {
    int64_t n = stream.Read(p, count);
    if (n <= 0) throw EReadError("Stream read error");
    p += n;
    count -= n;
  }
}

void StreamWriteFully(TStream& stream, const void* buffer, int64_t count) {
  const uint8_t* p = static_cast<const uint8_t*>(buffer);
  while (count > 0) {
    int64_t n = stream.Write(p, count);
    if (n <= 0) throw EWriteError("Stream write Error");
    p += n;
    count -= n;
  }
}

void StreamReadWriteBytes(TStream& stream, std::vector<uint8_t>& bytes, int64_t offset, int64_t count,
                          bool write) {
  // The offset is checked before the subtraction, so the remainder cannot wrap, and offset + count
  // is never formed. With 10 bytes, offset 8 and count 3 fail because 3 > 2; offset 10 with count
  // 0 passes.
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
    // count has already shrunk by what arrived: if 512 bytes were wanted and 500 came, the message
    // reports 12.
    if (n <= 0)
      throw EReadError(rtl::Utf16ToUtf8(
          FormatErrorMessage(TCoreError::EndOfStreamReached, {static_cast<int64_t>(count)})));
    p += n;
    count -= n;
  }
}

}  // namespace workbook
