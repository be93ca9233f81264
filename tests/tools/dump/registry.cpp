// The dump tool's registry of format printers, filled by the printers' static registrars.
#include "tests/tools/dump/registry.h"

namespace tessdump {
std::vector<Reader>& Readers() {
  static std::vector<Reader> readers;
  return readers;
}
std::map<std::string, std::string>& Options() {
  static std::map<std::string, std::string> options;
  return options;
}
std::vector<Claimer>& Claimers() {
  static std::vector<Claimer> claimers;
  return claimers;
}
}  // namespace tessdump
