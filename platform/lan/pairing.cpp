/*
 * Turns the shared secret and the two nonces of one exchange into everything pairing needs.
 * DerivePairingKey stretches the secret into one key; PairingProof uses it to show knowledge of
 * the secret, ProofsEqual checks the peer's proof, and DeriveSessionKeys expands the same key into
 * one key per direction. Both sides must pass nonces and identifiers in the same
 * client-then-server order, or they arrive at different values. A failing OpenSSL step throws
 * std::runtime_error.
 */
#include "platform/lan/pairing.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <openssl/kdf.h>
#include <openssl/rand.h>

#include <memory>
#include <stdexcept>

namespace lan {

namespace {

// Writes the length as four big-endian bytes before the field, so neighbouring fields cannot run
// into each other: "ab", "c" starts with length 2 and "a", "bc" with length 1, although the joined
// text is the same.
void AppendField(std::string& out, std::string_view field) {
  const uint32_t n = static_cast<uint32_t>(field.size());
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<char>((n >> shift) & 0xFF));
  out.append(field);
}

std::string_view AsText(const std::array<uint8_t, 32>& bytes) {
  return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

const unsigned char* Bytes(std::string_view s) { return reinterpret_cast<const unsigned char*>(s.data()); }

TSessionKey Hkdf(const TPairingKey& key, std::string_view salt, std::string_view info) {
  std::unique_ptr<EVP_PKEY_CTX, decltype(&EVP_PKEY_CTX_free)> ctx(EVP_PKEY_CTX_new_id(EVP_PKEY_HKDF, nullptr),
                                                                  &EVP_PKEY_CTX_free);
  TSessionKey out{};
  size_t length = out.size();
  // The chain stops at the first step that fails; OpenSSL reports failure as 0 or a negative
  // number. The derive call writes back the length it produced, so a short key is caught too.
  if (!ctx || EVP_PKEY_derive_init(ctx.get()) <= 0 ||
      EVP_PKEY_CTX_set_hkdf_md(ctx.get(), EVP_sha256()) <= 0 ||
      EVP_PKEY_CTX_set1_hkdf_salt(ctx.get(), Bytes(salt), static_cast<int>(salt.size())) <= 0 ||
      EVP_PKEY_CTX_set1_hkdf_key(ctx.get(), key.data(), static_cast<int>(key.size())) <= 0 ||
      EVP_PKEY_CTX_add1_hkdf_info(ctx.get(), Bytes(info), static_cast<int>(info.size())) <= 0 ||
      EVP_PKEY_derive(ctx.get(), out.data(), &length) <= 0 || length != out.size())
    throw std::runtime_error("HKDF-SHA256 failed");
  return out;
}

}  // namespace

TNonce NewNonce() {
  TNonce nonce{};
  if (RAND_bytes(nonce.data(), static_cast<int>(nonce.size())) != 1)
    throw std::runtime_error("The system's random source failed");
  return nonce;
}

TPairingKey DerivePairingKey(std::string_view secret, const TNonce& clientNonce, const TNonce& serverNonce) {
  std::string salt;
  AppendField(salt, "tesselyn1-pairing-key-v2");
  AppendField(salt, AsText(clientNonce));
  AppendField(salt, AsText(serverNonce));
  TPairingKey key{};
  // An empty secret is still a secret: PBKDF2 needs a non-null pointer for it.
  static const char kEmpty = 0;
  if (PKCS5_PBKDF2_HMAC(secret.empty() ? &kEmpty : secret.data(), static_cast<int>(secret.size()),
                        Bytes(salt), static_cast<int>(salt.size()), kPairingIterations, EVP_sha256(),
                        static_cast<int>(key.size()), key.data()) != 1)
    throw std::runtime_error("PBKDF2-HMAC-SHA256 failed");
  return key;
}

TProof PairingProof(const TPairingKey& key, TPairingRole role, const TNonce& clientNonce,
                    const TNonce& serverNonce, std::string_view clientId, std::string_view serverId) {
  std::string message;
  AppendField(message, "tesselyn1-pairing-v2");
  // The role goes in as a one-byte field, so the two sides' proofs differ even though all their
  // other fields are equal.
  const char roleByte = static_cast<char>(role);
  AppendField(message, std::string_view(&roleByte, 1));
  AppendField(message, AsText(clientNonce));
  AppendField(message, AsText(serverNonce));
  AppendField(message, clientId);
  AppendField(message, serverId);
  TProof proof{};
  unsigned int length = 0;
  if (!HMAC(EVP_sha256(), key.data(), static_cast<int>(key.size()), Bytes(message), message.size(),
            proof.data(), &length) ||
      length != proof.size())
    throw std::runtime_error("HMAC-SHA256 failed");
  return proof;
}

bool ProofsEqual(const TProof& a, const TProof& b) {
  return CRYPTO_memcmp(a.data(), b.data(), a.size()) == 0;
}

TSessionKeys DeriveSessionKeys(const TPairingKey& key, const TNonce& clientNonce, const TNonce& serverNonce,
                               std::string_view clientId, std::string_view serverId) {
  // No length prefixes are needed here: both nonces are 32 bytes, so the 64 bytes of salt can be
  // split in one way only.
  std::string salt;
  salt.append(AsText(clientNonce));
  salt.append(AsText(serverNonce));
  // Only the direction text differs between the two calls, and that is enough to give two
  // different keys.
  auto info = [&](std::string_view direction) {
    std::string out;
    AppendField(out, "tesselyn1-session-v2");
    AppendField(out, direction);
    AppendField(out, clientId);
    AppendField(out, serverId);
    return out;
  };
  TSessionKeys keys;
  keys.ClientToServer = Hkdf(key, salt, info("client to server"));
  keys.ServerToClient = Hkdf(key, salt, info("server to client"));
  return keys;
}

}  // namespace lan
