// Friends, helpers, and the spots behind cover: the candidates of every cover box, the hidden,
// fire-line and corner tests, the ordered search, and the spot claims.
#include "game/ai/ragdoll_cover.h"

#include <algorithm>
#include <cmath>

#include "game/ai/mind_queries.h"
#include "game/core/arena.h"
#include "game/core/game.h"
#include "platform/math/math_util.h"
#include "platform/nav/nav_map.h"
#include "platform/nav/nav_service.h"
#include "platform/physics/box_shape.h"
#include "platform/physics/collision_shape.h"
#include "platform/physics/physics_body.h"
#include "platform/scene/scene.h"

namespace {
// Finds places to hide from a threat, with or without a line of fire. _cover_spot gathers
// candidate spots behind every cover box, sorted by distance, and scores them by walking distance
// plus penalties for danger and for moving towards the threat. A candidate must also be unclaimed
// and pass ray tests against the threat position. The candidate list is a scratch member reused
// between searches, so the chosen entry is copied out before returning. The friend and helper
// tests and the flat distance serve other layers of the mind as well.
constexpr float INF = std::numeric_limits<float>::infinity();

// A horizontal direction turned a quarter turn about the vertical.
glm::vec3 quarter_turn(const glm::vec3& d) {
  // (0, 0, -1) becomes (1, 0, 0), and the length is kept for a horizontal input.
  return {-d.z, 0.0f, d.x};
}

bool on_feet(RagdollBody::State s) {
  return s == RagdollBody::State::STAND || s == RagdollBody::State::STAGGER;
}
}  // namespace

RagdollCover::RagdollCover() {
  _nav_scratch.reserve(NavMap::PATH_ROOM);
}

// ---- friends and helpers ------------------------------------------------------------------

bool RagdollCover::_friend(const RagdollBody& o) const {
  // A negative team makes everyone a friend. It is judged from this side: a body of team 1 does
  // not count one of team -1 as its friend.
  return team() < 0 || o.team() == team();
}

bool RagdollCover::_being_helped() const {
  const RagdollSenses* helper = aided_by.get();
  // Both links must agree: a helper that has moved on to someone else no longer counts, even if
  // aided_by still points to it.
  if (!helper || helper->_aid.get() != this) return false;
  return _aid_kneeling(*helper) || _flat_dist(helper->center(), center()) <= HELPER_NEAR;
}

bool RagdollCover::_aid_kneeling(const RagdollSenses& helper) {
  return helper._aid_phase == AidPhase::KNEEL;
}

bool RagdollCover::_ignores(const RagdollBody* other) const {
  const RagdollBody* casualty = _aid.get();
  // The null test on other matters, because without it an empty _aid would match a null body.
  return other && casualty == other;
}

// ---- the world's helpers ------------------------------------------------------------------

float RagdollCover::_flat_dist(const glm::vec3& a, const glm::vec3& b) {
  return glm::length(glm::vec2(a.x - b.x, a.z - b.z));
}

MindQueries* RagdollCover::_queries() const {
  World3D* w = world3d();
  return w ? &MindQueries::of(*w) : nullptr;
}

const NavMap* RagdollCover::_world_map() const {
  World3D* w = world3d();
  return w ? &w->service<NavService>().map() : nullptr;
}

const NavMap* RagdollCover::_wide_map() {
  return Arena::wide_map.get();
}

// The pelvis dropped to the floor, which gives path queries a start at ground level.
glm::vec3 RagdollCover::_here() const {
  const glm::vec3& p = ps(PELVIS).pos;
  return {p.x, ground_y(), p.z};
}

// ---- cover candidates ---------------------------------------------------------------------

bool RagdollCover::_cover_box(const Node* member, Transform3D& xf, glm::vec3& half) {
  const auto* body = dynamic_cast<const PhysicsBody*>(member);
  if (!body) return false;
  for (const CollisionShape* cs : body->colliders()) {
    if (const auto* box = dynamic_cast<const BoxShape*>(cs->shape().get())) {
      xf = cs->global_transform();
      half = box->size() * 0.5f;
      return true;
    }
  }
  return false;
}

