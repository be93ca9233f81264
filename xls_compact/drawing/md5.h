// A write-only stream that computes the MD5 digest of what is written to it (pictures are identified by
// it in the blip store).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace xls_compact {

class TMd5Stream {
 public:
  TMd5Stream() { Start(); }
  size_t Write(const void* buffer, size_t count);
  size_t Read(void*, size_t) { return 0; }
  // The digest of everything written since the last start; then starts anew.
  std::array<uint8_t, 16> GetDigest();

 private:
  void Start();
  void Block(const uint8_t* p);
  uint64_t blocks_ = 0;
  size_t waiting_ = 0;
  std::array<uint8_t, 64> buffer_{};
  uint32_t state_[4] = {};
};

}  // namespace xls_compact
