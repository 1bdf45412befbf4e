/*
 * Screens the minds' world queries and keeps their tally. Each query passes through admit, which
 * either counts it as refused, so that the caller returns its failure value, or adds it to the
 * running total and to the current tick's count. At the end of a tick fold_tick turns that tick's
 * count into a high-water mark and zeroes it.
 */
#include "game/ai/mind_queries.h"

#include <algorithm>
#include <limits>

#include "platform/math/math_util.h"
#include "platform/nav/nav_map.h"
#include "platform/physics/physics_world.h"

namespace {
const glm::vec3 NO_POINT{std::numeric_limits<float>::infinity()};

bool finite_transform(const Transform3D& t) {
  return is_finite(t.origin) && is_finite(t.basis.x()) && is_finite(t.basis.y()) && is_finite(t.basis.z());
}
}  // namespace

MindQueries& MindQueries::of(World3D& world) {
  MindQueries& q = world.service<MindQueries>();
  // The physics world is bound here and nowhere else in the class; until then rays, shapes and
  // casts are refused, while path and closest-point queries need only a map.
  if (!q.physics_) q.physics_ = &world.service<PhysicsWorld>();
  return q;
}

bool MindQueries::intersect_ray(const RayQuery& query, RayHit& hit) {
  // Cleared before the check, so a refused ray leaves no stale hit from the caller's last query.
  hit = RayHit{};
  if (!admit(Kind::RAY, physics_ && is_finite(query.from) && is_finite(query.to))) return false;
  return physics_->intersect_ray(query, hit);
}

bool MindQueries::ray_clear(const glm::vec3& from, const glm::vec3& to, uint32_t mask) {
  if (!admit(Kind::RAY, physics_ && is_finite(from) && is_finite(to))) return false;
  RayQuery query;
  query.from = from;
  query.to = to;
  query.mask = mask;
  RayHit hit;
  return !physics_->intersect_ray(query, hit);
}

int MindQueries::intersect_shape(const ShapeQuery& query, std::vector<ShapeHit>& hits) {
  hits.clear();
  if (!admit(Kind::SHAPE, physics_ && query.shape && finite_transform(query.transform))) return 0;
  return physics_->intersect_shape(query, hits);
}

CastResult MindQueries::cast_motion(const ShapeQuery& query, const glm::vec3& motion) {
  if (!admit(Kind::CAST, physics_ && query.shape && finite_transform(query.transform) && is_finite(motion))) {
    // A refused cast reports no room to move, so bad input cannot pass for a free way.
    CastResult stuck;
    stuck.safe = 0.0f;
    stuck.unsafe = 0.0f;
    return stuck;
  }
  return physics_->cast_motion(query, motion);
}

void MindQueries::path(const NavMap& map, const glm::vec3& from, const glm::vec3& to,
                       std::vector<glm::vec3>& out) {
  out.clear();
  if (!admit(Kind::PATH, is_finite(from) && is_finite(to))) return;
  map.path(from, to, out);
}

glm::vec3 MindQueries::closest_point(const NavMap& map, const glm::vec3& p) {
  if (!admit(Kind::CLOSEST, is_finite(p)) || !map.has_mesh()) return NO_POINT;
  return map.closest_point(p);
}

MindQueries::Counts MindQueries::take_counts() {
  // Folding first lets the unfinished tick count towards the highs; its remaining queries then
  // start from zero in the next report.
  fold_tick();
  const Counts out = counts_;
  counts_ = Counts{};
  return out;
}

void MindQueries::after_tick(double dt) {
  (void)dt;
  fold_tick();
}

bool MindQueries::admit(Kind kind, bool ok) {
  Count& c = counts_[size_t(kind)];
  if (!ok) {
    ++c.refused;
    return false;
  }
  ++c.total;
  ++this_tick_[size_t(kind)];
  return true;
}

void MindQueries::fold_tick() {
  for (size_t i = 0; i < this_tick_.size(); ++i) {
    // Ticks of 3, 5 and 2 rays leave a high of 5 beside a total of 10.
    counts_[i].max_tick = std::max(counts_[i].max_tick, this_tick_[i]);
    this_tick_[i] = 0;
  }
}
