#pragma once
#include <string>
#include <vector>

#include "platform/math/aabb.h"
#include "platform/math/transform3d.h"

/// The solid world a navigation mesh is baked from, as one triangle soup in world space: static
/// boxes, convex point sets and triangle meshes. Every triangle faces outward by the right-hand
/// rule, so its normal tells walkable ground (facing up) from walls and ceilings.
class NavGeometry {
 public:
  /// Winding of a mesh's triangles seen from the side that faces out of the solid.
  enum class Winding { CounterClockwise, Clockwise };

  /// A box of the given half extents placed by `xform`; "" or why it was skipped.
  std::string add_box(const Transform3D& xform, const glm::vec3& half_extents);
  /// The convex hull of `points` (in the shape's own frame) placed by `xform`.
  std::string add_convex(const Transform3D& xform, const std::vector<glm::vec3>& points);
  /// A triangle mesh: three indices per triangle into `vertices`, placed by `xform`.
  std::string add_mesh(const Transform3D& xform, const std::vector<glm::vec3>& vertices,
                       const std::vector<int>& indices, Winding winding = Winding::CounterClockwise);
  void clear();

  bool empty() const { return triangles_.empty(); }
  int vertex_count() const { return int(vertices_.size() / 3); }
  int triangle_count() const { return int(triangles_.size() / 3); }
  /// x, y, z per vertex, in world space.
  const std::vector<float>& vertices() const { return vertices_; }
  /// Three vertex indices per triangle.
  const std::vector<int>& triangles() const { return triangles_; }
  /// Bounds of every vertex added; meaningless while empty.
  const Aabb& bounds() const { return bounds_; }

 private:
  int add_vertex(const glm::vec3& p);
  void add_triangle(int a, int b, int c);
  /// Adds a planar convex polygon as a fan, turned so its normal points away from `inside`.
  void add_face(const std::vector<glm::vec3>& loop, const glm::vec3& inside);

  std::vector<float> vertices_;
  std::vector<int> triangles_;
  Aabb bounds_;
};
