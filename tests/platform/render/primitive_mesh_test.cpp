// The round solids: closed, clockwise seen from outside like the box, with outward unit normals.
#include "platform/render/primitive_mesh.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "platform/math/math_util.h"

namespace {
// Signed volume of a closed mesh (positive when its triangles turn one way seen from outside),
// and whether every vertex normal is unit length and points away from `inside(p)`.
struct Shape {
  float volume = 0.0f;
  bool normals_out = true;
};

Shape measure(const SurfaceArrays& a, glm::vec3 (*inside)(const glm::vec3&)) {
  Shape s;
  for (size_t t = 0; t + 2 < a.indices.size(); t += 3) {
    const glm::vec3 p0 = a.positions[a.indices[t]], p1 = a.positions[a.indices[t + 1]],
                    p2 = a.positions[a.indices[t + 2]];
    s.volume += glm::dot(p0, glm::cross(p1, p2)) / 6.0f;
  }
  for (size_t i = 0; i < a.positions.size(); ++i) {
    const glm::vec3 n = a.normals[i];
    const glm::vec3 out = a.positions[i] - inside(a.positions[i]);
    if (std::abs(glm::length(n) - 1.0f) > 1e-4f || glm::dot(n, out) <= 0.0f) s.normals_out = false;
  }
  return s;
}

glm::vec3 centre(const glm::vec3&) {
  return glm::vec3(0.0f);
}
// The nearest point of a capsule's axis, from y = -0.5 to 0.5 (radius 0.25, height 1.5).
glm::vec3 capsule_axis(const glm::vec3& p) {
  return {0, std::clamp(p.y, -0.5f, 0.5f), 0};
}
}  // namespace

TEST(PrimitiveMesh, SphereAndCapsuleAreClosedAndTurnLikeTheBox) {
  const float box_volume = measure(PrimitiveMesh::box({1, 1, 1}), centre).volume;
  ASSERT_NE(box_volume, 0.0f);
  const float sign = box_volume > 0 ? 1.0f : -1.0f;

  // The drop's low sphere, and a finer one close to the true volume.
  const SurfaceArrays low = PrimitiveMesh::sphere(0.5f, 6, 3);
  EXPECT_EQ(low.indices.size(), 3u * 6 * 4);
  const Shape low_shape = measure(low, centre);
  EXPECT_GT(low_shape.volume * sign, 0.0f);
  EXPECT_TRUE(low_shape.normals_out);

  const Shape fine = measure(PrimitiveMesh::sphere(0.5f, 64, 32), centre);
  EXPECT_NEAR(fine.volume * sign, 4.0f / 3.0f * kPi * 0.125f, 0.01f);
  EXPECT_TRUE(fine.normals_out);

  const SurfaceArrays capsule = PrimitiveMesh::capsule(0.25f, 1.5f, 48);
  const Shape cap = measure(capsule, capsule_axis);
  const float expected = kPi * 0.0625f * 1.0f + 4.0f / 3.0f * kPi * 0.015625f;
  EXPECT_NEAR(cap.volume * sign, expected, 0.01f);
  EXPECT_TRUE(cap.normals_out);
  float top = -1, bottom = 1;
  for (const glm::vec3& p : capsule.positions) top = std::max(top, p.y), bottom = std::min(bottom, p.y);
  EXPECT_FLOAT_EQ(top, 0.75f);
  EXPECT_FLOAT_EQ(bottom, -0.75f);
}

namespace {
// The nearest point of the ring circle of radius 0.5 in the XZ plane.
glm::vec3 ring_circle(const glm::vec3& p) {
  const glm::vec2 flat(p.x, p.z);
  const glm::vec2 c = glm::length(flat) > 0.0f ? glm::normalize(flat) * 0.5f : glm::vec2(0.5f, 0.0f);
  return {c.x, 0.0f, c.y};
}
}  // namespace

