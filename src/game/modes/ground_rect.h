#pragma once
#include <glm/glm.hpp>

/// A rectangle of the ground plane (x, z): what a piece covers. It holds the points with
/// min <= coordinate < max on both axes, so two rectangles that meet at an edge share no point.
struct GroundRect {
  glm::vec2 min{0.0f};
  glm::vec2 max{0.0f};

  bool contains(glm::vec2 p) const { return p.x >= min.x && p.x < max.x && p.y >= min.y && p.y < max.y; }
  /// The rectangle with `margin` added on every side.
  GroundRect grown(float margin) const { return {min - glm::vec2(margin), max + glm::vec2(margin)}; }
};