void RagdollCover::_cover_cands(const glm::vec3& tp, bool fire, const glm::vec3& me,
                                std::vector<CoverCandidate>& out) const {
  out.clear();
  if (!is_finite(tp) || !is_finite(me) || !scene()) return;
  for (const Node* member : scene()->nodes_in_group("cover")) {
    Transform3D xf;
    glm::vec3 half;
    if (!_cover_box(member, xf, half)) continue;
    // The cast needs no check because _cover_box has already refused every member that is not a
    // PhysicsBody.
    _box_cands(*static_cast<const PhysicsBody*>(member), xf, half, tp, fire, me, out);
  }
  // _cover_spot stops at the first candidate that is too far, so it relies on this order.
  std::sort(out.begin(), out.end(),
            [](const CoverCandidate& a, const CoverCandidate& b) { return a.d < b.d; });
}

void RagdollCover::_box_cands(const PhysicsBody& box, const Transform3D& xf, const glm::vec3& half,
                              const glm::vec3& tp, bool fire, const glm::vec3& me,
                              std::vector<CoverCandidate>& out) const {
  const glm::vec3 centre = xf.origin;
  glm::vec3 away = horizontal(centre - tp);
  const float reach = glm::length(away);
  // Refuses a threat almost on top of the box, where the direction away from it means little and
  // the division below could be by zero. The negated form also catches NaN.
  if (!(reach >= BOX_THREAT_MIN)) return;
  away /= reach;
  const glm::vec3 side = quarter_turn(away);
  const glm::vec3 bx = safe_normalized(xf.basis.x(), {1, 0, 0}),
                  bz = safe_normalized(xf.basis.z(), {0, 0, 1});
  // Half the box's width across the line of sight, less the margin at its edges.
  const float w = std::abs(glm::dot(bx, side)) * half.x + std::abs(glm::dot(bz, side)) * half.z - COVER_EDGE;
  const glm::vec3 from(me.x, ground_y(), me.z);
  const Handle<PhysicsBody> cover(&box);

  // The spot `back` metres behind the far face on the line `lat` metres to the side of the centre.
  auto add = [&](float lat, float back, float lean) {
    const glm::vec3 line = centre + side * lat;
    // The line runs through the box away from the threat; a negative depth means it misses the
    // box, as can happen near the ends of a rotated one.
    const float depth = _box_exit(xf, half, line, away);
    if (depth < 0.0f) return;
    glm::vec3 spot = line + away * (depth + back);
    spot.y = ground_y();
    // An unset lean-out point marks an ordinary spot, and _cover_usable tells corner spots apart
    // by it.
    const glm::vec3 lean_out = lean != 0.0f ? spot + side * lean : UNSET;
    out.push_back({glm::distance(from, spot), spot, cover, lean_out});
  };

  const float back = fire ? FIRE_GAP : COVER_GAP;
  add(0.0f, back, 0.0f);
  // Rounding down and then dividing w evenly puts the outermost spots exactly at the margin: w =
  // 1.3 with a spacing of 0.5 gives n = 2 and offsets of 0.65 and 1.3. A narrow box keeps just the
  // centre spot.
  const int n = w > 0.0f ? int(w / COVER_SPACING) : 0;
  for (int i = 1; i <= n; ++i) {
    const float lat = w * float(i) / float(n);
    add(lat, back, 0.0f);
    add(-lat, back, 0.0f);
  }
  if (!fire) return;
  // Adding COVER_EDGE back restores the full half width before the smaller corner margin is taken
  // off.
  const float corner = std::max(w + COVER_EDGE - CORNER_EDGE, 0.0f);
  // Offset and lean share the sign s, so each corner leans outwards, past its own edge.
  for (const float s : {1.0f, -1.0f}) add(s * corner, COVER_GAP, s * LEAN_STEP);
}

