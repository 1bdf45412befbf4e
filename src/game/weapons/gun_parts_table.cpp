// The slots and parts of the four box guns: Pistol, Rifle, Shotgun, Sniper.
#include "game/weapons/gun_parts.h"

// The tables name only the keys a row has, as the catalogue does; the rest keep their defaults.
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

// clang-format off
GunSlotTable GunParts::_pistol() {
  // Each row holds the slot id, its title, the stock choice's text, the attach point and the parts
  // by id. Designated fields must keep GunPartRecord's declaration order. The literal's type picks
  // the PartMod kind: 0.8 is a number, true a flag, "suppressed" a text; a bare 8 would fit double
  // and bool equally well and not compile, hence 8.0. The key decides how a number acts: "recoil"
  // 0.8 multiplies, "mass" 0.08 adds, and "mag" 8.0 turns 12 rounds into 20.
  return {
      {"muzzle", {"MUZZLE", "NONE", {0, 0, -0.2f}, {}, {
          {"comp", {.name = "COMPENSATOR",
                    .boxes = {{{0.04f, 0.052f, 0.04f}, {0, -0.004f, -0.02f}}},
                    .len = 0.04f,
                    .mods = {{"recoil", 0.8}, {"kick", 0.85}, {"mass", 0.08}}}},
          {"supp", {.name = "SUPPRESSOR",
                    .boxes = {{{0.034f, 0.034f, 0.15f}, {0, 0, -0.075f}}},
                    .len = 0.15f,
                    .mods = {{"recoil", 0.9}, {"kick", 0.9}, {"sound", "suppressed"}, {"loud", 0.3},
                             {"handling", 0.92}, {"mass", 0.2}}}},
      }}},
      {"sight", {"SIGHT", "IRON", {0, 0.0225f, -0.1f}, {}, {
          {"dot", {.name = "RED DOT", .dot = glm::vec2(0.026f, 0.02f), .mods = {{"mass", 0.05}}}},
      }}},
      {"mag", {"MAGAZINE", "12 RDS", {0, -0.115f, -0.02f}, {}, {
          {"ext", {.name = "20 RDS",
                   .boxes = {{{0.028f, 0.045f, 0.042f}, {0, -0.0225f, 0}}},
                   .mods = {{"mag", 8.0}, {"reload", 1.1}, {"mass", 0.1}}}},
      }}},
  };
}

// A barrel's box, its attach point and its "muzzle" move belong together. The short barrel starts
// at z = -0.29 and is 0.2 long, so the muzzle slot moves to -0.49; the long one is 0.45 and moves
// it to -0.74. Change a length and the box offset (half of it) and the move must follow, or muzzle
// devices float off the tip or sink into the barrel. A suppressor on the long barrel then reaches
// from -0.74 to -0.94.
GunSlotTable GunParts::_rifle() {
  // Factors from different slots combine: a folding stock with the compensator gives recoil 1.2 x
  // 0.8 = 0.96. The stock id "none" is a real part without boxes, distinct from the empty id,
  // which means the FULL stock. The magazine box is 0.17 high and centred 0.07 below its attach
  // point, so its top reaches 0.015 above that point.
  return {
      {"barrel", {"BARREL", "STANDARD", {0, 0.01f, -0.29f}, {}, {
          {"short", {.name = "SHORT",
                     .boxes = {{{0.025f, 0.025f, 0.2f}, {0, 0, -0.1f}}},
                     .moves = {{"muzzle", {0, 0.01f, -0.49f}}},
                     .mods = {{"spread", 1.35}, {"mass", -0.25}, {"handling", 1.1}}}},
          {"long", {.name = "LONG",
                    .boxes = {{{0.025f, 0.025f, 0.45f}, {0, 0, -0.225f}}},
                    .moves = {{"muzzle", {0, 0.01f, -0.74f}}},
                    .mods = {{"spread", 0.75}, {"mass", 0.3}, {"handling", 0.9}}}},
      }}},
      {"muzzle", {"MUZZLE", "NONE", {0, 0.01f, -0.61f}, {}, {
          {"comp", {.name = "COMPENSATOR",
                    .boxes = {{{0.04f, 0.04f, 0.06f}, {0, 0, -0.03f}}},
                    .len = 0.06f,
                    .mods = {{"recoil", 0.8}, {"kick", 0.85}, {"mass", 0.2}}}},
          {"supp", {.name = "SUPPRESSOR",
                    .boxes = {{{0.045f, 0.045f, 0.2f}, {0, 0, -0.1f}}},
                    .len = 0.2f,
                    .mods = {{"recoil", 0.9}, {"kick", 0.9}, {"sound", "suppressed"}, {"loud", 0.3},
                             {"handling", 0.92}, {"mass", 0.45}}}},
      }}},
      {"sight", {"SIGHT", "IRON", {0, 0.035f, -0.12f}, {}, {
          {"dot", {.name = "RED DOT", .dot = glm::vec2(0.03f, 0.026f), .mods = {{"mass", 0.1}}}},
          {"scope", {.name = "SCOPE 4X", .scope = glm::vec2(0.032f, 0.26f),
                     .mods = {{"scope", true}, {"scope_fov", 22.0}, {"mass", 0.45}, {"handling", 0.85}}}},
      }}},
      {"stock", {"STOCK", "FULL", {0, -0.02f, 0.05f}, {}, {
          {"fold", {.name = "FOLDING",
                    .boxes = {{{0.012f, 0.012f, 0.19f}, {0, 0.025f, 0.095f}},
                              {{0.012f, 0.012f, 0.19f}, {0, -0.025f, 0.095f}},
                              {{0.014f, 0.075f, 0.014f}, {0, 0, 0.19f}}},
                    .mods = {{"recoil", 1.2}, {"kick", 1.15}, {"mass", -0.25}, {"handling", 1.08}}}},
          {"none", {.name = "NONE",
                    .mods = {{"recoil", 1.5}, {"kick", 1.4}, {"mass", -0.5}, {"handling", 1.15},
                             {"shoulder", false}}}},
      }}},
      {"mag", {"MAGAZINE", "30 RDS", {0, -0.035f, -0.15f}, {}, {
          {"ext", {.name = "45 RDS",
                   .boxes = {{{0.035f, 0.17f, 0.05f}, {0, -0.07f, 0}}},
                   .mods = {{"mag", 15.0}, {"reload", 1.15}, {"mass", 0.3}, {"handling", 0.97}}}},
      }}},
  };
}

