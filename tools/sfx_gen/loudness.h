#pragma once
#include <cstddef>

class Sound;

/// How loud a sound is to the ear: the signal K-weighted (the broadcast loudness weighting: a
/// high shelf of +4 dB above about 1.7 kHz and a high-pass at about 38 Hz) and averaged over a
/// short window. A short sound is judged by its loudest window, the way it strikes the ear.
class Loudness {
 public:
  /// The window a one-shot's level is judged by (s).
  static constexpr double WINDOW_S = 0.05;
  /// The window that marks where a one-shot's main event lies (s).
  static constexpr double EVENT_WINDOW_S = 0.01;

  // The levels of the one-shots, LUFS over their loudest window. A shot is the loudest thing in
  // the hall; a kick, a grunt, a blade and a hit on a wall sit well below it, so that a shot
  // still stands out of a brawl.
  static constexpr double PISTOL_LUFS = -11.0;
  static constexpr double RIFLE_LUFS = -10.0;
  static constexpr double BELOW_SHOT_DB = 8.0;
  static constexpr double BODY_LUFS = PISTOL_LUFS - BELOW_SHOT_DB;
  /// Where a late take's main event is moved to by trimming its lead-in (s from the start).
  static constexpr double EVENT_LEAD_S = 0.02;

  /// The loudness (LUFS: -0.691 + 10 log10 of the channels' summed mean square) of the loudest
  /// window of `window_s`; -200 for silence or a sound shorter than the window.
  static double loudest(const Sound& s, double window_s = WINDOW_S);
  /// The first frame of the loudest K-weighted window of `window_s`.
  static size_t loudest_at(const Sound& s, double window_s = EVENT_WINDOW_S);
};
