#pragma once
#include "sound.h"

/// A man's short grunt of effort or pain: a voiced exhalation made by a glottal source through
/// five formant resonators, with breath before and after and a creak as it dies away.
class GruntVoice {
 public:
  /// Take 0 an "uhh", 1 a pressed "hagh", 2 a closed "hnngh" that opens up.
  static Sound grunt(int take);

 private:
  struct Recipe {
    double f0_hz;           ///< pitch at the onset
    double voiced_s;        ///< length of the voiced part
    double breath_in_s;     ///< the "h" before the voice
    double breath;          ///< loudness of the breath against the voice
    double creak;           ///< how much the voice breaks into creak at its end
    double press;           ///< a tense, pressed voice: a sharper glottal closure
    double from[5], to[5];  ///< formant frequencies at the onset and at the end, Hz
  };
  static Sound render(const Recipe& r, int take);
};
