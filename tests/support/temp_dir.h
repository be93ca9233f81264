#pragma once
// A folder of the test's own under the system's temporary folder, made with a unique name and removed
// with all it holds when the object goes: two runs of the suite side by side (the two builds, two
// checkouts) never write the same file.
#include <stdlib.h>

#include <filesystem>
#include <stdexcept>
#include <string>
#include <system_error>

namespace tess_test {

class TTempDir {
 public:
  // tag starts the folder's name, e.g. "tess_zip_writer" gives /tmp/tess_zip_writer_Ab12Cd.
  explicit TTempDir(const std::string& tag) {
    std::string name = (std::filesystem::temp_directory_path() / (tag + "_XXXXXX")).string();
    if (::mkdtemp(name.data()) == nullptr) throw std::runtime_error("no temporary folder for " + tag);
    path_ = name;
  }
  ~TTempDir() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  TTempDir(const TTempDir&) = delete;
  TTempDir& operator=(const TTempDir&) = delete;

  const std::filesystem::path& Path() const { return path_; }
  std::filesystem::path operator/(const std::string& name) const { return path_ / name; }

 private:
  std::filesystem::path path_;
};

// A folder of this test process's own, made when first asked for and removed when the process ends:
// for the files tests write under names of their own (a test that runs a program over them, a copy an
// oracle reads). The build folder is never written: two runs that share a build do not meet.
inline const std::filesystem::path& ProcessTempDir() {
  static const TTempDir dir("tess_test");
  return dir.Path();
}

}  // namespace tess_test
