#pragma once
#include <cmath>
#include <glm/gtc/constants.hpp>

/// The gentlest filter: one pole, 6 dB per octave. Low-pass output, and high-pass as the rest.
class OnePole {
 public:
  OnePole() = default;
  OnePole(double rate_hz, double cutoff_hz) { set(rate_hz, cutoff_hz); }

  void set(double rate_hz, double cutoff_hz) {
    a_ = 1.0 - std::exp(-glm::two_pi<double>() * cutoff_hz / rate_hz);
  }
  double low(double x) { return y_ += a_ * (x - y_); }
  double high(double x) { return x - low(x); }

 private:
  double a_ = 1.0;
  double y_ = 0.0;
};
