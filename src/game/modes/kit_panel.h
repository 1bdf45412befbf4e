#pragma once
#include <nlohmann/json.hpp>

class ActiveRagdoll;
class WeaponPickup;

/// Stand-in for the kit part of the spawn panel: its two class-level operations dress and arm a
/// ragdoll from a `KitRecord`.
class KitPanel {
 public:
  /// Sets every gear field of the ragdoll from the kit (absent keys: none).
  static void dress(ActiveRagdoll* ragdoll, const nlohmann::json& kit);
  /// Creates the world gun beside the ragdoll and puts it in its right hand; null for an
  /// index outside the catalogue or a ragdoll outside the tree. A build that does not suit the
  /// gun (`Guns::check`) gives the gun as it comes.
  static WeaponPickup* arm(ActiveRagdoll* ragdoll, int gun_index, bool quiet,
                           const nlohmann::json& build = nlohmann::json());
};
