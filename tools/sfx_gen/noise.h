#pragma once
#include <cmath>
#include <cstdint>
#include <glm/gtc/constants.hpp>

/// The generator's own seeded source of randomness (PCG32), so that an asset comes out
/// bit-identical on every compiler and standard library.
class Noise {
 public:
  explicit Noise(uint64_t seed) {
    state_ = 0;
    next();
    state_ += seed;
    next();
  }

  uint32_t next() {
    const uint64_t old = state_;
    state_ = old * 6364136223846793005ULL + 1442695040888963407ULL;
    const uint32_t xorshifted = uint32_t(((old >> 18u) ^ old) >> 27u);
    const uint32_t rot = uint32_t(old >> 59u);
    return (xorshifted >> rot) | (xorshifted << ((32 - rot) & 31));
  }
  /// Uniform in [0, 1).
  double unit() { return next() * (1.0 / 4294967296.0); }
  /// Uniform in [-1, 1): one sample of white noise.
  double white() { return unit() * 2.0 - 1.0; }
  double range(double lo, double hi) { return lo + (hi - lo) * unit(); }
  /// Normal draw with mean 0 and deviation 1 (Box-Muller, one value per call).
  double normal() {
    const double u = 1.0 - unit();
    return std::sqrt(-2.0 * std::log(u)) * std::cos(glm::two_pi<double>() * unit());
  }

  /// Mixes two numbers into one well-spread seed (SplitMix64 finaliser).
  static uint64_t mix(uint64_t a, uint64_t b) {
    uint64_t z = a * 0x9E3779B97F4A7C15ULL + b + 0x632BE59BD9B4E019ULL;
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
    return z ^ (z >> 31);
  }
  /// A stable seed for a name (FNV-1a), so renaming one asset leaves the others unchanged.
  static uint64_t of_name(const char* name) {
    uint64_t h = 1469598103934665603ULL;
    for (const char* c = name; *c; ++c) h = (h ^ uint8_t(*c)) * 1099511628211ULL;
    return h;
  }

 private:
  uint64_t state_;
};
