/*
 * Composes placements from `Basis` operations plus an origin: viewing, inverting, blending and
 * export to a 4x4 matrix.
 */
#include "platform/math/transform3d.h"

#include <cmath>

Transform3D Transform3D::looking_at(const glm::vec3& eye, const glm::vec3& target,
                                    const glm::vec3& up) {
  return {Basis::looking_at(target - eye, up), eye};
}

Transform3D Transform3D::inverse() const {
  // The transpose equals the inverse only for an orthonormal basis; with scale, use
  // `affine_inverse`.
  const Basis inv = basis.transposed();
  // Solving q = R * p + o for p gives inv * q - inv * o, hence the negated, rotated origin.
  return {inv, -(inv.m * origin)};
}

Transform3D Transform3D::affine_inverse() const {
  const Basis inv = basis.inverse();
  return {inv, -(inv.m * origin)};
}

Transform3D Transform3D::interpolate_with(const Transform3D& to, float t) const {
  return interpolate(*this, basis.quat(), to, to.basis.quat(), t);
}

Transform3D Transform3D::interpolate(const Transform3D& from, const glm::quat& from_q, const Transform3D& to,
                                     const glm::quat& to_q, float t) {
  // Building the basis from a quaternion drops any scale of either end, even at t = 0 or 1.
  return {Basis(glm::slerp(from_q, to_q, t)), from.origin + (to.origin - from.origin) * t};
}

bool Transform3D::is_finite() const {
  return basis.is_finite() && std::isfinite(origin.x) && std::isfinite(origin.y) &&
         std::isfinite(origin.z);
}

glm::mat4 Transform3D::to_mat4() const {
  glm::mat4 r(basis.m);
  // glm indexes columns first, so r[3] is the translation column.
  r[3] = glm::vec4(origin, 1.0f);
  return r;
}
