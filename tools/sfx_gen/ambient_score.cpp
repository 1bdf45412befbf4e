/*
 * Synthesises a looping stereo piece from oscillators and noise. Each layer function adds its
 * events to a buffer exactly one loop long, and whatever runs past the end wraps round to the
 * beginning, so the seam carries the tails across. beneath_a_heavy_sky() draws one seed per layer
 * in a fixed order, renders the layers on separate threads, scales each to a peak of 1, feeds some
 * of them to a reverb and mixes dry and wet. Because the seeds are drawn before the threads start,
 * their timing does not affect the result.
 */
#include "ambient_score.h"

#include <algorithm>
#include <cmath>
#include <future>
#include <glm/gtc/constants.hpp>

#include "biquad.h"
#include "loop.h"
#include "noise.h"
#include "one_pole.h"
#include "room_reverb.h"
#include "sine_table.h"

namespace {
// Held as a double so that i / R gives seconds with their fraction rather than a whole-number
// division.
constexpr double R = Sound::RATE;
constexpr double TAU = glm::two_pi<double>();
constexpr double PI = glm::pi<double>();

// The eight chords, lowest note first (MIDI numbers): Dm, Bbmaj7, Gm7, Asus4, Dm7, Fmaj7/C,
// Gm(add9), A, which leans back into the Dm at the top of the loop.
constexpr int CHORDS[8][4] = {
    {50, 57, 62, 65}, {46, 53, 62, 69}, {43, 50, 58, 65}, {45, 52, 57, 62},
    {50, 57, 60, 65}, {48, 53, 57, 64}, {43, 50, 57, 58}, {45, 52, 57, 61},
};

// The melody of the second half: note, start (s), length (s).
struct Note {
  int midi;
  // The length leaves out the 2.5 s release that melody() adds: the first note starts at 49 s,
  // begins to fade at 54 s and is silent at 56.5 s.
  double start_s, length_s;
};
constexpr Note MELODY[] = {
    {69, 49.0, 5.0}, {67, 54.5, 3.5}, {65, 58.0, 6.0}, {64, 63.0, 4.0},
    {65, 67.5, 3.0}, {62, 71.0, 8.0}, {64, 85.0, 4.5}, {61, 89.5, 4.0},
};

// D minor pentatonic, high: the bells' notes.
constexpr int BELL_NOTES[] = {74, 77, 79, 81, 84, 86};

// A saw wave without the aliasing of its jump (polyBLEP).
double saw(double& phase, double dt) {
  // phase runs over [0, 1) and dt is the step in cycles per sample. The plain ramp goes from -1 to
  // 1 and is bent only within one sample of its jump.
  double v = 2.0 * phase - 1.0;
  // Just after the jump: at phase 0 the ramp gives -1 and the correction adds 1, so the sample
  // lands on 0, halfway through the jump.
  if (phase < dt) {
    const double x = phase / dt;
    v -= x + x - x * x - 1.0;
  } else if (phase > 1.0 - dt) {
    const double x = (phase - 1.0) / dt;
    v -= x * x + x + x + 1.0;
  }
  phase += dt;
  // One subtraction is enough as long as dt stays below 1.
  if (phase >= 1.0) phase -= 1.0;
  return v;
}

// Half-cosine ramp from 0 to 1, held flat outside that range. It has no corner at either end, so
// fades built on it don't click; 0.25 gives about 0.146.
double raised(double x) {
  if (x <= 0.0) return 0.0;
  if (x >= 1.0) return 1.0;
  return 0.5 - 0.5 * std::cos(PI * x);
}

size_t frames_of(double s) {
  return size_t(s * R);
}

// Start frame of an event on the loop's circle (a negative start wraps to the end).
size_t wrap_start(double start_s, size_t n) {
  // The remainder in C++ keeps the sign of the dividend, hence the second step: with n = 100,
  // frame -3 gives -3, then 97.
  const long long f = (long long)std::floor(start_s * R);
  const long long m = (long long)n;
  return size_t(((f % m) + m) % m);
}

void pan_add(std::vector<double>& l, std::vector<double>& r, const std::vector<double>& v, double gain,
             double pan, size_t at) {
  // Pan -1 gives angle 0 and only the left, 0 gives about 0.707 on both sides, 1 only the right.
  // The squares of the two gains add up to 1 throughout.
  const double a = (pan + 1.0) * 0.25 * PI;  // equal power, pan in [-1, 1]
  Loop::add_wrapped(l, v, gain * std::cos(a), at);
  Loop::add_wrapped(r, v, gain * std::sin(a), at);
}
}  // namespace

