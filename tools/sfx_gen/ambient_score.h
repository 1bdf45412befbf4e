#pragma once
#include <cstdint>
#include <vector>

#include "sound.h"

class Noise;

/// The menu's music, "Beneath a Heavy Sky": a slow, dark ambient piece in D minor. A low drone,
/// a pad of detuned saws moving through eight chords of 12 s, distant bells, one lonely melody,
/// wind and far thunder, all in a large hall's reverb. 96 s, stereo, loops seamlessly.
class AmbientScore {
 public:
  static constexpr double LENGTH_S = 96.0;
  static constexpr double CHORD_S = 12.0;

  static Sound beneath_a_heavy_sky();

 private:
  struct Stereo {
    std::vector<double> l, r;
    explicit Stereo(size_t n) : l(n, 0.0), r(n, 0.0) {}
    void unit_peak();
  };

  static void pad(Stereo& out, Noise& rng);
  static void drone(Stereo& out);
  static void bells(Stereo& out, Noise& rng);
  static void melody(Stereo& out, Noise& rng);
  static void thunder(Stereo& out, Noise& rng);
  static void wind(Stereo& out, Noise& rng);
  /// A frequency moved by less than 0.01 Hz so it fits a whole number of cycles in the loop.
  static double loop_hz(double hz);
  static double midi_hz(double note);
};
