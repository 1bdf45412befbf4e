#pragma once
#include <cstdint>

class AudioEffect;

/// One instruction from the game thread to the mixer, passed through a lock-free ring. Plain data
/// only: the stream samples it points to stay owned by the game side until the mixer reports the
/// voice ended, so the audio thread never frees memory.
struct MixCommand {
  enum class Kind : uint8_t {
    START,       ///< start a voice in `slot` with the stream, position and mix below
    MIX,         ///< change gains, filter, speed and bus of a voice
    PAUSE,       ///< pause (`flag` true) or resume a voice
    STOP,        ///< fade a voice out and end it
    BUS,         ///< set a bus: `parent`, `gain`, `flag` = used
    BUS_EFFECT,  ///< append `effect` to the chain of bus `slot`
  };

  Kind kind = Kind::MIX;
  uint16_t slot = 0;  // voice slot, or bus index for bus commands
  uint32_t generation = 0;
  // START
  const int16_t* samples = nullptr;
  uint64_t frames = 0;
  uint64_t position = 0;  // 32.32 fixed point, in stream frames
  uint8_t channels = 1;
  bool loop = false;
  bool fade_in = false;  // rise from silence over the first block (a start inside the stream)
  // START and MIX
  uint64_t step = 0;  // 32.32 fixed point: stream frames per output frame
  float gain_l = 0.0f;
  float gain_r = 0.0f;
  float lowpass_a = 1.0f;  // one-pole coefficient; 1 passes everything
  int16_t bus = 0;
  bool mono = false;
  // START, PAUSE, BUS
  bool flag = false;
  // BUS
  int16_t parent = -1;
  float gain = 1.0f;
  // BUS_EFFECT
  AudioEffect* effect = nullptr;
};

/// A report from the mixer back to the game thread: the voice in `slot` has ended and the slot
/// (and its stream) may be released.
struct MixEvent {
  uint16_t slot = 0;
  uint32_t generation = 0;
  bool natural = false;  // reached the end of its stream (not stopped)
};
