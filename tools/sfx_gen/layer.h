#pragma once
#include <algorithm>
#include <cmath>
#include <vector>

#include "biquad.h"

/// Small helpers for building a sound out of layers of one length.
class Layer {
 public:
  /// Scales a layer so its peak is 1, making the gains it is mixed with mean what they say.
  static void unit_peak(std::vector<double>& v) {
    double p = 0.0;
    for (double x : v) p = std::max(p, std::abs(x));
    if (p > 0.0)
      for (double& x : v) x /= p;
  }
  /// dst += gain * src, src starting at frame `at` of dst (cut at the end of dst).
  static void add(std::vector<double>& dst, const std::vector<double>& src, double gain, size_t at = 0) {
    for (size_t i = 0; i < src.size() && at + i < dst.size(); ++i) dst[at + i] += gain * src[i];
  }
  /// A tanh saturation normalised so that full scale stays full scale: gives a blast its punch.
  static void saturate(std::vector<double>& v, double drive) {
    const double norm = 1.0 / std::tanh(drive);
    for (double& x : v) x = std::tanh(drive * x) * norm;
  }
  /// Runs a whole layer through a second-order low-pass or high-pass.
  static void low_pass(std::vector<double>& v, double rate_hz, double cutoff_hz) {
    Biquad f;
    f.low_pass(rate_hz, cutoff_hz);
    for (double& x : v) x = f.process(x);
  }
  static void high_pass(std::vector<double>& v, double rate_hz, double cutoff_hz) {
    Biquad f;
    f.high_pass(rate_hz, cutoff_hz);
    for (double& x : v) x = f.process(x);
  }
  /// An attack-decay envelope: 1 - e^(-t/attack) times e^(-t/decay).
  static double attack_decay(double t, double attack_s, double decay_s) {
    if (t < 0.0) return 0.0;
    return (1.0 - std::exp(-t / attack_s)) * std::exp(-t / decay_s);
  }
};
