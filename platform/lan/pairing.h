// Pairing two copies of the program: challenge and response over fresh nonces, keyed with the pairing
// secret the user set. The secret itself never leaves the computer.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace lan {

using TNonce = std::array<uint8_t, 32>;
using TProof = std::array<uint8_t, 32>;

// Who proves: the side that opened the connection or the side that accepted it.
enum class TPairingRole : uint8_t { Client = 'C', Server = 'S' };

// 32 bytes from the system's cryptographic random source.
TNonce NewNonce();

// HMAC-SHA256 keyed with the secret (UTF-8) over a fixed label, the role, both nonces and both
// manager identifiers, each length-prefixed, so a proof of one side or one session cannot be
// replayed as another.
TProof PairingProof(std::string_view secret, TPairingRole role, const TNonce& clientNonce,
                    const TNonce& serverNonce, std::string_view clientId, std::string_view serverId);

// Compares in constant time.
bool ProofsEqual(const TProof& a, const TProof& b);

}  // namespace lan
