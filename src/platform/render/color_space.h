#pragma once
#include <glm/glm.hpp>

/// Conversions between sRGB values (as on screen, as colours are given) and linear light (as
/// the renderer shades).
class ColorSpace {
 public:
  static float to_linear(float srgb);
  static glm::vec3 to_linear(const glm::vec3& srgb);
  static float to_srgb(float linear);
  static glm::vec3 to_srgb(const glm::vec3& linear);
};
