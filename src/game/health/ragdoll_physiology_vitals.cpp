// The per-tick physiology step: heart, bleeding, oxygen, vitality, shock, consciousness,
// coughing and the death checks.

#include <algorithm>
#include <cmath>

#include "game/core/game.h"
#include "game/health/blood.h"
#include "game/health/ragdoll_physiology.h"
#include "platform/math/math_util.h"
#include "platform/physics/rigid_body.h"

namespace {

// Rate decay of a wound per second: arterial wounds close far more slowly.
constexpr float DECAY_ARTERIAL = 0.004f;
constexpr float DECAY_OTHER = 0.03f;
// A wound on a severed piece that has no blood store fades at this rate per second.
constexpr float DECAY_PIECE = 0.15f;
// Shares of the rate that still flow: a hand on the wound, a friend pressing it, no heart beat.
constexpr float CLUTCH_SHARE = 0.35f;
constexpr float PRESSED_SHARE = 0.3f;
constexpr float NO_BEAT_SHARE = 0.15f;

// A wound's rate that the bleeding can use: a finite number, not below 0. Anything else (a record
// written from outside the physiology) bleeds nothing instead of turning the blood into NaN.
bool usable_rate(float rate) {
  return std::isfinite(rate) && rate >= 0.0f;
}

}  // namespace

void RagdollPhysiology::_physiology(float delta) {
  const float dt = delta;
  const bool out = bleeds_out();
  _age += dt;
  const bool dead = state() == State::DEAD;
  if (dead) _vitals.stop_heart();
  _vitals.beat(dt, shock());
  const bool heart_ok = _vitals.heart_ok();

  // Bleeding.
  float total = 0.0f;
  for (const std::shared_ptr<WoundRecord>& wp : _wounds) {
    WoundRecord& w = *wp;
    if (!w.body.get() || !usable_rate(w.rate)) continue;  // its piece is gone, or no sound rate
    float r = w.rate;
    if (w.detached) {
      // A piece bleeds from its own store, never from the body.
      float* store = w.piece >= 0 && w.piece < PART_COUNT && _piece_blood[size_t(w.piece)] >= 0.0f
                         ? &_piece_blood[size_t(w.piece)]
                         : nullptr;
      if (out && store) {
        *store = std::max(*store - r * dt, 0.0f);
        if (*store <= 0.0f) w.rate = 0.0f;
        w.flow = w.rate;
      } else {
        w.rate = std::max(r * (1.0f - DECAY_PIECE * dt), 0.0f);
      }
      continue;
    }
    if (_clutched(w))
      r *= CLUTCH_SHARE;
    else if (_pressed_by_friend(w))
      r *= PRESSED_SHARE;
    if (!heart_ok) r *= out && dead ? DEAD_DRAIN_HIGH : NO_BEAT_SHARE;
    total += r;
    if (out) {
      w.flow = _vitals.blood() > 0.0f ? r : 0.0f;
      if (dead) {
        if (_vitals.blood() <= 0.0f) w.rate = 0.0f;
        continue;  // a corpse's wounds do not close
      }
    }
    w.rate = std::max(w.rate * (1.0f - dt * (w.arterial ? DECAY_ARTERIAL : DECAY_OTHER)), 0.0f);
  }
  _vitals.lose_blood(total * dt);
  const float ratio = _vitals.blood_ratio();

  _vitals.fade_adrenaline(dt);

  if (dead) {
    _vitals.run_down(dt);
    return;
  }

  _vitals.breathe(dt, ratio);
  const float oxygen = _vitals.oxygen();
  const float lung_func = _vitals.lung_func();

  _tissue_state().set_vital(
      std::min(clampf((oxygen - 25.0f) / 45.0f, 0.0f, 1.0f), clampf((ratio - 0.5f) / 0.3f, 0.0f, 1.0f)));
  // Shock recovers slowly but never below the floor that the blood loss sets.
  _tissue_state().set_shock(
      clampf(std::max(shock() - 0.015f * dt, (1.0f - ratio) * 1.6f - 0.15f), 0.0f, 1.0f));

  const bool was_conscious = conscious();
  _tissue_state().set_conscious(oxygen > 30.0f && ratio > 0.5f && shock() < 0.92f);
  if (was_conscious && !conscious()) _log_event([&] { return _tagged() + " lost consciousness"; });

  // Coughing blood with hurt lungs.
  if (lung_func < 0.99f && conscious() && _rng.randf() < 0.35f * dt && part(HEAD)) {
    const Transform3D head = part(HEAD)->global_transform();
    const glm::vec3 ahead = safe_normalized(-head.basis.z(), glm::vec3(0, 0, -1));
    const glm::vec3 p = head.origin + ahead * 0.1f;
    Blood& b = Blood::get();
    b.mist(p, ahead + glm::vec3(0.0f, 0.2f, 0.0f), 12, 1.6f);
    b.spray(p, ahead, 4, 1.5f, 0.4f, 0.01f);
  }

  // Death checks, the first that holds wins.
  if (_pending_instant) {
    _die(HEAD);
  } else if (_vitals.health() <= 0.0f) {
    death_cause = DeathCause::TRAUMA;
    _die();
  } else if (oxygen <= 0.5f) {
    death_cause = !heart_ok          ? DeathCause::CARDIAC_ARREST
                  : lung_func < 0.5f ? DeathCause::ASPHYXIA
                                     : DeathCause::HYPOXIA;
    _die();
  } else if (ratio < 0.3f) {
    death_cause = DeathCause::BLOOD_LOSS;
    _die();
  }
}
