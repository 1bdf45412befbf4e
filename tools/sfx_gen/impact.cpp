/*
 * Makes three kinds of blow out of filtered noise and decaying sines. knock() and grit() return
 * raw layers for the concrete and the blade hits, which add their own parts; the kick builds all
 * its layers itself. Every take then goes the same way: layers to equal peaks, a weighted mix,
 * saturation, filtering, a little room, a fade and the final loudness. All draws of a take come
 * from one random stream, passed by reference to the helpers, so the order of the calls is part of
 * the sound.
 */
#include "impact.h"

#include <cmath>
#include <glm/gtc/constants.hpp>

#include "biquad.h"
#include "layer.h"
#include "loudness.h"
#include "noise.h"
#include "room_reverb.h"

namespace {
constexpr double R = Sound::RATE;
constexpr double TAU = glm::two_pi<double>();
}  // namespace

// Excites two resonators with a noise burst of 0.6 ms; they ring on after it, and decay_s damps
// them. The result has no fixed peak, so callers scale it with unit_peak before mixing.
std::vector<double> Impact::knock(Noise& rng, size_t n, double res_a_hz, double res_b_hz, double decay_s) {
  std::vector<double> out(n, 0.0);
  Biquad a, b, snap;
  a.band_pass(R, res_a_hz, 8.0);
  b.band_pass(R, res_b_hz, 10.0);
  snap.high_pass(R, 2500);
  const double thud_hz = rng.range(110, 170);
  double phase = 0.0;
  for (size_t i = 0; i < n; ++i) {
    const double t = i / R;
    const double hit = rng.white() * std::exp(-t / 0.0006);
    const double ring = a.process(hit) * 1.0 + b.process(hit) * 0.7;
    // The thud's pitch drops in a straight line to 60 % within 30 ms and then holds: 150 Hz passes
    // 120 Hz at 15 ms and stays at 90 Hz.
    phase += TAU * thud_hz * (1.0 - 0.4 * std::min(1.0, t / 0.03)) / R;
    const double thud = std::sin(phase) * Layer::attack_decay(t, 0.0005, decay_s * 0.8);
    out[i] = (ring * 14.0 + snap.process(hit) * 0.7) * std::exp(-t / decay_s) + thud * 0.3;
  }
  return out;
}

std::vector<double> Impact::grit(Noise& rng, size_t n, int grains, double spread_s) {
  std::vector<double> out(n, 0.0);
  // The logarithm turns an even random number into an exponential delay. With a spread of 0.12 s,
  // a grain starts 44 ms in on average, 2 ms of which are the fixed minimum.
  for (int g = 0; g < grains; ++g) {
    // Most chips fly at once; a few trickle down later.
    const double at = 0.002 + -std::log(1.0 - rng.unit()) * spread_s * 0.35;
    const size_t start = size_t(at * R);
    // A very late grain would start past the end of the buffer, so it is dropped.
    if (start >= n) continue;
    const double u = rng.unit();
    // Squaring u makes loud grains rare: u = 0.5 gives 0.4 and not 0.6. Later grains are also
    // quieter.
    const double amp = (0.2 + 0.8 * u * u) * std::exp(-at / spread_s);
    const double len_s = rng.range(0.0003, 0.0016);
    Biquad bp;
    bp.band_pass(R, rng.range(2500, 7500), rng.range(1.5, 4.0));
    // Four time constants are enough, as the burst feeding the filter is then below 2 %.
    for (size_t i = start; i < n && i < start + size_t(len_s * R * 4); ++i)
      out[i] += bp.process(rng.white() * std::exp(-double(i - start) / R / len_s)) * amp;
  }
  // A faint bed of noise under the grains, so the gaps between them aren't silent.
  Biquad dust;
  dust.band_pass(R, 5200, 0.8);
  for (size_t i = 0; i < n; ++i) {
    const double t = i / R;
    out[i] += dust.process(rng.white()) * 0.07 * Layer::attack_decay(t, 0.002, spread_s * 0.5);
  }
  return out;
}

