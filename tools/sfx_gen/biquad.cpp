/*
 * Turns a frequency and a Q into the five coefficients that process() runs on. The setters clamp
 * the frequency, derive w and alpha, and pass six raw values to set() for scaling. The filter's
 * memory stays untouched, so a sweep can retune between samples.
 */
#include "biquad.h"

#include <algorithm>
#include <cmath>
#include <glm/gtc/constants.hpp>

namespace {
constexpr double TAU = glm::two_pi<double>();

// Keeps a cut-off safely inside (0, Nyquist) so a swept filter never blows up.
double clamp_freq(double rate_hz, double f) {
  return std::clamp(f, 1.0, rate_hz * 0.49);
}
}  // namespace

// process() has no a0 term, so it is divided out here. With a positive q, a0 stays above zero.
void Biquad::set(double b0, double b1, double b2, double a0, double a1, double a2) {
  b0_ = b0 / a0;
  b1_ = b1 / a0;
  b2_ = b2 / a0;
  a1_ = a1 / a0;
  a2_ = a2 / a0;
}

void Biquad::low_pass(double rate_hz, double cutoff_hz, double q) {
  const double w = TAU * clamp_freq(rate_hz, cutoff_hz) / rate_hz;
  const double alpha = std::sin(w) / (2.0 * q);
  const double c = std::cos(w);
  set((1 - c) / 2, 1 - c, (1 - c) / 2, 1 + alpha, -2 * c, 1 - alpha);
}

void Biquad::high_pass(double rate_hz, double cutoff_hz, double q) {
  const double w = TAU * clamp_freq(rate_hz, cutoff_hz) / rate_hz;
  const double alpha = std::sin(w) / (2.0 * q);
  const double c = std::cos(w);
  set((1 + c) / 2, -(1 + c), (1 + c) / 2, 1 + alpha, -2 * c, 1 - alpha);
}

void Biquad::band_pass(double rate_hz, double centre_hz, double q) {
  const double w = TAU * clamp_freq(rate_hz, centre_hz) / rate_hz;
  const double alpha = std::sin(w) / (2.0 * q);
  const double c = std::cos(w);
  set(alpha, 0.0, -alpha, 1 + alpha, -2 * c, 1 - alpha);
}

void Biquad::peak(double rate_hz, double centre_hz, double q, double gain_db) {
  const double w = TAU * clamp_freq(rate_hz, centre_hz) / rate_hz;
  const double alpha = std::sin(w) / (2.0 * q);
  const double c = std::cos(w);
  // The gain at the centre is a squared, hence 40 and not 20: +7 dB gives a = 1.496 and a gain of
  // 2.24.
  const double a = std::pow(10.0, gain_db / 40.0);
  set(1 + alpha * a, -2 * c, 1 - alpha * a, 1 + alpha / a, -2 * c, 1 - alpha / a);
}
