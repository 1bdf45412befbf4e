// The katana fighter's mind: every physics tick it picks its target, walks up to it by the
// navigation map, turns and pitches the view to it and swings; without a target it makes for
// its objective or stands; lying down it asks to get up.
#include <algorithm>
#include <cmath>
#include <limits>

#include "game/ai/mind_queries.h"
#include "game/body/walk_target.h"
#include "game/modes/blade_zemro.h"
#include "game/weapons/melee.h"
#include "platform/math/math_util.h"
#include "platform/nav/nav_map.h"
#include "platform/scene/scene.h"

namespace {

// The heading of a horizontal direction: yaw 0 faces -Z.
float heading_of(const glm::vec3& d) {
  // A direction of (1, 0, 0) gives atan2(-1, 0), about -1.57; (0, 0, -1) gives 0.
  return std::atan2(-d.x, -d.z);
}

// Lands exactly on the wanted yaw once it is within one step, so the view does not swing past it.
// The turn goes the short way round: from 3.0 to -3.0 with a step of 0.1 it moves on to 3.1, not
// back through 0.
float turn_toward(float yaw, float wanted, float step) {
  const float diff = angle_difference(yaw, wanted);
  return std::abs(diff) <= step ? wanted : wrap_angle(yaw + std::copysign(step, diff));
}

float flat_length(const glm::vec3& d) {
  return glm::length(horizontal(d));
}

}  // namespace

// The margin is 0.45 m: a standing target is reached below 1.45 and lost at 1.9, a low one below
// 0.8 and at 1.25. At 1.6 m a fighter already in reach stays in, while one walking up is still
// out. Without the gap a target at the edge would flip the fighter between walking and striking.
bool BladeZemro::in_reach(bool was_in, float flat, bool low) {
  const float reach = low ? REACH_LOW : REACH;
  // The same hysteresis for both reaches.
  return flat < reach || (was_in && flat < reach + (LEAVE - REACH));
}

Melee::Swing BladeZemro::pick_swing(Rng& rng) {
  return rng.randf() < SIDE_SHARE ? Melee::Swing::SIDE : Melee::Swing::OVER;
}

// Counted from the swing's start, because _fight() sets the cooldown as it calls attack() and the
// cooldown runs down during the swing.
float BladeZemro::swing_pause(Melee::Swing kind, Rng& rng) {
  return Melee::record(kind).end() + rng.randf_range(SWING_GAP_MIN, SWING_GAP_MAX);
}

// Writes the controls afresh each tick: they are reset first, and then either the fight or the
// walk to the objective fills them in, so no order from the tick before lingers.
void BladeZemro::_mind_step(float dt) {
  // 1.
  melee_grip.clear();
  // 2.
  if (is_dead() || !conscious()) {
    move = glm::vec2(0.0f);
    sprint = false;
    // A faint keeps the katana in the hold; here only death lets it go.
    if (is_dead()) _drop_katana();
    return;
  }
  // 3.
  _swing_cd = std::max(0.0f, _swing_cd - dt);
  // Asked even while lying down, so a team fighter's choice of enemy stays current until it is up
  // again.
  const std::optional<glm::vec3> target = mind_on ? _target_point(dt) : std::nullopt;
  move = glm::vec2(0.0f);
  sprint = crouch = false;
  // 4.
  if (state() == State::DOWN) {
    _down_t += dt;
    // Repeats on every tick past the wait, since the timer is cleared only when the state is no
    // longer DOWN.
    if (_down_t > UP_WAIT) jump();
  } else {
    _down_t = 0.0f;
  }
  // 5., 6.
  const bool upright = state() == State::STAND || state() == State::STAGGER;
  if (target && upright) {
    _fight(*target, dt);
  } else {
    // Losing the target or the footing starts reach and windup over, so the next fight waits the
    // full 0.3 s again.
    _in_reach = false;
    _squared_t = 0.0f;
    if (mind_on && team() >= 0 && objective() && upright) _walk_to_objective(*objective(), dt);
  }
  // 7.
  _place_eye();
  // Comes after _place_eye(), because the wanted katana pose is built on the eye's transform.
  if (katana.body() && melee) melee_grip = KatanaHold::grip_points(_katana_wanted());
}

