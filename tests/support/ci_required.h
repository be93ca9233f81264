// Tests that need a server or another program (MariaDB, Firebird, LibreOffice, the Python readers)
// skip where it is missing on a developer's machine. CI installs and starts every one of them, so
// there a missing one fails the run instead of passing silently with tests left out.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>

namespace tess_test {

// True in a CI run (the environment variable CI is "true"; ./build.sh test sets it).
inline bool InCi() {
  const char* value = std::getenv("CI");
  return value != nullptr && std::strcmp(value, "true") == 0;
}

// For a part of a test that needs a service or an oracle program: whether it is there. Where it is
// missing the part is left out on a developer's machine, and the test fails in CI.
inline bool PresentUnlessCi(bool present, const char* what) {
  if (!present && InCi()) ADD_FAILURE() << "missing in CI: " << what;
  return present;
}

}  // namespace tess_test

// Skips the test, or fails it in CI, naming what is missing. Use it where a test would otherwise call
// GTEST_SKIP() because a service or an oracle program is not there.
#define TESS_SKIP_UNLESS_CI(reason)                                       \
  do {                                                                    \
    if (::tess_test::InCi()) GTEST_FAIL() << "missing in CI: " << reason; \
    GTEST_SKIP() << reason;                                               \
  } while (0)