Sound Impact::concrete(int take) {
  Noise rng(Noise::mix(Noise::of_name("concrete_hit"), uint64_t(take)));
  const size_t n = size_t(0.45 * R);
  std::vector<double> k = knock(rng, n, rng.range(380, 620), rng.range(950, 1500), rng.range(0.012, 0.02));
  std::vector<double> g = grit(rng, n, int(rng.range(45, 75)), rng.range(0.09, 0.15));
  Layer::unit_peak(k);
  Layer::unit_peak(g);
  std::vector<double> dry(n, 0.0);
  Layer::add(dry, k, 1.0);
  Layer::add(dry, g, rng.range(0.28, 0.38));
  Layer::saturate(dry, 1.5);
  Layer::high_pass(dry, R, 35);
  // Only the nearest surfaces answer: a dry hit, not a hall.
  RoomReverb(R, {0.25, 3000, 0.35, 0.003, 1.0, rng.next()}).add_wet(dry, 0.12);
  Sound s = Sound::mono(Sound::RATE, std::move(dry));
  s.fade_out(0.04);
  s.normalize_loudness(Loudness::BODY_LUFS);
  return s;
}

Sound Impact::katana_wall(int take) {
  Noise rng(Noise::mix(Noise::of_name("katana_wall"), uint64_t(take)));
  const size_t n = size_t(1.0 * R);
  // A long thin steel bar rings at the free-free modes 1 : 2.756 : 5.404 : 8.933 : 13.34.
  const double ratios[] = {1.0, 2.756, 5.404, 8.933, 13.34};
  const double amps[] = {0.6, 1.0, 0.7, 0.45, 0.2};
  // Higher modes die sooner, so the ring starts bright and ends on its lowest notes.
  const double decays[] = {0.35, 0.22, 0.14, 0.08, 0.05};
  const double f0 = rng.range(560, 760);
  std::vector<double> ring(n, 0.0);
  for (int m = 0; m < 5; ++m) {
    const double f = f0 * ratios[m] * rng.range(0.99, 1.01);
    // Leaves out modes close to the Nyquist limit, beyond which they would fold back as false
    // tones.
    if (f > R * 0.45) continue;
    const double beat = rng.range(0.8, 3.5);  // two nearly equal modes of a real blade beat
    const double p1 = rng.range(0, TAU), p2 = rng.range(0, TAU);
    const double amp = amps[m] * rng.range(0.7, 1.2);
    const double decay = decays[m] * rng.range(0.8, 1.2);
    for (size_t i = 0; i < n; ++i) {
      const double t = i / R;
      const double e = Layer::attack_decay(t, 0.0003, decay);
      // The second sine drifts against the first, so the mode swells and fades between 1.6 and 0.4
      // times its level, beat times a second.
      ring[i] += amp * e * (std::sin(TAU * f * t + p1) + 0.6 * std::sin(TAU * (f + beat) * t + p2));
    }
  }
  std::vector<double> k = knock(rng, n, rng.range(400, 650), rng.range(1000, 1600), 0.015);
  std::vector<double> g = grit(rng, n, int(rng.range(30, 50)), 0.1);

  // The edge grinding along the wall for a moment after the blow.
  std::vector<double> scrape(n, 0.0);
  Biquad bp, am_lp;
  bp.band_pass(R, rng.range(2800, 4200), 2.5);
  am_lp.low_pass(R, 60);
  const double scrape_len = rng.range(0.06, 0.16);
  for (size_t i = 0; i < n; ++i) {
    // The scrape starts 4 ms after the blow; samples before that stay zero.
    const double t = i / R - 0.004;
    if (t < 0 || t > scrape_len + 0.05) continue;
    const double env = std::sin(glm::pi<double>() * std::min(1.0, t / scrape_len));
    // Noise below 60 Hz makes the loudness flutter like an uneven surface. So narrow a band is
    // weak, hence the factor 8; the 0.4 keeps the scrape from breaking off.
    const double rough = 0.4 + std::abs(am_lp.process(rng.white())) * 8.0;
    scrape[i] = bp.process(rng.white()) * env * rough;
  }

  for (auto* l : {&ring, &k, &g, &scrape}) Layer::unit_peak(*l);
  std::vector<double> dry(n, 0.0);
  Layer::add(dry, ring, 0.8);
  Layer::add(dry, k, 0.75);
  Layer::add(dry, g, 0.35);
  Layer::add(dry, scrape, rng.range(0.15, 0.3));
  Layer::unit_peak(dry);
  Layer::saturate(dry, 1.3);
  Layer::high_pass(dry, R, 35);
  // The first four values follow the order used for the gunshots: decay time, damping, room size
  // and predelay.
  RoomReverb(R, {0.45, 4000, 0.5, 0.004, 0.8, rng.next()}).add_wet(dry, 0.18);
  Sound s = Sound::mono(Sound::RATE, std::move(dry));
  s.fade_out(0.08);
  s.normalize_loudness(Loudness::BODY_LUFS);
  return s;
}

