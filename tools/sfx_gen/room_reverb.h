#pragma once
#include <cstdint>
#include <vector>

/// A room: a few early reflections and a late tail from a feedback delay network of eight
/// lines (Hadamard mixing, a damping low-pass in every line). Mono in, stereo out.
class RoomReverb {
 public:
  struct Params {
    double rt60_s = 1.0;       ///< time for the tail to fall by 60 dB
    double damp_hz = 4000.0;   ///< high frequencies die faster above this
    double size = 1.0;         ///< scales every delay: 0.5 a small room, 2 a large hall
    double predelay_s = 0.01;  ///< gap between the direct sound and the first reflection
    double early_gain = 0.5;   ///< loudness of the early reflections against the tail
    uint64_t seed = 1;         ///< varies the reflection pattern, so two takes differ
  };

  RoomReverb(double rate_hz, const Params& p);

  /// One sample in, the wet left and right outputs.
  void tick(double in, double& left, double& right);

  /// Puts a dry mono buffer in the room: its wet signal, scaled to a peak of 1, is added back
  /// to it at `gain`.
  void add_wet(std::vector<double>& dry, double gain);

 private:
  /// The wet signal of a whole mono buffer (mono out: the mean of both sides).
  std::vector<double> wet_mono(const std::vector<double>& dry);

  static constexpr int LINES = 8;
  static constexpr int TAPS = 8;

  struct Line {
    std::vector<double> buf;
    int pos = 0;
    double gain = 0.0;
    double damp = 0.0;  // one-pole state
  };

  double damp_a_;
  std::vector<double> pre_;  // pre-delay and early taps share one line
  int pre_pos_ = 0;
  int tap_at_[TAPS];
  double tap_gain_[TAPS];
  double early_gain_;
  Line lines_[LINES];
};
