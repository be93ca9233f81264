#include "platform/rtl/scope_exit.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <stdexcept>
#include <string>

namespace {

using rtl::TScopeExit;

// The steps run on every way out of their scope, the latest first.
TEST(ScopeExit, RunsOnEveryWayOutInReverseOrder) {
  std::string trace;
  auto leave = [&](int how) {
    const TScopeExit first([&] { trace += 'a'; });
    const TScopeExit second([&] { trace += 'b'; });
    if (how == 1) return;
    if (how == 2) throw std::runtime_error("out");
    trace += '-';
  };
  leave(0);
  EXPECT_EQ(trace, "-ba");
  trace.clear();
  leave(1);
  EXPECT_EQ(trace, "ba");
  trace.clear();
  EXPECT_THROW(leave(2), std::runtime_error);
  EXPECT_EQ(trace, "ba");
}

// A loop's guard runs at the end of each pass, before the next one starts.
TEST(ScopeExit, RunsOncePerPassOfALoop) {
  int depth = 0, deepest = 0, runs = 0;
  for (int i = 0; i < 3; ++i) {
    ++depth;
    const TScopeExit pop([&] {
      --depth;
      ++runs;
    });
    deepest = std::max(deepest, depth);
    if (i == 1) continue;
  }
  EXPECT_EQ(depth, 0);
  EXPECT_EQ(deepest, 1);
  EXPECT_EQ(runs, 3);
}

}  // namespace