Sound Impact::kick(int take) {
  Noise rng(Noise::mix(Noise::of_name("kick"), uint64_t(take)));
  const size_t n = size_t(0.45 * R);
  const double contact = rng.range(0.085, 0.11);

  // The leg and trouser cutting the air just before contact.
  std::vector<double> swing(n, 0.0);
  Biquad sweep;
  for (size_t i = 0; i < n; ++i) {
    const double t = i / R;
    // The swing peaks 35 ms before contact. With contact at 0.1 s that is 65 ms, and v has sunk to
    // about 0.26 when the foot lands.
    const double x = (t - (contact - 0.035)) / 0.03;
    const double v = std::exp(-x * x);
    if (i % 32 == 0) sweep.band_pass(R, 300 + 900 * v, 1.2);
    swing[i] = sweep.process(rng.white()) * v;
  }

  std::vector<double> thump(n, 0.0), slap(n, 0.0), cloth(n, 0.0);
  const double f_hi = rng.range(95, 125), f_lo = rng.range(48, 60);
  double phase = 0.0;
  Biquad body_lp, slap_bp, cloth_bp;
  body_lp.low_pass(R, 260);
  slap_bp.band_pass(R, rng.range(1200, 2400), 1.4);
  cloth_bp.band_pass(R, rng.range(1800, 3000), 0.9);
  for (size_t i = 0; i < n; ++i) {
    const double t = i / R - contact;
    // Until contact neither the phase nor the filters move, so the thump's sine starts close to
    // zero and without a click.
    if (t < 0) continue;
    phase += TAU * (f_lo + (f_hi - f_lo) * std::exp(-t / 0.03)) / R;
    thump[i] = std::sin(phase) * Layer::attack_decay(t, 0.0015, 0.05) +
               body_lp.process(rng.white()) * 2.5 * Layer::attack_decay(t, 0.001, 0.03);
    slap[i] = slap_bp.process(rng.white()) * Layer::attack_decay(t, 0.0003, 0.006);
    cloth[i] = cloth_bp.process(rng.white()) * Layer::attack_decay(t, 0.004, 0.06);
  }

  for (auto* l : {&swing, &thump, &slap, &cloth}) Layer::unit_peak(*l);
  std::vector<double> dry(n, 0.0);
  Layer::add(dry, swing, rng.range(0.05, 0.09));
  Layer::add(dry, thump, 1.0);
  Layer::add(dry, slap, rng.range(0.35, 0.55));
  Layer::add(dry, cloth, 0.08);
  Layer::unit_peak(dry);
  Layer::saturate(dry, 2.0);
  // Comes after the saturation, to take off the harsh overtones it adds.
  Layer::low_pass(dry, R, 7000);
  Layer::high_pass(dry, R, 35);
  RoomReverb(R, {0.3, 2500, 0.4, 0.003, 0.8, rng.next()}).add_wet(dry, 0.1);
  Sound s = Sound::mono(Sound::RATE, std::move(dry));
  s.fade_out(0.05);
  // The thump comes after the leg's swing: the take starts just before it.
  s.trim_lead_in(Loudness::EVENT_LEAD_S);
  s.normalize_loudness(Loudness::BODY_LUFS);
  return s;
}
