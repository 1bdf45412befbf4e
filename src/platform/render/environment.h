#pragma once
#include <glm/glm.hpp>
#include <map>
#include <memory>
#include <string>

#include "platform/render/material.h"

class Shader;

/// What a world looks like around its objects: the background, the ambient light, fog, the
/// screen-space effects and how the linear image is mapped to the screen. Colours are sRGB as
/// seen on screen. Every effect is off until switched on.
class Environment {
 public:
  enum class Background { CLEAR_COLOR, SKY };
  enum class AmbientSource { SKY, COLOR };
  enum class ToneMap { LINEAR, FILMIC };

  Background background = Background::SKY;
  glm::vec3 clear_color{0.3f, 0.3f, 0.3f};  ///< the background when there is no sky
  /// With the flat background: the sky below still gives the ambient light and the reflections,
  /// without being drawn (a stage on a plain colour, lit as if under the sky).
  bool sky_lighting = false;

  // Procedural sky: a gradient from the zenith to the horizon and from the horizon to the nadir.
  glm::vec3 sky_top{0.385f, 0.454f, 0.55f};
  glm::vec3 sky_horizon{0.646f, 0.656f, 0.67f};
  glm::vec3 ground_horizon{0.646f, 0.656f, 0.67f};
  glm::vec3 ground_bottom{0.2f, 0.169f, 0.133f};
  float sky_energy = 1.0f;
  /// Draws the disc of the first directional light into the sky.
  bool sun_disc = true;
  /// A custom sky program in place of the gradient in the background: GLSL that defines
  /// `vec3 sky(vec3 dir)` (dir: unit world direction; linear colour out) and declares its own
  /// uniforms, set by name below. It may read the frame block (`TIME`, `u_sun_direction`: toward
  /// the first directional light). Reflections and sky ambient still come from the gradient,
  /// which should be set to the program's mean colours. A program that fails to build leaves the
  /// gradient (see the renderer's `shader_errors`).
  std::shared_ptr<Shader> sky_shader;
  void set_sky_uniform(const std::string& name, UniformValue value) {
    sky_uniforms_[name] = std::move(value);
  }
  const std::map<std::string, UniformValue>& sky_uniforms() const { return sky_uniforms_; }

  /// Where ambient light comes from: the sky (or the clear colour without one), or `ambient_color`.
  AmbientSource ambient_source = AmbientSource::SKY;
  glm::vec3 ambient_color{0.0f};
  /// Times the ambient light, whatever its source.
  float ambient_energy = 1.0f;

  /// Exponential fog: a surface at distance d keeps exp(-density * d) of its own colour and
  /// takes the rest from the fog colour.
  bool fog_enabled = false;
  glm::vec3 fog_color{0.518f, 0.553f, 0.608f};
  float fog_density = 0.01f;  ///< per metre
  /// How much fog covers the sky (0 none, 1 all of it).
  float fog_sky_affect = 1.0f;

  /// Glow: pixels brighter than the threshold (linear, before exposure) bleed light into their
  /// surroundings; `glow_bloom` lets every pixel bleed that fraction of itself.
  bool glow_enabled = false;
  float glow_intensity = 0.8f;
  float glow_bloom = 0.0f;
  float glow_threshold = 1.0f;

  /// Screen-space ambient occlusion: darkens the ambient light in creases and corners within
  /// `ssao_radius` metres. Only at the renderer's full (4.3) level.
  bool ssao_enabled = false;
  float ssao_radius = 1.0f;
  float ssao_intensity = 2.0f;
  /// Screen-space indirect light: nearby lit surfaces (as seen last frame) within `ssil_radius`
  /// metres light a surface's diffuse colour. Only at the full (4.3) level.
  bool ssil_enabled = false;
  float ssil_radius = 5.0f;
  float ssil_intensity = 1.0f;

  /// How the sun's shadow edges are filtered: HARD one comparison of 2 x 2 texels; SOFT_LOW
  /// four of them on a ring, a penumbra of fixed width; SOFT_MEDIUM a blocker search and eight,
  /// a penumbra that widens with the gap between caster and receiver and the light's angular
  /// size. A software rasteriser's light filters draw SOFT_MEDIUM as SOFT_LOW.
  enum class SoftShadows { HARD, SOFT_LOW, SOFT_MEDIUM };
  SoftShadows sun_soft_shadows = SoftShadows::SOFT_MEDIUM;

  ToneMap tone_map = ToneMap::LINEAR;
  float exposure = 1.0f;
  /// Linear brightness that filmic mapping brings to white.
  float white = 1.0f;

  bool operator==(const Environment&) const = default;

 private:
  std::map<std::string, UniformValue> sky_uniforms_;
};
