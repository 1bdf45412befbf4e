#pragma once
#include <glm/glm.hpp>

/// One bevelled block of an authored model, in the wearer's frame (+Y up, -Z the wearer's
/// front, +X the wearer's right, metres).
struct ModelPiece {
  glm::vec3 size;
  glm::vec3 center;
  glm::vec3 rotation{0.0f};  ///< Euler angles (rad), Y * X * Z: Z applied first
  glm::vec2 lo{1, 1};        ///< taper of the x and z half extents at the bottom
  glm::vec2 hi{1, 1};        ///< and at the top
  float bevel = 0.004f;
};
