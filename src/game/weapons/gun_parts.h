#pragma once
#include <array>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "game/core/gun.h"
#include "game/core/gun_build.h"
#include "game/weapons/gun_slot_record.h"

/// The catalogue of gun parts (36 over the six guns) and its rules: which slots each gun has,
/// where their parts attach, what each part changes, and which parts do not go together.
/// Constants and class-level functions only.
class GunParts {
 public:
  /// The order in which fitted parts are keyed, listed and applied.
  static constexpr std::array<std::string_view, 5> SLOT_ORDER{"barrel", "muzzle", "sight", "stock", "mag"};
  /// Record values that parts multiply (a value missing from the record counts as 1).
  static constexpr std::array<std::string_view, 6> MULT{"spread", "recoil",   "kick",
                                                        "reload", "handling", "loud"};
  /// Record values that parts add to.
  static constexpr std::array<std::string_view, 2> ADD{"mass", "mag"};
  /// Each gun's slots in slot order, by gun index.
  static const std::array<GunSlotTable, Gun::COUNT> SLOTS;

  /// The gun's slot table, empty for a name without slots.
  static const GunSlotTable& slots(std::string_view wname);
  /// One slot of a gun, null when the gun has no such slot.
  static const GunSlotRecord* slot(std::string_view wname, std::string_view slot);
  /// Every invalid entry of the build, in the build's order; empty when it suits the gun.
  static std::vector<std::string> problems(std::string_view wname, const GunBuild& build);
  /// The shown name of the first fitted part that does not go with putting part `id` into
  /// `slot`; "" when none clashes, for the stock choice "", and for a slot or id the gun lacks.
  static std::string clash(std::string_view wname, const GunBuild& build, std::string_view slot,
                           std::string_view id);
  /// The shown name of a part of a slot, or the slot's stock text for ""; "" for a slot the
  /// gun lacks or an id the slot does not hold.
  static std::string part_name(std::string_view wname, std::string_view slot, std::string_view id);

 private:
  static GunSlotTable _pistol();
  static GunSlotTable _rifle();
  static GunSlotTable _shotgun();
  static GunSlotTable _sniper();
  static GunSlotTable _ak74();
  static GunSlotTable _m4a1();
};
