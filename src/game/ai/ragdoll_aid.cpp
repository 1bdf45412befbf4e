// First aid: choosing a casualty, where to press and kneel, pressing, and the end of an aid.

#include "game/ai/ragdoll_aid.h"

#include <cmath>
#include <cstdio>
#include <limits>

#include "game/ai/mind_queries.h"
#include "game/core/game.h"
#include "platform/math/math_util.h"
#include "platform/scene/scene.h"

namespace {
constexpr float INF = std::numeric_limits<float>::infinity();

// The enum's value is the index into AID_QUIET and AID_FEAR, so both tables must keep the order of
// Personality.
size_t personality_row(RagdollBody::Personality p) {
  return size_t(p);
}
}  // namespace

// ---- choosing a casualty ------------------------------------------------------------------

float RagdollAid::_aid_quiet() const {
  return AID_QUIET[personality_row(personality())];
}

float RagdollAid::_aid_fear() const {
  return AID_FEAR[personality_row(personality())];
}

void RagdollAid::_consider_aid() {
  // The helper's own condition comes first, before the group is walked: no cooldown running, sound
  // legs, not aimed at or lately hurt, unwounded, enough blood and not shoving.
  if (_aid_cooldown > 0.0f || !_legs_ok() || aimed_t() > AID_AIMED || _hurt_t < AID_HURT || _wounded() ||
      blood() < AID_BLOOD * BLOOD_MAX || shoving())
    return;
  if (_shot_heard_t < _aid_quiet() || fear() > _aid_fear()) return;
  Scene* s = scene();
  if (!s) return;
  const std::optional<glm::vec3> threat = _threat_pos();
  RagdollSenses* best = nullptr;
  float best_score = INF;
  const glm::vec3 from{ps(PELVIS).pos.x, ground_y(), ps(PELVIS).pos.z};
  for (Node* n : s->nodes_in_group("npc")) {
    auto* o = dynamic_cast<RagdollSenses*>(n);
    if (!o || o == this || o->is_queued_for_deletion() || !o->built() || !seen_hurt(o) || !_friend(*o))
      continue;
    const float score = _aid_score(*o, threat);
    // A negative score means not eligible. Otherwise the lowest wins, and on a tie the one met
    // first in the group stays.
    if (score < 0.0f || score >= best_score) continue;
    const glm::vec3 c = o->center();
    // The score uses the straight distance, so a casualty close by behind a wall could still be a
    // long walk away. The route is measured only for those who would beat the current best, which
    // spares path searches.
    if (_nav_dist(from, {c.x, o->ground_y(), c.z}) > AID_RANGE * AID_PATH_K) continue;
    best = o;
    best_score = score;
  }
  if (best) _start_aid(*best);
}

float RagdollAid::_aid_score(RagdollSenses& o, const std::optional<glm::vec3>& threat) {
  float score = glm::distance(center(), o.center());
  // A distance that is no number is turned away here, since it would slip through the comparisons
  // that follow.
  if (!std::isfinite(score) || score > AID_RANGE) return -1.0f;
  if (o.is_dead()) {
    if (checked(&o) || fear() > DEAD_FEAR || _shot_heard_t < DEAD_QUIET || o.state_time() > DEAD_LIMIT)
      return -1.0f;
    // Added after the range test, so it does not shorten the reach; it only ranks the dead behind
    // the living. Were it 5, a body 2 m away would score 7 and lose to a living casualty at 6 m.
    return score + DEAD_EXTRA;
  }
  if (o.state() != State::DOWN) return -1.0f;
  const RagdollSenses* other = o.aided_by.get();
  // One helper per casualty: somebody else's patient is left alone, but the link to this ragdoll
  // itself is no obstacle.
  if (other && other != this) return -1.0f;
  if (o.conscious() && o._legs_ok() && o.bleed_rate() < LEAVE_BLEED) return -1.0f;
  // A casualty already checked is taken again only when bleeding at RECHECK_BLEED or more, which
  // keeps helpers from returning to the same one over and over.
  if (checked(&o) && o.bleed_rate() < RECHECK_BLEED) return -1.0f;
  if (personality() != Personality::AGGRESSIVE && fear() > EXPOSED_FEAR && threat && o._exposed_to(*threat))
    return -1.0f;
  return score;
}

