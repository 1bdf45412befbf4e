/*
 * Turns camera, ray and scene queries into what a ragdoll believes: its suspicion, fear, threat
 * memory and nearby bodies. _update_aim takes sight first, then hearing, then awareness, and only
 * an aware ragdoll with a clear line to the aimer counts as aimed at. That raises suspicion, which
 * widens hearing and awareness in later steps, so the senses feed themselves. Ray answers for the
 * aim are kept between scan ticks. Personality rates scale the gains. Apart from this loop,
 * bullets are traced back to a likely shooter, and a timed refresh rebuilds the neighbours and
 * prunes the memories.
 */
#include "game/ai/ragdoll_senses.h"

#include <algorithm>
#include <cmath>
#include <glm/gtc/constants.hpp>

#include "game/ai/mind_queries.h"
#include "game/body/walk_target.h"
#include "platform/math/math_util.h"
#include "platform/scene/scene.h"

namespace {

// The five personality rates, in the order of `Personality` (COWARD, AGGRESSIVE, CURIOUS).
struct Rates {
  float learn, suspicion_decay, fear_gain, fear_decay, cover_fear;
};
constexpr Rates RATES[3] = {
    {2.0f, 0.008f, 1.6f, 0.006f, 0.08f},  // COWARD
    {1.4f, 0.015f, 0.5f, 0.02f, 0.5f},    // AGGRESSIVE
    {1.0f, 0.02f, 1.0f, 0.012f, 0.22f},   // CURIOUS
};

const Rates& rates_of(RagdollBody::Personality p) {
  return RATES[size_t(p)];
}

bool finite(float v) {
  return std::isfinite(v);
}

}  // namespace

// ------------------------------------------------------------------ personality

float RagdollSenses::_learn_rate() const {
  return rates_of(personality()).learn;
}

float RagdollSenses::_suspicion_decay_rate() const {
  return rates_of(personality()).suspicion_decay;
}

float RagdollSenses::_fear_gain() const {
  return rates_of(personality()).fear_gain;
}

float RagdollSenses::_fear_decay() const {
  return rates_of(personality()).fear_decay;
}

float RagdollSenses::_cover_fear() const {
  return rates_of(personality()).cover_fear;
}

void RagdollSenses::_scare(float amount) {
  if (!finite(amount)) return;
  _feel_fear(fear() + amount * _fear_gain());
}

void RagdollSenses::_suspect(float amount) {
  // A NaN would pass through the clamp and stay in _suspicion for good, spoiling every reach
  // computed from it.
  if (!finite(amount)) return;
  _suspicion = std::clamp(_suspicion + amount * _learn_rate(), 0.0f, 1.0f);
}

// ------------------------------------------------------------------ helpers

const WalkTarget* RagdollSenses::_watched() const {
  return dynamic_cast<const WalkTarget*>(steering().walk_target.get());
}

MindQueries* RagdollSenses::_mind_queries() const {
  World3D* w = world3d();
  return w ? &MindQueries::of(*w) : nullptr;
}

bool RagdollSenses::_has(const Memory& m, const Object* o) {
  if (!o) return false;
  return std::any_of(m.begin(), m.end(), [o](const Handle<Object>& h) { return h == o; });
}

RagdollSenses::RagdollSenses() {
  _witnessed.reserve(MEMORY_ROOM);
  _seen_hurt.reserve(MEMORY_ROOM);
  _checked.reserve(MEMORY_ROOM);
}

void RagdollSenses::_add(Memory& m, const Object* o) {
  if (!o || _has(m, o)) return;
  // Serves a memory that the constructor did not reserve, such as the grenades, at its first
  // entry.
  if (m.capacity() == 0) m.reserve(MEMORY_ROOM);
  m.emplace_back(o);
}

void RagdollSenses::_forget_freed(Memory& m) {
  std::erase_if(m, [](const Handle<Object>& h) { return !h.get(); });
}

// ------------------------------------------------------------------ aim sensing

