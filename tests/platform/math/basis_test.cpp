/*
 * Checks the rotation, transform and scalar helpers against hand-computed results, mostly by
 * moving a known vector and comparing where it lands. Forward is -Z and up is +Y throughout, and
 * degenerate input must give finite results or the given fallback.
 */
#include <gtest/gtest.h>

#include "platform/math/math_util.h"
#include "platform/math/transform3d.h"

namespace {
void expect_near(const glm::vec3& a, const glm::vec3& b, float eps = 1e-5f) {
  EXPECT_NEAR(a.x, b.x, eps);
  EXPECT_NEAR(a.y, b.y, eps);
  EXPECT_NEAR(a.z, b.z, eps);
}
}  // namespace

TEST(Basis, EulerRoundTripsInBothOrders) {
  const glm::vec3 angles[] = {{0.3f, -1.2f, 0.7f}, {-1.0f, 2.5f, -0.2f}, {0, 0, 0}, {1.4f, 0.1f, -2.9f}};
  for (const glm::vec3& e : angles) {
    for (EulerOrder o : {EulerOrder::YXZ, EulerOrder::XYZ}) {
      const Basis b = Basis::from_euler(e, o);
      // Compares rotated vectors, not angles, because different Euler triples can describe the
      // same rotation: in XYZ order a middle angle of 2.5 may come back as another triple.
      expect_near(Basis::from_euler(b.euler(o), o).m * glm::vec3(1, 2, 3), b.m * glm::vec3(1, 2, 3));
    }
  }
  // YXZ is yaw applied last: yaw 90 degrees turns -Z (forward) to -X.
  expect_near(Basis::from_euler({0, kHalfPi, 0}).xform({0, 0, -1}), {-1, 0, 0});
  // Pitch up (positive x) lifts forward toward +Y.
  expect_near(Basis::from_euler({0.5f, 0, 0}).xform({0, 0, -1}), {0, std::sin(0.5f), -std::cos(0.5f)});
}

TEST(Basis, LookingAtAndInverse) {
  const Transform3D t = Transform3D::looking_at({1, 2, 3}, {1, 2, -7});
  expect_near(t.basis.xform({0, 0, -1}), {0, 0, -1});
  // Looking along the up axis makes the usual cross product with up zero, so another side vector
  // is needed.
  const Transform3D u = Transform3D::looking_at({0, 0, 0}, {0, -5, 0});  // straight down: no NaN
  EXPECT_TRUE(u.is_finite());
  expect_near(u.basis.xform({0, 0, -1}), {0, -1, 0});
  const Transform3D m(Basis::from_euler({0.2f, 0.4f, -0.3f}), {4, 5, 6});
  expect_near((m * m.inverse()).xform({1, 1, 1}), {1, 1, 1});
  expect_near(m.xform_inv(m.xform({3, -2, 1})), {3, -2, 1});
  const Basis drift(glm::vec3(1.01f, 0.02f, 0), glm::vec3(0.01f, 0.98f, 0.03f), glm::vec3(0, 0.0f, 1.02f));
  const Basis o = drift.orthonormalized();
  EXPECT_NEAR(glm::determinant(o.m), 1.0f, 1e-5);
  EXPECT_NEAR(glm::dot(o.x(), o.y()), 0.0f, 1e-5);
}

TEST(MathUtil, SafeHelpers) {
  expect_near(safe_normalized(glm::vec3(0), {0, 1, 0}), {0, 1, 0});
  expect_near(safe_normalized(glm::vec3(NAN, 0, 0), {1, 0, 0}), {1, 0, 0});
  expect_near(safe_normalized(glm::vec3(3, 0, 4), {0, 1, 0}), {0.6f, 0, 0.8f});
  EXPECT_NEAR(wrap_angle(3 * kPi), -kPi, 1e-5);
  // The short way across the seam at pi: 0.2, not 0.2 - 2 pi.
  EXPECT_NEAR(angle_difference(kPi - 0.1f, -kPi + 0.1f), 0.2f, 1e-5);
  // The plain formula would give 0.0001; -80 dB counts as exact silence.
  EXPECT_EQ(db_to_linear(-80), 0.0f);
  EXPECT_NEAR(db_to_linear(-6.0206f), 0.5f, 1e-4);
  expect_near(rotation_vector(glm::angleAxis(0.7f, glm::vec3(0, 0, 1))), {0, 0, 0.7f});
  // A turn of 2 pi - 0.7 is reported as the shorter turn of -0.7.
  expect_near(rotation_vector(glm::angleAxis(-0.7f + kTau, glm::vec3(0, 0, 1))), {0, 0, -0.7f}, 1e-4f);
}
