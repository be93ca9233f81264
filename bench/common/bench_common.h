// What several benchmark programs share: the peak memory of the process, and the large input file a
// script makes once and later runs reuse.
#pragma once

#include <sys/resource.h>

#include <cstdlib>
#include <filesystem>
#include <string>

namespace bench {

// The most memory the process has held so far, in megabytes.
inline double PeakMegabytes() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return static_cast<double>(u.ru_maxrss) / 1024.0;
}

// The input file: the one named by the environment variable `env` when it is set, else `data`, which
// `script` (run with python3, the path and `arguments` as its arguments) makes when it does not exist
// yet. Empty when the script fails.
inline std::string InputFile(const char* env, const std::string& data, const std::string& script,
                             const std::string& arguments = {}) {
  if (const char* named = std::getenv(env)) return named;
  if (!std::filesystem::exists(data)) {
    std::filesystem::create_directories(std::filesystem::path(data).parent_path());
    const std::string command =
        "/usr/bin/python3 '" + script + "' '" + data + "'" + (arguments.empty() ? "" : " " + arguments);
    if (std::system(command.c_str()) != 0) return {};
  }
  return data;
}

}  // namespace bench
