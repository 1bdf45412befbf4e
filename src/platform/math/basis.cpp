/*
 * Builds rotation matrices from axes, angles and view directions, and reads angles, quaternions
 * and scale back out of them. The readers `euler` and `quat` first pass through `orthonormalized`,
 * so scale and drift do not distort their results. `slerp` in turn works on those quaternions.
 * Degenerate directions get fixed fallback axes instead of a division by zero.
 */
#include "platform/math/basis.h"

#include <cmath>

#include "platform/math/math_util.h"

Basis Basis::from_axis_angle(const glm::vec3& axis, float angle_rad) {
  return Basis(glm::angleAxis(angle_rad, safe_normalized(axis, {0, 1, 0})));
}

static glm::mat3 rot_x(float a) {
  const float c = std::cos(a), s = std::sin(a);
  return glm::mat3(glm::vec3(1, 0, 0), glm::vec3(0, c, s), glm::vec3(0, -s, c));
}
static glm::mat3 rot_y(float a) {
  const float c = std::cos(a), s = std::sin(a);
  return glm::mat3(glm::vec3(c, 0, -s), glm::vec3(0, 1, 0), glm::vec3(s, 0, c));
}
static glm::mat3 rot_z(float a) {
  const float c = std::cos(a), s = std::sin(a);
  return glm::mat3(glm::vec3(c, s, 0), glm::vec3(-s, c, 0), glm::vec3(0, 0, 1));
}

Basis Basis::from_euler(const glm::vec3& e, EulerOrder order) {
  // The rightmost factor acts on a vector first, so this order rolls about Z, then pitches about
  // X, then yaws about Y.
  if (order == EulerOrder::YXZ) return Basis(rot_y(e.y) * rot_x(e.x) * rot_z(e.z));
  return Basis(rot_x(e.x) * rot_y(e.y) * rot_z(e.z));
}

Basis Basis::from_scale(const glm::vec3& s) {
  return Basis(glm::vec3(s.x, 0, 0), glm::vec3(0, s.y, 0), glm::vec3(0, 0, s.z));
}

Basis Basis::looking_at(const glm::vec3& forward, const glm::vec3& up) {
  const glm::vec3 z = -safe_normalized(forward, {0, 0, -1});
  glm::vec3 x = glm::cross(up, z);
  // `up` parallel to the view gives a zero cross product. World Z is tried next, then world X,
  // which covers a view along Z with `up` along Z too.
  if (glm::dot(x, x) < 1e-12f) x = glm::cross(glm::vec3(0, 0, 1), z);
  if (glm::dot(x, x) < 1e-12f) x = glm::cross(glm::vec3(1, 0, 0), z);
  x = glm::normalize(x);
  return Basis(x, glm::cross(z, x), z);
}

// m[col][row]: element (row r, column c) is m[c][r].
glm::vec3 Basis::euler(EulerOrder order) const {
  const Basis b = orthonormalized();
  const glm::mat3& r = b.m;
  auto el = [&](int row, int col) { return r[col][row]; };
  if (order == EulerOrder::YXZ) {
    // R = Ry Rx Rz: el(1,2) = -sin(x).
    const float sx = -el(1, 2);
    // Near a pitch of 90 degrees the Y and Z turns share one axis and the usual atan2 arguments
    // all approach zero. The branch below sets Z to 0 and puts the whole remaining turn into Y.
    if (sx < 0.9999999f && sx > -0.9999999f) {
      return {std::asin(sx), std::atan2(el(0, 2), el(2, 2)), std::atan2(el(1, 0), el(1, 1))};
    }
    const float x = sx > 0 ? kHalfPi : -kHalfPi;
    return {x, std::atan2(-el(2, 0), el(0, 0)), 0.0f};
  }
  // R = Rx Ry Rz: el(0,2) = sin(y).
  const float sy = el(0, 2);
  if (sy < 0.9999999f && sy > -0.9999999f) {
    return {std::atan2(-el(1, 2), el(2, 2)), std::asin(sy), std::atan2(-el(0, 1), el(0, 0))};
  }
  // The same lock for XYZ order: Z becomes 0 and X takes the combined turn.
  const float y = sy > 0 ? kHalfPi : -kHalfPi;
  return {std::atan2(el(2, 1), el(1, 1)), y, 0.0f};
}

glm::quat Basis::quat() const { return glm::normalize(glm::quat_cast(orthonormalized().m)); }

glm::vec3 Basis::scale() const {
  // Column lengths lose the sign, so a negative determinant negates all three: a diagonal of (-2,
  // 3, 4) reads as (-2, -3, -4).
  const float sign = glm::determinant(m) < 0 ? -1.0f : 1.0f;
  return sign * glm::vec3(glm::length(m[0]), glm::length(m[1]), glm::length(m[2]));
}

Basis Basis::orthonormalized() const {
  // Gram-Schmidt in X, Y, Z order, the way a drifting rotation is repaired.
  glm::vec3 x = safe_normalized(m[0], {1, 0, 0});
  glm::vec3 y = m[1] - x * glm::dot(x, m[1]);
  y = safe_normalized(y, glm::abs(x.y) < 0.9f ? glm::vec3(0, 1, 0) : glm::vec3(0, 0, 1));
  // The fallback axis chosen above is not yet perpendicular to x, so the projection is removed a
  // second time.
  y = safe_normalized(y - x * glm::dot(x, y), {0, 1, 0});
  glm::vec3 z = glm::cross(x, y);
  // Keeps z on the side of the original column, so a mirrored basis stays mirrored.
  if (glm::dot(z, m[2]) < 0 && glm::dot(m[2], m[2]) > 0) z = -z;
  return Basis(x, y, z);
}

Basis Basis::slerp(const Basis& to, float t) const {
  return Basis(glm::slerp(quat(), to.quat(), t));
}

Basis Basis::rotated(const glm::vec3& axis, float angle_rad) const {
  // Multiplying on the left applies the new turn after this basis, about an axis given in the
  // parent's frame.
  return from_axis_angle(axis, angle_rad) * *this;
}

bool Basis::is_finite() const {
  for (int c = 0; c < 3; ++c)
    for (int r = 0; r < 3; ++r)
      if (!std::isfinite(m[c][r])) return false;
  return true;
}