// Clips the line against the box's side faces in the box's own frame and returns the distance at
// which it leaves, or -1 for a miss. The vertical axis is left out, so height plays no part. From
// the centre straight along a side with half size 0.5, t1 is -0.5, t2 is 0.5 and the result is
// 0.5.
float RagdollCover::_box_exit(const Transform3D& xf, const glm::vec3& half, const glm::vec3& from,
                              const glm::vec3& dir) {
  const glm::vec3 o = xf.affine_inverse().xform(from);
  const glm::vec3 d = xf.basis.inverse().xform(dir);
  float t_in = -INF, t_out = INF;
  for (const int axis : {0, 2}) {
    if (std::abs(d[axis]) < EXIT_PARALLEL) {
      // A line parallel to a pair of faces has no crossing with them: it is either outside them
      // all along or not limited by them.
      if (o[axis] < -half[axis] || o[axis] > half[axis]) return -1.0f;
      continue;
    }
    const float t1 = (-half[axis] - o[axis]) / d[axis], t2 = (half[axis] - o[axis]) / d[axis];
    t_in = std::max(t_in, std::min(t1, t2));
    t_out = std::min(t_out, std::max(t1, t2));
  }
  if (!std::isfinite(t_out) || t_out < std::max(t_in, 0.0f)) return -1.0f;
  return t_out;
}

// ---- sight tests --------------------------------------------------------------------------

namespace {
// Across the line from the threat to the spot, HIDE_SPREAD long.
glm::vec3 spread_across(const glm::vec3& tp, const glm::vec3& spot) {
  return quarter_turn(safe_normalized(horizontal(spot - tp), {0, 0, -1})) * RagdollCover::HIDE_SPREAD;
}
}  // namespace

// All three rays, to a crouching chest and to either side of it, must be blocked, so a spot that
// hides only the middle of the body fails. Bad input counts as not hidden.
bool RagdollCover::_hidden_at(const glm::vec3& tp, const glm::vec3& spot, MindQueries& q) const {
  if (!is_finite(tp) || !is_finite(spot)) return false;
  const glm::vec3 off = spread_across(tp, spot);
  const glm::vec3 chest = spot + glm::vec3(0, CROUCH_CHEST_H, 0);
  return !q.ray_clear(tp, chest) && !q.ray_clear(tp, chest + off) && !q.ray_clear(tp, chest - off);
}

bool RagdollCover::_hidden_standing(const glm::vec3& tp, const glm::vec3& spot, MindQueries& q) const {
  if (!is_finite(tp) || !is_finite(spot)) return false;
  const glm::vec3 off = spread_across(tp, spot);
  const glm::vec3 chest = spot + glm::vec3(0, STAND_CHEST_H, 0);
  // The extra ray to the head catches cover that would hide the chest but leave the head showing.
  return !q.ray_clear(tp, chest) && !q.ray_clear(tp, chest + off) && !q.ray_clear(tp, chest - off) &&
         !q.ray_clear(tp, spot + glm::vec3(0, HEAD_H, 0));
}

bool RagdollCover::_fire_line_at(const glm::vec3& tp, const glm::vec3& spot, MindQueries& q) const {
  if (!is_finite(tp) || !is_finite(spot)) return false;
  return q.ray_clear(spot + glm::vec3(0, FIRE_H, 0), tp - glm::vec3(0, FIRE_AIM_DROP, 0));
}

// A corner spot must hide a standing body, while the step out from it must avoid danger, give a
// clear shot and have open room on the way. The shot is tested from LEAN_REACH beyond the step,
// where the lean carries the gun.
bool RagdollCover::_corner_ok(const glm::vec3& tp, const glm::vec3& spot, const glm::vec3& out,
                              MindQueries& q) const {
  if (!is_finite(out) || !_hidden_standing(tp, spot, q)) return false;
  if (Game::get().is_point_dangerous(out)) return false;
  const glm::vec3 out_dir = safe_normalized(horizontal(out - spot), {0, 0, 0});
  if (!_fire_line_at(tp, out + out_dir * LEAN_REACH, q)) return false;
  const glm::vec3 lift(0, LEAN_ROOM_H, 0);
  return q.ray_clear(spot + lift, out + lift);
}

