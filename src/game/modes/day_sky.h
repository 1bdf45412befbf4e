#pragma once
#include <glm/glm.hpp>
#include <memory>

class Environment;

/// The daylight the hall's views share (a play session, the map editor): the pale procedural
/// sky with filmic tone mapping, and where the sun stands.
class DaySky {
 public:
  /// The compatibility renderer draws brighter; its exposure is lowered.
  static constexpr float GL_EXPOSURE = 0.55f;
  /// The sun turned -52 degrees about X and -35 about Y.
  inline static const glm::vec3 SUN_ROTATION{-0.907571f, -0.610865f, 0.0f};

  /// The day sky at `ambient` light energy, without fog, occlusion or indirect light (a view
  /// adds the ones it wants).
  static std::shared_ptr<Environment> environment(float ambient);
};
