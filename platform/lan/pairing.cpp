#include "platform/lan/pairing.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <openssl/rand.h>

#include <stdexcept>

namespace lan {

namespace {

void AppendField(std::string& out, std::string_view field) {
  const uint32_t n = static_cast<uint32_t>(field.size());
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<char>((n >> shift) & 0xFF));
  out.append(field);
}

std::string_view AsText(const TNonce& nonce) {
  return {reinterpret_cast<const char*>(nonce.data()), nonce.size()};
}

}  // namespace

TNonce NewNonce() {
  TNonce nonce{};
  if (RAND_bytes(nonce.data(), static_cast<int>(nonce.size())) != 1)
    throw std::runtime_error("The system's random source failed");
  return nonce;
}

TProof PairingProof(std::string_view secret, TPairingRole role, const TNonce& clientNonce,
                    const TNonce& serverNonce, std::string_view clientId, std::string_view serverId) {
  std::string message;
  AppendField(message, "tesselyn1-pairing-v1");
  const char roleByte = static_cast<char>(role);
  AppendField(message, std::string_view(&roleByte, 1));
  AppendField(message, AsText(clientNonce));
  AppendField(message, AsText(serverNonce));
  AppendField(message, clientId);
  AppendField(message, serverId);
  TProof proof{};
  unsigned int length = 0;
  // An empty key is still a key: HMAC needs a non-null pointer for it.
  static const unsigned char kEmpty = 0;
  const void* key = secret.empty() ? static_cast<const void*>(&kEmpty) : secret.data();
  if (!HMAC(EVP_sha256(), key, static_cast<int>(secret.size()),
            reinterpret_cast<const unsigned char*>(message.data()), message.size(), proof.data(), &length) ||
      length != proof.size())
    throw std::runtime_error("HMAC-SHA256 failed");
  return proof;
}

bool ProofsEqual(const TProof& a, const TProof& b) {
  return CRYPTO_memcmp(a.data(), b.data(), a.size()) == 0;
}

}  // namespace lan
