// Message digests of byte strings, computed by OpenSSL.
#pragma once

#include <array>
#include <cstdint>
#include <span>

namespace rtl {

using Md5Digest = std::array<uint8_t, 16>;

// The MD5 digest of the bytes (pictures and passwords are identified by it in the file formats; it is
// no protection by itself).
Md5Digest Md5(std::span<const uint8_t> bytes);

}  // namespace rtl
