#pragma once
#include <glm/glm.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "game/weapons/gun_part_record.h"

/// One slot of one gun: its captions, where its parts attach and which parts fit.
struct GunSlotRecord {
  std::string name;    ///< the slot's caption ("MUZZLE")
  std::string stock;   ///< the shown name of the gun's own part here ("NONE", "IRON" ...)
  glm::vec3 at{0.0f};  ///< attach point, gun space
  /// Length of the gun's own muzzle device (AK-74 and M4A1 muzzles); absent: 0.
  std::optional<float> len;
  /// Part id to part, in catalogue order.
  std::vector<std::pair<std::string, GunPartRecord>> parts;

  /// The part of this id, null when the slot has none.
  const GunPartRecord* part(std::string_view id) const {
    for (const auto& [pid, p] : parts)
      if (pid == id) return &p;
    return nullptr;
  }
};

/// A gun's slots in slot order: slot id to slot.
using GunSlotTable = std::vector<std::pair<std::string, GunSlotRecord>>;
