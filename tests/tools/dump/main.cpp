// tesselyn-dump FILE...: prints what the program reads from a data file, for tests and for people.
#include <algorithm>
#include <cctype>
#include <exception>
#include <iostream>
#include <string>

#include "tests/tools/dump/registry.h"

namespace {
std::string UpperExtension(const std::string& path) {
  auto slash = path.find_last_of('/');
  auto dot = path.find_last_of('.');
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return {};
  std::string ext = path.substr(dot);
  std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return std::toupper(c); });
  return ext;
}
int DumpFile(const std::string& path) {
  try {
    for (auto& c : tessdump::Claimers()) {
      if (c.claims(path)) return c.dump(path, std::cout, std::cerr);
    }
    const std::string ext = UpperExtension(path);
    for (auto& r : tessdump::Readers()) {
      if (std::find(r.extensions.begin(), r.extensions.end(), ext) != r.extensions.end()) {
        return r.dump(path, std::cout, std::cerr);
      }
    }
    std::cerr << "tesselyn-dump: no reader for files of type \"" << (ext.empty() ? path : ext) << "\" yet\n";
    return 3;
  } catch (const std::exception& e) {
    std::cerr << "tesselyn-dump: " << path << ": " << e.what() << "\n";
    return 1;
  }
}
}  // namespace

int main(int argc, char* argv[]) {
  // The output goes through a large buffer of its own: a big workbook prints millions of lines.
  std::ios::sync_with_stdio(false);
  static char buffer[1 << 20];
  std::cout.rdbuf()->pubsetbuf(buffer, sizeof buffer);
  int arg = 1;
  tessdump::Options& options = tessdump::RunOptions();
  const auto isOption = [](const std::string& a) {
    return a == "--parts" || a == "--sheet" || a == "--password" || a == "--engine" || a == "--edit";
  };
  while (arg + 1 < argc && isOption(argv[arg])) {
    const std::string name = argv[arg];
    std::string& value = name == "--parts"      ? options.Parts
                         : name == "--sheet"    ? options.Sheet
                         : name == "--password" ? options.Password
                         : name == "--edit"     ? options.Edit
                                                : options.Engine;
    value = argv[arg + 1];
    arg += 2;
  }
  if (arg >= argc || isOption(argv[arg])) {
    std::cerr << "usage: tesselyn-dump [--parts LIST] [--sheet NAME] [--password PW] [--engine NAME] [--edit "
                 "EDITS] FILE...\n";
    return 2;
  }
  // Several files: each one's lines follow a "# FILE" line, and the status is the worst of them (a run
  // over many files pays the program's start once).
  const bool several = arg + 1 < argc;
  int status = 0;
  for (; arg < argc; ++arg) {
    if (several) std::cout << "# " << argv[arg] << "\n" << std::flush;
    status = std::max(status, DumpFile(argv[arg]));
    std::cout.flush();
  }
  return status;
}
