/*
 * Applies the sRGB transfer curve channel by channel: a straight segment near black, a power curve
 * above it.
 */
#include "platform/render/color_space.h"

#include <algorithm>
#include <cmath>

float ColorSpace::to_linear(float c) {
  return c <= 0.04045f ? c / 12.92f : std::pow((c + 0.055f) / 1.055f, 2.4f);
}

glm::vec3 ColorSpace::to_linear(const glm::vec3& c) {
  return {to_linear(c.x), to_linear(c.y), to_linear(c.z)};
}

float ColorSpace::to_srgb(float c) {
  // Light brighter than 1 comes out as 1, negative light as 0.
  c = std::clamp(c, 0.0f, 1.0f);
  return c <= 0.0031308f ? c * 12.92f : 1.055f * std::pow(c, 1.0f / 2.4f) - 0.055f;
}

glm::vec3 ColorSpace::to_srgb(const glm::vec3& c) {
  return {to_srgb(c.x), to_srgb(c.y), to_srgb(c.z)};
}
