#pragma once

/// An effect in a bus's chain. Parameters are set on the game thread and read by the mixer on the
/// audio thread, so implementations keep them in atomics; the processing state is the audio
/// thread's alone.
class AudioEffect {
 public:
  virtual ~AudioEffect() = default;
  /// Audio thread (or before it runs): the output rate, before the first block and on a change.
  virtual void prepare(int mix_rate) = 0;
  /// Audio thread: filters `frames` interleaved stereo frames in place.
  virtual void process(float* samples, int frames) = 0;
};
