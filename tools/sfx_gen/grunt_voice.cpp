#include "grunt_voice.h"

#include <algorithm>
#include <cmath>
#include <glm/gtc/constants.hpp>
#include <vector>

#include "biquad.h"
#include "layer.h"
#include "loudness.h"
#include "noise.h"
#include "one_pole.h"

namespace {
constexpr double R = Sound::RATE;
constexpr double PI = glm::pi<double>();

// A formant: a two-pole resonator with unit gain at 0 Hz, so a cascade keeps the natural
// balance of the formants' peaks.
class Formant {
 public:
  double process(double x, double f_hz, double bw_hz) {
    const double c = -std::exp(-2.0 * PI * bw_hz / R);
    const double b = 2.0 * std::exp(-PI * bw_hz / R) * std::cos(2.0 * PI * f_hz / R);
    const double a = 1.0 - b - c;
    const double y = a * x + b * y1_ + c * y2_;
    y2_ = y1_;
    y1_ = y;
    return y;
  }

 private:
  double y1_ = 0.0, y2_ = 0.0;
};

// The glottal flow over one period (Rosenberg): opening for `open` of it, closing for `close`.
double glottal_flow(double p, double open, double close) {
  if (p < open) return 0.5 * (1.0 - std::cos(PI * p / open));
  if (p < open + close) return std::cos(0.5 * PI * (p - open) / close);
  return 0.0;
}

double smooth(double a, double b, double x) {
  x = std::clamp(x, 0.0, 1.0);
  x = x * x * (3 - 2 * x);
  return a + (b - a) * x;
}
}  // namespace

Sound GruntVoice::grunt(int take) {
  static const Recipe recipes[3] = {
      {118, 0.30, 0.035, 0.22, 0.35, 0.2, {560, 1150, 2400, 3300, 3750}, {620, 1190, 2390, 3300, 3750}},
      {134, 0.24, 0.07, 0.38, 0.2, 0.6, {650, 1250, 2450, 3350, 3800}, {720, 1100, 2450, 3350, 3800}},
      {104, 0.38, 0.02, 0.18, 0.55, 0.35, {300, 1000, 2300, 3250, 3700}, {580, 1250, 2450, 3250, 3700}},
  };
  return render(recipes[take % 3], take);
}

Sound GruntVoice::render(const Recipe& r, int take) {
  Noise rng(Noise::mix(Noise::of_name("grunt"), uint64_t(take)));
  const double tail_s = 0.13;
  const double on = r.breath_in_s;
  const double total = on + r.voiced_s + tail_s;
  const size_t n = size_t(total * R);
  const double bandwidth[5] = {90, 110, 160, 220, 300};

  std::vector<double> out(n);
  Formant tract[5];
  OnePole breath_lp(R, 5000);
  double phase = 0.0, period_jitter = 1.0, period_amp = 1.0, last_flow = 0.0;
  for (size_t i = 0; i < n; ++i) {
    const double t = i / R;
    const double v = (t - on) / r.voiced_s;  // 0..1 over the voiced part
    // Voicing: a fast attack, a hold, then a decay as the breath runs out.
    double voice = 0.0;
    if (v > 0.0 && v < 1.0) voice = smooth(0, 1, v / 0.08) * smooth(1, 0, (v - 0.5) / 0.5);
    // The pitch jumps up with the effort, then sinks; at the end it may break into creak.
    const double creaking = r.creak * smooth(0, 1, (v - 0.6) / 0.3);
    const double f0 = r.f0_hz * (1.0 + 0.12 * std::sin(PI * std::clamp(v / 0.35, 0.0, 1.0))) *
                      (1.0 - 0.22 * v * v) * (1.0 - 0.45 * creaking);
    phase += f0 / R * period_jitter;
    if (phase >= 1.0) {
      phase -= 1.0;
      period_jitter = 1.0 + rng.normal() * (0.012 + 0.12 * creaking);
      period_amp = 1.0 - std::abs(rng.normal()) * (0.05 + 0.5 * creaking);
    }
    const double open = 0.42 - 0.12 * r.press, close = 0.18 - 0.08 * r.press;
    const double flow = glottal_flow(phase, open, close) * period_amp;
    // The mouth radiates the flow's slope; scaled by the period so the level follows the voice.
    const double source = (flow - last_flow) * R / f0 * 0.15;
    last_flow = flow;

    // Breath: the "h" before, a little through the voice, the exhalation after it.
    const double breath =
        r.breath * (smooth(0, 1, t / (on * 0.7 + 0.01)) * smooth(1, 0.35, (t - on) / 0.04) *
                        smooth(1, 0, (t - on - r.voiced_s) / tail_s) +
                    1.0 * smooth(0, 1, (v - 0.7) / 0.3) * smooth(1, 0, (v - 1.0) * r.voiced_s / tail_s));
    const double aspiration = breath_lp.low(rng.white()) * breath * (0.5 + 0.5 * flow);

    const double x = source * voice + aspiration;
    const double shape = smooth(0, 1, v / 0.6);
    double y = x;
    for (int k = 0; k < 5; ++k)
      y = tract[k].process(y, r.from[k] + (r.to[k] - r.from[k]) * shape, bandwidth[k]);
    out[i] = y;
  }
  Layer::unit_peak(out);
  Layer::saturate(out, 1.2);
  // The cascade rolls off steeply above the third formant; a voice close to the ear keeps
  // some presence up there.
  Biquad hp, presence;
  hp.high_pass(R, 70);
  presence.peak(R, 3200, 0.8, 7.0);
  for (double& x : out) x = presence.process(hp.process(x));
  Sound s = Sound::mono(Sound::RATE, std::move(out));
  s.fade_in(0.005);
  s.fade_out(0.03);
  s.normalize_loudness(Loudness::BODY_LUFS);
  return s;
}
