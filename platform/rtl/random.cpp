/*
 * Draws pseudo-random integers and fractions from a 64-bit state that advances on each draw. The
 * free functions share one generator behind one mutex, seeded with 0 until Randomize or RandSeed
 * replaces it; a TRandom object has no lock.
 */
#include "platform/rtl/random.h"

#include <chrono>
#include <mutex>

namespace rtl {

namespace {
// SplitMix64: small, fast, and the same sequence on every machine for a seed.
uint64_t NextState(uint64_t& s) {
  uint64_t z = (s += 0x9E3779B97F4A7C15ull);
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
  return z ^ (z >> 31);
}

std::mutex& GlobalMutex() {
  static std::mutex m;
  return m;
}
TRandom& Global() {
  static TRandom r(0);
  return r;
}
}  // namespace

TRandom::TRandom(uint64_t seed) : state_(seed) {}

int32_t TRandom::Next(int32_t range) {
  if (range <= 0) return 0;
  const uint64_t x = NextState(state_) >> 32;
  // Scales the upper 32 bits instead of taking a remainder: half of 2^32 with range 10 gives 5.
  return static_cast<int32_t>((x * static_cast<uint64_t>(range)) >> 32);
}

// 53 bits fill a double's precision exactly, so the largest result is 1 - 2^-53.
double TRandom::NextDouble() { return static_cast<double>(NextState(state_) >> 11) * 0x1.0p-53; }

void Randomize() {
  const auto t = std::chrono::high_resolution_clock::now().time_since_epoch().count();
  std::lock_guard<std::mutex> lock(GlobalMutex());
  Global() = TRandom(static_cast<uint64_t>(t));
}

void RandSeed(uint64_t seed) {
  std::lock_guard<std::mutex> lock(GlobalMutex());
  Global() = TRandom(seed);
}

int32_t Random(int32_t range) {
  std::lock_guard<std::mutex> lock(GlobalMutex());
  return Global().Next(range);
}

double RandomDouble() {
  std::lock_guard<std::mutex> lock(GlobalMutex());
  return Global().NextDouble();
}

}  // namespace rtl
