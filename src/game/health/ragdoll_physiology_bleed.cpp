// The wound loop: arterial jets, drips, runs of blood down the skin and bloody hands.

#include <algorithm>
#include <cmath>

#include "game/health/anatomy.h"
#include "game/health/blood.h"
#include "game/health/ragdoll_physiology.h"
#include "platform/math/math_util.h"
#include "platform/physics/rigid_body.h"
#include "platform/render/projected_decal.h"

namespace {

const glm::vec3 DOWN{0.0f, -1.0f, 0.0f};
const glm::vec3 UPWARD{0.0f, 1.0f, 0.0f};

// A beat of the pulse wave: high, and early in the heart cycle.
constexpr float BEAT_PULSE = 0.5f;
constexpr float BEAT_PHASE = 0.3f;
// Seconds between two jets of one arterial wound at least.
constexpr float JET_GAP = 0.25f;
// Least rate (ml/s) of an arterial wound that jets, of a wound that marks its organ or wets a
// hand, of a wound that drips and runs.
constexpr float JET_RATE = 5.0f;
constexpr float MARK_RATE = 0.5f;
constexpr float DRIP_RATE = 0.3f;
constexpr float DRIP_FLOW = 0.05f;
// A skin run starts only where the downhill direction on the skin is at least this long.
constexpr float RUN_SLOPE = 0.3f;

bool is_upright(RagdollBody::State s) {
  using S = RagdollBody::State;
  return s == S::STAND || s == S::STAGGER || s == S::GETUP;
}

bool live_decal(Object* o) {
  const Node* n = dynamic_cast<Node*>(o);
  return n && !n->is_queued_for_deletion();
}

}  // namespace

float RagdollPhysiology::_most(const std::vector<float>& values) {
  if (values.empty()) return 0.0f;
  return *std::max_element(values.begin(), values.end());
}

void RagdollPhysiology::_bleed(float delta) {
  Blood& blood_fx = Blood::get();
  const float phase = _vitals.pulse_phase();
  const float frac = phase - std::floor(phase);
  const bool heart_ok = _vitals.heart_ok();
  const bool beat = _vitals.pulse() > BEAT_PULSE && frac < BEAT_PHASE;
  _bleeding_organs.clear();
  for (const std::shared_ptr<WoundRecord>& wp : _wounds) {
    WoundRecord& w = *wp;
    RigidBody* body = w.body.get();
    if (!body || !is_finite(w.local) || !is_finite(w.normal) || !std::isfinite(w.rate)) continue;
    const Transform3D xf = body->global_transform();
    const glm::vec3 p = xf.xform(w.local);
    const glm::vec3 n = safe_normalized(xf.basis.m * w.normal, UPWARD);

    if (!w.organ.empty() && w.rate > MARK_RATE) _bleeding_organs.push_back(w.organ);

    if (w.arterial && heart_ok && w.rate > JET_RATE) {
      w.t += delta;
      if (beat && w.t > JET_GAP) {
        w.t = 0.0f;
        w.jet = 0.0f;
      }
      _spurt(w, p, n, delta);
    } else {
      w.jet = -1.0f;  // a heart that stops ends the jet under way
      if (w.flow > 0.0f && (!heart_ok || w.detached)) {
        const float f = w.flow;
        if (f > DRIP_FLOW && _rng.randf() < (1.0f + 0.8f * f) * delta)
          blood_fx.spray(p, 0.5f * n + DOWN, 1, 0.6f, 0.4f, 0.012f + 0.001f * std::min(f, 10.0f));
      } else if (w.rate > DRIP_RATE) {
        if (_rng.randf() < (1.0f + 0.25f * w.rate) * delta)
          blood_fx.spray(p, 0.5f * n + DOWN, 1, 0.6f, 0.4f, 0.012f);
      }
    }

    if (w.detached) continue;
    if (is_upright(state()) && w.rate > DRIP_RATE) _grow_streak(w, body, p, n, delta);
    if (w.rate > MARK_RATE) {
      if (w.part == R_HAND || w.part == R_FOREARM) _bloody_hand_from_wound(Side::R);
      if (w.part == L_HAND || w.part == L_FOREARM) _bloody_hand_from_wound(Side::L);
    }
  }
  if (anatomy && anatomy->xray) anatomy->update_visuals(_vitals.pulse(), _bleeding_organs);

  _dry_hands(delta);
  _pool_under(delta);
  _smear_floor(delta);
}

void RagdollPhysiology::_spurt(WoundRecord& w, const glm::vec3& p, const glm::vec3& n, float delta) {
  if (w.jet < 0.0f) return;
  const float k = clampf(w.rate / 60.0f, 0.4f, 1.6f);
  const int drops = int(5.0f * k) + 2;
  const int before = int(std::min(w.jet / SPURT_T, 1.0f) * float(drops));
  w.jet += delta;
  const float progress = std::min(w.jet / SPURT_T, 1.0f);
  const int now = int(progress * float(drops));
  if (now > before)
    Blood::get().spray(p, n + 0.15f * UPWARD, now - before, (1.5f + 0.9f * k) * (1.0f - 0.45f * progress),
                       0.06f, 0.018f, true, 0.12f);
  if (w.jet >= SPURT_T) w.jet = -1.0f;
}

void RagdollPhysiology::_grow_streak(WoundRecord& w, RigidBody* body, const glm::vec3& p, const glm::vec3& n,
                                     float delta) {
  Object* streak = w.streak.get();
  if (!live_decal(streak)) {
    const glm::vec3 downhill = DOWN - n * glm::dot(n, DOWN);
    if (glm::length(downhill) < RUN_SLOPE) return;  // the skin faces up or down
    const float width = clampf(0.08f + 0.003f * w.rate, 0.08f, 0.14f);
    w.streak = Blood::get().run(body, p, n, glm::normalize(downhill), width, 2);
    w.streak_len = 0.02f;
    return;
  }
  const float longest = clampf(0.2f + 0.03f * w.rate, 0.2f, 1.1f);
  if (w.streak_len >= longest) return;
  w.streak_len = std::min(w.streak_len + delta * (0.03f + 0.012f * std::sqrt(w.rate)), longest);
  Blood::get().set_run_length(streak, w.streak_len);
}
