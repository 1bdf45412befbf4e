/*
 * Builds a shot from five layers: a noise crack, a longer noise blast, a falling sine, a low
 * rumble and two clicks. The two public methods only differ in their recipe, seed name and target
 * loudness; render() does the rest. It varies the recipe a little, fills the layers one after
 * another from a single random stream, mixes and saturates them, and adds the room last. Since the
 * stream is shared, an added or moved draw changes everything drawn after it.
 */
#include "gun_shot.h"

#include <cmath>
#include <glm/gtc/constants.hpp>
#include <vector>

#include "biquad.h"
#include "layer.h"
#include "loudness.h"
#include "noise.h"
#include "room_reverb.h"

namespace {
constexpr double R = Sound::RATE;
constexpr double TAU = glm::two_pi<double>();
}  // namespace

Sound GunShot::pistol(int take) {
  // A gain of zero switches a part off: this recipe has no supersonic wave and no rumble.
  // Designated initialisers must keep the order in which Recipe declares its fields.
  const Recipe r{.length_s = 0.9,
                 .crack_gain = 0.85,
                 .crack_decay_s = 0.0007,
                 .crack_hp_hz = 1800,
                 .n_wave_gain = 0.0,
                 .n_wave_s = 0.0,
                 .blast_gain = 1.0,
                 .blast_decay_s = 0.012,
                 .blast_lp_hz = 3500,
                 .blast_tail = 0.15,
                 .body_gain = 0.75,
                 .body_from_hz = 230,
                 .body_to_hz = 72,
                 .body_decay_s = 0.035,
                 .rumble_gain = 0.0,
                 .rumble_decay_s = 0.2,
                 .mech_gain = 0.05,
                 .mech_at_s = 0.048,
                 .drive = 2.2,
                 .rt60_s = 0.5,
                 .damp_hz = 3400,
                 .room_size = 0.55,
                 .predelay_s = 0.004,
                 .room_mix = 0.55};
  Sound s = render(r, Noise::mix(Noise::of_name("pistol"), uint64_t(take)));
  // Set here and not in render(), because the two guns aim at different loudness.
  s.normalize_loudness(Loudness::PISTOL_LUFS);
  return s;
}

Sound GunShot::rifle(int take) {
  // Here the clicks are off instead, while the supersonic wave and the rumble are on.
  const Recipe r{.length_s = 1.6,
                 .crack_gain = 1.0,
                 .crack_decay_s = 0.0005,
                 .crack_hp_hz = 1500,
                 .n_wave_gain = 0.9,
                 .n_wave_s = 0.0007,
                 .blast_gain = 1.0,
                 .blast_decay_s = 0.024,
                 .blast_lp_hz = 2600,
                 .blast_tail = 0.3,
                 .body_gain = 0.95,
                 .body_from_hz = 160,
                 .body_to_hz = 46,
                 .body_decay_s = 0.07,
                 .rumble_gain = 0.35,
                 .rumble_decay_s = 0.18,
                 .mech_gain = 0.0,
                 .mech_at_s = 0.0,
                 .drive = 2.8,
                 .rt60_s = 1.05,
                 .damp_hz = 2400,
                 .room_size = 1.0,
                 .predelay_s = 0.008,
                 .room_mix = 0.7};
  Sound s = render(r, Noise::mix(Noise::of_name("rifle"), uint64_t(take)));
  s.normalize_loudness(Loudness::RIFLE_LUFS);
  return s;
}

