#pragma once
#include <array>
#include <cstdint>
#include <glm/glm.hpp>
#include <vector>

#include "game/core/layers.h"
#include "platform/physics/physics_query.h"
#include "platform/scene/world3d.h"

class NavMap;
class PhysicsWorld;

/// The one door through which the minds of a world ask it questions: rays, shape overlaps and
/// shape casts in its physics world, and paths and closest points on navigation maps. It
/// refuses a query whose points are not finite (an unset point is infinite, and infinity minus
/// infinity is NaN), so none reaches the physics world or the path finder, and it counts each
/// kind of query per tick, so the cost of the minds can be read off a running session.
class MindQueries : public WorldService {
 public:
  /// The kinds of query, and the minds' scans of their surroundings (counted, not asked here).
  enum class Kind { RAY, SHAPE, CAST, PATH, CLOSEST, SCAN };
  static constexpr int KIND_COUNT = 6;
  /// The kinds' names in reports, in the order of `Kind`.
  static constexpr std::array<const char*, KIND_COUNT> KIND_NAMES = {"ray",  "shape",   "cast",
                                                                     "path", "closest", "scan"};

  /// What one kind of query cost since the counts were last taken.
  struct Count {
    uint64_t total = 0;     ///< queries handed on
    uint32_t max_tick = 0;  ///< the most handed on within one tick
    uint64_t refused = 0;   ///< queries refused for points that are not finite
  };
  using Counts = std::array<Count, KIND_COUNT>;

  /// The helper of `world`, made on first use.
  static MindQueries& of(World3D& world);

  /// The first body along the ray, as the physics world finds it; false (and an empty hit) when
  /// nothing is met or the ray is refused.
  bool intersect_ray(const RayQuery& query, RayHit& hit);
  /// True when the ray from `from` to `to` meets nothing on `mask`. A refused ray is never clear.
  bool ray_clear(const glm::vec3& from, const glm::vec3& to, uint32_t mask = Layers::WORLD);
  /// The bodies overlapping the query's shape; 0 (and no hits) when refused.
  int intersect_shape(const ShapeQuery& query, std::vector<ShapeHit>& hits);
  /// How far the query's shape can move along `motion`; a refused cast cannot move (safe 0).
  CastResult cast_motion(const ShapeQuery& query, const glm::vec3& motion);
  /// The map's shortest path from `from` to `to` into `out` (cleared first); empty when refused.
  void path(const NavMap& map, const glm::vec3& from, const glm::vec3& to, std::vector<glm::vec3>& out);
  /// The map's point closest to `p`; the unset (infinite) point when refused or when the map has
  /// no mesh.
  glm::vec3 closest_point(const NavMap& map, const glm::vec3& p);

  /// Counts one mind's scan tick.
  void count_scan() { admit(Kind::SCAN, true); }
  /// The counts since the last call (the tick under way included), and a fresh start.
  Counts take_counts();

  /// Folds the tick's counts into the per-tick highs.
  void after_tick(double dt) override;

 private:
  /// Counts one query of `kind`; false (counted as refused) when `ok` is false.
  bool admit(Kind kind, bool ok);
  void fold_tick();

  PhysicsWorld* physics_ = nullptr;  ///< the world's, bound by `of`
  Counts counts_{};
  std::array<uint32_t, KIND_COUNT> this_tick_{};
};
