// A whole locale of the C library ("de_DE.UTF-8") made with localedef from the system's locale sources
// into a temporary folder and found through LOCPATH while the object lives, so that a test reads a
// real locale's data without one being installed on the machine. The locale sources come with the
// "locales" package. A sanitizer build needs the LeakSanitizer suppression "leak:__argz_add_sep"
// (the C library keeps the LOCPATH list it parsed).
#pragma once

#include <stdlib.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

namespace tess_test {

class TBuiltLocale {
 public:
  // source: the locale source's name ("de_DE"); the locale is named source + ".UTF-8".
  explicit TBuiltLocale(const std::string& source) : name_(source + ".UTF-8") {
    char tmpl[] = "/tmp/tess_locale_XXXXXX";
    if (!mkdtemp(tmpl)) return;
    dir_ = tmpl;
    const std::string cmd = "localedef -i " + source + " -f UTF-8 " + dir_ + "/" + name_ + " >/dev/null 2>&1";
    (void)std::system(cmd.c_str());
    if (!std::filesystem::exists(dir_ + "/" + name_ + "/LC_NUMERIC")) return;
    const char* old = getenv("LOCPATH");
    hadLocPath_ = old != nullptr;
    if (old) savedLocPath_ = old;
    setenv("LOCPATH", dir_.c_str(), 1);
    available_ = true;
  }
  ~TBuiltLocale() {
    if (available_) {
      if (hadLocPath_)
        setenv("LOCPATH", savedLocPath_.c_str(), 1);
      else
        unsetenv("LOCPATH");
    }
    if (!dir_.empty()) std::filesystem::remove_all(dir_);
  }
  TBuiltLocale(const TBuiltLocale&) = delete;
  TBuiltLocale& operator=(const TBuiltLocale&) = delete;

  // False when localedef or the locale's source is missing.
  bool Available() const { return available_; }
  const std::string& Name() const { return name_; }

 private:
  std::string name_;
  std::string dir_;
  bool available_ = false;
  bool hadLocPath_ = false;
  std::string savedLocPath_;
};

// Sets environment variables for as long as it lives (an empty value unsets one) and restores them.
class TEnvironment {
 public:
  TEnvironment(std::initializer_list<std::pair<const char*, const char*>> values) {
    for (const auto& [name, value] : values) {
      const char* old = getenv(name);
      saved_.push_back({name, old != nullptr, old ? old : ""});
      if (value != nullptr && *value != 0)
        setenv(name, value, 1);
      else
        unsetenv(name);
    }
  }
  ~TEnvironment() {
    for (auto it = saved_.rbegin(); it != saved_.rend(); ++it) {
      if (it->Had)
        setenv(it->Name.c_str(), it->Value.c_str(), 1);
      else
        unsetenv(it->Name.c_str());
    }
  }
  TEnvironment(const TEnvironment&) = delete;
  TEnvironment& operator=(const TEnvironment&) = delete;

 private:
  struct TSaved {
    std::string Name;
    bool Had;
    std::string Value;
  };
  std::vector<TSaved> saved_;
};

}  // namespace tess_test
