// Hunting the watched target from a shared ring: knowing roughly where it is, the slots, the
// staging ring, the swing round and the stages in.

#include <algorithm>
#include <cmath>

#include "game/ai/mind_queries.h"
#include "game/ai/ragdoll_tactics.h"
#include "game/body/walk_target.h"
#include "game/core/game.h"
#include "platform/math/math_util.h"
#include "platform/nav/nav_map.h"
#include "platform/scene/scene.h"

namespace {
// Closes in on the watched target in stages, spread around it with the other hunters. _hunt_intel
// keeps a rough position in the threat memory, and _update_hunt takes that as the centre, asks
// _hunt_bearing for its direction in the shared HuntRing and walks there unless _hunt_fights takes
// over. _hunt_r holds the stage: 0 stands for the staging ring, then _ring_in sets HUNT_CLOSE and
// HUNT_IN. A negative _hunt_wait means that the hold at the staging ring has not been drawn yet.
float bearing_around(const glm::vec3& p, const glm::vec3& at) {
  return std::atan2(p.z - at.z, p.x - at.x);
}
}  // namespace

// ------------------------------------------------------------------ where the target is

void RagdollTactics::_hunt_intel(float delta) {
  // Runs on each call, before the interval test, because _leave_cover measures its waits by this
  // time.
  _hunt_unseen_t = _gun_target() ? 0.0f : _hunt_unseen_t + delta;
  _hunt_intel_t -= delta;
  if (_hunt_intel_t > 0.0f) return;
  const WalkTarget* wt = _watched();
  // Leaves the timer run out, so news comes at once when there is a live target again.
  if (!steering().walk_target.get() || (wt && wt->target_dead())) return;
  _hunt_intel_t = HUNT_INTEL;
  tactics_costs().hunt_intel++;
  if (sees_target()) {
    // A zero error also marks that none has been drawn, so the first look after losing sight draws
    // one. Later looks redraw by chance, which keeps the guessed place from jumping each time.
    _hunt_err = glm::vec3(0.0f);
  } else if (_hunt_err == glm::vec3(0.0f) || _rng.randf() < HUNT_ERR_REDRAW) {
    const float a = _rng.randf_range(0.0f, kTau);
    _hunt_err = glm::vec3(std::cos(a), 0.0f, std::sin(a)) * _rng.randf_range(HUNT_ERR_MIN, HUNT_INTEL_ERR);
  }
  _remember_threat(_player_eye() + _hunt_err);
  // The memory is kept for HUNT_MEMORY beyond the interval, to bridge the time to the next look.
  _keep_threat_memory(HUNT_INTEL + HUNT_MEMORY);
}

// ------------------------------------------------------------------ the hunt

void RagdollTactics::_start_hunt() {
  const std::optional<glm::vec3> tp = _threat_pos();
  const bool near = tp && _flat_dist(*tp, ps(PELVIS).pos) < HUNT_STAGE + HUNT_NEAR;
  if (mode != Mode::HUNT && !near) _log_event([&] { return _tagged() + " goes hunting for the player"; });
  mode = Mode::HUNT;
  _leave_fire_position();
  clear_goal();
  _hunt_plan_t = 0.0f;
  // Starting close by, it skips the staging ring, and the zero wait lets it move in as soon as it
  // reaches its place.
  _hunt_r = near ? HUNT_CLOSE : 0.0f;
  _hunt_wait = near ? 0.0f : -1.0f;
  _hunt_unseen_t = 0.0f;
}

