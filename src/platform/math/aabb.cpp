/*
 * Point and overlap tests and growing unions for axis-aligned boxes, all worked out from the two
 * extreme corners.
 */
#include "platform/math/aabb.h"

bool Aabb::has_point(const glm::vec3& p) const {
  const glm::vec3 e = end();
  return p.x >= position.x && p.y >= position.y && p.z >= position.z && p.x <= e.x &&
         p.y <= e.y && p.z <= e.z;
}

bool Aabb::intersects(const Aabb& o) const {
  const glm::vec3 a = end(), b = o.end();
  // Strict comparisons: boxes spanning 0..1 and 1..2 on an axis only touch and do not intersect,
  // though `has_point` counts the border as inside.
  return position.x < b.x && o.position.x < a.x && position.y < b.y && o.position.y < a.y &&
         position.z < b.z && o.position.z < a.z;
}

Aabb Aabb::merged(const Aabb& o) const {
  return from_min_max(glm::min(position, o.position), glm::max(end(), o.end()));
}

Aabb Aabb::expanded_to(const glm::vec3& p) const {
  return from_min_max(glm::min(position, p), glm::max(end(), p));
}
