// Picking up a loose gun: the choice and the claim, the walk, the kneel and reach, the rise.

#include "game/ai/ragdoll_arming.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <limits>

#include "game/ai/mind_queries.h"
#include "game/core/game.h"
#include "platform/math/math_util.h"
#include "platform/physics/box_shape.h"
#include "platform/scene/scene.h"

namespace {
// Takes an unarmed character from noticing a loose gun to standing up with it. _consider_arming
// picks the gun with the shortest walk, claims it and enters Mode::ARM; _update_arm then runs the
// walk, the kneel and the rise, one step per tick. _want_gun and the gun's claimed_by form the
// claim, and _arm_t times the current phase. A gun that took too long to reach is barred for a
// while, so the next choice falls elsewhere. A completed rise hands over to _after_arming, while a
// failure goes through _end_arm back to wandering.
constexpr float INF = std::numeric_limits<float>::infinity();

std::string lower(std::string s) {
  // The cast matters because std::tolower is undefined for negative values, which a plain char can
  // hold.
  for (char& c : s) c = char(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

// Keeps the direction and limits the length: (3, 0, 4) with a limit of 2 has length 5 and becomes
// (1.2, 0, 1.6).
glm::vec3 capped(const glm::vec3& v, float most) {
  const float len = glm::length(v);
  return len > most ? v * (most / len) : v;
}
}  // namespace

// ---- the choice ---------------------------------------------------------------------------

float RagdollArming::_arm_reach(std::optional<float> max_reach) const {
  // ARM_RANGE is indexed by the personality's value, so its order must match the enum. The
  // caller's limit can only shorten the reach: with a range of 8, a limit of 3 gives 3 and a limit
  // of 20 gives 8.
  const float reach = _in_battle() ? HUNT_ARM_RANGE : ARM_RANGE[size_t(personality())];
  return max_reach ? std::min(reach, *max_reach) : reach;
}

// An entry whose time has passed stays in the list but no longer bars the gun.
bool RagdollArming::_gun_barred(const WeaponPickup& g) const {
  for (const auto& [h, until] : _gun_tried)
    if (h == &g && double(until) > age()) return true;
  return false;
}

// Keeps one entry per gun by extending the one already there, and never shortens a bar that is
// still running.
void RagdollArming::_bar_gun(const WeaponPickup& g) {
  const float until = float(age()) + GUN_RETRY;
  for (auto& [h, t] : _gun_tried) {
    if (h == &g) {
      t = std::max(t, until);
      return;
    }
  }
  _gun_tried.emplace_back(Handle<WeaponPickup>(&g), until);
}

// A claim holds only while its owner is alive, in Mode::ARM and still after this very gun. A claim
// left behind by someone who died or changed plans therefore blocks nobody.
bool RagdollArming::_gun_claimed(const WeaponPickup& g) const {
  const auto* other = dynamic_cast<const RagdollArming*>(g.claimed_by.get());
  return other && other != this && !other->is_dead() && other->mode == Mode::ARM && other->_want_gun == &g;
}

void RagdollArming::_consider_arming(std::optional<float> max_reach) {
  const bool battle = _in_battle();
  // Cowards go for a gun only in battle. Outside battle, the next line also asks for enough
  // alertness or fear, and a known threat is needed in either case.
  if (gun || (personality() == Personality::COWARD && !battle) || !arming_enabled || !_legs_ok()) return;
  if (!_threat_pos() || (!battle && alert() < ARM_ALERT && fear() < ARM_FEAR)) return;
  if (_live_grenade_near()) return;
  const std::optional<Side> side = _gun_hand_side();
  if (!side) return;
  // The search comes last because it walks every gun in the scene; up to here nothing has been
  // changed, so each early return leaves the current mode alone.
  WeaponPickup* g = _pick_gun(_arm_reach(max_reach));
  if (!g) return;
  if (mode == Mode::AID || _aid) _end_aid();
  mode = Mode::ARM;
  _want_gun = g;
  g->claimed_by = this;
  _gun_side = *side;
  _arm_phase = ArmPhase::GO;
  _arm_t = 0.0f;
  _arm_plan_t = 0.0f;
  set_crouch(0.0f);
  _log_event([&] { return _tagged() + " goes for the " + lower(g->weapon().name); });
}

WeaponPickup* RagdollArming::_pick_gun(float reach) {
  Scene* s = scene();
  // Written as a negation so that a NaN reach is refused as well.
  if (!s || !(reach > 0.0f)) return nullptr;
  const glm::vec3 pelvis = ps(PELVIS).pos;
  const glm::vec3 from{pelvis.x, ground_y(), pelvis.z};
  WeaponPickup* best = nullptr;
  float best_d = INF;
  for (Node* n : s->nodes_in_group("weapon")) {
    auto* g = dynamic_cast<WeaponPickup*>(n);
    if (!g || g->is_queued_for_deletion() || !g->is_free() || _gun_barred(*g) || _gun_claimed(*g)) continue;
    const glm::vec3 at = g->global_position();
    // The straight distance weeds out far guns before the costlier path query.
    if (!is_finite(at) || std::fabs(at.y - ground_y()) > NAV_SAME_LEVEL || _flat_dist(at, pelvis) > reach ||
        Game::get().is_point_dangerous(at))
      continue;
    // Guns compete by walking distance: one 3 m away with a 9 m path round a wall loses to one
    // with a 5 m path.
    const float d = _nav_dist(from, at);
    if (d <= reach && d < best_d) {
      best = g;
      best_d = d;
    }
  }
  return best;
}

// ---- fetching -----------------------------------------------------------------------------

void RagdollArming::_update_arm(float delta) {
  _arm_t += delta;
  WeaponPickup* g = _want_gun.get();
  // The rise is exempt, as it must finish whatever became of the gun. GO and KNEEL dereference g,
  // so they depend on this check.
  if (_arm_phase != ArmPhase::UP &&
      (!g || g->is_queued_for_deletion() || !g->is_free() || _gun_claimed(*g))) {
    _end_arm();
    return;
  }
  switch (_arm_phase) {
    case ArmPhase::GO:
      _arm_go(*g, delta);
      break;
    case ArmPhase::KNEEL:
      _arm_kneel(*g, delta);
      break;
    case ArmPhase::UP:
      _arm_up();
      break;
    case ArmPhase::NONE:
      _end_arm();
      break;
  }
}

// The point the body's midline should face so that the chosen shoulder lines up with the grip. At
// facing 0, right is +X, so for the right hand the point lies SHOULDER.x to the left of the grip.
// It depends on the facing and is worked out anew as the body turns.
glm::vec3 RagdollArming::_arm_reach_point(const WeaponPickup& g) const {
  const glm::vec3 right{std::cos(facing()), 0.0f, -std::sin(facing())};
  const float away = _gun_side == Side::R ? -1.0f : 1.0f;
  return g.grip_point() + right * (SHOULDER.x * away);
}

void RagdollArming::_arm_go(WeaponPickup& g, float delta) {
  if (state() != State::STAND) {
    if (state() == State::FALLING || state() == State::DOWN) _end_arm();
    return;
  }
  if (_arm_t > (_in_battle() ? ARM_GO_LIMIT_BATTLE : ARM_GO_LIMIT)) {
    // Barring comes with giving up; otherwise the next scan could pick the same unreachable gun at
    // once.
    _bar_gun(g);
    _end_arm();
    return;
  }
  const glm::vec3 r = _arm_reach_point(g);
  const glm::vec3 p = ps(PELVIS).pos;
  const float d = _flat_dist(p, r);
  // The kneeling spot lies on the side the character comes from. Standing right on the point gives
  // no direction to normalize, so +Z is used.
  const glm::vec3 dir = d <= ARM_SAME_SPOT ? glm::vec3(0.0f, 0.0f, 1.0f) : glm::normalize(horizontal(p - r));
  const glm::vec3 spot{r.x + dir.x * ARM_KNEEL_DIST, ground_y(), r.z + dir.z * ARM_KNEEL_DIST};
  const bool slow = glm::length(horizontal(ps(PELVIS).vel)) < ARM_SLOW_SPEED;
  const bool close = d < KNEEL_NEAR && (stuck_time() > ARM_STUCK || !steering()._has_goal);
  // Kneels within a band around the right distance, so being too near counts as off too. The
  // looser test accepts any distance under KNEEL_NEAR once the walk is stuck or has no goal left.
  if (slow && (std::fabs(d - ARM_KNEEL_DIST) <= KNEEL_BAND || close)) {
    clear_goal();
    _arm_phase = ArmPhase::KNEEL;
    _arm_t = 0.0f;
    _kneel_down(&POSE_PICKUP_KNEEL, true);
    return;
  }
  _arm_plan_t -= delta;
  if (_arm_plan_t <= 0.0f || !steering()._has_goal) {
    _arm_plan_t = ARM_REPLAN;
    _route_to(spot);
  }
  set_pace(d > ARM_FAR ? ARM_FAST : ARM_SLOW, ARM_STOP);
}

void RagdollArming::_arm_kneel(WeaponPickup& g, float delta) {
  const int hand_i = _gun_side == Side::R ? R_HAND : L_HAND;
  RigidBody* hand = part(hand_i);
  if (state() != State::GETUP || !hand || !_usable(hand_i)) {
    _end_arm();
    return;
  }
  const glm::vec3 r = _arm_reach_point(g);
  const glm::vec3 off = horizontal(r - ps(PELVIS).pos);
  if (glm::length(off) > ARM_SAME_SPOT)
    set_facing(lerp_angle(facing(), std::atan2(-off.x, -off.z), clampf(3.0f * delta, 0.0f, 1.0f)));
  const glm::vec3 grip = g.grip_point();
  _glance(grip, ARM_GLANCE_T);
  // Turning and looking start while the body is still going down; the hand reaches only once the
  // kneel is held.
  if (getup_phase() != GetupPhase::AID_KNEEL) return;
  _reach_for(hand, grip, _gun_side);
  _knee_shuffle(*hand, grip);
  if (_hand_touches(*hand, g)) {
    _take_gun(&g, false);
    // Both outcomes rise through the same phase; whether a gun was taken is read from gun in
    // _after_arming.
    _arm_rise();
  } else if (_arm_t > REACH_LIMIT) {
    _bar_gun(g);
    _arm_rise();
  }
}

void RagdollArming::_arm_up() {
  if (state() == State::STAND) {
    // The phase and the claim are cleared before _after_arming, which may start a new activity
    // with its own mode.
    _arm_phase = ArmPhase::NONE;
    _drop_claim(_want_gun.get());
    _want_gun = {};
    _after_arming();
  } else if (state() != State::GETUP) {
    _end_arm();
  }
}

// The first branch that applies wins, so a hunt comes before an objective and an objective before
// a firing position. _take_position both tests and acts. Without a gun, the branches that need one
// are passed over and the character goes back to wandering.
void RagdollArming::_after_arming() {
  const bool stand = state() == State::STAND;
  if (hunting && _hunt_fit()) {
    _start_hunt();
  } else if (_obj_fit() && !_gun_target()) {
    _start_capture();
  } else if (gun && _take_position()) {
    // holds its firing position
  } else if (gun && _gun_target() && personality() == Personality::AGGRESSIVE) {
    mode = Mode::FIGHT;
    clear_goal();
    _fight_lost_t = 0.0f;
  } else if (gun && _threat_pos() && stand) {
    _seek_cover();
  } else {
    mode = Mode::WANDER;
    _idle_t = ARM_IDLE;
  }
}

// ---- the hand and the knees ---------------------------------------------------------------

bool RagdollArming::_hand_touches(const RigidBody& hand, const PhysicsBody& body) {
  MindQueries* q = _queries();
  const int hand_i = &hand == part(L_HAND) ? L_HAND : R_HAND;
  if (!q) return false;
  // The margin is doubled because a box size spans both sides: 0.10 m with a margin of 0.02 m
  // becomes 0.14 m. The box is made once and resized on later calls.
  const glm::vec3 size = part_shape(hand_i).second + glm::vec3(2.0f * GUN_TOUCH);
  if (!_touch_box) _touch_box = std::make_shared<BoxShape>(size);
  _touch_box->set_size(size);
  ShapeQuery query;
  query.shape = _touch_box.get();
  query.transform = hand.global_transform();
  query.mask = WeaponPickup::LAYER;
  query.max_results = TOUCH_RESULTS;
  q->intersect_shape(query, _touch_hits);
  for (const ShapeHit& h : _touch_hits)
    if (h.body == &body) return true;
  return false;
}

void RagdollArming::_knee_shuffle(const RigidBody& hand, const glm::vec3& at) {
  const glm::vec3 off = horizontal(at - hand.global_position());
  if (!is_finite(off) || glm::length(off) < SHUFFLE_OK) return;
  for (int p : {int(PELVIS), int(CHEST)}) {
    RigidBody* b = part(p);
    if (!b) continue;
    // A spring towards the gun with damping against the part's own speed, scaled by body mass. The
    // cap keeps a distant grip from pulling harder than one SHUFFLE_CAP away.
    const glm::vec3 f = (capped(off, SHUFFLE_CAP) * SHUFFLE_K - horizontal(ps(p).vel) * SHUFFLE_D) *
                        (total_mass() * SHUFFLE_MASS);
    if (is_finite(f)) _apply_force(b, f);
  }
}

// ---- rising and the end -------------------------------------------------------------------

void RagdollArming::_arm_rise() {
  _arm_phase = ArmPhase::UP;
  _release_low_kneel();
  _arm_t = 0.0f;
  _rise_from_kneel(facing());
}

void RagdollArming::_drop_claim(WeaponPickup* g) {
  // Clears only its own claim, as another character may have claimed the gun since.
  if (g && g->claimed_by == this) g->claimed_by = {};
}

void RagdollArming::_end_arm() {
  _release_low_kneel();
  _drop_claim(_want_gun.get());
  _want_gun = {};
  _arm_phase = ArmPhase::NONE;
  // If something else has already changed the mode, that mode and its goal are left untouched.
  if (mode == Mode::ARM) {
    mode = Mode::WANDER;
    clear_goal();
    _idle_t = ARM_IDLE;
  }
}