void RagdollTactics::_update_hunt(float delta) {
  set_crouch(move_toward(crouch_weight(), 0.0f, FIGHT_UNCROUCH * delta));
  if (!hunting || steering().walk_enabled || !_hunt_fit()) {
    mode = Mode::WANDER;
    _idle_t = FIGHT_LOST_IDLE;
    clear_goal();
    return;
  }
  const std::optional<glm::vec3> tp = _threat_pos();
  const SpatialNode* target = steering().walk_target.get();
  // Nothing is cleared here, so a brief fall or a lost threat position does not cancel the walk.
  if (state() != State::STAND || !tp || !target) return;  // the route under way goes on
  const std::optional<glm::vec3> tgt = _gun_target();
  // The remembered position may carry an error on the ground plane; the height is the target's
  // own.
  const glm::vec3 at{tp->x, target->global_position().y, tp->z};
  const glm::vec3 pelvis = ps(PELVIS).pos;
  const float off = _flat_dist(pelvis, at);
  if (_hunt_r > 0.0f && off > _hunt_r + HUNT_BEHIND) {
    _hunt_r = 0.0f;  // fallen behind: back to the staging ring
    _hunt_wait = -1.0f;
  }
  float r = _hunt_r > 0.0f ? _hunt_r : HUNT_STAGE;
  float a = _hunt_bearing(at);
  const float cur = bearing_around(pelvis, at);
  // Wrapping gives the short way round: from -3.0 to 3.0 the difference 6.0 becomes about -0.28.
  const float to_go = wrap_angle(a - cur);
  const bool flank = std::abs(to_go) > HUNT_ROUND && off > HUNT_CLOSE;
  const bool on_side = std::abs(to_go) < HUNT_SIDE || off < HUNT_CLOSE;
  if (_hunt_fights(tgt, on_side)) return;
  if (flank) {
    // Far from its side it goes round by steps of HUNT_ROUND at radius HUNT_OUT, so the route does
    // not cut across past the target.
    a = cur + HUNT_ROUND * (to_go < 0.0f ? -1.0f : 1.0f);
    r = HUNT_OUT;
  }
  const glm::vec3 spot = _ring_spot(at, a, r);
  if (!flank && _flat_dist(spot, pelvis) <= HUNT_THERE) {
    clear_goal();
    _turn_to_threat(delta);
    // Drawn once on arrival, as the value is no longer negative afterwards. _ring_in is followed
    // by a wait of 0, so the inner ring has no hold of its own.
    if (_hunt_wait < 0.0f) _hunt_wait = _rng.randf_range(HUNT_HOLD[0], HUNT_HOLD[1]);
    _hunt_wait -= delta;
    if (_hunt_wait <= 0.0f && _hunt_r != HUNT_IN) {
      _ring_in();
      _hunt_wait = 0.0f;
      _hunt_plan_t = 0.0f;
    }
    return;
  }
  _hunt_walk(spot, at, r, delta);
}

bool RagdollTactics::_hunt_fights(const std::optional<glm::vec3>& tgt, bool on_side) {
  if (!tgt) return false;
  const bool pressed = _hurt_t < HUNT_HIT || _shot_at_t < HUNT_SHOT_AT;
  const bool fight =
      on_side || glm::distance(*tgt, center()) <= FIGHT_CLOSE || pressed || flinch() > HUNT_FLINCH;
  // Even when a fight is due it walks on while it has a route but no line of fire, unless it is
  // being hit or shot at.
  if (fight && (_gun_line(*tgt) || !steering()._has_goal || pressed)) {
    if (!_take_position()) _stand_and_fight();
    return true;
  }
  if (!fight) withhold_fire();  // works its way round first
  return false;
}

void RagdollTactics::_hunt_walk(const glm::vec3& spot, const glm::vec3& at, float r, float delta) {
  _hunt_plan_t -= delta;
  if (_hunt_plan_t <= 0.0f || !steering()._has_goal) {
    _hunt_plan_t = HUNT_PLAN;
    _route_to(spot, r < HUNT_STAGE);
    if (!steering()._has_goal) {
      // Lifts the -1 mark to 0, so no hold is drawn on the ring that follows.
      _hunt_wait = std::max(_hunt_wait, 0.0f);  // no way there: one ring in instead
      _ring_in();
    }
  }
  if (steering()._has_goal) set_goal(steering()._goal, r >= HUNT_STAGE ? HUNT_FAST : HUNT_SLOW, HUNT_STOP);
  if (r < HUNT_STAGE && _flat_dist(ps(PELVIS).pos, at) <= HUNT_FACE) set_face_to(at);
}

void RagdollTactics::_ring_in() {
  // Goes from 0 to HUNT_CLOSE, then to HUNT_IN, and stays there on further calls.
  _hunt_r = _hunt_r > 0.0f ? HUNT_IN : HUNT_CLOSE;
}

glm::vec3 RagdollTactics::_ring_spot(const glm::vec3& at, float a, float r) const {
  const glm::vec3 raw = at + glm::vec3(std::cos(a), 0.0f, std::sin(a)) * r;
  const NavMap* map = _world_map();
  MindQueries* q = _queries();
  // Without usable navigation the plain point on the circle is used.
  if (!q || !_nav_ready(map)) return raw;
  const glm::vec3 p = q->closest_point(*map, raw);
  return is_finite(p) ? p : raw;
}

