#pragma once
#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>

/// Order in which Euler angles (x, y, z) compose into a rotation. YXZ means R = Ry * Rx * Rz
/// (Z applied first), the game's yaw-pitch-roll convention; XYZ means R = Rx * Ry * Rz.
enum class EulerOrder { XYZ, YXZ };

/// A 3x3 rotation (or rotation-scale) matrix whose columns are the local X, Y and Z axes.
class Basis {
 public:
  glm::mat3 m{1.0f};

  Basis() = default;
  explicit Basis(const glm::mat3& mat) : m(mat) {}
  explicit Basis(const glm::quat& q) : m(glm::mat3_cast(q)) {}
  Basis(const glm::vec3& x, const glm::vec3& y, const glm::vec3& z) : m(x, y, z) {}

  /// Rotation of `angle_rad` about a unit axis.
  static Basis from_axis_angle(const glm::vec3& axis, float angle_rad);
  static Basis from_euler(const glm::vec3& euler_rad, EulerOrder order = EulerOrder::YXZ);
  static Basis from_scale(const glm::vec3& s);
  /// A basis whose -Z points along `forward` with Y as close to `up` as possible.
  static Basis looking_at(const glm::vec3& forward, const glm::vec3& up = {0, 1, 0});

  glm::vec3 x() const { return m[0]; }
  glm::vec3 y() const { return m[1]; }
  glm::vec3 z() const { return m[2]; }

  glm::vec3 euler(EulerOrder order = EulerOrder::YXZ) const;
  glm::quat quat() const;
  glm::vec3 scale() const;
  Basis orthonormalized() const;
  Basis inverse() const { return Basis(glm::inverse(m)); }
  Basis transposed() const { return Basis(glm::transpose(m)); }
  /// Spherical interpolation of the rotations (scale is dropped).
  Basis slerp(const Basis& to, float t) const;
  Basis rotated(const glm::vec3& axis, float angle_rad) const;
  bool is_finite() const;

  glm::vec3 xform(const glm::vec3& v) const { return m * v; }
  glm::vec3 xform_inv(const glm::vec3& v) const { return glm::transpose(m) * v; }
  Basis operator*(const Basis& o) const { return Basis(m * o.m); }
  glm::vec3 operator*(const glm::vec3& v) const { return m * v; }
  bool operator==(const Basis& o) const { return m == o.m; }
};
