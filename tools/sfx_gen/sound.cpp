/*
 * Measures and reshapes interleaved samples in place. Each normalize method measures the current
 * level, turns the difference in dB into one gain and applies it to every sample of all channels,
 * which keeps the stereo balance. Trimming leans on Loudness to find the main event and on fade_in
 * to smooth the cut.
 */
#include "sound.h"

#include <algorithm>
#include <cmath>
#include <glm/gtc/constants.hpp>

#include "loudness.h"

// `right` must hold at least as many samples as `left`, whose length sets the frame count.
Sound Sound::stereo(int rate_hz, const std::vector<double>& left, const std::vector<double>& right) {
  std::vector<double> s(left.size() * 2);
  for (size_t i = 0; i < left.size(); ++i) {
    s[2 * i] = left[i];
    s[2 * i + 1] = right[i];
  }
  return Sound(rate_hz, 2, std::move(s));
}

double Sound::peak() const {
  double p = 0.0;
  for (double v : samples) p = std::max(p, std::abs(v));
  return p;
}

double Sound::rms() const {
  if (samples.empty()) return 0.0;
  double sum = 0.0;
  for (double v : samples) sum += v * v;
  return std::sqrt(sum / double(samples.size()));
}

void Sound::normalize_peak(double dbfs) {
  const double p = peak();
  if (p <= 0.0) return;
  const double g = std::pow(10.0, dbfs / 20.0) / p;
  for (double& v : samples) v *= g;
}

void Sound::normalize_rms(double dbfs) {
  const double r = rms();
  if (r <= 0.0) return;
  const double g = std::pow(10.0, dbfs / 20.0) / r;
  for (double& v : samples) v *= g;
}

void Sound::normalize_loudness(double lufs) {
  const double now = Loudness::loudest(*this);
  // -200 marks silence or a sound shorter than the measuring window; both are left as they are.
  if (now <= -200.0) return;
  const double g = std::pow(10.0, (lufs - now) / 20.0);
  for (double& v : samples) v *= g;
}

void Sound::trim_lead_in(double lead_s) {
  // Kept short: it only has to hide the cut, not shape the attack.
  constexpr double CUT_FADE_S = 0.004;
  const size_t at = Loudness::loudest_at(*this);
  const size_t lead = size_t(std::lround(lead_s * rate_hz));
  if (at <= lead) return;
  // Whole frames are dropped, so channels stay aligned. With the event at frame 5000 and a lead of
  // 0.02 s (882 frames at 44100 Hz), 4118 frames go.
  samples.erase(samples.begin(), samples.begin() + long((at - lead) * size_t(channels)));
  fade_in(CUT_FADE_S);
}

void Sound::fade_in(double seconds) {
  const size_t n = std::min(frames(), size_t(seconds * rate_hz));
  for (size_t f = 0; f < n; ++f) {
    const double g = 0.5 - 0.5 * std::cos(glm::pi<double>() * double(f) / double(n));
    for (int c = 0; c < channels; ++c) samples[f * size_t(channels) + size_t(c)] *= g;
  }
}

void Sound::fade_out(double seconds) {
  const size_t total = frames();
  const size_t n = std::min(total, size_t(seconds * rate_hz));
  for (size_t k = 0; k < n; ++k) {
    // Walks backwards, so k = 0 silences the very last frame and the gain rises towards the body
    // of the sound.
    const size_t f = total - 1 - k;  // k frames before the end
    const double g = 0.5 - 0.5 * std::cos(glm::pi<double>() * double(k) / double(n));
    for (int c = 0; c < channels; ++c) samples[f * size_t(channels) + size_t(c)] *= g;
  }
}
