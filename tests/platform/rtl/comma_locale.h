// A C library locale whose decimal separator is "," for the calling thread, as a desktop session in
// many countries has once Qt has applied the user's locale. Made with localedef into a temporary
// folder (only the numeric category is needed), so no system locale has to be installed.
#pragma once

#include <gtest/gtest.h>
#include <locale.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace tess_test {

class CommaDecimalLocale {
 public:
  // available() is false (and the test should skip) when localedef or its character map is missing.
  CommaDecimalLocale() {
    char tmpl[] = "/tmp/tess_locale_XXXXXX";
    if (!mkdtemp(tmpl)) return;
    dir_ = tmpl;
    {
      std::ofstream src(dir_ + "/comma");
      src << "LC_NUMERIC\ndecimal_point \"<U002C>\"\nthousands_sep \"<U002E>\"\ngrouping 3;3\nEND "
             "LC_NUMERIC\n";
    }
    const std::string cmd =
        "localedef -c -i " + dir_ + "/comma -f UTF-8 " + dir_ + "/xx_XX.UTF-8 >/dev/null 2>&1";
    (void)std::system(cmd.c_str());  // warns (and exits 1) about the categories it was not given
    if (!std::filesystem::exists(dir_ + "/xx_XX.UTF-8/LC_NUMERIC")) return;
    const char* old = getenv("LOCPATH");
    const std::string saved = old ? old : "";
    setenv("LOCPATH", dir_.c_str(), 1);
    loc_ = newlocale(LC_NUMERIC_MASK, "xx_XX.UTF-8", static_cast<locale_t>(nullptr));
    if (old)
      setenv("LOCPATH", saved.c_str(), 1);
    else
      unsetenv("LOCPATH");
    if (loc_) previous_ = uselocale(loc_);
  }
  ~CommaDecimalLocale() {
    if (loc_) {
      uselocale(previous_);
      freelocale(loc_);
    }
    if (!dir_.empty()) std::filesystem::remove_all(dir_);
  }
  CommaDecimalLocale(const CommaDecimalLocale&) = delete;
  CommaDecimalLocale& operator=(const CommaDecimalLocale&) = delete;
  bool available() const { return loc_ != nullptr; }

 private:
  std::string dir_;
  locale_t loc_ = nullptr;
  locale_t previous_ = nullptr;
};

}  // namespace tess_test
