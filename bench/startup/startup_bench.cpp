// Starts the program with a big workbook on its command line and measures: its main window on screen,
// the first screen of cells drawn in View/Edit's grid after the window (the rows read so far are shown
// while the rest loads), the whole load (from its start to the sheet drawn in the grid, wall and processor
// time), and the process's peak memory. Beside it, in the same run, the workbook engine alone in a
// process of its own: open and every cell's shown text, its time and peak memory. Two workbooks: a
// 300,000 x 10 .xlsx (bench/xlsx/make_bench_xlsx.py) and a 65,000 x 40 .xls (make_big_xls.py), made on
// first use in the build folder (BENCH_XLSX_FILE and BENCH_XLS_FILE name others). Also the window of the
// program started without a file. Best of BENCH_RUNS runs (3).
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "bench/common/bench_common.h"
#include "workbook/model/facade/xls_file.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;

int64_t NowNs() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

std::string LoadAverage() {
  std::ifstream in("/proc/loadavg");
  std::string one, five, fifteen;
  in >> one >> five >> fifteen;
  return one + " " + five + " " + fifteen;
}

double CpuOf(const struct rusage& u) {
  return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
         static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

struct TRun {
  double Wall = 1e100;     // engine: seconds to its end
  double Window = 1e100;   // program: seconds from its start to its window
  double Cells = 1e100;    // program: seconds from its window to the first screen of cells
  double Load = 1e100;     // program: seconds from the load's start to its end
  double LoadCpu = 1e100;  // program: processor seconds of the load
  double Cpu = 1e100;      // processor seconds of the whole process
  double PeakMb = 1e100;   // the process's peak resident memory
  void KeepBest(const TRun& r) {
    Wall = std::min(Wall, r.Wall);
    Window = std::min(Window, r.Window);
    Cells = std::min(Cells, r.Cells);
    Load = std::min(Load, r.Load);
    LoadCpu = std::min(LoadCpu, r.LoadCpu);
    Cpu = std::min(Cpu, r.Cpu);
    PeakMb = std::min(PeakMb, r.PeakMb);
  }
};

// Open and every cell's shown text, in a child process of its own.
TRun EngineAlone(const std::string& path) {
  const int64_t start = NowNs();
  const pid_t pid = fork();
  if (pid < 0) std::exit(1);
  if (pid == 0) {
    workbook::TXlsFile file;
    file.Open(path);
    int64_t chars = 0;
    for (int32_t sheet = 1; sheet <= file.SheetCount(); ++sheet) {
      const int32_t rows = file.GetRowCountOnSheet(sheet);
      for (int32_t row = 1; row <= rows; ++row) {
        const int32_t cols = file.ColCountInRowOnSheet(sheet, row);
        for (int32_t i = 1; i <= cols; ++i) {
          const int32_t col = file.ColFromIndexOnSheet(sheet, row, i);
          if (col > 0) chars += static_cast<int64_t>(file.GetStringFromCellOnSheet(sheet, row, col).size());
        }
      }
    }
    _exit(chars > 0 ? 0 : 1);
  }
  int status = 0;
  struct rusage usage {};
  wait4(pid, &status, 0, &usage);
  TRun r;
  r.Wall = (NowNs() - start) / 1e9;
  r.Cpu = CpuOf(usage);
  r.PeakMb = usage.ru_maxrss / 1024.0;
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    std::fprintf(stderr, "the engine's run failed\n");
    std::exit(1);
  }
  return r;
}

// The program started in a folder of its own (it makes its folders where it starts), with or without
// the file; it quits once it has shown what was asked.
TRun Program(const std::string& path, const fs::path& folder) {
  const fs::path trace = folder / "start.trace";
  fs::remove(trace);
  std::vector<std::string> env;
  for (char** e = environ; *e; ++e) {
    if (std::strncmp(*e, "TESSELYN_START_TRACE", 20) != 0) env.emplace_back(*e);
  }
  env.push_back("TESSELYN_START_TRACE=" + trace.string());
  if (path.empty()) env.push_back("TESSELYN_START_TRACE_WINDOW_ONLY=1");
  std::vector<char*> envp;
  for (std::string& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);
  std::string program = BENCH_PROGRAM, file = path;
  std::vector<char*> argv{program.data()};
  if (!file.empty()) argv.push_back(file.data());
  argv.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  const fs::path here = fs::current_path();
  fs::current_path(folder);
  const int64_t start = NowNs();
  pid_t pid = 0;
  const int rc = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), envp.data());
  fs::current_path(here);
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) {
    std::fprintf(stderr, "cannot start %s\n", program.c_str());
    std::exit(1);
  }
  int status = 0;
  struct rusage usage {};
  wait4(pid, &status, 0, &usage);
  TRun r;
  r.Cpu = CpuOf(usage);
  r.PeakMb = usage.ru_maxrss / 1024.0;
  std::ifstream in(trace);
  std::string what;
  long long at = 0, cpu = 0;
  long long window = 0, cells = 0, load = 0, loaded = 0, loadCpu = 0, loadedCpu = 0;
  while (in >> what >> at >> cpu) {
    if (what == "window") window = at;
    if (what == "cells") cells = at;
    if (what == "load") load = at, loadCpu = cpu;
    if (what == "loaded") loaded = at, loadedCpu = cpu;
  }
  if (window == 0 || (!path.empty() && (cells == 0 || load == 0 || loaded == 0))) {
    std::fprintf(stderr, "the program ended without showing %s (status %d)\n",
                 path.empty() ? "its window" : "the sheet", status);
    std::exit(1);
  }
  r.Window = (window - start) / 1e9;
  if (!path.empty()) {
    r.Cells = (cells - window) / 1e9;
    r.Load = (loaded - load) / 1e9;
    r.LoadCpu = (loadedCpu - loadCpu) / 1e9;
  }
  return r;
}

