// Settings of the local-network exchange kept outside Options.cds (whose layout stored files rely
// on): "Lan.ini" in the program folder, written readable by its owner alone.
#pragma once

#include <cstdint>
#include <string>

namespace lan {

// The pairing secret the user chose (section [Pairing], key Secret). Its default is the pairing
// password copies of the program have always answered, so copies that were never configured still
// find each other; users change it on the Options tab.
extern const char16_t* const kDefaultPairingSecret;
std::u16string PairingSecret(const std::string& programFolder);
void SetPairingSecret(const std::string& programFolder, const std::u16string& secret);

// The largest file accepted from a peer, in bytes (section [Receive], key MaxFileSize); default 1 GiB.
inline constexpr int64_t kDefaultMaxReceivedFileSize = int64_t{1} << 30;
int64_t MaxReceivedFileSize(const std::string& programFolder);
void SetMaxReceivedFileSize(const std::string& programFolder, int64_t bytes);

std::string LanIniPath(const std::string& programFolder);

}  // namespace lan
