#pragma once
#include <array>

#include "platform/scene/spatial_node.h"

/// The player's melee weapon handler. For now only which melee weapon it is and the cleaning
/// of its blade; the swings and the katana model come with the weapons.
class Melee : public SpatialNode {
 public:
  struct MeleeRecord {
    const char* name;
  };
  /// The melee weapons by melee index.
  static constexpr std::array<MeleeRecord, 1> WEAPONS{{{"Katana"}}};

  Melee() : SpatialNode("Melee") {}

  /// Index into `WEAPONS`.
  int index = 0;
  /// Times the blade was cleaned (the blood on it comes with the katana model).
  int cleaned = 0;

  /// Removes all blood from the blade.
  void clean() { ++cleaned; }
};
