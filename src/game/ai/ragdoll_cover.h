#pragma once
#include <limits>
#include <optional>
#include <vector>

#include "game/ai/ragdoll_senses.h"
#include "platform/math/transform3d.h"
#include "platform/scene/handle.h"

class MindQueries;
class NavMap;
class PhysicsBody;

/// The mind's spatial questions: where behind the arena's cover boxes to hide from a threat or
/// to fire over or round them, where to run when no cover will do, whether a spot is taken, and
/// how to walk somewhere on the arena's two navigation maps and how far that is. Every query is
/// a question about the world as it stands at the call; only `_route_to` writes the body's
/// steering fields. The layer also holds the switch of the mind.
///
/// Distances and spot tests are horizontal unless said otherwise; every sight line is a ray on
/// the arena's layer alone (bodies, props and guns never block a view); an unset point is the
/// body's `UNSET`, and a point that is not finite is no point: it gives no candidates, an empty
/// path, no point and "not taken".
class RagdollCover : public RagdollSenses {
 public:
  RagdollCover();

  // All in metres.
  /// Most height difference at which a navigation point is on this body's level (a step, not a
  /// ledge).
  static constexpr float NAV_SAME_LEVEL = 0.45f;
  /// Least gain in distance from the threat that makes running worth it.
  static constexpr float FLEE_GAIN = 1.5f;
  /// A hiding spot (and a corner spot) stands this far behind the box's far face: a crouching
  /// body's knees clear the box.
  static constexpr float COVER_GAP = 0.55f;
  /// Margin kept free at a box's side edges for the spots along its far face.
  static constexpr float COVER_EDGE = 0.35f;
  /// Least spacing of the spots along a box's far face: about a body's width.
  static constexpr float COVER_SPACING = 0.8f;
  /// Chest height of a crouching body, for the hidden test.
  static constexpr float CROUCH_CHEST_H = 1.15f;
  /// How far a route's end may miss its target and still walk the last bit off the mesh.
  static constexpr float ROUTE_OFF_MESH = 1.2f;
  /// Shoulder (gun) height of a standing body above the ground.
  static constexpr float FIRE_H = 1.45f;
  /// How far inside a box's side edge a corner spot lies.
  static constexpr float CORNER_EDGE = 0.28f;
  /// Sideways step from a corner spot to its lean-out point.
  static constexpr float LEAN_STEP = 0.24f;
  /// Reach beyond the lean-out point of the corner's fire line: the gun sticks out past the hips.
  static constexpr float LEAN_REACH = 0.2f;
  static constexpr float STAND_CHEST_H = 1.4f;
  static constexpr float HEAD_H = 1.7f;
  /// A firing spot stands a step farther back than a hiding spot, so the gun clears the top.
  static constexpr float FIRE_GAP = 1.05f;
  /// Half the spread of the three (or four) rays of a hidden test: about half a chest.
  static constexpr float HIDE_SPREAD = 0.22f;
  /// The fire line aims this far below the threat point (its eye), at the chest.
  static constexpr float FIRE_AIM_DROP = 0.4f;
  /// Height of the ray that checks there is room to lean out at a corner.
  static constexpr float LEAN_ROOM_H = 0.9f;
  /// A threat nearer than this to a box's centre has no side of it to hide on.
  static constexpr float BOX_THREAT_MIN = 0.1f;
  /// Score of the danger at a spot, per unit of danger.
  static constexpr float COVER_DANGER_K = 12.0f;
  /// Score of each metre a spot lies nearer the threat than this body: running toward the
  /// threat costs double.
  static constexpr float COVER_TOWARD_K = 2.0f;
  /// The flee search: 9 bearings 0.4 rad apart centred on straight away, three distances.
  static constexpr int FLEE_BEARINGS = 9;
  static constexpr float FLEE_BEARING_STEP = 0.4f;  ///< rad
  static constexpr float FLEE_DISTANCES[3] = {4.0f, 6.5f, 9.0f};
  /// A threat this near the pelvis has no "away"; a random bearing is taken.
  static constexpr float FLEE_NO_BEARING = 0.05f;
  /// A flee path must end this near its spot: the spot is reachable.
  static constexpr float FLEE_PATH_END = 0.3f;
  /// Most walk for a flee spot: this many times its distance, plus FLEE_WALK_EXTRA.
  static constexpr float FLEE_WALK_K = 1.8f;
  static constexpr float FLEE_WALK_EXTRA = 1.0f;
  /// Flee score: per metre walked, per unit of danger, per metre the spot missed its sample
  /// (capped at FLEE_MISS_MAX), and the bonus for hips the threat cannot see.
  static constexpr float FLEE_WALK_COST = 0.25f;
  static constexpr float FLEE_DANGER_K = 6.0f;
  static constexpr float FLEE_MISS_K = 1.5f;
  static constexpr float FLEE_MISS_MAX = 2.0f;
  static constexpr float FLEE_HIDDEN_BONUS = 3.0f;
  static constexpr float HIP_H = 0.95f;
  /// Another body within this of a spot, or heading there, has it.
  static constexpr float SPOT_CLAIM = 0.75f;
  /// A helper this near its casualty is about to kneel: the casualty stays put.
  static constexpr float HELPER_NEAR = 4.0f;
  /// A path ending farther than this from its target does not reach it.
  static constexpr float PATH_REACH = 0.6f;
  /// Route points this near the pelvis are passed already.
  static constexpr float ROUTE_PASSED = 0.3f;
  /// A direction component below this runs parallel to a pair of box faces.
  static constexpr float EXIT_PARALLEL = 0.00001f;

