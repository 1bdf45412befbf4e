#pragma once
#include <glm/glm.hpp>

/// What a world looks like around its objects: the background, the ambient light and how the
/// linear image is mapped to the screen. Colours are sRGB as seen on screen.
class Environment {
 public:
  enum class Background { CLEAR_COLOR, SKY };
  enum class ToneMap { LINEAR, FILMIC };

  Background background = Background::SKY;
  glm::vec3 clear_color{0.3f, 0.3f, 0.3f};  ///< the background when there is no sky

  // Procedural sky: a gradient from the zenith to the horizon and from the horizon to the nadir.
  glm::vec3 sky_top{0.385f, 0.454f, 0.55f};
  glm::vec3 sky_horizon{0.646f, 0.656f, 0.67f};
  glm::vec3 ground_horizon{0.646f, 0.656f, 0.67f};
  glm::vec3 ground_bottom{0.2f, 0.169f, 0.133f};
  float sky_energy = 1.0f;
  /// Draws the disc of the first directional light into the sky.
  bool sun_disc = true;

  /// Ambient light comes from the sky (or the clear colour), times this energy.
  float ambient_energy = 1.0f;

  ToneMap tone_map = ToneMap::LINEAR;
  float exposure = 1.0f;
  /// Linear brightness that filmic mapping brings to white.
  float white = 1.0f;
};
