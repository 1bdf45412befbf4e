// Firing positions and the fight where the ragdoll stands.

#include <algorithm>
#include <cmath>

#include "game/ai/mind_queries.h"
#include "game/ai/ragdoll_tactics.h"
#include "game/core/game.h"
#include "game/weapons/grenade.h"
#include "platform/math/math_util.h"
#include "platform/scene/scene.h"

// ------------------------------------------------------------------ deciding

bool RagdollTactics::_fight_here() {
  // Tells whether to fight on the spot: armed, fit and steady enough, with a target within
  // FIGHT_CLOSE. The scan for grenades comes last, after the cheaper tests.
  if (!gun || _wounded() || fear() > _fire_fear()) return false;
  const std::optional<glm::vec3> tgt = _gun_target();
  if (!tgt || glm::distance(*tgt, center()) > FIGHT_CLOSE) return false;
  return !_live_grenade_near();
}

bool RagdollTactics::_live_grenade_near() const {
  const Scene* s = scene();
  if (!s) return false;
  const glm::vec3 c = center();
  for (const Node* n : s->nodes_in_group("grenade")) {
    const auto* g = dynamic_cast<const Grenade*>(n);
    // Grenades already marked _done no longer count as a danger.
    if (g && !g->_done && glm::distance(g->global_position(), c) <= FIGHT_GRENADE) return true;
  }
  return false;
}

// ------------------------------------------------------------------ taking a firing position

bool RagdollTactics::_take_position(std::optional<glm::vec3> threat, float reach) {
  // A threat passed in goes before the one remembered; a position that is not finite is treated as
  // no threat.
  std::optional<glm::vec3> tp = threat ? threat : _threat_pos();
  if (tp && !is_finite(*tp)) tp.reset();
  if (!gun || !tp || !_legs_ok() || _wounded() || fear() > _fire_fear()) return false;
  const std::optional<CoverSpot> pos = _cover_spot(*tp, reach, true);
  if (!pos) return false;
  const glm::vec3 spot = pos->spot;
  const glm::vec3 pelvis = ps(PELVIS).pos;
  // Already at this very position: the code below then refreshes its data but leaves the stay
  // time, the peeking and the route alone.
  const bool there = mode == Mode::COVER && fire_pos() && _flat_dist(spot, pelvis) <= COVER_SAME_SPOT;
  if (!there) {
    // Callers such as _update_capture and _hunt_fights answer this false with _stand_and_fight.
    if (pos->d > FIGHT_STEP && _fight_here()) return false;  // fights where it stands instead
    if (mode == Mode::COVER && fire_pos() && steering()._has_goal &&
        _flat_dist(steering()._goal, spot) <= COVER_SAME_SPOT)
      return true;  // already on its way there
    // A firing position may cost only so much more running than plain cover. With a FIRE_DETOUR of
    // 5, a position 12 away is refused when a hiding place is 4 away, as 8 > 5.
    const std::optional<CoverSpot> hide = _cover_spot(*tp, COVER_RUN);
    if (hide && pos->d - hide->d > FIRE_DETOUR) return false;
  }
  // The refusals are all behind, so a false result has set neither the mode nor the timers here.
  mode = Mode::COVER;
  // The creep round the corner belongs to the old position and must not carry over to a new one.
  if (!there) _lean_out = 0.0f;
  _hold_fire_position(spot, pos->out);
  _fire_pos_t = FIRE_POS_LOOK;
  if (there) return true;
  _cover_t = _rng.randf_range(COVER_STAY_T[0], COVER_STAY_T[1]);
  _peek_t = PEEK_SOON;
  set_peeking(false);
  _route_to(spot);
  if (steering()._has_goal) set_goal(steering()._goal, FIRE_RUN_SPEED, FIRE_RUN_STOP);
  _stop_flinch();
  _log_event([&] {
    return _tagged() + " takes up a firing position" + (is_set(fire_out()) ? " round a corner" : "");
  });
  return true;
}

void RagdollTactics::_stand_and_fight() {
  // Calling this again during a fight neither logs nor drops a side-step under way.
  if (mode != Mode::FIGHT) {
    _log_event([&] { return _tagged() + " stands and fights"; });
    _step_out = UNSET;
  }
  mode = Mode::FIGHT;
  _leave_fire_position();
  clear_goal();
  _fight_lost_t = 0.0f;
  _fire_pos_t = FIRE_POS_LOOK;
}

// ------------------------------------------------------------------ the fight

