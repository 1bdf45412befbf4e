#pragma once
#include <array>
#include <string_view>

/// What a replicated entity is; its text code is the spawn record's "t".
enum class LanEntityType {
  RAGDOLL,  ///< "rd": any ragdoll (bots, pumpkin fighters, players' bodies, corpses)
  PLAYER,   ///< "pl": a seated player (its capsule and view)
  GUN,      ///< "gun": a world gun
  KATANA,   ///< "kat": a katana body (a rigid body with "melee" metadata)
  C4,       ///< "c4": a C4 charge
  GRENADE,  ///< "gren": a frag grenade
  LEVEL,    ///< "lvl": a rigid body of the arena, known by its index among them
  BOX,      ///< "box": a gib, a cut stump or a loose piece of a ragdoll
};
inline constexpr std::array<std::string_view, 8> LAN_ENTITY_CODES{"rd", "pl",   "gun", "kat",
                                                                  "c4", "gren", "lvl", "box"};
