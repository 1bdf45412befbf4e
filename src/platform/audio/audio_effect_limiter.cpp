#include "platform/audio/audio_effect_limiter.h"

#include <algorithm>
#include <cmath>

AudioEffectLimiter::AudioEffectLimiter(float ceiling_db, float release_ms)
    : ceiling_db_(ceiling_db), release_ms_(release_ms) {}

void AudioEffectLimiter::prepare(int mix_rate) {
  rate_ = float(std::max(mix_rate, 1));
  gain_ = 1.0f;
}

void AudioEffectLimiter::process(float* samples, int frames) {
  const float ceiling = std::pow(10.0f, std::min(ceiling_db(), 24.0f) / 20.0f);
  const float release_s = std::max(release_ms(), 0.1f) * 0.001f;
  const float recover = 1.0f - std::exp(-1.0f / (release_s * rate_));
  float gain = gain_;
  for (int i = 0; i < frames; ++i) {
    float& l = samples[2 * i];
    float& r = samples[2 * i + 1];
    const float peak = std::max(std::fabs(l), std::fabs(r));
    gain += (1.0f - gain) * recover;
    // Instant attack: the gain that keeps this very sample at the ceiling, no lookahead needed.
    if (peak * gain > ceiling) gain = ceiling / peak;
    // The clamp only catches rounding; the gain above already holds the ceiling.
    l = std::clamp(l * gain, -ceiling, ceiling);
    r = std::clamp(r * gain, -ceiling, ceiling);
  }
  gain_ = gain;
}
