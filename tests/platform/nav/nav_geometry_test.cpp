/*
 * Checks that boxes, convex hulls and meshes added to a NavGeometry become triangles facing out of
 * the solid, whatever the placement or source winding, and that bad shapes are refused. Facing and
 * completeness are tested together: the normals must point away from the centre and the triangle
 * areas must add up to the known surface. Each add call returns an empty string on success and a
 * message on refusal.
 */
#include "platform/nav/nav_geometry.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "platform/math/math_util.h"

namespace {
constexpr float kNan = std::numeric_limits<float>::quiet_NaN();

// Vertices are stored as a flat run of floats, three to a vertex, so vertex 2 starts at element 6.
glm::vec3 vertex(const NavGeometry& g, int i) {
  const auto& v = g.vertices();
  return {v[size_t(i) * 3], v[size_t(i) * 3 + 1], v[size_t(i) * 3 + 2]};
}

// Every triangle's right-hand normal must point away from the solid's centre, and its face
// area must add up to the solid's surface.
void expect_outward(const NavGeometry& g, const glm::vec3& centre, float surface, const std::string& what) {
  ASSERT_FALSE(g.empty()) << what;
  float total = 0.0f;
  for (int t = 0; t < g.triangle_count(); ++t) {
    const glm::vec3 a = vertex(g, g.triangles()[size_t(t) * 3]);
    const glm::vec3 b = vertex(g, g.triangles()[size_t(t) * 3 + 1]);
    const glm::vec3 c = vertex(g, g.triangles()[size_t(t) * 3 + 2]);
    // The cross product's direction follows the winding and its length is twice the triangle's
    // area, so one vector serves both checks.
    const glm::vec3 n = glm::cross(b - a, c - a);
    total += 0.5f * glm::length(n);
    // The test is valid for a convex solid with `centre` inside it: the triangle's middle, seen
    // from there, then lies on the outer side.
    EXPECT_GT(glm::dot(n, (a + b + c) / 3.0f - centre), 0.0f) << what << ", triangle " << t;
  }
  EXPECT_NEAR(total, surface, 1e-3f * surface) << what;
}

std::vector<glm::vec3> cube_points(float half) {
  std::vector<glm::vec3> points{{0, 0, 0}, {0.1f * half, 0, 0}};  // inner points are not part of the hull
  for (int i = 0; i < 8; ++i) {
    // The three low bits of i pick the signs of x, y and z: i = 5 gives (half, -half, half).
    points.push_back({(i & 1) ? half : -half, (i & 2) ? half : -half, (i & 4) ? half : -half});
  }
  return points;
}
}  // namespace

TEST(NavGeometry, ShapesFaceOutward) {
  const Transform3D turned(Basis::from_euler({0.4f, 1.1f, -0.3f}), {2, 1, -3});
  {
    NavGeometry g;
    EXPECT_EQ(g.add_box(turned, {1.0f, 0.5f, 2.0f}), "");
    // The size passed in is half extents, so the box measures 2 x 1 x 4 and its surface is 2 * (2
    // + 8 + 4) = 28. Turning it changes neither.
    expect_outward(g, turned.origin, 2 * (2 * 1 + 2 * 4 + 1 * 4), "turned box");
  }
  {
    NavGeometry g;
    EXPECT_EQ(g.add_convex(turned, cube_points(0.5f)), "");
    expect_outward(g, turned.origin, 6.0f, "convex cube");
  }
  // A tetrahedron listed clockwise seen from outside, as the renderer's block meshes are.
  const std::vector<glm::vec3> tet{{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
  const std::vector<int> clockwise{0, 1, 2, 0, 3, 1, 0, 2, 3, 1, 3, 2};
  // Three right-angled faces of 0.5 each, plus a slanted equilateral face with side sqrt(2) and
  // area sqrt(3) / 2.
  const float tet_surface = 1.5f + 0.5f * std::sqrt(3.0f);
  {
    NavGeometry g;
    EXPECT_EQ(g.add_mesh(Transform3D(), tet, clockwise, NavGeometry::Winding::Clockwise), "");
    expect_outward(g, glm::vec3(0.25f), tet_surface, "clockwise mesh");
  }
  {
    // A mirroring placement turns the winding over; the triangles must still face out.
    NavGeometry g;
    // Scaling x by -1 makes the determinant negative, so the clockwise source is already
    // counter-clockwise once placed; flipping it regardless would turn it inward.
    const Transform3D mirror(Basis::from_scale({-1, 1, 1}), glm::vec3(0.0f));
    EXPECT_EQ(g.add_mesh(mirror, tet, clockwise, NavGeometry::Winding::Clockwise), "");
    expect_outward(g, {-0.25f, 0.25f, 0.25f}, tet_surface, "mirrored mesh");
  }
}

TEST(NavGeometry, BadShapesAreRefusedAndLeaveNothing) {
  const std::vector<glm::vec3> tri{{0, 0, 0}, {1, 0, 0}, {0, 0, 1}};
  Transform3D broken;
  broken.origin.x = kNan;
  struct Case {
    const char* what;
    // A plain function pointer is enough because the lambdas below capture nothing.
    std::string (*add)(NavGeometry&, const Transform3D&, const std::vector<glm::vec3>&);
    Transform3D xform;
  };
  const Case cases[] = {
      {"box of NaN size",
       [](NavGeometry& g, const Transform3D& x, const auto&) {
         return g.add_box(x, {1, kNan, 1});
       },
       Transform3D()},
      {"box at NaN",
       [](NavGeometry& g, const Transform3D& x, const auto&) {
         return g.add_box(x, {1, 1, 1});
       },
       broken},
      {"convex with NaN point",
       [](NavGeometry& g, const Transform3D& x, const auto& p) {
         auto q = p;
         q.push_back({kNan, 0, 0});
         return g.add_convex(x, q);
       },
       Transform3D()},
      {"convex of two points",
       [](NavGeometry& g, const Transform3D& x, const auto& p) {
         return g.add_convex(x, {p[0], p[1]});
       },
       Transform3D()},
      {"mesh index out of range",
       [](NavGeometry& g, const Transform3D& x, const auto& p) {
         // Three points allow indices 0 to 2, so 3 is the first one out of range.
         return g.add_mesh(x, p, {0, 1, 3});
       },
       Transform3D()},
      {"mesh index count",
       [](NavGeometry& g, const Transform3D& x, const auto& p) {
         return g.add_mesh(x, p, {0, 1});
       },
       Transform3D()},
      {"mesh at NaN",
       [](NavGeometry& g, const Transform3D& x, const auto& p) {
         return g.add_mesh(x, p, {0, 1, 2});
       },
       broken},
  };
  for (const Case& c : cases) {
    NavGeometry g;
    EXPECT_NE(c.add(g, c.xform, tri), "") << c.what;
    EXPECT_TRUE(g.empty()) << c.what;
    // Counted apart from the triangles, since a shape refused halfway could otherwise leave
    // vertices that no triangle uses.
    EXPECT_EQ(g.vertex_count(), 0) << c.what;
  }
}
