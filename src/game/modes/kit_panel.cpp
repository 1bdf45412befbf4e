#include "game/modes/kit_panel.h"

#include <memory>

#include "game/ragdoll/active_ragdoll.h"
#include "game/weapons/guns.h"
#include "game/weapons/weapon_pickup.h"

namespace {
bool flag(const nlohmann::json& kit, const char* key) {
  const auto it = kit.find(key);
  return it != kit.end() && it->is_boolean() && it->get<bool>();
}
}  // namespace

void KitPanel::dress(ActiveRagdoll* r, const nlohmann::json& kit) {
  if (!r || !kit.is_object()) return;
  r->vest = flag(kit, "vest");
  r->helmet = flag(kit, "helmet");
  r->vest_new = flag(kit, "vest_new");
  r->helmet_new = flag(kit, "helmet_new");
  // Clamped as the number it is: narrowed to an int first, 4294967297 would read as 1.
  const auto belt = kit.find("belt");
  if (belt == kit.end() || !belt->is_number_integer()) {
    r->belt = Belt::NONE;
  } else {
    r->belt = Belt(belt->is_number_unsigned() ? int(std::min<uint64_t>(belt->get<uint64_t>(), 2))
                                              : int(std::clamp<int64_t>(belt->get<int64_t>(), 0, 2)));
  }
  r->backpack = flag(kit, "backpack");
  r->pads = flag(kit, "pads");
}

WeaponPickup* KitPanel::arm(ActiveRagdoll* r, int gun_index, bool quiet, const nlohmann::json& build) {
  if (!r) return nullptr;
  // A kit's build comes from a file or a peer: one that does not parse arms the gun as it comes.
  const auto parsed = GunBuild::from_json(build);
  return r->arm(gun_index, quiet, parsed ? *parsed : GunBuild());
}
