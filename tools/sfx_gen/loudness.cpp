#include "loudness.h"

#include <algorithm>
#include <cmath>
#include <glm/gtc/constants.hpp>
#include <vector>

#include "sound.h"

namespace {
constexpr double PI = glm::pi<double>();

// One second-order section in direct form I, coefficients normalised by a0.
struct Section {
  double b0, b1, b2, a1, a2;
  double x1 = 0, x2 = 0, y1 = 0, y2 = 0;
  double run(double x) {
    const double y = b0 * x + b1 * x1 + b2 * x2 - a1 * y1 - a2 * y2;
    x2 = x1;
    x1 = x;
    y2 = y1;
    y1 = y;
    return y;
  }
};

// The two stages of the K weighting, designed for any rate from their analogue parameters.
Section shelf(double rate) {
  constexpr double F0 = 1681.974450955533, GAIN_DB = 3.999843853973347, Q = 0.7071752369554196;
  const double k = std::tan(PI * F0 / rate);
  const double vh = std::pow(10.0, GAIN_DB / 20.0);
  const double vb = std::pow(vh, 0.4996667741545416);
  const double a0 = 1.0 + k / Q + k * k;
  return {(vh + vb * k / Q + k * k) / a0, 2.0 * (k * k - vh) / a0, (vh - vb * k / Q + k * k) / a0,
          2.0 * (k * k - 1.0) / a0, (1.0 - k / Q + k * k) / a0};
}

Section high_pass(double rate) {
  constexpr double F0 = 38.13547087602444, Q = 0.5003270373238773;
  const double k = std::tan(PI * F0 / rate);
  const double a0 = 1.0 + k / Q + k * k;
  return {1.0, -2.0, 1.0, 2.0 * (k * k - 1.0) / a0, (1.0 - k / Q + k * k) / a0};
}

// Running sums of the K-weighted power of all channels, one entry per frame plus a leading 0.
std::vector<double> power_sums(const Sound& s) {
  const size_t frames = s.frames();
  std::vector<double> sums(frames + 1, 0.0);
  std::vector<Section> a(size_t(s.channels), shelf(s.rate_hz)), b(size_t(s.channels), high_pass(s.rate_hz));
  for (size_t f = 0; f < frames; ++f) {
    double p = 0.0;
    for (size_t c = 0; c < size_t(s.channels); ++c) {
      const double y = b[c].run(a[c].run(s.samples[f * size_t(s.channels) + c]));
      p += y * y;
    }
    sums[f + 1] = sums[f] + p;
  }
  return sums;
}

// The start and mean power of the loudest window of `n` frames.
std::pair<size_t, double> loudest_window(const Sound& s, double window_s) {
  const size_t n = std::max<size_t>(1, size_t(std::lround(window_s * s.rate_hz)));
  if (s.frames() < n) return {0, 0.0};
  const std::vector<double> sums = power_sums(s);
  size_t best = 0;
  double most = -1.0;
  for (size_t at = 0; at + n <= s.frames(); ++at) {
    const double e = sums[at + n] - sums[at];
    if (e > most) {
      most = e;
      best = at;
    }
  }
  return {best, most / double(n)};
}
}  // namespace

double Loudness::loudest(const Sound& s, double window_s) {
  const double power = loudest_window(s, window_s).second;
  return power > 0.0 ? -0.691 + 10.0 * std::log10(power) : -200.0;
}

size_t Loudness::loudest_at(const Sound& s, double window_s) {
  return loudest_window(s, window_s).first;
}
