// Battle orders and the objective: taking an order, capture mode, walking onto the point and
// holding a spot on it apart from friends and out of their lines of fire.

#include <algorithm>
#include <cmath>

#include "game/ai/mind_queries.h"
#include "game/ai/ragdoll_tactics.h"
#include "game/core/game.h"
#include "platform/math/math_util.h"
#include "platform/nav/nav_map.h"
#include "platform/scene/scene.h"

namespace {

// Turns the current order and objective into movement. set_order and set_objective store them,
// _start_capture enters the mode, and _update_capture then deals with nearby danger first, lets
// _order_step try the order, and otherwise walks on through _to_point. The place to stand comes
// from _capture_spot, which fills _near_pts, _line_pts and _ways from the friends and has
// _spot_score read them for its random samples. _objective is dereferenced without a test in
// _obj_off and _capture_spot, so _obj_fit has to hold before this path runs.
glm::vec2 flat(const glm::vec3& p) {
  return {p.x, p.z};
}

// Distance of `p` from the whole line through `from` toward `to`; from `from` itself when the
// two coincide and the line has no direction.
float line_gap(const glm::vec2& p, const glm::vec2& from, const glm::vec2& to) {
  const glm::vec2 d = to - from;
  const float len = glm::length(d);
  if (len < 1e-5f) return glm::length(p - from);
  const glm::vec2 u = d / len;
  const glm::vec2 w = p - from;
  // The cross product with a unit direction is the sideways distance: from (0,0) toward (10,0),
  // the point (3,2) gives |3*0 - 2*1| = 2. The point (-3,2) behind the start gives 2 as well, so a
  // caller that cares about ahead and behind must test that itself.
  return std::abs(w.x * u.y - w.y * u.x);
}

// Distance of `p` from the segment a-b.
float point_seg(const glm::vec2& p, const glm::vec2& a, const glm::vec2& b) {
  const glm::vec2 ab = b - a;
  const float len2 = glm::dot(ab, ab);
  // The clamp keeps the nearest point within the segment: for a (0,0), b (4,0) and p (7,4), t is
  // 28/16, cut to 1, and the distance is 5. A segment of zero length takes t = 0 instead of
  // dividing by zero.
  const float t = len2 > 0.0f ? std::clamp(glm::dot(p - a, ab) / len2, 0.0f, 1.0f) : 0.0f;
  return glm::length(p - (a + ab * t));
}

// The sign tells on which side of `a` the vector `b` lies, and zero means they are parallel;
// _seg_gap rests on both.
float cross(const glm::vec2& a, const glm::vec2& b) {
  return a.x * b.y - a.y * b.x;
}

// `p` on the segment a-b, given that the three are on one line.
bool on_seg(const glm::vec2& p, const glm::vec2& a, const glm::vec2& b) {
  return std::min(a.x, b.x) <= p.x && p.x <= std::max(a.x, b.x) && std::min(a.y, b.y) <= p.y &&
         p.y <= std::max(a.y, b.y);
}

}  // namespace

// ------------------------------------------------------------------ orders

const char* RagdollTactics::order_name(Order o) {
  const size_t i = size_t(o);
  return i < std::size(ORDER_NAMES) ? ORDER_NAMES[i] : "?";
}

// The index in ORDER_NAMES is cast straight to the enum, so the table must keep the order of the
// enum's values.
std::optional<RagdollTactics::Order> RagdollTactics::order_of(std::string_view name) {
  for (size_t i = 0; i < std::size(ORDER_NAMES); ++i)
    if (name == ORDER_NAMES[i]) return Order(i);
  return std::nullopt;
}

std::optional<glm::vec3> RagdollTactics::order_goal() const {
  if (!is_set(_order_goal)) return std::nullopt;
  return _order_goal;
}

// Repeating the order in force with nearly the same goal changes nothing, so a bound under way or
// already finished is kept; `fresh` forces a restart. An order outside the table or a goal that is
// not finite is ignored and the old order stands.
void RagdollTactics::set_order(Order o, const std::optional<glm::vec3>& goal, bool fresh) {
  if (size_t(o) >= std::size(ORDER_NAMES) || (goal && !is_finite(*goal))) return;
  const glm::vec3 g = goal ? *goal : UNSET;
  // Two goals match when both are unset, or when both are set and lie within ORDER_SAME_GOAL. The
  // distance is not evaluated while either one is UNSET.
  const bool same_goal =
      is_set(g) == is_set(_order_goal) && (!is_set(g) || glm::distance(g, _order_goal) <= ORDER_SAME_GOAL);
  if (o == _order && same_goal && !fresh) return;
  if (o != _order && !is_dead()) {
    if (o == Order::ADVANCE) _log_event([&] { return _tagged() + " moves up"; });
    if (o == Order::CAPTURE) _log_event([&] { return _tagged() + " goes for " + _objective_name; });
  }
  _order = o;
  _order_goal = g;
  // Progress belongs to the old order: a leftover _order_done would make _order_step treat a new
  // ADVANCE as finished, and a leftover _adv_spot would send _advance to the old position.
  _order_done = false;
  _order_new = true;
  _adv_spot = UNSET;
  _adv_t = 0.0f;
}

