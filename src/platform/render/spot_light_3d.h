#pragma once
#include "platform/render/light_3d.h"

/// A cone of light along -Z up to its range.
class SpotLight3D : public Light3D {
 public:
  explicit SpotLight3D(std::string name = "") : Light3D(std::move(name), Kind::SPOT) {}

  float range = 5.0f;  ///< m
  /// Exponent of the fall-off toward the range.
  float attenuation = 1.0f;
  /// Half angle of the cone (degrees).
  float spot_angle_deg = 45.0f;
  /// Exponent of the fall-off from the axis toward the cone's edge.
  float spot_angle_attenuation = 1.0f;
};
