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
