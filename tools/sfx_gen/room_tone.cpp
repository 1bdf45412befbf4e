/*
 * Builds a 12 s loop from three independent noise layers (low rumble, mid-band air, resonant duct)
 * plus a synthesized hum. Each layer is filtered around the loop, brought to equal RMS, then mixed
 * with slow drifts in level. The mix gets no fades, since a fade would be heard as a dip at every
 * repeat.
 */
#include "room_tone.h"

#include <cmath>
#include <glm/gtc/constants.hpp>
#include <vector>

#include "biquad.h"
#include "layer.h"
#include "loop.h"
#include "noise.h"

namespace {
constexpr double R = Sound::RATE;
constexpr double TAU = glm::two_pi<double>();
constexpr double LENGTH_S = 12.0;

double unit_rms(std::vector<double>& v) {
  double sum = 0.0;
  for (double x : v) sum += x * x;
  const double rms = std::sqrt(sum / double(v.size()));
  if (rms > 0.0)
    for (double& x : v) x /= rms;
  return rms;
}
}  // namespace

Sound RoomTone::hall() {
  Noise rng(Noise::of_name("room_tone"));
  // 12 s at 44100 Hz gives 529200 frames, a whole number, so periods that divide 12 s close
  // exactly at the seam.
  const size_t n = size_t(LENGTH_S * R);
  std::vector<double> white_a(n), white_b(n), white_c(n);
  for (size_t i = 0; i < n; ++i) {
    white_a[i] = rng.white();
    white_b[i] = rng.white();
    white_c[i] = rng.white();
  }

  Biquad r1, r2, r3;
  r1.low_pass(R, 90);
  r2.low_pass(R, 110);
  r3.high_pass(R, 22);
  std::vector<double> rumble =
      Loop::filter(white_a, [&](double x, size_t) { return r3.process(r2.process(r1.process(x))); });

  // Pink-ish hiss (Kellet's three-pole approximation), kept to the band of moving air.
  double b0 = 0, b1 = 0, b2 = 0;
  Biquad h1, h2;
  h1.high_pass(R, 300);
  h2.low_pass(R, 4000);
  // b0, b1 and b2 are captured by reference and must outlive the first lap, because the second lap
  // starts from the state it leaves.
  std::vector<double> air = Loop::filter(white_b, [&](double x, size_t) {
    b0 = 0.99765 * b0 + x * 0.0990460;
    b1 = 0.96300 * b1 + x * 0.2965164;
    b2 = 0.57000 * b2 + x * 1.0526913;
    return h2.process(h1.process(b0 + b1 + b2 + x * 0.1848));
  });

  Biquad d1, d2;
  d1.band_pass(R, 210, 6.0);
  d2.band_pass(R, 420, 5.0);
  std::vector<double> duct =
      Loop::filter(white_c, [&](double x, size_t) { return d1.process(x) + 0.4 * d2.process(x); });

  // With every layer at RMS 1, the mix gains below set the balance directly, whatever level each
  // filter passes.
  for (auto* l : {&rumble, &air, &duct}) unit_rms(*l);
  std::vector<double> mix(n);
  for (size_t i = 0; i < n; ++i) {
    const double t = i / R;
    // Drifts and the hum repeat a whole number of times per loop, so the seam is invisible.
    const double drift =
        1.0 + 0.18 * std::sin(TAU * 1.0 * t / LENGTH_S) + 0.09 * std::sin(TAU * 3.0 * t / LENGTH_S + 1.0);
    const double duct_drift = 1.0 + 0.3 * std::sin(TAU * 2.0 * t / LENGTH_S + 2.0);
    // The hum fits too: 100 Hz makes 1200 cycles in 12 s and 150 Hz makes 1800.
    const double hum = 0.6 * std::sin(TAU * 100 * t) + 0.3 * std::sin(TAU * 150 * t + 0.5);
    mix[i] = rumble[i] * drift + 0.4 * air[i] * drift + 0.3 * duct[i] * duct_drift + 0.07 * hum;
  }
  Sound s = Sound::mono(Sound::RATE, std::move(mix));
  s.normalize_rms(-42.0);
  return s;
}