void RagdollTactics::_update_fight(float delta) {
  set_crouch(move_toward(crouch_weight(), 0.0f, FIGHT_UNCROUCH * delta));
  if (!gun) {
    mode = Mode::WANDER;
    _idle_t = FIGHT_LOST_IDLE;
    return;
  }
  _fire_pos_t -= delta;
  // Looks for a better position at intervals, and only while standing.
  if (_fire_pos_t <= 0.0f && state() == State::STAND) {
    _fire_pos_t = FIRE_POS_LOOK;
    tactics_costs().position_checks++;
    if (_take_position()) return;  // now in COVER, heading for the position
  }
  clear_goal();
  const std::optional<glm::vec3> tgt = _gun_target();
  _fight_muzzle(tgt, delta);
  // The margin ORDER_FAR prevents flipping between modes. With FIGHT_CLOSE at 10 and ORDER_FAR at
  // 3, an order's walk stops to fight at 10 or less and resumes beyond 13.
  if (_order_pushes() && _obj_fit() && (!tgt || glm::distance(*tgt, center()) > FIGHT_CLOSE + ORDER_FAR)) {
    _start_capture();
    return;
  }
  if (tgt) {
    _fight_lost_t = 0.0f;
    _face_target(*tgt, delta);
  } else {
    _fight_lost_t += delta;
    _turn_to_threat(delta);
  }
  _fight_end();
}

void RagdollTactics::_fight_muzzle(const std::optional<glm::vec3>& tgt, float delta) {
  const bool blocked = tgt && (muzzle_blocked() || gun_clear() > CLEAR_AIM);
  // Counts unbroken blockage; one clear update sets it back to zero.
  _muzzle_stuck_t = blocked ? _muzzle_stuck_t + delta : 0.0f;
  if (_muzzle_stuck_t > STEP_OUT_T && !is_set(_step_out)) {
    // A stuck time above zero means `blocked` held on this update, which includes having a target,
    // so `*tgt` has a value.
    _step_out = _clear_step(*tgt);
    _step_out_t = 0.0f;
    if (!is_set(_step_out)) _muzzle_stuck_t = 0.0f;  // no free side-step: tries again later
  }
  if (!is_set(_step_out)) return;
  _step_out_t += delta;
  // A side-step begun is carried on even if the muzzle clears, until it arrives or runs out of
  // time.
  if (_flat_dist(ps(PELVIS).pos, _step_out) <= STEP_OUT_END || _step_out_t > STEP_OUT_MAX)
    _step_out = UNSET;
  else
    set_side_to(_step_out);
}

void RagdollTactics::_face_target(const glm::vec3& tgt, float delta) {
  const glm::vec3 off = horizontal(tgt - ps(PELVIS).pos);
  // A target straight above or below gives no direction to turn to.
  if (glm::length(off) < 1e-4f) return;
  // Facing 0 looks along -z: an offset of (0,0,-5) gives 0 and one of (5,0,0) gives -pi/2.
  const float want = std::atan2(-off.x, -off.z);
  // The cap at 1 keeps a long tick from turning past the target.
  set_facing(lerp_angle(facing(), want, std::min(1.0f, FIGHT_TURN * delta)));
}

void RagdollTactics::_fight_end() {
  const bool lost = _fight_lost_t > FIGHT_LOST;
  // A recent hit ends the fight, except for an aggressive one that is not wounded.
  const bool break_off = _hurt_t < FIGHT_HIT && (personality() != Personality::AGGRESSIVE || _wounded());
  if (!(lost || break_off) || !_legs_ok()) return;
  _fight_lost_t = 0.0f;
  // Hunting and the objective are open only after losing the target; one driven off by a hit goes
  // to cover if it knows of a threat.
  if (lost && hunting && _hunt_fit()) {
    _start_hunt();
  } else if (lost && _obj_fit()) {
    _start_capture();
  } else if (_threat_pos()) {
    _seek_cover();
  } else {
    mode = Mode::WANDER;
    _idle_t = FIGHT_END_IDLE;
  }
}

// ------------------------------------------------------------------ the armed cover rules

void RagdollTactics::_armed_running() {
  const std::optional<glm::vec3> tgt = _gun_target();
  if (tgt) set_face_to(*tgt);
  // A long run while the fight is close: better to stand and fight.
  if (_scan_tick() && _fight_here() && _flat_dist(steering().destination(), ps(PELVIS).pos) > FIGHT_STEP)
    _stand_and_fight();
}