void BladeZemro::_fight(const glm::vec3& target, float dt) {
  const glm::vec3 chest = center();
  const glm::vec3 to = target - chest;
  const float flat = flat_length(to);
  // Measured from the fighter's own ground: with the ground at 2.0, a target at 2.5 is low and one
  // at 2.7 is not.
  const bool low = target.y - ground_y() < LOW_H;
  const float reach = low ? REACH_LOW : REACH;
  _in_reach = in_reach(_in_reach, flat, low);
  float wanted = view_yaw;
  if (_in_reach) {
    wanted = heading_of(to);
    _squared_t += dt;
    // Steps in beyond 1.16 m for a standing target or 0.64 m for a low one, but never in the
    // middle of a swing.
    if (flat > CLOSE_IN * reach && !melee->busy()) move = STEP_IN;
    crouch = low;
  } else {
    _squared_t = 0.0f;
    // Out of reach the heading follows the route's next point, not the target, so the fighter can
    // walk round obstacles.
    const glm::vec3 next = horizontal(_next_step(target, dt) - chest);
    if (glm::length(next) > HEADING_NEAR) wanted = heading_of(next);
    move = FORWARD;
    sprint = flat > WALK_NEAR;
  }
  view_yaw = turn_toward(view_yaw, wanted, (_in_reach ? FIGHT_TURN : TURN) * dt);
  if (!_in_reach) {
    view_pitch = move_toward(view_pitch, 0.0f, PITCH_LEVEL * dt);
    return;
  }
  // For a target 0.6 m below the eye and 0.1 m away, the run counts as 0.3 and the pitch is about
  // -1.11 instead of -1.41. The clamp then allows that only for a low target; otherwise it stops
  // at -0.9.
  const float pitch = std::atan2(target.y - eye_point().y, std::max(flat, PITCH_RUN_MIN));
  view_pitch = std::clamp(pitch, low ? LOW_PITCH : AIM_PITCH_LO, AIM_PITCH_HI);
  // Tested after this tick's turn, against the yaw the swing would really start with.
  const bool aimed = std::abs(angle_difference(view_yaw, wanted)) < SWING_AIM;
  if (_squared_t > WINDUP && _swing_cd <= 0.0f && !melee->busy() && aimed) {
    const Melee::Swing kind = pick_swing(_mind_rng);
    melee->attack(kind);
    _swing_cd = swing_pause(kind, _mind_rng);
  }
}

void BladeZemro::_walk_to_objective(const glm::vec3& goal, float dt) {
  const glm::vec3 chest = center();
  const float flat = flat_length(goal - chest);
  view_pitch = move_toward(view_pitch, 0.0f, PITCH_LEVEL * dt);
  // Standing still needs no orders here, as _mind_step() has already zeroed move and sprint.
  if (flat <= OBJ_NEAR) return;
  const glm::vec3 next = horizontal(_next_step(goal, dt) - chest);
  if (glm::length(next) > HEADING_NEAR) view_yaw = turn_toward(view_yaw, heading_of(next), TURN * dt);
  move = FORWARD;
  sprint = flat > WALK_NEAR;
}

