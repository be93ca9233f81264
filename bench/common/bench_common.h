// What several benchmark programs share: the processor time and peak memory of the process, the load
// average, and the large input file a script makes once and later runs reuse.
#pragma once

#include <sys/resource.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <string>

namespace bench {

// The processor seconds the process has used.
inline double CpuSeconds() {
  timespec ts;
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
  return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) / 1e9;
}

// The machine's load average over 1, 5 and 15 minutes, as /proc/loadavg gives it.
inline std::string LoadAverage() {
  std::ifstream in("/proc/loadavg");
  std::string one, five, fifteen;
  in >> one >> five >> fifteen;
  return one + " " + five + " " + fifteen;
}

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

// The BIFF8 peer (bench/biff8/peers.py at `peers`) opening `path` with xlrd and reading every value:
// its processor seconds, best of three runs, with the peak kilobytes and cells of the last; -1 when a
// run fails.
inline double XlrdLoadSeconds(const std::string& peers, const std::string& path, long& kb, long& cells) {
  const std::string command = "/usr/bin/python3 '" + peers + "' xlrd-load '" + path + "'";
  double best = 1e100;
  for (int run = 0; run < 3; ++run) {
    FILE* p = popen(command.c_str(), "r");
    double seconds = 0;
    const bool read = p != nullptr && std::fscanf(p, "%lf %ld %ld", &seconds, &kb, &cells) == 3;
    if (p) pclose(p);
    if (!read) return -1;
    best = std::min(best, seconds);
  }
  return best;
}

}  // namespace bench