// ---- the search ---------------------------------------------------------------------------

std::optional<RagdollCover::CoverSpot> RagdollCover::_cover_spot(const glm::vec3& tp, float max_d,
                                                                 bool fire) {
  MindQueries* q = _queries();
  // An infinite max_d is allowed and means no limit. NaN is refused because every comparison with
  // it would fail.
  if (!q || !is_finite(tp) || std::isnan(max_d)) return std::nullopt;
  const glm::vec3 me = ps(PELVIS).pos;
  const glm::vec3 here = _here();
  const float my_reach = _flat_dist(me, tp);
  _cover_cands(tp, fire, me, _cands_scratch);
  float best = max_d;
  const CoverCandidate* chosen = nullptr;
  for (const CoverCandidate& c : _cands_scratch) {
    // Sorted by straight distance, which no path undercuts: nothing later can win.
    if (!(c.d < best)) break;
    // Only metres gained towards the threat cost anything: from 10 m away, a spot 7 m from the
    // threat counts 3 and one 12 m away counts 0.
    const float toward = std::max(my_reach - _flat_dist(c.spot, tp), 0.0f);
    const float penalty = COVER_DANGER_K * Game::get().get_danger_at(c.spot) + COVER_TOWARD_K * toward;
    // The straight distance plus penalty is the lowest score possible, so hopeless candidates skip
    // the rays and the path query. With best at 6, a spot at 4 with penalty 1 is tried, but a path
    // of 5.5 makes it 6.5 and it loses. The early exit above relies on penalties not being
    // negative.
    if (!(c.d + penalty < best) || !_cover_usable(c, tp, fire, *q)) continue;
    const float score = _nav_dist(here, c.spot) + penalty;
    if (!(score < best)) continue;
    best = score;
    chosen = &c;
  }
  if (!chosen) return std::nullopt;
  // The third value is the score with its penalties, not the bare walking distance.
  return CoverSpot{chosen->spot, chosen->cover, best, chosen->out};
}

bool RagdollCover::_cover_usable(const CoverCandidate& c, const glm::vec3& tp, bool fire,
                                 MindQueries& q) const {
  if (_spot_taken(c.spot) || !_hidden_at(tp, c.spot, q)) return false;
  // A corner spot is fired from while leaning out, so it has its own fire test in place of the one
  // from the spot.
  if (is_set(c.out)) return _corner_ok(tp, c.spot, c.out, q);
  return !fire || _fire_line_at(tp, c.spot, q);
}

// ---- spot claims --------------------------------------------------------------------------

bool RagdollCover::_spot_taken(const glm::vec3& spot) const {
  if (!is_finite(spot) || !scene()) return false;
  const bool standing = on_feet(state());
  for (const Node* n : scene()->nodes_in_group("npc")) {
    const auto* other = dynamic_cast<const RagdollBody*>(n);
    // The casualty this character is helping is passed over, so its body does not block the cover
    // it is brought to.
    if (!other || other == this || !other->built() || _ignores(other)) continue;
    if (_claims(*other, spot, standing)) return true;
  }
  return false;
}

bool RagdollCover::_claims(const RagdollBody& other, const glm::vec3& spot, bool standing) const {
  auto near = [&](const glm::vec3& p) { return is_finite(p) && _flat_dist(p, spot) <= SPOT_CLAIM; };
  // Where others are heading counts only for a character on its feet; one that is down considers
  // only where bodies are now.
  if (standing) {
    if (on_feet(other.state()) && other.steering()._has_goal && near(other.steering().destination()))
      return true;
    const auto* mind = dynamic_cast<const RagdollCover*>(&other);
    if (other.state() == State::DOWN && mind && near(mind->_crawl_dest)) return true;
  }
  // Three parts are tested because a lying body covers more floor than its pelvis alone would
  // show.
  return near(other.ps(PELVIS).pos) || near(other.ps(CHEST).pos) || near(other.ps(HEAD).pos);
}