void RagdollSenses::_update_aim(float delta) {
  // 1.
  bool aimed = false;
  // Kept before the reset because _hear must tell a target newly heard from one still heard.
  const bool was_hearing = _hearing;
  _hearing = false;
  const SpatialNode* target = steering().walk_target.get();
  const WalkTarget* wt = _watched();
  const SpatialNode* cam = wt ? wt->target_cam() : nullptr;
  MindQueries* q = _mind_queries();
  const bool scan = _scan_tick();
  // A target whose camera, movement or aim cannot be read is neither seen, heard nor aiming.
  const bool readable =
      !wt || (finite(wt->target_ads()) && is_finite(wt->target_velocity()) &&
              (!cam || (is_finite(cam->global_position()) && is_finite(cam->global_transform().basis.z()))));
  // 2.
  if (target && (scan || _watching()))
    _see_target(readable && q && q->ray_clear(head_position(), _player_eye()));
  // 3.
  bool in_range = false;
  // A non-null cam implies a non-null wt, so wt is used below without a test of its own.
  if (target && cam && readable) {
    const glm::vec3 cam_pos = cam->global_position();
    const float d = glm::distance(cam_pos, center());
    in_range = d < AIM_RANGE;
    if (in_range) {
      // 3.1.
      const glm::vec3 fwd = safe_normalized(-cam->global_transform().basis.z(), glm::vec3(0, 0, -1));
      const glm::vec3 to_me = safe_normalized(center() - cam_pos, fwd);
      // Rounding can push the dot just past 1, where acos gives NaN.
      const float ang = std::acos(std::clamp(glm::dot(fwd, to_me), -1.0f, 1.0f));
      // 3.2.
      const float cone = deg_to_rad(AIM_CONE_DEG) + std::atan(AIM_DISC / std::max(d, 1e-4f));
      // The disc widens the cone up close: at 3 m it is 3 + atan(0.1), about 8.7 degrees, at 30 m
      // about 3.6. Nearer than HIP_AIM_NEAR the sights need not be raised.
      const bool in_cone = ang < cone && (wt->target_ads() > ADS_AIMING || d < HIP_AIM_NEAR);
      // 3.3 to 3.5.
      _hearing = _hear(*wt, cam_pos, d, was_hearing, q);
      // 3.6.
      const bool aware = _aware(cam_pos, ang, d);
      // 3.7.
      if (in_cone && aware) {
        // Between scans the last answer stands. Leaving the cone or losing awareness clears it, so
        // a returning aim counts only from the next scan.
        if (scan) _aim_los = q && q->ray_clear(cam_pos, center());
        aimed = _aim_los;
        if (aimed) {
          // Raised before the memory is set, so that uses the new value. A COWARD gains 0.24 per
          // second and goes from 0 to 1 in a little over 4 s.
          _suspicion = std::min(1.0f, _suspicion + AIMED_SUSPICION * delta * _learn_rate());
          _remember_threat(cam_pos);
          _keep_threat_memory(AIMED_MEMORY + AIMED_MEMORY_K * _suspicion);
        }
      } else {
        _aim_los = false;
      }
    }
  }
  // A far, camera-less or gone target is no aimer: its last line of sight does not stand.
  if (!in_range) _aim_los = false;
  // 4. Runs whatever the target, so a walked-off aimer lets the count fall.
  if (aimed)
    _aimed_t += delta * (1.0f + AIMED_GROW_K * _suspicion);
  else
    _aimed_t = std::max(0.0f, _aimed_t - AIMED_FALL * delta);
}

bool RagdollSenses::_hear(const WalkTarget& wt, const glm::vec3& cam_pos, float d, bool was_hearing,
                          MindQueries* q) {
  const float s = _suspicion;
  const float near_d = HEAR_NEAR + HEAR_NEAR_K * s;
  // At suspicion 0.5 a run is heard within 9.5 m, a reload within 10 m, and anything within 3.25
  // m.
  const bool moving = glm::length(wt.target_velocity()) > LOUD_SPEED && d < HEAR_MOVE + HEAR_MOVE_K * s;
  const float reloading = wt.target_reloading();
  const bool reload = finite(reloading) && reloading > 0.0f && d < HEAR_RELOAD + HEAR_RELOAD_K * s;
  const bool heard = moving || reload || d < near_d;
  if (!heard) return false;
  // 3.4.
  _alarm_at_least(HEARD_ALERT);
  if (!was_hearing) _hear_err = glm::vec3(0.0f);
  // The error is drawn once and then held, so the guessed place does not jump about at each scan.
  // A clear ray to the camera zeroes it, and losing the line again draws a new one.
  if (!was_hearing || _scan_tick()) {
    if (q && q->ray_clear(head_position(), cam_pos))
      _hear_err = glm::vec3(0.0f);
    else if (_hear_err == glm::vec3(0.0f))
      _hear_err = _draw_hear_error(d);
  }
  _remember_threat(cam_pos + _hear_err);
  _keep_threat_memory(HEARD_MEMORY + HEARD_MEMORY_K * s);
  return true;
}

glm::vec3 RagdollSenses::_draw_hear_error(float d) {
  const float heading = _rng.randf_range(0.0f, glm::two_pi<float>());
  // At 5 m the error is 0.5 to 1 m, at 20 m the cap makes it 1.25 to 2.5 m. The minimum keeps it
  // above zero, which _hear takes to mean that no error has been drawn.
  const float len = std::clamp(HEAR_ERR_K * d, HEAR_ERR_MIN, HEAR_ERR_MAX) *
                    _rng.randf_range(HEAR_ERR_DRAW[0], HEAR_ERR_DRAW[1]);
  return glm::vec3(std::cos(heading), 0.0f, std::sin(heading)) * len;
}

