#include "room_reverb.h"

#include <algorithm>
#include <cmath>
#include <glm/gtc/constants.hpp>

#include "layer.h"
#include "noise.h"

namespace {
// Mutually prime line lengths at 44.1 kHz for size 1 (about 23 to 64 ms), so the echoes of
// the lines never line up into a flutter.
constexpr int BASE_DELAYS[8] = {1021, 1327, 1523, 1871, 2053, 2311, 2539, 2803};

// In-place Hadamard transform of eight values, scaled to keep the energy.
void hadamard8(double* v) {
  for (int h = 1; h < 8; h *= 2)
    for (int i = 0; i < 8; i += 2 * h)
      for (int j = i; j < i + h; ++j) {
        const double a = v[j], b = v[j + h];
        v[j] = a + b;
        v[j + h] = a - b;
      }
  const double s = 1.0 / std::sqrt(8.0);
  for (int i = 0; i < 8; ++i) v[i] *= s;
}
}  // namespace

RoomReverb::RoomReverb(double rate_hz, const Params& p) : early_gain_(p.early_gain) {
  Noise rng(p.seed);
  damp_a_ = 1.0 - std::exp(-glm::two_pi<double>() * p.damp_hz / rate_hz);
  const double scale = p.size * rate_hz / 44100.0;
  for (int i = 0; i < LINES; ++i) {
    const int len = std::max(16, int(BASE_DELAYS[i] * scale * rng.range(0.93, 1.07)));
    lines_[i].buf.assign(size_t(len), 0.0);
    // Each pass through a line of length d must lose d / (rt60 * rate) of 60 dB.
    lines_[i].gain = std::pow(10.0, -3.0 * len / (p.rt60_s * rate_hz));
  }
  // Early reflections spread from the pre-delay over about 40 ms per unit of size.
  const int pre = int(p.predelay_s * rate_hz);
  int longest = pre + 1;
  for (int k = 0; k < TAPS; ++k) {
    const double frac = (k + rng.range(0.1, 0.9)) / TAPS;
    tap_at_[k] = pre + int(frac * frac * 0.040 * p.size * rate_hz);
    tap_gain_[k] = (k % 2 ? -1.0 : 1.0) * rng.range(0.5, 1.0) * (1.0 - 0.6 * frac) / TAPS * 2.0;
    longest = std::max(longest, tap_at_[k] + 1);
  }
  pre_.assign(size_t(longest), 0.0);
}

void RoomReverb::tick(double in, double& left, double& right) {
  const int n = int(pre_.size());
  pre_[pre_pos_] = in;
  double early = 0.0;
  for (int k = 0; k < TAPS; ++k) {
    int at = pre_pos_ - tap_at_[k];
    if (at < 0) at += n;
    early += pre_[at] * tap_gain_[k];
  }
  int late_in_at = pre_pos_ - tap_at_[0];
  if (late_in_at < 0) late_in_at += n;
  const double late_in = pre_[late_in_at];
  if (++pre_pos_ == n) pre_pos_ = 0;

  double out[LINES];
  for (int i = 0; i < LINES; ++i) {
    Line& l = lines_[i];
    l.damp += damp_a_ * (l.buf[l.pos] - l.damp);
    out[i] = l.damp * l.gain;
  }
  double mixed[LINES];
  std::copy(out, out + LINES, mixed);
  hadamard8(mixed);
  for (int i = 0; i < LINES; ++i) {
    Line& l = lines_[i];
    l.buf[l.pos] = mixed[i] + late_in * (i % 2 ? 0.5 : -0.5);
    if (++l.pos == int(l.buf.size())) l.pos = 0;
  }
  left = early * early_gain_ + (out[0] - out[2] + out[4] - out[6]) * 0.5;
  right = early * early_gain_ * 0.9 + (out[1] - out[3] + out[5] - out[7]) * 0.5;
}

std::vector<double> RoomReverb::wet_mono(const std::vector<double>& dry) {
  std::vector<double> wet(dry.size());
  for (size_t i = 0; i < dry.size(); ++i) {
    double l, r;
    tick(dry[i], l, r);
    wet[i] = 0.5 * (l + r);
  }
  return wet;
}

void RoomReverb::add_wet(std::vector<double>& dry, double gain) {
  std::vector<double> wet = wet_mono(dry);
  Layer::unit_peak(wet);
  Layer::add(dry, wet, gain);
}
