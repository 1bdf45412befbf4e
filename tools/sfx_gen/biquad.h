#pragma once

/// A second-order filter section (the usual audio-cookbook designs), transposed direct form II.
/// Time-varying use: call one of the setters again between samples; the state is kept.
class Biquad {
 public:
  Biquad() = default;

  void low_pass(double rate_hz, double cutoff_hz, double q = 0.7071);
  void high_pass(double rate_hz, double cutoff_hz, double q = 0.7071);
  /// Band-pass with a peak gain of 1 at the centre.
  void band_pass(double rate_hz, double centre_hz, double q);
  /// Bell-shaped boost or cut around a centre frequency.
  void peak(double rate_hz, double centre_hz, double q, double gain_db);

  double process(double x) {
    const double y = b0_ * x + z1_;
    z1_ = b1_ * x - a1_ * y + z2_;
    z2_ = b2_ * x - a2_ * y;
    return y;
  }
  void reset() { z1_ = z2_ = 0.0; }

 private:
  void set(double b0, double b1, double b2, double a0, double a1, double a2);

  double b0_ = 1.0, b1_ = 0.0, b2_ = 0.0, a1_ = 0.0, a2_ = 0.0;
  double z1_ = 0.0, z2_ = 0.0;
};
