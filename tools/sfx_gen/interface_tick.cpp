/*
 * Renders the 70 ms tick from two decaying sines and a burst of filtered noise, seeded by a fixed
 * name so that each run gives the same samples.
 */
#include "interface_tick.h"

#include <cmath>
#include <glm/gtc/constants.hpp>
#include <vector>

#include "biquad.h"
#include "noise.h"

Sound InterfaceTick::hover() {
  constexpr double R = Sound::RATE;
  constexpr double TAU = glm::two_pi<double>();
  Noise rng(Noise::of_name("menu_hover"));
  const size_t n = size_t(0.07 * R);
  std::vector<double> out(n);
  Biquad click_bp;
  click_bp.band_pass(R, 5000, 1.5);
  for (size_t i = 0; i < n; ++i) {
    const double t = i / R;
    const double attack = t < 0.0012 ? 0.5 - 0.5 * std::cos(glm::pi<double>() * t / 0.0012) : 1.0;
    const double tone =
        (std::sin(TAU * 1650 * t) + 0.25 * std::sin(TAU * 3300 * t + 0.3)) * attack * std::exp(-t / 0.011);
    const double click = click_bp.process(rng.white()) * std::exp(-t / 0.0004);
    out[i] = tone + 0.3 * click;
  }
  Sound s = Sound::mono(Sound::RATE, std::move(out));
  // Fades first, so that the -6 dBFS peak is measured on the finished shape.
  s.fade_out(0.02);
  s.normalize_peak(-6.0);
  return s;
}