// A fighter with a team keeps one enemy, chosen again every 0.5 s or at once when it is gone or
// dead. One without a team follows the steering's walk target, preferring its living body to its
// camera.
std::optional<glm::vec3> BladeZemro::_target_point(float dt) {
  if (team() >= 0) {
    _foe_t -= dt;
    const ActiveRagdoll* f = foe.get();
    if (_foe_t <= 0.0f || !f || f->is_dead() || f->is_queued_for_deletion()) {
      _foe_t = FOE_T;
      foe = _choose_foe();
      f = foe.get();
    }
    return f ? std::optional<glm::vec3>(f->center()) : std::nullopt;
  }
  SpatialNode* node = steering().walk_target.get();
  const auto* wt = dynamic_cast<const WalkTarget*>(node);
  if (!wt || node->is_queued_for_deletion() || wt->target_dead()) return std::nullopt;
  if (const ActiveRagdoll* b = wt->target_body(); b && !b->is_dead() && !b->is_queued_for_deletion())
    return b->center();
  if (const SpatialNode* c = wt->target_cam()) return c->global_position() - glm::vec3(0.0f, CAM_DROP, 0.0f);
  return std::nullopt;
}

ActiveRagdoll* BladeZemro::_choose_foe() const {
  const Scene* s = scene();
  if (!s) return nullptr;
  const glm::vec3 me = center();
  ActiveRagdoll* best = nullptr;
  float best_score = ENGAGE;
  for (const char* group : {"npc", TEAM_PLAYERS}) {
    for (Node* n : s->nodes_in_group(group)) {
      auto* r = dynamic_cast<ActiveRagdoll*>(n);
      if (!r || r == this || r->team() < 0 || r->team() == team() || r->is_dead() || r->is_queued_for_deletion())
        continue;
      float score = flat_length(r->center() - me);
      if (score > ENGAGE) continue;
      // The penalty counts against the 15 m limit as well: a downed enemy 4 m away scores 10 and
      // loses to a standing one at 9 m, and one lying 9 m away or farther is not chosen at all.
      if (!r->conscious() || r->state() == State::DOWN) score += FOE_DOWN;
      if (score < best_score) {
        best_score = score;
        best = r;
      }
    }
  }
  return best;
}

glm::vec3 BladeZemro::_next_step(const glm::vec3& goal, float dt) {
  const RigidBody* pelvis = part(PELVIS);
  const glm::vec3 p = pelvis ? pelvis->global_position() : global_position();
  const glm::vec3 feet{p.x, ground_y(), p.z};
  _route_t -= dt;
  // take_over() clears the route but leaves _route_goal, so it is the zeroed timer that forces a
  // new plan afterwards.
  if (_route_t <= 0.0f || !_route_goal || glm::distance(goal, *_route_goal) > REPLAN_MOVE) {
    _route_t = PATH_T;
    _route_goal = goal;
    _plan_route(feet, goal);
  }
  // Drops the points already passed but keeps the last one. An empty route gives 0 > 1 and skips
  // the loop, so the unsigned difference cannot wrap.
  size_t first = 0;
  while (_route.size() - first > 1 && flat_length(_route[first] - feet) < WAYPOINT) ++first;
  if (first > 0) _route.erase(_route.begin(), _route.begin() + std::ptrdiff_t(first));
  // Without a route, or with its last point reached, the fighter heads straight for the goal,
  // which may lie off the map.
  if (_route.empty() || (_route.size() == 1 && flat_length(_route[0] - feet) < WAYPOINT)) return goal;
  return _route[0];
}

void BladeZemro::_plan_route(const glm::vec3& from, const glm::vec3& goal) {
  _route.clear();
  const NavMap* map = _world_map();
  MindQueries* q = _queries();
  // No map yet (its first bake not synchronised): the fighter heads straight for the goal.
  if (!q || !_nav_ready(map)) return;
  const glm::vec3 end = q->closest_point(*map, goal);
  // Leaves the route empty, which _next_step() answers with the goal itself; the next plan tries
  // again.
  if (!is_finite(end)) return;
  q->path(*map, from, end, _route);
}

void BladeZemro::_place_eye() {
  if (!cam) return;
  cam->set_global_transform(Transform3D(Basis::from_euler({view_pitch, view_yaw, 0.0f}), eye_point()));
}
