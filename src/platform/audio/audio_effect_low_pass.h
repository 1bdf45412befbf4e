#pragma once
#include <atomic>

#include "platform/audio/audio_effect.h"

/// A resonant low-pass filter (second order, 12 dB per octave above the cut-off).
class AudioEffectLowPass : public AudioEffect {
 public:
  /// Q of a Butterworth response: flat pass band, no peak at the cut-off.
  static constexpr float DEFAULT_RESONANCE = 0.7071f;
  static constexpr float MIN_CUTOFF_HZ = 10.0f;
  /// The cut-off stays below this share of the mix rate, where the filter is still well behaved.
  static constexpr float MAX_CUTOFF_SHARE = 0.45f;

  explicit AudioEffectLowPass(float cutoff_hz = 2000.0f, float resonance = DEFAULT_RESONANCE);

  void set_cutoff_hz(float hz) { cutoff_hz_.store(hz, std::memory_order_relaxed); }
  float cutoff_hz() const { return cutoff_hz_.load(std::memory_order_relaxed); }
  /// Q of the filter; above 0.71 it peaks at the cut-off.
  void set_resonance(float q) { resonance_.store(q, std::memory_order_relaxed); }
  float resonance() const { return resonance_.load(std::memory_order_relaxed); }

  void prepare(int mix_rate) override;
  void process(float* samples, int frames) override;

 private:
  void update_coefficients(float cutoff_hz, float q);

  std::atomic<float> cutoff_hz_;
  std::atomic<float> resonance_;
  // Audio thread only.
  float rate_ = 48000.0f;
  float used_cutoff_ = -1.0f;
  float used_q_ = -1.0f;
  float b0_ = 1, b1_ = 0, b2_ = 0, a1_ = 0, a2_ = 0;
  float z1_[2] = {0, 0};  // transposed direct form II state per channel
  float z2_[2] = {0, 0};
};
