/*
 * Shapes three bands of noise with one bell curve v, the blade's speed, which drives both their
 * loudness and the pitch of two of them. The layers are brought to equal peaks, mixed, faded,
 * trimmed and only then set to their final loudness.
 */
#include "blade_swish.h"

#include <cmath>
#include <vector>

#include "biquad.h"
#include "layer.h"
#include "loudness.h"
#include "noise.h"

namespace {
constexpr double R = Sound::RATE;
}  // namespace

Sound BladeSwish::swing(int take) {
  Noise rng(Noise::mix(Noise::of_name("katana_swing"), uint64_t(take)));
  const size_t n = size_t(0.5 * R);
  const double peak_at = rng.range(0.17, 0.24);
  const double rise = rng.range(0.04, 0.075), fall = rng.range(0.06, 0.12);
  const double top_hz = rng.range(1800, 3200);
  const double whistle_hz = rng.range(700, 1000);

  std::vector<double> air(n), whistle(n), low(n);
  Biquad air_bp, whistle_bp, low_lp;
  low_lp.low_pass(R, 320);
  for (size_t i = 0; i < n; ++i) {
    const double t = i / R;
    // The blade's speed: a quick rise into the cut and a slower easing out.
    const double x = (t - peak_at) / (t < peak_at ? rise : fall);
    const double v = std::exp(-x * x);
    // Retuning every 16th sample saves work and is still smooth; i = 0 counts, so both filters are
    // set before their first sample. The air's centre climbs from 350 Hz to at most 3550 Hz at v =
    // 1.
    if (i % 16 == 0) {
      air_bp.band_pass(R, 350 + top_hz * std::pow(v, 1.5), 1.1);
      whistle_bp.band_pass(R, whistle_hz * (1.0 + 1.6 * v), 22.0);
    }
    air[i] = air_bp.process(rng.white()) * v * v;
    whistle[i] = whistle_bp.process(rng.white()) * v * v * v;
    low[i] = low_lp.process(rng.white()) * v * v;
  }
  for (auto* l : {&air, &whistle, &low}) Layer::unit_peak(*l);
  std::vector<double> mix(n, 0.0);
  Layer::add(mix, air, 1.0);
  Layer::add(mix, whistle, rng.range(0.15, 0.3));
  Layer::add(mix, low, 0.35);
  Layer::low_pass(mix, R, 9000);
  Sound s = Sound::mono(Sound::RATE, std::move(mix));
  s.fade_in(0.01);
  s.fade_out(0.05);
  // The whoosh peaks as the blade passes; the take starts just before that.
  s.trim_lead_in(Loudness::EVENT_LEAD_S);
  s.normalize_loudness(Loudness::BODY_LUFS);
  return s;
}
