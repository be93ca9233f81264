// Replays inputs through a fuzz target's entry point without libFuzzer: every file named on the command
// line, and every file below every folder named, in name order. With --require-seeds the first folder
// must hold at least one file. A failing input ends the program the way it ends the fuzzer (a trap,
// a sanitizer report, an escaping exception); the name of the file being run is printed first.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);
extern "C" __attribute__((weak)) int LLVMFuzzerInitialize(int* argc, char*** argv);

namespace {

std::vector<std::filesystem::path> FilesOf(const std::filesystem::path& p) {
  std::vector<std::filesystem::path> out;
  std::error_code ec;
  if (std::filesystem::is_directory(p, ec)) {
    for (const auto& e : std::filesystem::recursive_directory_iterator(p, ec))
      if (e.is_regular_file()) out.push_back(e.path());
  } else if (std::filesystem::is_regular_file(p, ec)) {
    out.push_back(p);
  }
  std::sort(out.begin(), out.end());
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  if (LLVMFuzzerInitialize) LLVMFuzzerInitialize(&argc, &argv);
  bool requireSeeds = false;
  bool first = true;
  size_t count = 0;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--require-seeds") == 0) {
      requireSeeds = true;
      continue;
    }
    std::vector<std::filesystem::path> files = FilesOf(argv[i]);
    if (first && requireSeeds && files.empty()) {
      std::fprintf(stderr, "no seeds in %s: commit a few small inputs there\n", argv[i]);
      return 1;
    }
    first = false;
    for (const auto& f : files) {
      std::ifstream in(f, std::ios::binary);
      std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
      std::fprintf(stderr, "replay %s (%zu bytes)\n", f.c_str(), bytes.size());
      // A copy of exactly the input's size, so reads past the end are caught as the fuzzer catches them.
      std::unique_ptr<uint8_t[]> copy(new uint8_t[bytes.size() ? bytes.size() : 1]);
      if (!bytes.empty()) std::memcpy(copy.get(), bytes.data(), bytes.size());
      LLVMFuzzerTestOneInput(copy.get(), bytes.size());
      ++count;
    }
  }
  std::printf("replayed %zu input(s)\n", count);
  return 0;
}
