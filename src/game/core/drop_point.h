#pragma once
#include <glm/glm.hpp>

/// A standing spot near an open edge (0.05 m above the platform) and the horizontal unit
/// direction over that edge, for the drop test.
struct DropPoint {
  glm::vec3 pos;
  glm::vec3 dir;
};
