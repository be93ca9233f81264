// The real workbooks other programs made (tests/fixtures/real), listed for tests that run one case
// per file, so that a failure names its file and ctest spreads the cases over its jobs.
#pragma once

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <string>
#include <vector>

namespace tess_test {

inline std::filesystem::path RealFolder() { return std::filesystem::path(TESS_FIXTURES_DIR) / "real"; }

// Every file of the real folder whose extension is .xls, .XLS or .xlt, sorted.
inline std::vector<std::filesystem::path> RealXlsFiles() {
  std::vector<std::filesystem::path> files;
  if (!std::filesystem::exists(RealFolder())) return files;
  for (const auto& e : std::filesystem::recursive_directory_iterator(RealFolder())) {
    if (!e.is_regular_file()) continue;
    const std::string ext = e.path().extension().string();
    if (ext == ".xls" || ext == ".XLS" || ext == ".xlt") files.push_back(e.path());
  }
  std::sort(files.begin(), files.end());
  return files;
}

// Every workbook package of the real folder (.xlsx, .xlsm, .xltx, .xltm in any case), sorted.
inline std::vector<std::filesystem::path> RealPackageFiles() {
  std::vector<std::filesystem::path> files;
  if (!std::filesystem::exists(RealFolder())) return files;
  for (const auto& e : std::filesystem::recursive_directory_iterator(RealFolder())) {
    if (!e.is_regular_file()) continue;
    std::string ext = e.path().extension().string();
    std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return std::tolower(c); });
    if (ext == ".xlsx" || ext == ".xlsm" || ext == ".xltx" || ext == ".xltm") files.push_back(e.path());
  }
  std::sort(files.begin(), files.end());
  return files;
}

// The file's path below the real folder.
inline std::string RealRelativePath(const std::filesystem::path& file) {
  return std::filesystem::relative(file, RealFolder()).generic_string();
}

// A test-case name for a file: its path below the real folder, every character other than a letter
// or a digit made "_".
inline std::string RealCaseName(const std::filesystem::path& file) {
  std::string name = RealRelativePath(file);
  for (char& c : name)
    if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
  return name;
}

}  // namespace tess_test