Sound GunShot::render(const Recipe& base, uint64_t seed) {
  Noise rng(seed);
  // Each take is the same gun fired again: a few percent of difference in every part.
  auto vary = [&](double v, double frac) { return v * rng.range(1.0 - frac, 1.0 + frac); };
  // A copy, so the caller's recipe stays as written. Gains, drive and length are not varied; a
  // decay of 0.012 s varied by 0.15 lands between 0.0102 and 0.0138 s.
  Recipe r = base;
  r.crack_decay_s = vary(r.crack_decay_s, 0.2);
  r.blast_decay_s = vary(r.blast_decay_s, 0.15);
  r.blast_lp_hz = vary(r.blast_lp_hz, 0.15);
  r.body_from_hz = vary(r.body_from_hz, 0.1);
  r.body_to_hz = vary(r.body_to_hz, 0.08);
  r.body_decay_s = vary(r.body_decay_s, 0.15);
  r.mech_at_s = vary(r.mech_at_s, 0.1);
  r.room_mix = vary(r.room_mix, 0.12);
  r.rt60_s = vary(r.rt60_s, 0.1);

  const size_t n = size_t(r.length_s * R);
  std::vector<double> crack(n), blast(n), body(n), rumble(n), mech(n);

  Biquad hp;
  hp.high_pass(R, r.crack_hp_hz);
  // With n_wave_s at 0 this is 0 and the ramp below never runs, so its division by n_wave is never
  // reached. Otherwise the ramp starts at +1 and falls almost to -1 on its last sample.
  const size_t n_wave = size_t(r.n_wave_s * R);
  for (size_t i = 0; i < n; ++i) {
    const double t = i / R;
    double x = rng.white() * std::exp(-t / r.crack_decay_s);
    if (i < n_wave) x += r.n_wave_gain * (1.0 - 2.0 * double(i) / double(n_wave));
    crack[i] = hp.process(x);
  }

  // Two low-passes in a row cut the highs more steeply than one; the second sits 1.3 times higher,
  // for example at 4550 Hz over 3500 Hz.
  Biquad lp1, lp2;
  lp1.low_pass(R, r.blast_lp_hz);
  lp2.low_pass(R, r.blast_lp_hz * 1.3);
  for (size_t i = 0; i < n; ++i) {
    const double t = i / R;
    // A 0.4 ms rise, then two decays added together: the main one and a quieter one four times as
    // long. Unvaried, the pistol's are 12 ms and 48 ms, the latter at 0.15 of the level.
    const double env =
        (1.0 - std::exp(-t / 0.0004)) *
        (std::exp(-t / r.blast_decay_s) + r.blast_tail * std::exp(-t / (4.0 * r.blast_decay_s)));
    blast[i] = lp2.process(lp1.process(rng.white())) * env;
  }

  double phase = rng.range(0.0, 0.3);
  for (size_t i = 0; i < n; ++i) {
    const double t = i / R;
    const double f = r.body_to_hz + (r.body_from_hz - r.body_to_hz) * std::exp(-t / 0.025);
    // The phase is summed step by step because f changes with time; sin(TAU * f * t) would give a
    // wrong pitch during the glide. From 230 Hz towards 72 Hz, f has reached about 130 Hz after 25
    // ms.
    phase += TAU * f / R;
    body[i] = std::sin(phase) * Layer::attack_decay(t, 0.001, r.body_decay_s);
  }

  if (r.rumble_gain > 0.0) {
    Biquad a, b;
    a.low_pass(R, 140);
    b.low_pass(R, 160);
    for (size_t i = 0; i < n; ++i)
      rumble[i] = b.process(a.process(rng.white())) * Layer::attack_decay(i / R, 0.012, r.rumble_decay_s);
  }

  if (r.mech_gain > 0.0) {
    // Two small metal clicks: the slide going back and slamming home.
    for (double at : {r.mech_at_s, r.mech_at_s + vary(0.011, 0.2)}) {
      // A new filter for each click, so the second one doesn't start with the ringing of the
      // first.
      Biquad bp;
      bp.band_pass(R, vary(3600, 0.15), 4.0);
      const size_t start = size_t(at * R);
      for (size_t i = start; i < n && i < start + size_t(0.01 * R); ++i)
        mech[i] += bp.process(rng.white() * std::exp(-double(i - start) / R / 0.0008)) *
                   (at == r.mech_at_s ? 1.0 : 0.7);
    }
  }

  std::vector<double> dry(n, 0.0);
  // Equal peaks first, so that the recipe's gains alone set the balance, whatever level the
  // filters left behind.
  for (auto* layer : {&crack, &blast, &body, &rumble, &mech}) Layer::unit_peak(*layer);
  Layer::add(dry, crack, r.crack_gain);
  Layer::add(dry, blast, r.blast_gain);
  Layer::add(dry, body, r.body_gain);
  Layer::add(dry, rumble, r.rumble_gain);
  Layer::add(dry, mech, r.mech_gain);
  // The saturation depends on level: without this, the same drive would distort a louder mix more.
  Layer::unit_peak(dry);
  Layer::saturate(dry, r.drive);
  Layer::high_pass(dry, R, 35);  // the saturation of a lopsided wave leaves an offset

  RoomReverb(R, {r.rt60_s, r.damp_hz, r.room_size, r.predelay_s, 0.8, rng.next()}).add_wet(dry, r.room_mix);

  Sound s = Sound::mono(Sound::RATE, std::move(dry));
  s.fade_out(0.05);
  return s;
}
