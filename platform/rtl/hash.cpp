/*
 * Hashes a byte span in one OpenSSL call and throws if that call fails or the size isn't 16.
 */
#include "platform/rtl/hash.h"

#include <openssl/evp.h>

#include "platform/rtl/errors.h"

namespace rtl {

Md5Digest Md5(std::span<const uint8_t> bytes) {
  Md5Digest digest{};
  unsigned int size = 0;
  if (EVP_Digest(bytes.data(), bytes.size(), digest.data(), &size, EVP_md5(), nullptr) != 1 ||
      size != digest.size())
    throw Exception("MD5 digest failed");
  return digest;
}

}  // namespace rtl