  /// The best spot behind cover; the empty record (no value) when nothing was found.
  struct CoverSpot {
    glm::vec3 spot = UNSET;     ///< where to stand, at this body's ground height
    Handle<PhysicsBody> cover;  ///< the cover box body
    float d = 0.0f;             ///< score: path length on the world map plus the danger penalty
    glm::vec3 out = UNSET;      ///< a corner spot's lean-out point; unset for every other spot
  };
  /// One possible spot behind a cover box.
  struct CoverCandidate {
    float d = 0.0f;  ///< straight distance from the pelvis (at the ground height) to the spot
    glm::vec3 spot = UNSET;
    Handle<PhysicsBody> cover;
    glm::vec3 out = UNSET;  ///< the lean-out point of a corner spot, else unset
  };
  /// The best flee spot and its score; an unset spot when none scores above 0.
  struct FleeChoice {
    glm::vec3 spot = UNSET;
    float score = -std::numeric_limits<float>::infinity();
  };

  /// True when this body has no team (every ragdoll is a friend) or `o` is on its team.
  bool _friend(const RagdollBody& o) const;
  /// True when a living helper has taken this body as its casualty and kneels by it or is
  /// within HELPER_NEAR of it.
  bool _being_helped() const;

  /// The best hiding (or, with `fire`, firing) spot from the threat point `tp` whose score stays
  /// below `max_d`.
  std::optional<CoverSpot> _cover_spot(const glm::vec3& tp, float max_d, bool fire = false);
  /// Every spot behind every cover box from `tp` into `out` (cleared first), nearest to `me`
  /// first: lines along each box's far face, and with `fire` a step farther back plus the two
  /// corners.
  void _cover_cands(const glm::vec3& tp, bool fire, const glm::vec3& me,
                    std::vector<CoverCandidate>& out) const;
  /// A crouching chest at `spot` is hidden from `tp`: none of its three rays is clear.
  bool _hidden_at(const glm::vec3& tp, const glm::vec3& spot, MindQueries& q) const;
  /// A standing chest and head at `spot` are hidden from `tp`: none of four rays is clear.
  bool _hidden_standing(const glm::vec3& tp, const glm::vec3& spot, MindQueries& q) const;
  /// A standing shoulder at `spot` sees the chest below the threat point.
  bool _fire_line_at(const glm::vec3& tp, const glm::vec3& spot, MindQueries& q) const;
  /// A corner spot hides a standing body, and its lean-out point `out` is safe, fires on the
  /// threat and has room to lean into.
  bool _corner_ok(const glm::vec3& tp, const glm::vec3& spot, const glm::vec3& out, MindQueries& q) const;
  /// How far along the unit direction `dir` from `from` the line leaves the footprint of the box
  /// `xf` with half size `half` (only its local x and z count); -1 when the line misses it.
  static float _box_exit(const Transform3D& xf, const glm::vec3& half, const glm::vec3& from,
                         const glm::vec3& dir);