// One factor serves both channels, so the stereo balance survives. A silent layer is left alone,
// which avoids dividing by zero.
void AmbientScore::Stereo::unit_peak() {
  double p = 0.0;
  for (size_t i = 0; i < l.size(); ++i) p = std::max({p, std::abs(l[i]), std::abs(r[i])});
  if (p <= 0.0) return;
  for (size_t i = 0; i < l.size(); ++i) {
    l[i] /= p;
    r[i] /= p;
  }
}

// Moves a frequency to the nearest one with a whole number of cycles per loop, so that a steady
// tone meets itself at the seam. Were the loop 100 s long, 36.708 Hz would become 36.71 Hz, or
// 3671 cycles.
double AmbientScore::loop_hz(double hz) {
  return std::round(hz * LENGTH_S) / LENGTH_S;
}

// Equal temperament from note 69 at 440 Hz; twelve notes down, 57 gives 220 Hz.
double AmbientScore::midi_hz(double note) {
  return 440.0 * std::pow(2.0, (note - 69.0) / 12.0);
}

void AmbientScore::pad(Stereo& out, Noise& rng) {
  const size_t n = out.l.size();
  for (int c = 0; c < 8; ++c) {
    // Each chord swells in over 5 s before its bar and fades over 6 s into the next one.
    const double start = c * CHORD_S - 2.5, attack = 5.0, hold_until = CHORD_S + 1.5, release = 6.0;
    // Times are counted from the chord's own start. Its fade begins 1.5 s after the next chord
    // starts to swell and ends 5 s into the next bar, so neighbours overlap. The first chord
    // starts at -2.5 s and wraps to the end of the loop.
    const size_t len = frames_of(hold_until + release);
    for (int k = 0; k < 4; ++k) {
      const int note = CHORDS[c][k];
      const double f = midi_hz(note);
      double phases[3] = {rng.unit(), rng.unit(), rng.unit()};
      const double detune[3] = {-0.07 * rng.range(0.8, 1.2), 0.0, 0.06 * rng.range(0.8, 1.2)};  // semitones
      double dts[3];
      // Each saw gets its own step in cycles per sample. The outer two lie roughly 0.07 semitones
      // below and 0.06 above the middle one, and the slow beating between them thickens the note.
      for (int o = 0; o < 3; ++o) dts[o] = f * std::pow(2.0, detune[o] / 12.0) / R;
      // The lowest note is kept darkest: 380 Hz against 760, 820 and 880 for the three above it.
      const double base_cut = k == 0 ? 380.0 : 700.0 + 60.0 * k;
      const double lfo_hz = rng.range(0.05, 0.11), lfo_phase = rng.range(0, TAU);
      Biquad lp1, lp2;
      std::vector<double> v(len);
      for (size_t i = 0; i < len; ++i) {
        const double t = i / R;
        const double env = raised(t / attack) * (1.0 - raised((t - hold_until) / release));
        // Filter coefficients are costly to work out, so they follow the envelope and the slow
        // wobble only every 64 samples. Sample 0 is included, so both filters are set before their
        // first use.
        if (i % 64 == 0) {
          const double cut =
              base_cut * (0.55 + 0.45 * env) * (1.0 + 0.35 * std::sin(TAU * lfo_hz * t + lfo_phase));
          lp1.low_pass(R, cut, 0.9);
          lp2.low_pass(R, cut * 1.4, 0.6);
        }
        const double x = saw(phases[0], dts[0]) + saw(phases[1], dts[1]) + saw(phases[2], dts[2]);
        v[i] = lp2.process(lp1.process(x)) * env;
      }
      const double gain = k == 0 ? 1.0 : 0.6;
      // The bass stays in the centre, while the second and fourth notes go left and the third
      // right, each by 0.3 to 0.5.
      const double pan = k == 0 ? 0.0 : (k % 2 ? -0.5 : 0.5) * rng.range(0.6, 1.0);
      pan_add(out.l, out.r, v, gain, pan, wrap_start(start, n));
    }
  }
}