// The short barrel and the longer tube exclude each other, and the geometry shows why: the barrel
// ends at z = -0.225 - 0.3 = -0.525, while the tube extension runs from -0.51 to -0.64 and would
// stick out 0.115 past it. The standard muzzle at -0.675 still covers the tube. The exclusion is
// written on both parts; keep the two entries in step.
GunSlotTable GunParts::_shotgun() {
  // The tube keeps the slot id "mag" whatever its title says, because exclusions and builds refer
  // to the id. Its part adds 2 to the 6 shells and, having no "reload" entry, leaves that value
  // alone. A choke on the short barrel brings spread to 1.3 x 0.7 = 0.91.
  return {
      {"barrel", {"BARREL", "STANDARD", {0, 0.015f, -0.225f}, {}, {
          {"short", {.name = "SHORT",
                     .boxes = {{{0.035f, 0.035f, 0.3f}, {0, 0, -0.15f}}},
                     .moves = {{"muzzle", {0, 0.015f, -0.525f}}},
                     .mods = {{"spread", 1.3}, {"mass", -0.3}, {"handling", 1.08}},
                     .excludes = {{"mag", {"ext"}}}}},
      }}},
      {"muzzle", {"MUZZLE", "NONE", {0, 0.015f, -0.675f}, {}, {
          {"choke", {.name = "CHOKE",
                     .boxes = {{{0.044f, 0.044f, 0.04f}, {0, 0, -0.02f}}},
                     .len = 0.04f,
                     .mods = {{"spread", 0.7}, {"mass", 0.1}}}},
      }}},
      {"stock", {"STOCK", "FULL", {0, -0.03f, 0.06f}, {}, {
          {"none", {.name = "NONE",
                    .mods = {{"recoil", 1.6}, {"kick", 1.5}, {"mass", -0.6}, {"handling", 1.12},
                             {"shoulder", false}}}},
      }}},
      {"mag", {"TUBE", "6 SHELLS", {0, -0.035f, -0.51f}, {}, {
          {"ext", {.name = "8 SHELLS",
                   .boxes = {{{0.03f, 0.03f, 0.13f}, {0, 0, -0.065f}}},
                   .mods = {{"mag", 2.0}, {"mass", 0.15}},
                   .excludes = {{"barrel", {"short"}}}}},
      }}},
  };
}

// Here the scope is the stock sight, so the red dot has to take the "scope" key out of the record,
// whereas the rifle's scope part sets it. Its mass is negative for the same reason: it replaces
// something instead of adding to it.
GunSlotTable GunParts::_sniper() {
  // The short barrel puts the muzzle slot at -0.3 - 0.45 = -0.75 instead of -0.9. With the
  // suppressor and red dot also fitted, handling becomes 1.08 x 0.92 x 1.15, about 1.14.
  return {
      {"barrel", {"BARREL", "STANDARD", {0, 0.01f, -0.3f}, {}, {
          {"short", {.name = "SHORT",
                     .boxes = {{{0.022f, 0.022f, 0.45f}, {0, 0, -0.225f}}},
                     .moves = {{"muzzle", {0, 0.01f, -0.75f}}},
                     .mods = {{"spread", 1.25}, {"mass", -0.3}, {"handling", 1.08}}}},
      }}},
      {"muzzle", {"MUZZLE", "NONE", {0, 0.01f, -0.9f}, {}, {
          {"brake", {.name = "MUZZLE BRAKE",
                     .boxes = {{{0.036f, 0.036f, 0.07f}, {0, 0, -0.035f}}},
                     .len = 0.07f,
                     .mods = {{"recoil", 0.75}, {"kick", 0.8}, {"mass", 0.2}}}},
          {"supp", {.name = "SUPPRESSOR",
                    .boxes = {{{0.045f, 0.045f, 0.22f}, {0, 0, -0.11f}}},
                    .len = 0.22f,
                    .mods = {{"recoil", 0.9}, {"kick", 0.9}, {"sound", "suppressed"}, {"loud", 0.35},
                             {"handling", 0.92}, {"mass", 0.5}}}},
      }}},
      {"sight", {"SIGHT", "SCOPE 6X", {0, 0.035f, -0.1f}, {}, {
          {"dot", {.name = "RED DOT", .dot = glm::vec2(0.03f, 0.026f),
                   .mods = {PartMod::removed("scope"), {"mass", -0.5}, {"handling", 1.15}}}},
      }}},
      {"mag", {"MAGAZINE", "5 RDS", {0, -0.035f, -0.12f}, {}, {
          {"ext", {.name = "10 RDS",
                   .boxes = {{{0.035f, 0.07f, 0.08f}, {0, -0.035f, 0}}},
                   .mods = {{"mag", 5.0}, {"reload", 1.2}, {"mass", 0.25}}}},
      }}},
  };
}
// clang-format on
