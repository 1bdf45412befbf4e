/*
 * Collects boxes, convex hulls and meshes into one world-space triangle list. Boxes and hulls go
 * face by face through `add_face`, which turns each polygon away from an interior point and splits
 * it into triangles; meshes keep their own triangles and rely on the stated winding. All of them
 * append through `add_vertex`, which also grows the bounds, and `add_triangle`. The adders check
 * their input before appending, so a returned error leaves the stored geometry as it was.
 */
#include "platform/nav/nav_geometry.h"

#include <LinearMath/btConvexHullComputer.h>

#include "platform/math/math_util.h"

namespace {
// Corner i of a unit box: bit 0 picks +x, bit 1 +y, bit 2 +z.
glm::vec3 box_corner(int i, const glm::vec3& half) {
  // Corner 5 is binary 101, so it lies at +x, -y, +z.
  return {(i & 1) ? half.x : -half.x, (i & 2) ? half.y : -half.y, (i & 4) ? half.z : -half.z};
}

// The box's faces as corner loops; orientation is fixed up against the centre.
constexpr int kBoxFaces[6][4] = {{0, 2, 6, 4}, {1, 5, 7, 3}, {0, 4, 5, 1},
                                 {2, 3, 7, 6}, {0, 1, 3, 2}, {4, 6, 7, 5}};

bool finite_transform(const Transform3D& xform) {
  return xform.is_finite();
}
}  // namespace

std::string NavGeometry::add_box(const Transform3D& xform, const glm::vec3& half_extents) {
  if (!finite_transform(xform) || !is_finite(half_extents)) return "box with a non-finite placement or size";
  // Negative extents are taken by magnitude, as only the size matters here.
  const glm::vec3 half = glm::abs(half_extents);
  glm::vec3 corners[8];
  for (int i = 0; i < 8; ++i) corners[i] = xform.xform(box_corner(i, half));
  std::vector<glm::vec3> loop(4);
  for (const auto& face : kBoxFaces) {
    for (int k = 0; k < 4; ++k) loop[k] = corners[face[k]];
    // The origin is the box's centre. Orienting against it makes mirroring placements work without
    // a winding check. Each box adds 24 vertices and 12 triangles, since faces do not share
    // corners.
    add_face(loop, xform.origin);
  }
  return "";
}

std::string NavGeometry::add_convex(const Transform3D& xform, const std::vector<glm::vec3>& points) {
  if (!finite_transform(xform)) return "convex shape with a non-finite placement";
  std::vector<float> coords;
  coords.reserve(points.size() * 3);
  for (const glm::vec3& p : points) {
    if (!is_finite(p)) return "convex shape with a non-finite point";
    // The hull is computed from points already in world space, so scale and mirroring are settled
    // before any face is read.
    const glm::vec3 w = xform.xform(p);
    coords.insert(coords.end(), {w.x, w.y, w.z});
  }
  if (points.size() < 3) return "convex shape with fewer than three points";
  btConvexHullComputer hull;
  hull.compute(coords.data(), int(3 * sizeof(float)), int(points.size()), 0.0f, 0.0f);
  if (hull.faces.size() == 0) return "convex shape without a hull";

  glm::vec3 centre(0.0f);
  for (int i = 0; i < hull.vertices.size(); ++i) {
    const btVector3& v = hull.vertices[i];
    centre += glm::vec3(v.x(), v.y(), v.z());
  }
  // The average of a convex hull's vertices lies within the hull, which makes it a usable inside
  // point for `add_face`.
  centre /= float(hull.vertices.size());

  std::vector<glm::vec3> loop;
  for (int f = 0; f < hull.faces.size(); ++f) {
    loop.clear();
    // `faces` holds one edge index per face; following the next-edge links from it goes round that
    // face and returns to the start.
    const btConvexHullComputer::Edge* start = &hull.edges[hull.faces[f]];
    const btConvexHullComputer::Edge* e = start;
    do {
      const btVector3& v = hull.vertices[e->getSourceVertex()];
      loop.emplace_back(v.x(), v.y(), v.z());
      e = e->getNextEdgeOfFace();
    } while (e != start && loop.size() <= size_t(hull.vertices.size()));
    add_face(loop, centre);
  }
  return "";
}