void AmbientScore::drone(Stereo& out) {
  const size_t n = out.l.size();
  // All three tones are fitted to the loop, because they sound without a break and would otherwise
  // click at the seam.
  const double d1 = loop_hz(midi_hz(26)), d2 = loop_hz(midi_hz(38)), a2 = loop_hz(midi_hz(45));
  double saw_phase = 0.0;
  const double saw_dt = d2 / R;
  std::vector<double> grit(n);
  for (size_t i = 0; i < n; ++i) grit[i] = saw(saw_phase, saw_dt);
  Biquad lp1, lp2;
  lp1.low_pass(R, 200, 0.8);
  lp2.low_pass(R, 260, 0.6);
  grit = Loop::filter(grit, [&](double x, size_t) { return lp2.process(lp1.process(x)); });
  for (size_t i = 0; i < n; ++i) {
    const double t = i / R;
    // SineTable::at() is given cycles, not radians. The swell makes two whole turns per loop
    // between 0.5 and 1, starting at its quietest, and the fifth comes and goes three times; whole
    // turns keep both continuous over the seam.
    const double breathe = 0.75 + 0.25 * SineTable::at(2.0 * t / LENGTH_S - 0.25);
    const double fifth = 0.5 + 0.5 * SineTable::at(3.0 * t / LENGTH_S);
    const double v = (SineTable::at(d1 * t) + 0.55 * SineTable::at(d2 * t) +
                      0.12 * fifth * SineTable::at(a2 * t) + 0.35 * grit[i]) *
                     breathe;
    out.l[i] += v;
    out.r[i] += v;
  }
}

void AmbientScore::bells(Stereo& out, Noise& rng) {
  const size_t n = out.l.size();
  const int count = 14;
  const size_t len = frames_of(10.0);
  for (int b = 0; b < count; ++b) {
    // Each bell has its own fourteenth of the loop and comes at most 0.6 of that late, so two
    // strikes are never closer than 0.4 of a slot.
    const double start = (b + rng.range(0.0, 0.6)) * LENGTH_S / count;
    // The remainder keeps the index within 0..5 even if the product were to reach 6.
    const double f = midi_hz(BELL_NOTES[size_t(rng.unit() * 6) % 6]);
    const double ratio = 1.4 + rng.range(-0.02, 0.02);  // an inharmonic modulator: a bell, not a pipe
    const double index = rng.range(1.8, 3.0);
    std::vector<double> v(len);
    // Exponential decays kept as running products: e^(-t/T) advances by a fixed factor.
    const double k_mod = std::exp(-1.0 / (0.7 * R)), k_amp = std::exp(-1.0 / (2.6 * R));
    const double k_att = std::exp(-1.0 / (0.004 * R));
    // The modulation dies away over 0.7 s and the loudness over 2.6 s, so a strike begins bright
    // and mellows into a purer tone. e_att falls within milliseconds and softens the onset.
    double e_mod = index, e_amp = 1.0, e_att = 1.0;
    for (size_t i = 0; i < len; ++i) {
      const double t = i / R;
      const double mod = e_mod * SineTable::at(f * ratio * t);
      // mod is in radians, and dividing by TAU turns it into the cycles the table takes.
      v[i] = SineTable::at(f * t + mod / TAU) * (1.0 - e_att) * e_amp;
      e_mod *= k_mod;
      e_amp *= k_amp;
      e_att *= k_att;
    }
    pan_add(out.l, out.r, v, rng.range(0.5, 1.0), rng.range(-0.8, 0.8), wrap_start(start, n));
  }
}