  /// Where to run from `tp` when no cover will do, or unset.
  glm::vec3 _flee_spot(const glm::vec3& tp) { return _flee_choice(tp).spot; }
  /// The flee search with the winner's score.
  FleeChoice _flee_choice(const glm::vec3& tp);
  /// Another ragdoll stands on the spot or (while this body is on its feet) heads for it.
  bool _spot_taken(const glm::vec3& spot) const;

  /// The shortest path from `from` to `to` on the world map (the wide map with `wide`) into
  /// `out`, its corners pulled straight, the start first; empty when that map is not ready.
  void _nav_path(const glm::vec3& from, const glm::vec3& to, std::vector<glm::vec3>& out,
                 bool wide = false) const;
  /// The map exists and has been baked at least once.
  static bool _nav_ready(const NavMap* map);
  /// Path length on the world map; the straight distance without navigation; infinite when the
  /// path ends more than PATH_REACH from `to`.
  float _nav_dist(const glm::vec3& from, const glm::vec3& to);
  /// The world map's point on this body's level nearest to `p`, or unset.
  glm::vec3 _walk_spot(const glm::vec3& p) const;
  /// Routes the body to `to` through the steering's waypoints; the last bit off
  /// the mesh is walked straight when it is short, and everything straight without navigation.
  void _route_to(const glm::vec3& to, bool wide = false);
  /// The first bend of the wide map's route from `from` to `to` more than `ahead` away, at the
  /// ground height; `to` itself when the route is straight or there is none.
  glm::vec3 _body_next(const glm::vec3& from, const glm::vec3& to, float ahead = 0.5f);

  /// The casualty this body aids is left out of crowd steering and of spot claims.
  bool _ignores(const RagdollBody* other) const override;

  /// Distance in the horizontal plane.
  static float _flat_dist(const glm::vec3& a, const glm::vec3& b);

  /// The query helper of this body's world, or null outside a world.
  MindQueries* _queries() const;
  /// The world's navigation map and the arena's wide one, or null.
  const NavMap* _world_map() const;
  static const NavMap* _wide_map();

  /// False switches the ragdoll's mind off.
  bool ai_enabled = true;
  bool _mind_on() const override { return ai_enabled; }
  /// Where the body crawls to while DOWN (unset: nowhere); the spot claims of others read it.
  glm::vec3 _crawl_dest = UNSET;

 private:
  /// The cover box of a group member: its first box collider's global transform and half size.
  static bool _cover_box(const Node* member, Transform3D& xf, glm::vec3& half);
  /// The box's lines (and corners with `fire`) from `tp`, appended to `out`.
  void _box_cands(const PhysicsBody& box, const Transform3D& xf, const glm::vec3& half, const glm::vec3& tp,
                  bool fire, const glm::vec3& me, std::vector<CoverCandidate>& out) const;
  /// Whether the candidate passes the claim, hidden, fire-line and corner tests, in that order.
  bool _cover_usable(const CoverCandidate& c, const glm::vec3& tp, bool fire, MindQueries& q) const;
  /// One flee sample scored; no value when it fails a test.
  std::optional<float> _flee_score(const glm::vec3& tp, const glm::vec3& here, const glm::vec3& raw,
                                   const glm::vec3& spot, float distance, float from_d, MindQueries& q);
  /// Whether the other body claims the spot; its destination counts only while this body is
  /// `standing`.
  bool _claims(const RagdollBody& other, const glm::vec3& spot, bool standing) const;
  /// The helper kneels by its casualty.
  static bool _aid_kneeling(const RagdollSenses& helper);
  /// The pelvis at the ground height.
  glm::vec3 _here() const;

  // Scratch kept between calls, so the queries allocate nothing once warm.
  std::vector<CoverCandidate> _cands_scratch;
  std::vector<glm::vec3> _nav_scratch;
};
