// The dump tool's registry of format printers, filled by the printers' static registrars.
#include "tests/tools/dump/registry.h"

#include <openssl/evp.h>

#include "platform/rtl/unicode.h"
#include "tests/support/dump_field.h"

namespace tessdump {
// Holds the state shared by the dump tool: reader and claimer lists and the run's options, each a
// function-local static built on first call, so a static registrar can add to a list whatever
// order files initialize in.
std::vector<Reader>& Readers() {
  static std::vector<Reader> readers;
  return readers;
}
std::vector<Claimer>& Claimers() {
  static std::vector<Claimer> claimers;
  return claimers;
}
Options& RunOptions() {
  static Options options;
  return options;
}
bool Options::WantsPart(const std::string& kind) const {
  size_t start = 0;
  // The <= lets an empty list or a trailing comma yield one last empty item; start then becomes
  // size + 1 and ends the loop.
  while (start <= Parts.size()) {
    size_t end = Parts.find(',', start);
    if (end == std::string::npos) end = Parts.size();
    const std::string item = Parts.substr(start, end - start);
    if (item == "all" || item == kind) return true;
    start = end + 1;
  }
  return false;
}
bool Options::WantsNamedPart(const std::string& kind) const {
  // The added commas force whole-item matches: ",cfx," does not contain ",cf,".
  return ("," + Parts + ",").find("," + kind + ",") != std::string::npos;
}
std::string Field(const std::u16string& text) { return tess_test::EscapeDumpField(rtl::Utf16ToUtf8(text)); }

std::string Sha256Hex(const std::vector<uint8_t>& bytes) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int size = 0;
  if (!EVP_Digest(bytes.data(), bytes.size(), digest, &size, EVP_sha256(), nullptr)) return "?";
  static const char* kHex = "0123456789abcdef";
  std::string out;
  for (unsigned int i = 0; i < size; ++i) {
    // High four bits first, so byte 0xA3 becomes "a3".
    out += kHex[digest[i] >> 4];
    out += kHex[digest[i] & 15];
  }
  return out;
}

}  // namespace tessdump
