// The dump tool's registry of format printers, filled by the printers' static registrars.
#include "tests/tools/dump/registry.h"

namespace tessdump {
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
  while (start <= Parts.size()) {
    size_t end = Parts.find(',', start);
    if (end == std::string::npos) end = Parts.size();
    const std::string item = Parts.substr(start, end - start);
    if (item == "all" || item == kind) return true;
    start = end + 1;
  }
  return false;
}
}  // namespace tessdump
