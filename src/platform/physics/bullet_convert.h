#pragma once
#include <btBulletDynamicsCommon.h>

#include "platform/math/transform3d.h"

// Conversions between the game's math types and Bullet's (single precision both ways).

inline btVector3 to_bt(const glm::vec3& v) {
  return {v.x, v.y, v.z};
}
inline glm::vec3 from_bt(const btVector3& v) {
  return {v.x(), v.y(), v.z()};
}

inline btMatrix3x3 to_bt(const Basis& b) {
  const glm::mat3& m = b.m;  // m[column][row]
  return {m[0][0], m[1][0], m[2][0], m[0][1], m[1][1], m[2][1], m[0][2], m[1][2], m[2][2]};
}

inline Basis from_bt(const btMatrix3x3& b) {
  return Basis(glm::vec3(b[0][0], b[1][0], b[2][0]), glm::vec3(b[0][1], b[1][1], b[2][1]),
               glm::vec3(b[0][2], b[1][2], b[2][2]));
}

/// Bullet transforms are rigid: scale and shear are dropped.
inline btTransform to_bt(const Transform3D& t) {
  return btTransform(to_bt(t.basis.orthonormalized()), to_bt(t.origin));
}
inline Transform3D from_bt(const btTransform& t) {
  return {from_bt(t.getBasis()), from_bt(t.getOrigin())};
}
