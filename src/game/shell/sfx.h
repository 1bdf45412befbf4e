#pragma once
#include <cstdint>
#include <vector>

class Rng;

/// The one sound service of the program: every effect is asked for by name. It builds the
/// buses, synthesizes the short effects in memory, loads the recorded takes and plays them on
/// fixed pools of players, routing positional sounds through the hall's acoustics.
class Sfx {
 public:
  /// Sample rate of the synthesized sounds, Hz.
  static constexpr int RATE = 22050;
  static constexpr int POOL_2D_SIZE = 24;
  static constexpr int POOL_3D_SIZE = 32;
  static constexpr const char* BUS = "Sfx";
  static constexpr const char* UI_BUS = "UI";
  static constexpr const char* MUSIC_BUS = "Music";
  /// Air absorption of the positional players, dB.
  static constexpr float AIR_DB = -4.0f;

  /// The generators of the synthesized sounds.
  enum class Synth { SHOT, THUD, CLICK, BEEP, SLICE, CLANG };
  struct SynthSound {
    const char* name;
    Synth kind;
    double length_s;
    double freq_hz;  ///< a shot's cut-off, a thud's or a beep's frequency; unused by the others
    double volume;   ///< a shot's volume; unused by the others
  };
  // clang-format off
  static constexpr SynthSound SYNTHESIZED[] = {
      {"shotgun",     Synth::SHOT,  0.6,  500.0,  1.0},
      {"sniper",      Synth::SHOT,  0.9,  1800.0, 1.0},
      {"boom",        Synth::SHOT,  1.6,  260.0,  1.0},
      {"suppressed",  Synth::SHOT,  0.22, 2600.0, 0.35},
      {"flesh",       Synth::THUD,  0.18, 140.0,  0.0},
      {"impact_hard", Synth::THUD,  0.22, 60.0,   0.0},
      {"hit",         Synth::CLICK, 0.08, 0.0,    0.0},
      {"reload",      Synth::CLICK, 0.05, 0.0,    0.0},
      {"beep",        Synth::BEEP,  0.09, 2900.0, 0.0},
      {"slice",       Synth::SLICE, 0.22, 0.0,    0.0},
      {"clang",       Synth::CLANG, 0.7,  0.0,    0.0},
  };
  // clang-format on

  /// Mono 16-bit signed PCM at RATE.
  using Samples = std::vector<int16_t>;

  /// Samples in a sound of `length_s`: the whole part of RATE x length, in double precision.
  static int sample_count(double length_s);
  /// The sound of one table entry; the noise of its generator comes from `rng`.
  static Samples synthesize(const SynthSound& sound, Rng& rng);
  /// A gunshot or blast: low-passed noise and a falling tone under a two-stage decay (scale 32000).
  static Samples shot(Rng& rng, double length_s, double cutoff_hz, double volume);
  /// A body blow: a falling tone over heavily smoothed noise (scale 30000).
  static Samples thud(Rng& rng, double length_s, double freq_hz);
  /// A tick of a round on metal or of gun handling: noise and a 2.4 kHz tone (scale 22000).
  static Samples click(Rng& rng, double length_s);
  /// An electronic beep with its octave, 4 ms rise and 10 ms fall (scale 14000).
  static Samples beep(double length_s, double freq_hz);
  /// A cut: scraping high-passed noise, a soft body and a low falling tone (scale 28000).
  static Samples slice(Rng& rng, double length_s);
  /// A blade stopped by armour: a noise burst and five ringing metal partials (scale 26000).
  static Samples clang(Rng& rng, double length_s);
};
