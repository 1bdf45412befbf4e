#pragma once
#include <atomic>

#include "platform/audio/audio_effect.h"

/// A hard limiter: no sample leaves it louder than the ceiling. Gain drops at once on a peak
/// that would cross the ceiling and recovers over the release time; both channels share one gain
/// so the stereo image holds.
class AudioEffectLimiter : public AudioEffect {
 public:
  static constexpr float DEFAULT_RELEASE_MS = 80.0f;

  explicit AudioEffectLimiter(float ceiling_db = -1.0f, float release_ms = DEFAULT_RELEASE_MS);

  void set_ceiling_db(float db) { ceiling_db_.store(db, std::memory_order_relaxed); }
  float ceiling_db() const { return ceiling_db_.load(std::memory_order_relaxed); }
  /// Time for the gain to recover most of the way (1 - 1/e) after a peak.
  void set_release_ms(float ms) { release_ms_.store(ms, std::memory_order_relaxed); }
  float release_ms() const { return release_ms_.load(std::memory_order_relaxed); }
  /// Audio thread: the gain applied to the last sample (1 while nothing is limited).
  float current_gain() const { return gain_; }

  void prepare(int mix_rate) override;
  void process(float* samples, int frames) override;

 private:
  std::atomic<float> ceiling_db_;
  std::atomic<float> release_ms_;
  // Audio thread only.
  float rate_ = 48000.0f;
  float gain_ = 1.0f;
};
