// Data sized for the build a test runs in. The sanitizer build runs the same code several times slower
// than the release build: a test whose input is large for volume's sake (many random values, many rows)
// takes a smaller one there. Every case runs in both builds and checks the same things; the release
// build keeps the full size.
#pragma once

namespace tess_test {

#if defined(TESS_SANITIZED)
inline constexpr bool kSanitizedBuild = true;
#else
inline constexpr bool kSanitizedBuild = false;
#endif

// `full` in the release build, `sanitized` in the sanitizer build.
template <typename T>
constexpr T SizedForBuild(T full, T sanitized) {
  return kSanitizedBuild ? sanitized : full;
}

}  // namespace tess_test