TEST(PrimitiveMesh, FrustumAndTorusAreClosedAndTurnLikeTheBox) {
  const float sign = measure(PrimitiveMesh::box({1, 1, 1}), centre).volume > 0 ? 1.0f : -1.0f;
  constexpr float pi = 3.14159265f;
  // A post narrowing upward, a cone, and a cylinder standing on its wide end.
  struct Case {
    float top, bottom;
  };
  for (const Case c : {Case{0.12f, 0.35f}, Case{0.0f, 0.3f}, Case{0.3f, 0.0f}}) {
    const SurfaceArrays f = PrimitiveMesh::frustum(c.top, c.bottom, 1.0f, 96);
    const Shape shape = measure(f, centre);
    const float expected = pi / 3.0f * (c.top * c.top + c.top * c.bottom + c.bottom * c.bottom);
    EXPECT_NEAR(shape.volume * sign, expected, 0.002f) << c.top << " " << c.bottom;
    EXPECT_TRUE(shape.normals_out) << c.top << " " << c.bottom;
  }
  // A flat ring: outer radius 0.54, inner 0.46, 0.024 high.
  const SurfaceArrays t = PrimitiveMesh::torus(0.46f, 0.54f, 0.024f, 96, 16);
  const Shape ring = measure(t, ring_circle);
  // The tube's 16-sided cross-section holds 2.5 % less than its ellipse.
  const float ellipse_ring = 2.0f * pi * 0.5f * pi * 0.04f * 0.012f;
  EXPECT_NEAR(ring.volume * sign, ellipse_ring * 0.9745f, ellipse_ring * 0.002f);
  EXPECT_TRUE(ring.normals_out);
  float top = -1, outer = 0, inner = 1;
  for (const glm::vec3& p : t.positions) {
    const float r = glm::length(glm::vec2(p.x, p.z));
    top = std::max(top, p.y), outer = std::max(outer, r), inner = std::min(inner, r);
  }
  EXPECT_NEAR(top, 0.012f, 1e-6f);
  EXPECT_NEAR(outer, 0.54f, 1e-5f);
  EXPECT_NEAR(inner, 0.46f, 1e-5f);
}

TEST(PrimitiveMesh, RoundSolidsRefuseSizesAndCountsTheyCannotBuild) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  struct Case {
    const char* what;
    SurfaceArrays arrays;
  };
  const Case cases[] = {
      {"sphere radius nan", PrimitiveMesh::sphere(nan, 8, 4)},
      {"sphere radius 0", PrimitiveMesh::sphere(0.0f, 8, 4)},
      {"sphere radius negative", PrimitiveMesh::sphere(-1.0f, 8, 4)},
      {"sphere 2 segments", PrimitiveMesh::sphere(1.0f, 2, 4)},
      {"sphere 1 ring", PrimitiveMesh::sphere(1.0f, 8, 1)},
      {"capsule radius infinite", PrimitiveMesh::capsule(inf, 1.0f, 8)},
      {"capsule height 0", PrimitiveMesh::capsule(0.2f, 0.0f, 8)},
      {"capsule height nan", PrimitiveMesh::capsule(0.2f, nan, 8)},
      {"capsule 2 segments", PrimitiveMesh::capsule(0.2f, 1.0f, 2)},
      {"frustum both radii 0", PrimitiveMesh::frustum(0.0f, 0.0f, 1.0f, 8)},
      {"frustum radius negative", PrimitiveMesh::frustum(-0.1f, 0.3f, 1.0f, 8)},
      {"frustum height nan", PrimitiveMesh::frustum(0.1f, 0.3f, nan, 8)},
      {"frustum 2 segments", PrimitiveMesh::frustum(0.1f, 0.3f, 1.0f, 2)},
      {"torus inner at outer", PrimitiveMesh::torus(0.5f, 0.5f, 0.1f, 8, 8)},
      {"torus height 0", PrimitiveMesh::torus(0.4f, 0.5f, 0.0f, 8, 8)},
      {"torus radius infinite", PrimitiveMesh::torus(0.4f, inf, 0.1f, 8, 8)},
      {"torus 2 tube segments", PrimitiveMesh::torus(0.4f, 0.5f, 0.1f, 8, 2)},
  };
  for (const Case& c : cases) {
    EXPECT_TRUE(c.arrays.positions.empty()) << c.what;
    EXPECT_TRUE(c.arrays.indices.empty()) << c.what;
  }
  // A refused solid still makes a mesh, one with nothing to draw.
  auto mesh = PrimitiveMesh::make(PrimitiveMesh::sphere(0.0f, 8, 4));
  EXPECT_EQ(mesh->surface_count(), 1);
  EXPECT_EQ(mesh->aabb().size, glm::vec3(0.0f));
}