bool RagdollSenses::_aware(const glm::vec3& cam_pos, float ang, float d) const {
  const float s = _suspicion;
  const glm::vec3 chest_fwd = safe_normalized(horizontal(-ps(CHEST).basis.z()), glm::vec3(0, 0, -1));
  // A camera straight above or below has no horizontal direction; the fallback makes it count as
  // faced.
  const glm::vec3 to_cam = safe_normalized(horizontal(cam_pos - center()), chest_fwd);
  // The limit falls from 0.15 to -0.10 as suspicion goes from 0 to 1, about 81 to 96 degrees to
  // either side.
  if (glm::dot(chest_fwd, to_cam) > FACE_DOT - FACE_DOT_K * s) return true;
  if (d < HEAR_NEAR + HEAR_NEAR_K * s) return true;
  if (alert() > AWARE_ALERT && ang < deg_to_rad(AWARE_DEG + AWARE_DEG_K * s)) return true;
  return s > AWARE_SUSPICION;
}

// ------------------------------------------------------------------ sight, exposure, sources

bool RagdollSenses::_can_see(const RagdollBody& other, float cone, float close) const {
  const glm::vec3 head = head_position();
  const glm::vec3 to = other.center();
  const glm::vec3 flat = horizontal(to - head);
  // Both the range and the cone are measured on the flat, so height matters only to the ray.
  if (glm::length(flat) > close) {
    const glm::vec3 fwd = safe_normalized(horizontal(-ps(CHEST).basis.z()), glm::vec3(0, 0, -1));
    // The default cone of -0.2 reaches about 101 degrees to either side, leaving a blind wedge
    // behind.
    if (glm::dot(fwd, safe_normalized(flat, fwd)) < cone) return false;
  }
  MindQueries* q = _mind_queries();
  return q && q->ray_clear(head, to);
}

bool RagdollSenses::_exposed(bool whole) {
  // With no known threat position the ragdoll counts as not exposed.
  const std::optional<glm::vec3> tp = _threat_pos();
  return tp && _exposed_to(*tp, whole);
}

bool RagdollSenses::_exposed_to(const glm::vec3& tp, bool whole) const {
  MindQueries* q = _mind_queries();
  if (!q) return false;
  if (q->ray_clear(tp, ps(CHEST).pos)) return true;
  return whole && q->ray_clear(tp, ps(PELVIS).pos);
}

glm::vec3 RagdollSenses::_shot_source(const glm::vec3& point, const glm::vec3& dir) const {
  // Normalising a near-zero direction would give NaN, so it returns early.
  if (!is_finite(point) || !is_finite(dir) || glm::length(dir) < 1e-6f) return point;
  const glm::vec3 back = -glm::normalize(dir);
  // 1.
  if (team() >= 0)
    if (const std::optional<glm::vec3> muzzle = _enemy_muzzle(point, back)) return *muzzle;
  // 2.
  if (const WalkTarget* wt = _watched())
    if (const SpatialNode* cam = wt->target_cam()) {
      const glm::vec3 at = cam->global_position();
      // If the camera sits on the point itself, the fallback gives a dot of -1 and it is rejected.
      if (is_finite(at) && glm::dot(safe_normalized(at - point, -back), back) > SOURCE_DOT) return at;
    }
  // 3.
  return point + back * SOURCE_BACK;
}

std::optional<glm::vec3> RagdollSenses::_enemy_muzzle(const glm::vec3& point, const glm::vec3& back) const {
  if (!scene()) return std::nullopt;
  std::optional<glm::vec3> best;
  // Starting at the limit rejects muzzles off the bullet's line; among the rest the best aligned
  // wins, not the nearest.
  float best_dot = SOURCE_DOT;
  for (const char* group : {"npc", TEAM_PLAYERS})
    for (Node* n : scene()->nodes_in_group(group)) {
      const auto* o = dynamic_cast<const RagdollSenses*>(n);
      if (!o || o == this || o->team() == team()) continue;
      const std::optional<glm::vec3> muzzle = o->_muzzle();
      if (!muzzle || !is_finite(*muzzle)) continue;
      const float dot = glm::dot(safe_normalized(*muzzle - point, -back), back);
      if (dot > best_dot) {
        best_dot = dot;
        best = muzzle;
      }
    }
  return best;
}

// ------------------------------------------------------------------ neighbours

void RagdollSenses::_refresh_neighbors(float delta) {
  // 1.
  _neighbors_t -= delta;
  // Until the time is up the old list stands, so a neighbour may have moved beyond the radius
  // meanwhile.
  if (_neighbors_t > 0.0f) return;
  // 2.
  _neighbors_t = NEIGHBOR_REFRESH;
  // Emptied before the scene is checked, so a ragdoll outside a scene ends up with no neighbours.
  _forget_neighbors();
  if (scene()) {
    const glm::vec3 me = center();
    for (Node* n : scene()->nodes_in_group("npc")) {
      auto* other = dynamic_cast<RagdollSenses*>(n);
      if (!other || other == this || other->is_queued_for_deletion()) continue;
      if (glm::distance(other->center(), me) <= NEIGHBOR_RADIUS) _add_neighbor(other);
    }
  }
  // 3.
  for (Memory* m : {&_witnessed, &_witnessed_grenades, &_seen_hurt, &_checked}) _forget_freed(*m);
}
