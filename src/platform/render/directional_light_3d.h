#pragma once
#include "platform/render/light_3d.h"

/// Parallel light from far away (the sun), shining along -Z, with shadows fitted to the view
/// out to a distance.
class DirectionalLight3D : public Light3D {
 public:
  explicit DirectionalLight3D(std::string name = "") : Light3D(std::move(name), Kind::DIRECTIONAL) {}

  /// Shadows are drawn up to this distance from the camera (m).
  float shadow_max_distance = 100.0f;
  /// Apparent diameter of the light (degrees): shadow edges soften with distance to the caster.
  float angular_size_deg = 0.0f;
  /// Shadow cascades, 1 to 4: nearer ones are sharper. Each costs a map to draw and, in software
  /// rendering, memory traffic when read; two cover a room well.
  int shadow_cascades = 2;
};
