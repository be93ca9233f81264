// What several benchmark programs share: the processor time and peak memory of the process, the load
// average, the pinning to one core, and the large input file a script makes once and later runs reuse.
#pragma once

#include <sched.h>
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

// Pins the process to the one core it runs on now (or keeps the one core it is pinned to already). The
// peers it starts inherit the pinning, so both sides of a ratio run on the same core. The core, or -1
// when it cannot be pinned.
inline int PinToOneCore() {
  cpu_set_t set;
  CPU_ZERO(&set);
  if (sched_getaffinity(0, sizeof set, &set) == 0 && CPU_COUNT(&set) == 1) {
    for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu)
      if (CPU_ISSET(cpu, &set)) return cpu;
  }
  const int cpu = sched_getcpu();
  if (cpu < 0) return -1;
  CPU_ZERO(&set);
  CPU_SET(cpu, &set);
  return sched_setaffinity(0, sizeof set, &set) == 0 ? cpu : -1;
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