std::string NavGeometry::add_mesh(const Transform3D& xform, const std::vector<glm::vec3>& vertices,
                                  const std::vector<int>& indices, Winding winding) {
  if (!finite_transform(xform)) return "mesh with a non-finite placement";
  if (indices.size() % 3 != 0) return "mesh index count is not a multiple of three";
  for (const glm::vec3& p : vertices) {
    if (!is_finite(p)) return "mesh with a non-finite vertex";
  }
  for (int i : indices) {
    if (i < 0 || size_t(i) >= vertices.size()) return "mesh index out of range";
  }
  // Mesh indices count from the mesh's own first vertex: with 24 vertices already stored, its
  // index 0 becomes 24. This must be read before the vertices are added.
  const int base = vertex_count();
  for (const glm::vec3& p : vertices) add_vertex(xform.xform(p));
  // A mirroring placement turns the winding over as well.
  const bool mirrored = glm::determinant(xform.basis.m) < 0.0f;
  // Two reversals cancel: a clockwise mesh under a mirroring placement is left alone, while either
  // one by itself needs the swap of b and c.
  const bool flip = (winding == Winding::Clockwise) != mirrored;
  for (size_t t = 0; t < indices.size(); t += 3) {
    const int a = base + indices[t], b = base + indices[t + 1], c = base + indices[t + 2];
    if (flip) {
      add_triangle(a, c, b);
    } else {
      add_triangle(a, b, c);
    }
  }
  return "";
}

void NavGeometry::clear() {
  vertices_.clear();
  triangles_.clear();
  bounds_ = Aabb();
}

int NavGeometry::add_vertex(const glm::vec3& p) {
  // The first vertex starts the bounds afresh; expanding the default box would pull the world
  // origin into them.
  bounds_ = vertices_.empty() ? Aabb(p, glm::vec3(0.0f)) : bounds_.expanded_to(p);
  vertices_.insert(vertices_.end(), {p.x, p.y, p.z});
  return vertex_count() - 1;
}

void NavGeometry::add_triangle(int a, int b, int c) {
  triangles_.insert(triangles_.end(), {a, b, c});
}

void NavGeometry::add_face(const std::vector<glm::vec3>& loop, const glm::vec3& inside) {
  if (loop.size() < 3) return;
  // Newell's normal stays sound for any planar loop, whatever its first corner.
  glm::vec3 normal(0.0f), mid(0.0f);
  for (size_t i = 0; i < loop.size(); ++i) {
    const glm::vec3& p = loop[i];
    const glm::vec3& q = loop[(i + 1) % loop.size()];
    // Summed over the edges this gives a right-handed normal scaled by area. For a box's top face,
    // listed as corners 2, 3, 7, 6, it points down, so the test against the centre reverses the
    // loop to 6, 7, 3, 2.
    normal += glm::vec3((p.y - q.y) * (p.z + q.z), (p.z - q.z) * (p.x + q.x), (p.x - q.x) * (p.y + q.y));
    mid += p;
  }
  mid /= float(loop.size());
  // A flat hull has its centre on its own faces: keep the hull's winding there.
  const bool reverse = glm::dot(safe_normalized(normal, glm::vec3(0.0f)), mid - inside) < -1e-5f;
  std::vector<int> ids(loop.size());
  for (size_t i = 0; i < loop.size(); ++i) ids[i] = add_vertex(loop[reverse ? loop.size() - 1 - i : i]);
  // A fan from the first corner needs a convex loop; n corners give n - 2 triangles, so four give
  // (0, 1, 2) and (0, 2, 3).
  for (size_t i = 1; i + 1 < ids.size(); ++i) add_triangle(ids[0], ids[i], ids[i + 1]);
}