void RagdollAid::_start_aid(RagdollSenses& cas) {
  mode = Mode::AID;
  _aid = &cas;
  // Lets the legs pass through the casualty for as long as the aid lasts; _end_aid takes the
  // exceptions back through the same _aid link, so the two must stay paired.
  _step_over(&cas, true);
  _aid_phase = AidPhase::GO;
  _aid_t = 0.0f;
  _aid_wound.reset();
  _aid_dead_seen = false;
  _drag_to = UNSET;
  _drag_tried = false;
  _aid_retries = 0;
  _aid_side = 0.0f;
  _aid_plan_t = 0.0f;
  _aid_planned = UNSET;
  set_crouch(0.0f);
  set_peeking(false);
  if (!cas.is_dead()) cas._helped_by(this);
  _aid_log(cas.is_dead() ? "%s goes to check on Zemro #%02d" : "%s goes to help Zemro #%02d", cas);
}

void RagdollAid::_aid_log(const char* fmt, const RagdollSenses& cas) const {
  _log_event([&] {
    std::string line = _tagged();
    char text[256];
    // The format must take a string and then an integer, in that order. Text beyond 255 characters
    // is cut off.
    std::snprintf(text, sizeof text, fmt, line.c_str(), cas.specimen_id());
    line.assign(text);
    return line;
  });
}

// ---- where to press and kneel -------------------------------------------------------------

glm::vec3 RagdollAid::_aid_point() {
  // Finds the point to press and, as a side effect, stores the chosen wound in _aid_wound, which
  // pressing and the hands read later. The fastest bleeding wound on a part still attached wins;
  // for a dead casualty, or one without a usable wound, the wound is cleared and the body's centre
  // is returned.
  RagdollSenses* cas = _aid.get();
  if (!cas) return UNSET;
  std::shared_ptr<WoundRecord> best;
  if (!cas->is_dead()) {
    for (const std::shared_ptr<WoundRecord>& w : cas->wounds()) {
      if (!w || w->detached || !w->body.get() || !RagdollBody::valid_part(w->part) ||
          !cas->_attached(w->part))
        continue;
      if (!is_finite(_press_point(*w))) continue;  // a point that is no number is never pressed
      if (!best || w->rate > best->rate) best = w;
    }
  }
  _aid_wound = best;
  return best ? _press_point(*best) : cas->center();
}

glm::vec3 RagdollAid::_press_point(const WoundRecord& w) const {
  const RigidBody* body = w.body.get();
  if (!body) return UNSET;
  const Transform3D xf = body->global_transform();
  glm::vec3 p = xf.xform(w.local);
  const glm::vec3 n = xf.basis.m * w.normal;
  // A wound on the underside cannot be reached through the body, so the point moves to the top of
  // the part, keeping its x and z: a part centred at height 0.2 with radius 0.1 is pressed at 0.3.
  if (n.y < UNDERSIDE) {
    const RagdollSenses* cas = _aid.get();
    const float r = cas && RagdollBody::valid_part(w.part) ? cas->part_radius(w.part) : PART_R_DEFAULT;
    p.y = xf.origin.y + (r > 0.0f ? r : PART_R_DEFAULT);
  }
  return is_finite(p) ? p : UNSET;
}

glm::vec3 RagdollAid::_aid_spot(const glm::vec3& at, float dist) {
  const RagdollSenses* cas = _aid.get();
  const glm::vec3 pelvis = ps(PELVIS).pos;
  glm::vec3 side = horizontal(pelvis - at);
  if (cas) {
    const glm::vec3 d = horizontal(cas->ps(CHEST).pos - cas->ps(PELVIS).pos);
    // Turning the pelvis-to-chest line a quarter gives the casualty's flank: a trunk along (0, 0,
    // 1) yields (-1, 0, 0). A trunk too upright to have a clear direction keeps the line towards
    // the helper.
    if (glm::length(d) > TURN_MIN) side = glm::vec3(-d.z, 0.0f, d.x);
  }
  side = safe_normalized(side, {1.0f, 0.0f, 0.0f});
  glm::vec3 pref;
  // The flank is chosen in order of priority: a side already fixed in _aid_side, then the side
  // away from the threat, then the side nearer the helper. The dot product below flips the flank
  // when it points against that preference.
  if (_aid_side != 0.0f) {
    pref = side * _aid_side;
  } else if (const std::optional<glm::vec3> threat = _threat_pos()) {
    pref = horizontal(at - *threat);
  } else {
    pref = horizontal(pelvis - at);
  }
  if (glm::dot(side, pref) < 0.0f) side = -side;
  const glm::vec3 spot = at + side * dist;
  return {spot.x, ground_y(), spot.z};
}