// ------------------------------------------------------------------ the slots

HuntRing& RagdollTactics::hunt_ring() {
  // One ring for the whole program, which is how the hunters come to share their slots.
  static HuntRing ring;
  return ring;
}

std::optional<float> RagdollTactics::hunt_slot() const {
  const HuntRing::Table& t = hunt_ring().table(steering().walk_target.id());
  const float* s = t.slot(id());
  return s ? std::optional<float>(*s) : std::nullopt;
}

float RagdollTactics::_hunt_bearing(const glm::vec3& at) {
  const float own = bearing_around(center(), at);
  // Without spreading it comes in from the side where it already is.
  if (!hunt_spread) return own;
  HuntRing::Table& t = hunt_ring().table(steering().walk_target.id());
  const Scene* s = scene();
  const int64_t frame = s ? int64_t(s->ticks_done()) : 0;
  const bool moved = !is_set(t.at) || _flat_dist(at, t.at) > SLOT_MOVED;
  // A hunter without a slot replans at once. Otherwise SLOT_REPLAN ticks must pass, and the target
  // must have moved or the group changed, so that slots do not shift under hunters on their way.
  if (!t.slot(id()) || (frame - t.frame > SLOT_REPLAN && (moved || !_same_hunters(t)))) {
    t.frame = frame;
    t.at = at;
    _hunt_slots(at, t);
  }
  const float* mine = t.slot(id());
  // The new table can still lack this one, for instance when it is not hunting; its own bearing
  // then serves.
  return mine ? *mine : own;
}

void RagdollTactics::_fellow_hunters(std::vector<const RagdollTactics*>& out) const {
  out.clear();
  const Scene* s = scene();
  if (!s) return;
  const ObjectId target = steering().walk_target.id();
  for (const Node* n : s->nodes_in_group("npc")) {
    const auto* r = dynamic_cast<const RagdollTactics*>(n);
    // Unlike _friends this includes the caller itself, which needs a slot too.
    if (r && r->hunting && !r->is_dead() && r->steering().walk_target.id() == target) out.push_back(r);
  }
}

bool RagdollTactics::_same_hunters(const HuntRing::Table& table) const {
  std::vector<const RagdollTactics*> hunters;
  _fellow_hunters(hunters);
  for (const RagdollTactics* h : hunters)
    if (!table.slot(h->id())) return false;
  // With a slot found for each hunter, an equal count shows that no slot is left over from one who
  // has dropped out.
  return hunters.size() == table.slots.size();
}

void RagdollTactics::_hunt_slots(const glm::vec3& at, HuntRing::Table& table) {
  table.slots.clear();
  std::vector<const RagdollTactics*> hunters;
  _fellow_hunters(hunters);
  if (hunters.empty()) return;
  std::vector<std::pair<double, ObjectId>> by_bearing;
  // Keeps each id beside its bearing, because the slots come back by index and entry i belongs to
  // by_bearing[i].
  for (const RagdollTactics* h : hunters) by_bearing.push_back({bearing_around(h->center(), at), h->id()});
  std::sort(by_bearing.begin(), by_bearing.end(),
            [](const auto& a, const auto& b) { return a.first < b.first; });
  const NavMap* map = _world_map();
  MindQueries* q = _queries();
  const bool nav = q && _nav_ready(map);
  std::vector<double> open, all, bearings, slots;
  for (int j = 0; j < HuntRing::BEARINGS; ++j) {
    const double b = HuntRing::bearing(j);
    all.push_back(b);
    const glm::vec3 p = at + glm::vec3(float(std::cos(b)), 0.0f, float(std::sin(b))) * HUNT_STAGE;
    // A bearing is open if the walkable point nearest to its place on the staging ring lies within
    // SLOT_OPEN. Without navigation they all count as open.
    if (!nav || _flat_dist(q->closest_point(*map, p), p) <= SLOT_OPEN) open.push_back(b);
  }
  // With the whole ring closed off, the full set is used so that there is still something to
  // assign.
  if (open.empty()) open = all;
  for (const auto& h : by_bearing) bearings.push_back(h.first);
  HuntRing::assign(bearings, open, slots);
  for (size_t i = 0; i < slots.size(); ++i) table.slots.push_back({by_bearing[i].second, float(slots[i])});
}
