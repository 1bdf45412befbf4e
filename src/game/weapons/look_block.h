#pragma once
#include <glm/glm.hpp>
#include <string>

#include "platform/math/transform3d.h"

/// One bevelled block of a detailed gun look. Its mesh is `Gear::block` of its size, bevel
/// and the two scales, shared by every block of that shape.
struct LookBlock {
  glm::vec3 size{0.0f};  ///< extents before shaping
  float bevel = 0.001f;
  /// Shear along z by y, then tilt about +X, then the move to the block's centre.
  Transform3D placement;
  std::string material;
  glm::vec2 lo{1.0f, 1.0f};  ///< x and z scale at the bottom face
  glm::vec2 hi{1.0f, 1.0f};  ///< x and z scale at the top face
  std::string slot;          ///< "" for the gun's body, else the slot whose part it shows
};
