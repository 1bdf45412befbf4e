#pragma once
#include "platform/math/basis.h"

/// A rigid placement: a basis and an origin. Points map as basis * p + origin.
class Transform3D {
 public:
  Basis basis;
  glm::vec3 origin{0.0f};

  Transform3D() = default;
  Transform3D(const Basis& b, const glm::vec3& o) : basis(b), origin(o) {}
  explicit Transform3D(const glm::vec3& o) : origin(o) {}

  /// A transform at `eye` whose -Z looks toward `target`.
  static Transform3D looking_at(const glm::vec3& eye, const glm::vec3& target,
                                const glm::vec3& up = {0, 1, 0});

  glm::vec3 xform(const glm::vec3& p) const { return basis.m * p + origin; }
  glm::vec3 xform_inv(const glm::vec3& p) const { return basis.xform_inv(p - origin); }
  /// Inverse of a rigid (orthonormal) transform.
  Transform3D inverse() const;
  /// Inverse that also undoes scale and shear.
  Transform3D affine_inverse() const;
  Transform3D orthonormalized() const { return {basis.orthonormalized(), origin}; }
  Transform3D translated(const glm::vec3& offset) const { return {basis, origin + offset}; }
  /// Blend of two placements: origins lerped, rotations slerped.
  Transform3D interpolate_with(const Transform3D& to, float t) const;
  /// The same blend from the rotations' quaternions (`Basis::quat` of each) worked out before,
  /// for a caller that blends one pair of placements many times.
  static Transform3D interpolate(const Transform3D& from, const glm::quat& from_q, const Transform3D& to,
                                 const glm::quat& to_q, float t);
  bool is_finite() const;

  Transform3D operator*(const Transform3D& o) const {
    return {basis * o.basis, xform(o.origin)};
  }
  glm::vec3 operator*(const glm::vec3& p) const { return xform(p); }
  bool operator==(const Transform3D& o) const { return basis == o.basis && origin == o.origin; }
  /// Column-major 4x4 matrix for the renderer.
  glm::mat4 to_mat4() const;
};