void RagdollTactics::set_objective(const std::optional<glm::vec3>& at, const std::string& name) {
  if (at && !is_finite(*at)) return;
  _objective = at;
  _objective_name = name;
  // The old spot was chosen around the old objective; unset, it makes _to_point choose again.
  _obj_spot = UNSET;
}

// ------------------------------------------------------------------ capture mode

bool RagdollTactics::_obj_fit() const {
  // The has_value test guards the dereferences of _objective further down the capture path.
  return _objective.has_value() && _legs_ok() && !_wounded() && fear() <= _fire_fear();
}

void RagdollTactics::_start_capture() {
  // Logged on entry without an order; set_order has its own messages for ADVANCE and CAPTURE.
  if (mode != Mode::CAPTURE && _order == Order::NONE)
    _log_event([&] { return _tagged() + " makes for " + _objective_name; });
  mode = Mode::CAPTURE;
  _leave_fire_position();
  clear_goal();
  _obj_plan_t = 0.0f;
  _obj_spot = UNSET;
  // _leave_cover weighs this time before it sets out for the objective, so the wait starts over
  // from here.
  _hunt_unseen_t = 0.0f;
}

void RagdollTactics::_update_capture(float delta) {
  set_crouch(move_toward(crouch_weight(), 0.0f, OBJ_UNCROUCH * delta));
  if (!_obj_fit()) {
    mode = Mode::WANDER;
    _idle_t = OBJ_UNFIT_IDLE;
    clear_goal();
    return;
  }
  // While not standing it keeps the mode and plans nothing new.
  if (state() != State::STAND) return;
  const std::optional<glm::vec3> tgt = _gun_target();
  const std::optional<glm::vec3> tp = _threat_pos();
  // Close targets are fought under every order; without one, any target.
  if (gun && tgt && (_order == Order::NONE || glm::distance(*tgt, center()) <= FIGHT_CLOSE)) {
    // Without an order a firing position is tried first. Under an order the short circuit skips
    // that and it fights where it stands.
    if (_order != Order::NONE || !_take_position()) _stand_and_fight();
    return;
  }
  if (!gun && tp && (_shot_at_t < CAPTURE_SHOT_AT || _hurt_t < CAPTURE_HIT)) {
    _seek_cover();
    return;
  }
  // True means the order has settled this update; false leaves the walk onto the objective to
  // _to_point.
  if (_order_step(delta, tgt, tp)) return;
  _to_point(delta);
}

bool RagdollTactics::_order_step(float delta, const std::optional<glm::vec3>& tgt,
                                 const std::optional<glm::vec3>& tp) {
  switch (_order) {
    case Order::HOLD:
      if (!gun || !tp) return false;  // nothing to cover: onto the objective
      if (_take_position(*tp, HOLD_REACH)) return true;
      if (tgt) _stand_and_fight();
      // Still in CAPTURE means that no position was found and no target was there to fight, as
      // either would have changed the mode. It then stands and watches the threat.
      if (mode == Mode::CAPTURE) {
        clear_goal();
        _turn_to_threat(delta);
      }
      return true;
    case Order::ADVANCE:
      // _advance sets this flag at the end of a bound; from then on the ground gained is held
      // until set_order clears it.
      if (_order_done) {
        if (gun && tp && _take_position(*tp, HOLD_REACH)) return true;
        clear_goal();
        _turn_to_threat(delta);
        return true;
      }
      // Without a known threat, or when _advance finds no position on the way to the objective,
      // this is false and the walk goes straight on.
      return tp && _advance(delta, *tp);
    case Order::NONE:
    case Order::CAPTURE:
      break;
  }
  return false;
}

// ------------------------------------------------------------------ onto the point

float RagdollTactics::_obj_off() const {
  return _flat_dist(ps(PELVIS).pos, *_objective);
}

