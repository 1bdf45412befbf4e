#pragma once
#include <glm/glm.hpp>

/// Where a world gun lies at the start: a floor position, an index into the gun catalogue and a yaw.
struct WeaponPoint {
  glm::vec3 pos;
  int gun;
  float yaw;  ///< rad
};
