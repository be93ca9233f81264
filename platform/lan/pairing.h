// Pairing two copies of the program: challenge and response over fresh nonces, keyed with the pairing
// secret the user set, and the session keys that protect every frame after it. The secret itself never
// leaves the computer.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace lan {

using TNonce = std::array<uint8_t, 32>;
using TProof = std::array<uint8_t, 32>;
using TPairingKey = std::array<uint8_t, 32>;
using TSessionKey = std::array<uint8_t, 32>;

// Who proves: the side that opened the connection or the side that accepted it.
enum class TPairingRole : uint8_t { Client = 'C', Server = 'S' };

// PBKDF2-HMAC-SHA256 rounds of the pairing key. Both sides must use the same count: it is part of the
// protocol. It makes every guess of a short secret against a recorded exchange cost as much as a pairing.
inline constexpr int kPairingIterations = 600000;

// 32 bytes from the system's cryptographic random source.
TNonce NewNonce();

// The key both sides prove and derive their session keys from: PBKDF2-HMAC-SHA256 of the secret (UTF-8)
// salted with both nonces of this exchange, so no work done for one exchange serves another.
TPairingKey DerivePairingKey(std::string_view secret, const TNonce& clientNonce, const TNonce& serverNonce);

// HMAC-SHA256 keyed with the pairing key over a fixed label, the role, both nonces and both manager
// identifiers, each length-prefixed, so a proof of one side or one session cannot be replayed as another.
TProof PairingProof(const TPairingKey& key, TPairingRole role, const TNonce& clientNonce,
                    const TNonce& serverNonce, std::string_view clientId, std::string_view serverId);

// Compares in constant time.
bool ProofsEqual(const TProof& a, const TProof& b);

// One key per direction, by HKDF-SHA256 over the pairing key with both nonces as salt and the
// direction and both identifiers as info.
struct TSessionKeys {
  TSessionKey ClientToServer{};
  TSessionKey ServerToClient{};
};
TSessionKeys DeriveSessionKeys(const TPairingKey& key, const TNonce& clientNonce, const TNonce& serverNonce,
                               std::string_view clientId, std::string_view serverId);

}  // namespace lan
