#pragma once
#include <array>

#include "platform/scene/spatial_node.h"

/// Stand-in for the player's melee weapon handler: it knows which melee weapon it is and counts
/// the cleanings of its blade.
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
  /// Times the blade was cleaned.
  int cleaned = 0;

  /// Removes all blood from the blade.
  void clean() { ++cleaned; }
};
