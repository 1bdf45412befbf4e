/*
 * Filters interleaved stereo in place with a second-order low-pass. Each block reads cutoff and
 * resonance once and recomputes the shared coefficients only when either changed, while each
 * channel carries its own two delay values between blocks.
 */
#include "platform/audio/audio_effect_low_pass.h"

#include <algorithm>
#include <cmath>

#include "platform/math/math_util.h"

AudioEffectLowPass::AudioEffectLowPass(float cutoff_hz, float resonance)
    : cutoff_hz_(cutoff_hz), resonance_(resonance) {}

void AudioEffectLowPass::prepare(int mix_rate) {
  rate_ = float(std::max(mix_rate, 1));
  used_cutoff_ = -1.0f;  // recompute for the new rate
  z1_[0] = z1_[1] = z2_[0] = z2_[1] = 0.0f;
}

// The low-pass of the well-known biquad "cookbook" design.
void AudioEffectLowPass::update_coefficients(float cutoff_hz, float q) {
  used_cutoff_ = cutoff_hz;
  used_q_ = q;
  const float fc = std::clamp(cutoff_hz, MIN_CUTOFF_HZ, MAX_CUTOFF_SHARE * rate_);
  const float w0 = 2.0f * kPi * fc / rate_;
  const float alpha = std::sin(w0) / (2.0f * std::max(q, 0.1f));
  const float cosw = std::cos(w0);
  const float a0 = 1.0f + alpha;
  // Gain at 0 Hz stays 1: b0 + b1 + b2 and 1 + a1 + a2 both equal 2 * (1 - cosw) / a0.
  b0_ = (1.0f - cosw) * 0.5f / a0;
  b1_ = (1.0f - cosw) / a0;
  b2_ = b0_;
  a1_ = -2.0f * cosw / a0;
  a2_ = (1.0f - alpha) / a0;
}

void AudioEffectLowPass::process(float* samples, int frames) {
  const float cutoff = cutoff_hz();
  const float q = resonance();
  if (cutoff != used_cutoff_ || q != used_q_) update_coefficients(cutoff, q);
  for (int c = 0; c < 2; ++c) {
    float z1 = z1_[c];
    float z2 = z2_[c];
    for (int i = 0; i < frames; ++i) {
      float& s = samples[2 * i + c];
      const float x = s;
      const float y = b0_ * x + z1;
      // Needs the previous sample's z2, so it must run before z2 is overwritten.
      z1 = b1_ * x - a1_ * y + z2;
      z2 = b2_ * x - a2_ * y;
      s = y;
    }
    z1_[c] = z1;
    z2_[c] = z2;
  }
}