void RagdollTactics::_to_point(float delta) {
  const bool on = _obj_off() <= OBJ_RADIUS * OBJ_ON;
  _obj_hold_t -= delta;
  // A run-out hold time forces a new spot only on the point itself, so one still walking in is not
  // redirected by it.
  if (!is_set(_obj_spot) || (_obj_hold_t <= 0.0f && on)) {
    _obj_spot = _capture_spot();
    _obj_hold_t = _rng.randf_range(OBJ_HOLD[0], OBJ_HOLD[1]);
    _obj_plan_t = 0.0f;
    _obj_go_t = 0.0f;
  }
  const glm::vec3 pelvis = ps(PELVIS).pos;
  if (_flat_dist(pelvis, _obj_spot) <= OBJ_AT) {
    clear_goal();
    _obj_go_t = 0.0f;
    _turn_to_threat(delta);
    // The line of fire is looked at once per OBJ_LINE_LOOK rather than on each update, since the
    // look goes through the friends.
    _obj_line_t -= delta;
    if (_obj_line_t <= 0.0f) {
      _obj_line_t = OBJ_LINE_LOOK;
      if (on && _in_line_of_fire()) _obj_hold_t = 0.0f;  // a new spot on the next tick
    }
    return;
  }
  _obj_go_t += delta;
  if (_obj_go_t > OBJ_GO_MAX) {
    _obj_go_t = 0.0f;
    // The walk has taken too long. On the point it settles for where it stands; outside it draws
    // another spot.
    _obj_spot = on ? glm::vec3(pelvis.x, ground_y(), pelvis.z) : _capture_spot();
    _obj_plan_t = 0.0f;
    return;
  }
  _obj_plan_t -= delta;
  if (_obj_plan_t <= 0.0f || !steering()._has_goal) {
    _obj_plan_t = OBJ_PLAN;
    _route_to(_obj_spot);
    if (!steering()._has_goal) _obj_spot = UNSET;  // no way there: another spot next tick
  }
  const bool far = _obj_off() > OBJ_RADIUS + OBJ_FAR;
  // Keeps the goal that the route set and gives it this walk's speed and stopping distance.
  if (steering()._has_goal) set_goal(steering()._goal, far ? OBJ_FAST : OBJ_SLOW, OBJ_STOP);
  if (far || !gun) return;
  if (const std::optional<glm::vec3> tp = _threat_pos()) set_face_to(*tp);
}

// ------------------------------------------------------------------ the spot on the point

void RagdollTactics::_friends(std::vector<const RagdollTactics*>& out) const {
  // The list holds borrowed pointers to scene nodes, so it is filled anew before each use and not
  // kept between updates.
  out.clear();
  const Scene* s = scene();
  if (!s) return;
  for (const Node* n : s->nodes_in_group("npc")) {
    const auto* r = dynamic_cast<const RagdollTactics*>(n);
    if (r && r != this && r->team() == team() && !r->is_dead()) out.push_back(r);
  }
}

// Falls back to `p` itself when there is no query object, the map is not ready or the answer is
// not finite.
glm::vec3 RagdollTactics::_snapped(const glm::vec3& p) const {
  const NavMap* map = _world_map();
  MindQueries* q = _queries();
  if (!q || !_nav_ready(map)) return p;
  const glm::vec3 s = q->closest_point(*map, p);
  return is_finite(s) ? s : p;
}

// Lower is better. The costs add up and exclude nothing, so on a crowded point the least bad
// sample still wins.
float RagdollTactics::_spot_score(const glm::vec2& me, const glm::vec2& s, bool on,
                                  const std::optional<glm::vec2>& threat) const {
  const float walk = glm::length(s - me);
  // Off the point the nearest spot is cheapest. On it a walk of about OBJ_SHIFT is, so that a new
  // spot means a real move: with a shift of 4, a walk of 1 costs 3 and a walk of 5 costs 1.
  float score = on ? std::abs(walk - OBJ_SHIFT) : walk;
  for (const glm::vec2& p : _near_pts)
    if (glm::length(p - s) < OBJ_SPACING) score += OBJ_CROWD_COST;
  if (threat)
    for (const glm::vec2& f : _line_pts)
      if (line_gap(f, s, *threat) < OBJ_LINE || line_gap(s, f, *threat) < OBJ_LINE) score += OBJ_LINE_COST;
  for (const auto& w : _ways)
    if (_seg_gap(me, s, w[0], w[1]) < OBJ_CROSS) score += OBJ_CROSS_COST;
  return score;
}

