#pragma once
#include "platform/render/light_3d.h"

/// A point light shining in every direction up to its range.
class OmniLight3D : public Light3D {
 public:
  explicit OmniLight3D(std::string name = "") : Light3D(std::move(name), Kind::OMNI) {}

  float range = 5.0f;  ///< m; no light beyond
  /// Exponent of the fall-off toward the range (1 about inverse-square near the light).
  float attenuation = 1.0f;
};