// Returns 1 or -1 for the flank to kneel at, using the same perpendicular as _aid_spot so that the
// signs agree for a trunk lying flat. It calls _aid_point and so also renews _aid_wound.
float RagdollAid::_kneel_side(RagdollSenses& cas) {
  const glm::vec3 d = horizontal(cas.ps(CHEST).pos - cas.ps(PELVIS).pos);
  const glm::vec3 sx = safe_normalized(glm::vec3(-d.z, 0.0f, d.x), {1.0f, 0.0f, 0.0f});
  const glm::vec3 wp = _aid_point();
  if (!is_finite(wp)) return 1.0f;
  MindQueries* q = _queries();
  const glm::vec3 up{0.0f, SIDE_RAY_H, 0.0f};
  float best = 1.0f, best_cost = INF;
  for (float s : {1.0f, -1.0f}) {
    const glm::vec3 p = wp + sx * s * SIDE_REACH;
    float cost = _flat_dist(p, ps(PELVIS).pos);
    // A blocked flank is made dearer, not forbidden, so with both blocked the nearer one is still
    // returned. The ray is raised to run above the floor.
    if (q && !q->ray_clear(wp + up, p + up)) cost += SIDE_BLOCKED;
    if (cost < best_cost) {
      best_cost = cost;
      best = s;
    }
  }
  return best;
}

// ---- pressing -----------------------------------------------------------------------------

bool RagdollAid::pressing(const WoundRecord& w) const {
  if (mode != Mode::AID || _aid_phase != AidPhase::KNEEL) return false;
  const std::shared_ptr<WoundRecord> chosen = _aid_wound.lock();
  // Only the wound chosen by _aid_point counts, even if a hand happens to rest on another.
  if (!chosen || chosen.get() != &w || !w.body.get()) return false;
  const glm::vec3 p = _press_point(w);
  if (!is_finite(p)) return false;
  for (Side side : SIDES) {
    const int hand = side == Side::R ? R_HAND : L_HAND;
    const RigidBody* h = part(hand);
    if (h && _usable(hand) && glm::distance(h->global_position(), p) <= PRESS_REACH) return true;
  }
  return false;
}

bool RagdollAid::_pressed_by_friend(const WoundRecord& w) const {
  // Asked on the casualty's side. The link must hold both ways: a helper whose _aid has moved on
  // to someone else no longer presses here.
  const auto* helper = dynamic_cast<const RagdollAid*>(aided_by.get());
  if (!helper || helper->is_dead() || helper->is_queued_for_deletion() || helper->_aid.get() != this)
    return false;
  return helper->pressing(w);
}

// ---- legs through the casualty and the end ------------------------------------------------

void RagdollAid::_step_over(RagdollSenses* casualty, bool on) {
  if (!casualty) return;
  for (Part leg : LEG_PARTS) {
    RigidBody* mine = part(leg);
    if (!mine) continue;
    for (RigidBody* theirs : casualty->parts()) {
      if (!theirs) continue;
      if (on)
        mine->add_collision_exception_with(theirs);
      else
        mine->remove_collision_exception_with(theirs);
    }
  }
}

void RagdollAid::_end_aid() {
  // The casualty is fetched before _aid is cleared, because both the collision exceptions and the
  // helper link are undone through it.
  RagdollSenses* cas = _aid.get();
  _step_over(cas, false);
  if (cas) cas->_unhelped_by(this);
  _aid = {};
  _aid_wound.reset();
  _aid_phase = AidPhase::NONE;
  _aid_cooldown = AID_COOLDOWN;
  // A mode set by someone else before this call is left standing; only a ragdoll still in AID goes
  // back to wandering.
  if (mode == Mode::AID) {
    mode = Mode::WANDER;
    // A body set to follow its walk target keeps walking after it (a helper that faints).
    if (!steering().walk_enabled) clear_goal();
    _idle_t = END_IDLE;
  }
}
