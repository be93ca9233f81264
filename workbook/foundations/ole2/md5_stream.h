// MD5 (RFC 1321) as a write-only stream: what is written is fed into the digest. The BIFF8 RC4 engine
// feeds it 64-byte blocks it pads itself; any caller can write a message and Finish it.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "workbook/foundations/streams.h"

namespace workbook {

class TMd5Stream : public TStream {
 public:
  TMd5Stream() { Reset(); }
  int64_t GetSize() override { return Fed(); }
  int64_t Read(void*, int64_t) override { return 0; }
  int64_t Write(const void* buffer, int64_t count) override;
  // Ignores its arguments: the number of bytes fed so far.
  int64_t Seek(int64_t, TSeekOrigin) override { return Fed(); }

  void AddByte(uint8_t b);
  // Finishes the digest and gives it as 32 lower-case hexadecimal digits.
  std::string GetDigestText();
  void Reset();
  void TransformBlock();
  // Pads, appends the bit length and gives the 16-byte digest; the stream is reset afterwards.
  TBytes Finish();
  // The chaining values as 16 bytes, without padding.
  TBytes GetState() const;
  // Feeds count bytes from index when index lies inside the array.
  void WriteRange(const TBytes& bytes, int32_t index, int32_t count);
  // Feeds the whole array and gives GetState: with one block the caller padded, the MD5 of its message.
  TBytes HashBytes(const TBytes& bytes);

 private:
  int64_t Fed() const { return static_cast<int64_t>(BlockCount * 64 + Count); }
  uint64_t BlockCount = 0;
  uint32_t Count = 0;
  std::array<uint32_t, 16> Block{};
  std::array<uint32_t, 4> State{};
};

// The MD5 of a byte string, computed by a digest stream (the RC4 engine derives its keys so).
TBytes Md5Of(const uint8_t* data, size_t size);

}  // namespace workbook
