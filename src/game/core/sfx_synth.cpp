// The synthesized effects of the sound service. Every generator is a fixed formula of time and
// noise, so the sounds are reproducible for a given generator seed. The phase constants 6.28
// and 6.28318 are part of how these sounds were tuned and stay as they are.
#include <algorithm>
#include <cmath>

#include "game/core/sfx.h"
#include "platform/random/rng.h"

namespace {
// The whole part, towards zero, of the sample times the generator's scale.
int16_t store(double s, double scale) {
  // The product must fit in 16 bits, since nothing is clamped here. Callers keep s within -1 to 1,
  // by a clamp or by weights that add up to 1, and the largest scale, 32000, stays below 32767.
  return int16_t(std::trunc(s * scale));
}

double noise(Rng& rng) {
  return double(rng.randf_range(-1.0f, 1.0f));
}
}  // namespace

int Sfx::sample_count(double length_s) {
  // The fraction is dropped: 0.05 s gives 1102.5 and so 1102 samples.
  return int(std::floor(double(RATE) * length_s));
}

// Every kind but BEEP draws from `rng` and moves it on, so with a shared generator the order of
// the calls decides the noise each sound gets.
Sfx::Samples Sfx::synthesize(const SynthSound& sound, Rng& rng) {
  switch (sound.kind) {
    case Synth::SHOT:
      return shot(rng, sound.length_s, sound.freq_hz, sound.volume);
    case Synth::THUD:
      return thud(rng, sound.length_s, sound.freq_hz);
    case Synth::CLICK:
      return click(rng, sound.length_s);
    case Synth::BEEP:
      return beep(sound.length_s, sound.freq_hz);
    case Synth::SLICE:
      return slice(rng, sound.length_s);
    case Synth::CLANG:
      return clang(rng, sound.length_s);
  }
  return {};
}

Sfx::Samples Sfx::shot(Rng& rng, double length_s, double cutoff_hz, double volume) {
  const int n = sample_count(length_s);
  // A negative count would turn into a huge size_t; held at 0 it gives an empty sound, and the
  // loop does not run.
  Samples out(size_t(std::max(n, 0)));
  // Smoothing step of the one-pole low-pass: 500 Hz gives 500 / 22050 * 6.28 = 0.142. At the upper
  // limit of 1 the noise passes unfiltered; far larger steps would make the filter blow up.
  const double a = std::clamp(cutoff_hz / RATE * 6.28, 0.0, 1.0);
  double lp = 0.0;
  for (int i = 0; i < n; ++i) {
    const double t = double(i) / RATE;
    const double e = std::exp(-14.0 * t) + 0.6 * std::exp(-90.0 * t);
    const double w = noise(rng);  // one draw feeds both the low-pass and the raw term
    lp += (w - lp) * a;
    // The tone's pitch is the slope of the phase, 70 - 120t Hz. It reaches zero at about 0.58 s,
    // when the decay has long silenced it.
    const double b = std::sin(6.28 * t * (70.0 - 60.0 * t)) * std::exp(-22.0 * t);
    // At the start the envelope is 1.6 and the mix can exceed 1, so loud peaks are cut flat.
    // Volume acts before the clamp, so a quieter shot is also cut less.
    const double s =
        std::clamp((1.6 * lp + 0.35 * w * std::exp(-60.0 * t) + 0.8 * b) * e * volume, -1.0, 1.0);
    out[size_t(i)] = store(s, 32000.0);
  }
  return out;
}

Sfx::Samples Sfx::thud(Rng& rng, double length_s, double freq_hz) {
  const int n = sample_count(length_s);
  Samples out(size_t(std::max(n, 0)));
  double lp = 0.0;
  for (int i = 0; i < n; ++i) {
    const double t = double(i) / RATE;
    lp += (noise(rng) - lp) * 0.08;
    // The pitch falls as freq_hz * (1 - 4t): 140 Hz ends near 39 Hz after 0.18 s. Past 0.25 s it
    // would climb again.
    const double s = (0.7 * std::sin(6.28 * t * freq_hz * (1.0 - 2.0 * t)) + 1.5 * lp) * std::exp(-28.0 * t);
    out[size_t(i)] = store(std::clamp(s, -1.0, 1.0), 30000.0);
  }
  return out;
}

Sfx::Samples Sfx::click(Rng& rng, double length_s) {
  const int n = sample_count(length_s);
  Samples out(size_t(std::max(n, 0)));
  for (int i = 0; i < n; ++i) {
    const double t = double(i) / RATE;
    // The two weights add up to 1 and the decay never exceeds 1, so no clamp is needed.
    const double s = (0.5 * noise(rng) + 0.5 * std::sin(6.28 * 2400.0 * t)) * std::exp(-70.0 * t);
    out[size_t(i)] = store(s, 22000.0);
  }
  return out;
}

Sfx::Samples Sfx::beep(double length_s, double freq_hz) {
  const int n = sample_count(length_s);
  Samples out(size_t(std::max(n, 0)));
  for (int i = 0; i < n; ++i) {
    const double t = double(i) / RATE;
    // The ramps let the beep start at zero and end close to it, which avoids a click at either
    // end. Below 14 ms they overlap and full level is never reached.
    const double e = std::clamp(t / 0.004, 0.0, 1.0) * std::clamp((length_s - t) / 0.01, 0.0, 1.0);
    const double s =
        (0.8 * std::sin(6.28318 * freq_hz * t) + 0.2 * std::sin(6.28318 * 2.0 * freq_hz * t)) * e;
    out[size_t(i)] = store(s, 14000.0);
  }
  return out;
}

Sfx::Samples Sfx::slice(Rng& rng, double length_s) {
  const int n = sample_count(length_s);
  Samples out(size_t(std::max(n, 0)));
  double lp = 0.0, previous = 0.0;
  for (int i = 0; i < n; ++i) {
    const double t = double(i) / RATE;
    const double w = noise(rng);
    // The difference of neighbouring samples keeps the fast changes and drops the slow ones. It
    // can reach 2 in size, one reason for the clamp below.
    const double hp = w - previous;
    previous = w;
    lp += (w - lp) * 0.06;
    const double s = 0.45 * hp * std::exp(-30.0 * t) + 1.8 * lp * std::exp(-22.0 * t) +
                     0.5 * std::sin(6.28 * 110.0 * t * (1.0 - t)) * std::exp(-35.0 * t);
    out[size_t(i)] = store(std::clamp(s, -1.0, 1.0), 28000.0);
  }
  return out;
}

Sfx::Samples Sfx::clang(Rng& rng, double length_s) {
  struct Partial {
    double freq_hz, amplitude, decay_per_s;
  };
  // The frequencies are not multiples of one another, which makes the ring metallic rather than
  // musical.
  static constexpr Partial PARTIALS[] = {
      {1180, 0.5, 7}, {2710, 0.35, 10}, {3930, 0.3, 14}, {5240, 0.2, 20}, {640, 0.25, 9},
  };
  const int n = sample_count(length_s);
  Samples out(size_t(std::max(n, 0)));
  for (int i = 0; i < n; ++i) {
    const double t = double(i) / RATE;
    double s = 0.8 * noise(rng) * std::exp(-120.0 * t);
    for (const Partial& p : PARTIALS)
      s += p.amplitude * std::sin(6.28318 * p.freq_hz * t) * std::exp(-p.decay_per_s * t);
    // The burst and the partials can add up to 2.4, or 1.68 after the 0.7, so the clamp is still
    // needed.
    out[size_t(i)] = store(std::clamp(0.7 * s, -1.0, 1.0), 26000.0);
  }
  return out;
}