void AmbientScore::melody(Stereo& out, Noise& rng) {
  const size_t n = out.l.size();
  for (const Note& note : MELODY) {
    const double release = 2.5;
    const size_t len = frames_of(note.length_s + release);
    const double f = midi_hz(note.midi);
    double phase = rng.unit();
    OnePole lp1(R, 1400), lp2(R, 1800);
    std::vector<double> v(len);
    for (size_t i = 0; i < len; ++i) {
      const double t = i / R;
      // A slow vibrato that only comes in once the note has settled.
      const double vib = 1.0 + 0.003 * raised((t - 0.8) / 1.2) * SineTable::at(4.6 * t);
      // The phase is summed step by step since the pitch varies; multiplying the varying frequency
      // by t would make the phase drift further off as the note goes on. The vibrato reaches 0.3
      // %, about 5 cents.
      phase += f * vib / R;
      phase -= std::floor(phase);
      // A triangle from the phase: 1 at 0, -1 at 0.5 and back.
      const double tri = 4.0 * std::abs(phase - 0.5) - 1.0;
      const double env = raised(t / 0.9) * (1.0 - raised((t - note.length_s) / release));
      v[i] = lp2.low(lp1.low(tri)) * env;
    }
    pan_add(out.l, out.r, v, 1.0, 0.15, wrap_start(note.start_s, n));
  }
}

void AmbientScore::thunder(Stereo& out, Noise& rng) {
  const size_t n = out.l.size();
  for (double at : {27.0, 75.0}) {
    const size_t len = frames_of(9.0);
    Biquad lp1, lp2;
    lp1.low_pass(R, 160);
    lp2.low_pass(R, 200);
    OnePole roll(R, 5.0);  // the slow rolling of far thunder
    std::vector<double> v(len);
    for (size_t i = 0; i < len; ++i) {
      const double t = i / R;
      // A slow rise against a slower fall, loudest about 1.3 s in, so there is no sharp crack.
      const double env = (1.0 - std::exp(-t / 1.0)) * std::exp(-t / 2.8);
      // Noise filtered this low is very faint, hence the factor of 12. The 0.3 keeps the rumble
      // from dropping out between rolls.
      const double grumble = 0.3 + std::abs(roll.low(rng.white())) * 12.0;
      v[i] = lp2.process(lp1.process(rng.white())) * env * grumble;
    }
    pan_add(out.l, out.r, v, 1.0, rng.range(-0.4, 0.4), wrap_start(at + rng.range(-1.5, 1.5), n));
  }
}

void AmbientScore::wind(Stereo& out, Noise& rng) {
  const size_t n = out.l.size();
  // Each side gets its own noise, which makes the wind wide, and the right side's sweep and gusts
  // are shifted by 1.3 radians so the two don't move in step.
  for (int side = 0; side < 2; ++side) {
    std::vector<double> white(n);
    for (double& x : white) x = rng.white();
    Biquad bp, lp;
    lp.low_pass(R, 1800);
    const double shift = side * 1.3;
    std::vector<double> w = Loop::filter(white, [&](double x, size_t i) {
      const double t = i / R;
      if (i % 64 == 0)
        bp.band_pass(
            R,
            260 + 180 * std::sin(TAU * 3.0 * t / LENGTH_S + shift) + 90 * std::sin(TAU * 7.0 * t / LENGTH_S),
            1.6);
      // Squaring makes both halves of the wave count, so two turns give four gusts per loop, with
      // the level between 0.35 and 1.
      const double gust_wave = SineTable::at(2.0 * t / LENGTH_S + shift / TAU);
      const double gust = 0.35 + 0.65 * gust_wave * gust_wave;
      return lp.process(bp.process(x)) * gust;
    });
    Loop::add_wrapped(side ? out.r : out.l, w, 1.0, 0);
  }
}

