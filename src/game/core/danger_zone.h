#pragma once
#include <glm/glm.hpp>
#include <nlohmann/json.hpp>
#include <string>

/// A remembered place of danger that the AI weighs, avoids and steers around.
struct DangerZone {
  glm::vec3 pos{0.0f};           ///< centre, world space (m)
  float radius = 5.0f;           ///< reach (m)
  float intensity = 1.0f;        ///< strength at the centre; merges keep it within 0.2..2.5
  float life = 20.0f;            ///< seconds left
  float max_life = 20.0f;        ///< longest life given so far (s), the fade reference
  std::string type = "general";  ///< "general", "explosion", "bullet_impact", "gunfire_origin", "fatality"

  /// Strength factor over the zone's age: full until 35 % of its longest life is left, then
  /// fading linearly, never below 0.15.
  float time_factor() const;

  nlohmann::json to_json() const;
};
