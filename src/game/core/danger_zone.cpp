/*
 * Fades a zone with age and writes it out as JSON.
 */
#include "game/core/danger_zone.h"

#include <algorithm>

float DangerZone::time_factor() const {
  // With max_life 20 the divisor is 7.1, so 3.55 s left gives 0.5.
  return std::clamp(life / (max_life * 0.35f + 0.1f), 0.15f, 1.0f);
}

nlohmann::json DangerZone::to_json() const {
  return {{"pos", {pos.x, pos.y, pos.z}}, {"radius", radius},     {"intensity", intensity}, {"life", life},
          {"max_life", max_life},         {"type", name_of(type)}};
}