glm::vec3 RagdollTactics::_capture_spot() {
  tactics_costs().capture_spots++;
  const glm::vec3 obj = *_objective;
  const glm::vec3 pelvis = ps(PELVIS).pos;
  const glm::vec2 me = flat(pelvis);
  const bool on = _obj_off() <= OBJ_RADIUS * OBJ_ON;
  std::optional<glm::vec2> threat;
  if (const std::optional<glm::vec3> tp = _threat_pos())
    threat = flat(*tp);
  else if (last_threat_pos() != glm::vec3(0.0f))
    threat = flat(last_threat_pos());

  _near_pts.clear();
  _line_pts.clear();
  _ways.clear();
  _friends(_friend_scratch);
  for (const RagdollTactics* f : _friend_scratch) {
    const glm::vec3 c = f->center();
    // A friend with a chosen spot counts where it is going, not where it stands, which keeps two
    // from picking the same place. One without a spot counts for the lines of fire alone, and only
    // near the point.
    if (is_set(f->_obj_spot)) {
      _near_pts.push_back(flat(f->_obj_spot));
      _line_pts.push_back(flat(f->_obj_spot));
      _ways.push_back({flat(c), flat(f->_obj_spot)});
    } else if (_flat_dist(c, obj) <= OBJ_RADIUS + OBJ_NEAR) {
      _line_pts.push_back(flat(c));
    }
  }

  const float r = OBJ_RADIUS * OBJ_ON;
  // The objective itself is the answer if no sample passes the tests below.
  glm::vec3 best = obj;
  float best_score = std::numeric_limits<float>::infinity();
  for (int i = 0; i < OBJ_SAMPLES; ++i) {
    const float a = _rng.randf_range(0.0f, kTau);
    // The square root spreads the samples evenly over the area: a draw of 0.25 gives half the
    // radius, and that circle holds a quarter of the area.
    const float d = std::sqrt(_rng.randf()) * r;
    const glm::vec3 p = _snapped(obj + glm::vec3(std::cos(a), 0.0f, std::sin(a)) * d);
    // Snapping can move a sample out of the circle or onto another floor, so both are tested
    // afterwards.
    if (_flat_dist(p, obj) > r || std::abs(p.y - obj.y) > NAV_SAME_LEVEL) continue;
    const float score = _spot_score(me, flat(p), on, threat);
    if (score < best_score) {
      best_score = score;
      best = p;
    }
  }
  return best;
}

bool RagdollTactics::_in_line_of_fire() {
  const std::optional<glm::vec3> tp = _threat_pos();
  if (!tp || !_objective) return false;
  const glm::vec2 t = flat(*tp);
  const glm::vec2 at = flat(center());
  // `p` stands ahead of `from` toward the threat, within OBJ_LINE of that line.
  auto in_line = [&](const glm::vec2& p, const glm::vec2& from) {
    // If `from` is at the threat the direction is zero, the dot product is zero and the answer is
    // no.
    const glm::vec2 dir = safe_normalized(t - from, glm::vec2(0.0f));
    return glm::dot(p - from, dir) > 0.0f && line_gap(p, from, t) < OBJ_LINE;
  };
  _friends(_friend_scratch);
  for (const RagdollTactics* f : _friend_scratch) {
    if (f->state() != State::STAND || _flat_dist(f->center(), *_objective) > OBJ_RADIUS) continue;
    const glm::vec2 fc = flat(f->center());
    // Either one ahead of the other counts, so both of a pair may decide to move.
    if (in_line(fc, at) || in_line(at, fc)) return true;
  }
  return false;
}

float RagdollTactics::_seg_gap(const glm::vec2& a, const glm::vec2& b, const glm::vec2& c,
                               const glm::vec2& d) {
  // The segments cross when the ends of each lie on opposite sides of the other. For (0,0)-(4,0)
  // and (2,-1)-(2,1) the values are -4, 4, 4 and -4, so the gap is 0.
  const float d1 = cross(b - a, c - a), d2 = cross(b - a, d - a);
  const float d3 = cross(d - c, a - c), d4 = cross(d - c, b - c);
  if (((d1 > 0.0f && d2 < 0.0f) || (d1 < 0.0f && d2 > 0.0f)) &&
      ((d3 > 0.0f && d4 < 0.0f) || (d3 < 0.0f && d4 > 0.0f)))
    return 0.0f;
  // A zero product puts an end on the other's line; on_seg then tells touching from merely being
  // in line.
  if ((d1 == 0.0f && on_seg(c, a, b)) || (d2 == 0.0f && on_seg(d, a, b)) || (d3 == 0.0f && on_seg(a, c, d)) ||
      (d4 == 0.0f && on_seg(b, c, d)))
    return 0.0f;
  // Segments that do not meet are closest at an end of one of them, so four end distances are
  // enough.
  return std::min({point_seg(c, a, b), point_seg(d, a, b), point_seg(a, c, d), point_seg(b, c, d)});
}
