// The random number source: seeded, reproducible in tests.
#pragma once

#include <cstdint>

namespace rtl {

class TRandom {
 public:
  explicit TRandom(uint64_t seed);
  int32_t Next(int32_t range);  // 0 .. range-1 (0 when range <= 0)
  double NextDouble();          // [0, 1)
 private:
  uint64_t state_;
};

// The process-wide source, seeded from the clock by Randomize.
void Randomize();
void RandSeed(uint64_t seed);
int32_t Random(int32_t range);
double RandomDouble();

}  // namespace rtl