// An X server of our own when there is no display.
pid_t StartXvfb() {
  if (const char* d = std::getenv("DISPLAY"); d && *d) return 0;
  const std::string display = ":" + std::to_string(90 + getpid() % 400);
  const pid_t pid = fork();
  if (pid == 0) {
    const int null = open("/dev/null", O_WRONLY);
    dup2(null, 1);
    dup2(null, 2);
    execlp("Xvfb", "Xvfb", display.c_str(), "-screen", "0", "1600x1000x24", "-nolisten", "tcp",
           static_cast<char*>(nullptr));
    _exit(127);
  }
  const std::string socket = "/tmp/.X11-unix/X" + display.substr(1);
  for (int i = 0; i < 100 && !fs::exists(socket); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  setenv("DISPLAY", display.c_str(), 1);
  return pid;
}

void Measure(std::string path, int runs, const fs::path& folder, TRun& empty) {
  path = fs::absolute(path).string();
  std::printf("\nprogram start: %s\nload average %s (before)\n", path.c_str(), LoadAverage().c_str());
  TRun engine, program;
  for (int i = 0; i < runs; ++i) {
    engine.KeepBest(EngineAlone(path));
    program.KeepBest(Program(path, folder));
    empty.KeepBest(Program("", folder));
  }
  std::printf("load average %s (after)\n", LoadAverage().c_str());
  std::printf("                                       wall s    cpu s    peak MB\n");
  std::printf("engine alone: open + shown texts     %8.3f %8.3f %10.1f\n", engine.Wall, engine.Cpu,
              engine.PeakMb);
  std::printf("program: the whole load              %8.3f %8.3f %10.1f\n", program.Load, program.LoadCpu,
              program.PeakMb);
  std::printf("program: window from its start      %8.3f\n", program.Window);
  std::printf("first cells drawn after the window   %8.3f s  (goal <= 0.5 s)\n", program.Cells);
  std::printf("whole load / engine                  %8.2fx wall, %.2fx cpu  (goal <= 1.2x)\n",
              program.Load / engine.Wall, program.LoadCpu / engine.Cpu);
  std::printf("peak memory / engine's               %8.2fx  (goal <= 1.5x)\n",
              program.PeakMb / engine.PeakMb);
}

}  // namespace

int main() {
  const std::string xlsx = bench::InputFile("BENCH_XLSX_FILE", BENCH_XLSX_DATA, BENCH_XLSX_SCRIPT, "300000");
  const std::string xls = bench::InputFile("BENCH_XLS_FILE", BENCH_XLS_DATA, BENCH_XLS_SCRIPT);
  if (xlsx.empty() || xls.empty()) return 1;
  const int runs = std::getenv("BENCH_RUNS") ? std::max(1, std::atoi(std::getenv("BENCH_RUNS"))) : 3;
  const fs::path folder = fs::temp_directory_path() / ("bench_startup_" + std::to_string(getpid()));
  fs::create_directories(folder);
  const pid_t xvfb = StartXvfb();

  TRun empty;
  Measure(xlsx, runs, folder, empty);
  Measure(xls, runs, folder, empty);
  std::printf("\nprogram: window without a file       %8.3f s, %.3f cpu s, %.1f MB  (goal <= 0.3 s)\n",
              empty.Window, empty.Cpu, empty.PeakMb);

  if (xvfb > 0) {
    kill(xvfb, SIGTERM);
    waitpid(xvfb, nullptr, 0);
  }
  fs::remove_all(folder);
  return 0;
}