bool RagdollTactics::_at_corner() const {
  return gun && fire_pos() && is_set(fire_out());
}

glm::vec3 RagdollTactics::_out_dir() const {
  // The x axis stands in when the two spots coincide and give no direction.
  return safe_normalized(horizontal(fire_out() - fire_spot()), glm::vec3(1.0f, 0.0f, 0.0f));
}

glm::vec3 RagdollTactics::_lean_point() const {
  return fire_out() + _out_dir() * _lean_out;
}

bool RagdollTactics::_hips_out() const {
  return _at_corner() && _flat_dist(ps(PELVIS).pos, _lean_point()) <= HIPS_OUT;
}

void RagdollTactics::_cover_pose(float delta) {
  const bool corner = _at_corner();
  // Sinks while hiding; the crouch during a peek is not set here.
  if (!peeking())
    set_crouch(move_toward(crouch_weight(), corner ? CORNER_CROUCH : 1.0f, HIDE_SINK_RATE * delta));
  if (!corner) return;
  const glm::vec3 out_dir = _out_dir();
  const float lean_w = std::abs(lean_weight());
  // Leaned out and still without a clear shot, it creeps farther out, up to LEAN_OUT_MAX.
  // _lean_point moves along with _lean_out.
  if (peeking() && lean_w > LEANED && _hips_out() && (!_gun_target() || muzzle_blocked()))
    _lean_out = std::min(LEAN_OUT_MAX, _lean_out + LEAN_CREEP * delta);
  set_side_to(peeking() ? _lean_point() + out_dir * (LEAN_PULL * lean_w) : fire_spot());
  if (!peeking() || changing_hands()) return;
  const float along = glm::dot(horizontal(ps(PELVIS).pos - fire_spot()), out_dir);
  // The lean waits until the hips have nearly covered LEAN_STEP from the hiding spot. Once some
  // lean is there it goes on regardless of that distance.
  if (lean_w > 0.0f || along > LEAN_STEP - HIPS_OUT) {
    const glm::vec3 right{std::cos(facing()), 0.0f, -std::sin(facing())};
    // The sign picks the side: at facing 0 the right is +x, so an out direction of (1,0,0) leans
    // +1 and (-1,0,0) leans -1.
    set_lean(glm::dot(out_dir, right) < 0.0f ? -1.0f : 1.0f);
  }
}

void RagdollTactics::_check_position(float delta) {
  _fire_pos_t -= delta;
  if (_fire_pos_t > 0.0f) return;
  _fire_pos_t = FIRE_POS_LOOK;
  const std::optional<glm::vec3> tp = _threat_pos();
  if (!tp) return;
  tactics_costs().position_checks++;
  bool good = false;
  MindQueries* q = _queries();
  if (fire_pos() && q) {
    if (is_set(fire_out())) {
      good = _corner_ok(*tp, fire_spot(), fire_out(), *q);
    } else {
      // Away from a corner the test uses where it really stands, which may differ a little from
      // the chosen spot.
      const glm::vec3 here{ps(PELVIS).pos.x, ground_y(), ps(PELVIS).pos.z};
      good = _hidden_at(*tp, here, *q) && _fire_line_at(*tp, here, *q);
    }
  }
  if (good) return;
  set_peeking(false);
  const bool was_at_position = fire_pos();
  // A replacement position ends the matter. One that held none before just stays in its cover.
  if (_take_position(*tp) || !was_at_position) return;
  _leave_fire_position();
  if (_wounded() || fear() > _fire_fear()) {
    _seek_cover(*tp);
  } else {
    mode = Mode::FIGHT;
    _fight_lost_t = 0.0f;
  }
}

void RagdollTactics::_leave_cover() {
  if (mode != Mode::COVER || steering()._has_goal) return;
  // Hits, flinching and shots nearby must all have died down before it leaves.
  const bool quiet = _hurt_t > LEAVE_HIT && flinch() < LEAVE_FLINCH && _shot_at_t > LEAVE_SHOT_AT;
  if (!quiet) return;
  if (hunting && _hunt_unseen_t > HUNT_LOST && _hunt_fit()) {
    set_peeking(false);
    _start_hunt();
    return;
  }
  // The wait before going for the objective depends on whether it holds a firing position or is
  // merely hiding.
  const float unseen = fire_pos() ? HUNT_LOST : OBJ_LOST;
  if (!_holding_order() && !_advance_done() && _hunt_unseen_t > unseen && _obj_fit()) {
    set_peeking(false);
    _start_capture();
  }
}
