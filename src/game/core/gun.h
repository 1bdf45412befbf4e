#pragma once
#include <array>
#include <optional>
#include <string_view>

#include "game/core/enum_names.h"

/// The catalogue's six guns by id and by display name. An id is the gun index, the position of
/// the gun's row in `Guns::WEAPONS`; the enum is unscoped so that an id is also the plain number
/// that ammo counts, kits, saved builds and peers carry.
struct Gun {
  enum Id : int { PISTOL, RIFLE, SHOTGUN, SNIPER, AK74, M4A1 };
  static constexpr int COUNT = 6;
  /// The display names by gun index: the key of slots, builds, holds and presets.
  static constexpr std::array<std::string_view, COUNT> NAMES{"Pistol", "Rifle", "Shotgun",
                                                             "Sniper", "AK-74", "M4A1"};

  static constexpr std::string_view name_of(Id id) { return enum_name(NAMES, id); }
  /// The gun of a display name, or nothing for a name outside the catalogue.
  static constexpr std::optional<Id> parse(std::string_view name) { return enum_parse<Id>(NAMES, name); }
};
