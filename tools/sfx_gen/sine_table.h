#pragma once
#include <array>
#include <cmath>
#include <glm/gtc/constants.hpp>

/// A fast sine by table and linear interpolation (error below -120 dB), for the long sounds
/// where millions of std::sin calls would make the build wait.
class SineTable {
 public:
  /// sin(2 pi x), x in cycles (any value).
  static double at(double x) {
    static const Table table;
    // Whole cycles dropped by truncation (std::floor is a library call on plain x86-64).
    long long whole = (long long)x;
    if (double(whole) > x) --whole;
    const double p = (x - double(whole)) * SIZE;
    const int i = int(p);
    const double f = p - i;
    return table.v[size_t(i)] + (table.v[size_t(i) + 1] - table.v[size_t(i)]) * f;
  }

 private:
  static constexpr int SIZE = 8192;
  struct Table {
    std::array<double, SIZE + 1> v;
    Table() {
      for (int i = 0; i <= SIZE; ++i) v[size_t(i)] = std::sin(glm::two_pi<double>() * i / SIZE);
    }
  };
};