Sound AmbientScore::beneath_a_heavy_sky() {
  Noise rng(Noise::of_name("beneath_a_heavy_sky"));
  const size_t n = frames_of(LENGTH_S);
  Stereo pads(n), drones(n), bell(n), tune(n), storm(n), air(n);
  // The layers are independent: each draws from a generator of its own and they render side by
  // side.
  Noise pad_rng(rng.next()), bell_rng(rng.next()), tune_rng(rng.next()), storm_rng(rng.next()),
      air_rng(rng.next());
  {
    std::vector<std::future<void>> jobs;
    jobs.push_back(std::async(std::launch::async, [&] { pad(pads, pad_rng); }));
    jobs.push_back(std::async(std::launch::async, [&] { drone(drones); }));
    jobs.push_back(std::async(std::launch::async, [&] { bells(bell, bell_rng); }));
    jobs.push_back(std::async(std::launch::async, [&] { melody(tune, tune_rng); }));
    jobs.push_back(std::async(std::launch::async, [&] { thunder(storm, storm_rng); }));
    jobs.push_back(std::async(std::launch::async, [&] { wind(air, air_rng); }));
    // Waits for every layer before the buffers are read, and passes on an exception thrown in a
    // job.
    for (auto& j : jobs) j.get();
  }
  // With every peak at 1, the send and mix factors below set the levels directly, however loud a
  // layer was rendered.
  for (Stereo* s : {&pads, &drones, &bell, &tune, &storm, &air}) s->unit_peak();

  // The far things are mostly heard through the hall: the bells nearly only so.
  std::vector<double> send(n);
  // The hall takes one mono signal. The drone and the wind are left out of it and stay dry.
  for (size_t i = 0; i < n; ++i)
    send[i] = 0.5 * (pads.l[i] + pads.r[i]) * 0.4 + 0.5 * (bell.l[i] + bell.r[i]) * 0.5 +
              0.5 * (tune.l[i] + tune.r[i]) * 0.35 + 0.5 * (storm.l[i] + storm.r[i]) * 0.25;
  RoomReverb hall(R, {7.0, 2600, 2.2, 0.035, 0.35, rng.next()});
  std::vector<double> wet_l(n), wet_r(n);
  // Warm the hall up with the end of the loop so its tail runs on over the seam; 20 s of a
  // 7 s tail is far below the last bit.
  double dump_l, dump_r;
  // This output is thrown away; only the state left in the hall matters. The loop must be at least
  // 20 s long for the start index to hold.
  for (size_t i = n - frames_of(20.0); i < n; ++i) hall.tick(send[i], dump_l, dump_r);
  for (size_t i = 0; i < n; ++i) hall.tick(send[i], wet_l[i], wet_r[i]);

  Stereo mix(n);
  for (size_t i = 0; i < n; ++i) {
    mix.l[i] = 0.5 * drones.l[i] + 0.55 * pads.l[i] + 0.12 * bell.l[i] + 0.3 * tune.l[i] + 0.35 * storm.l[i] +
               0.12 * air.l[i] + 1.2 * wet_l[i];
    mix.r[i] = 0.5 * drones.r[i] + 0.55 * pads.r[i] + 0.12 * bell.r[i] + 0.3 * tune.r[i] + 0.35 * storm.r[i] +
               0.12 * air.r[i] + 1.2 * wet_r[i];
  }
  // One filter per channel, since each carries its own state. The 24 Hz cut-off lies below the
  // lowest drone tone at about 36.7 Hz.
  Biquad hl, hr;
  hl.high_pass(R, 24);
  hr.high_pass(R, 24);
  mix.l = Loop::filter(mix.l, [&](double x, size_t) { return hl.process(x); });
  mix.r = Loop::filter(mix.r, [&](double x, size_t) { return hr.process(x); });
  Sound s = Sound::stereo(Sound::RATE, mix.l, mix.r);
  // Done last, because mixing and filtering both change the peak.
  s.normalize_peak(-3.0);
  return s;
}
