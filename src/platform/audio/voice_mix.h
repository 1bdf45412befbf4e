#pragma once
#include <cstdint>

/// Names one playing voice of the mixer: a slot plus the generation it was started with, so an
/// id kept after its voice ended (and the slot was reused) is recognised as stale.
struct VoiceId {
  uint16_t slot = 0;
  uint32_t generation = 0;  // 0 never names a voice

  bool is_null() const { return generation == 0; }
  bool operator==(const VoiceId& o) const = default;
};

/// How one voice is mixed: what a player computes each update and the mixer follows.
struct VoiceMix {
  float gain_l = 1.0f;      // linear gain into the left channel of the bus
  float gain_r = 1.0f;      // linear gain into the right channel of the bus
  float lowpass_hz = 0.0f;  // cut-off of the voice's own low-pass; 0 leaves it open
  float pitch = 1.0f;       // playback speed factor (2 plays an octave up, in half the time)
  int bus = 0;              // index of the bus the voice feeds
  bool mono = false;        // fold a stereo stream to mono first (positional voices)

  bool operator==(const VoiceMix& o) const = default;
};
