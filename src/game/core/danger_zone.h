#pragma once
#include <array>
#include <glm/glm.hpp>
#include <nlohmann/json.hpp>
#include <optional>
#include <string_view>

#include "game/core/enum_names.h"

/// A remembered place of danger that the AI weighs, avoids and steers around.
struct DangerZone {
  /// What made the zone; zones merge only with their own type.
  enum class Type { GENERAL, EXPLOSION, BULLET_IMPACT, GUNFIRE_ORIGIN, FATALITY };
  static constexpr std::array<std::string_view, 5> TYPE_NAMES{"general", "explosion", "bullet_impact",
                                                              "gunfire_origin", "fatality"};
  static constexpr std::string_view name_of(Type t) { return enum_name(TYPE_NAMES, t); }
  static constexpr std::optional<Type> parse_type(std::string_view text) {
    return enum_parse<Type>(TYPE_NAMES, text);
  }

  glm::vec3 pos{0.0f};        ///< centre, world space (m)
  float radius = 5.0f;        ///< reach (m)
  float intensity = 1.0f;     ///< strength at the centre; merges keep it within 0.2..2.5
  float life = 20.0f;         ///< seconds left
  float max_life = 20.0f;     ///< longest life given so far (s), the fade reference
  Type type = Type::GENERAL;  ///< what made it

  /// Strength factor over the zone's age: full until 35 % of its longest life is left, then
  /// fading linearly, never below 0.15.
  float time_factor() const;

  nlohmann::json to_json() const;
};
