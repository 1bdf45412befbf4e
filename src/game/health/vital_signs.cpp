/*
 * Changes a body's levels through bounded setters and per-tick steps that share one record. A
 * stopped heart flattens the pulse in `beat` and pulls the oxygen target to 0 in `breathe`.
 */
#include "game/health/vital_signs.h"

#include <algorithm>
#include <cassert>
#include <cmath>

#include "platform/math/math_util.h"

namespace {

bool blood_in_range(float ml) {
  return ml >= 0.0f && ml <= VitalSigns::BLOOD_MAX;  // false for NaN too
}

}  // namespace

void VitalSigns::set_health(float hp) {
  if (std::isfinite(hp)) now_.health = hp;
}

void VitalSigns::end_health() {
  now_.health = std::min(now_.health, 0.0f);
}

void VitalSigns::top_up_blood(float ml) {
  // Caps first, then refuses to lower: from 3000 ml, a request for 9000 gives 5000 and one for
  // 2000 leaves 3000.
  if (std::isfinite(ml)) now_.blood = std::max(now_.blood, std::min(ml, BLOOD_MAX));
  assert(blood_in_range(now_.blood) && "blood outside 0..BLOOD_MAX");
}

void VitalSigns::lose_blood(float ml) {
  assert(std::isfinite(ml) && ml >= 0.0f && "a body only loses a finite amount of blood");
  now_.blood = std::max(now_.blood - ml, 0.0f);
  assert(blood_in_range(now_.blood) && "blood outside 0..BLOOD_MAX");
}

void VitalSigns::set_lung_func(float share) {
  now_.lung_func = share;
}

void VitalSigns::rush(float amount) {
  now_.adrenaline = std::min(now_.adrenaline + amount, 1.0f);
}

void VitalSigns::beat(float dt, float shock) {
  if (!now_.heart_ok) {
    now_.pulse = 0.0f;
    return;
  }
  // Accumulating the phase lets shock change the speed without a jump in the wave.
  now_.pulse_phase += (TUNING.beat_hz + TUNING.beat_hz_shock * shock) * dt;
  // The negative half of the sine becomes a flat rest between beats.
  now_.pulse = std::pow(std::max(std::sin(2.0f * kPi * now_.pulse_phase), 0.0f), TUNING.beat_sharpness);
}

void VitalSigns::breathe(float dt, float blood_ratio) {
  // Full supply from 80 % blood down, none at 35 %.
  const float volume = clampf((blood_ratio - 0.35f) / 0.45f, 0.0f, 1.0f);
  // The factors multiply, so any one at zero stops supply: healthy lungs and heart at 57.5 % blood
  // give a target of 50.
  const float target = 100.0f * now_.lung_func * (now_.heart_ok ? 1.0f : 0.0f) * volume;
  now_.oxygen += clampf(target - now_.oxygen, -TUNING.oxygen_down * dt, TUNING.oxygen_up * dt);
}

void VitalSigns::run_down(float dt) {
  now_.oxygen = move_toward(now_.oxygen, 0.0f, TUNING.oxygen_dead * dt);
  now_.adrenaline = 0.0f;
}

void VitalSigns::fade_adrenaline(float dt) {
  now_.adrenaline = std::max(now_.adrenaline - dt / TUNING.adrenaline_fade_s, 0.0f);
}
