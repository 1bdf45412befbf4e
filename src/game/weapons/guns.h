#pragma once
#include <array>
#include <string>

#include "game/weapons/weapon_record.h"

/// The gun catalogue, indexed by gun index: each gun's name and the record the HUD shows of it
/// as it comes.
class Guns {
 public:
  static constexpr int COUNT = 6;
  static constexpr std::array<const char*, COUNT> NAMES{"Pistol", "Rifle", "Shotgun",
                                                        "Sniper", "AK-74", "M4A1"};

  /// Per gun: its action, magazine size, calibre name and whether it carries a scope.
  struct Basics {
    const char* action;
    int mag;
    const char* caliber;
    bool scope;
  };
  // clang-format off
  static constexpr std::array<Basics, COUNT> BASICS{{
      {"semi", 12, "9mm",  false},
      {"semi", 10, "7.62", false},
      {"pump", 6,  "12ga", false},
      {"bolt", 5,  "7.62", true},
      {"auto", 30, "5.45", false},
      {"auto", 30, "5.56", false},
  }};
  // clang-format on

  static bool is_valid(int index) { return index >= 0 && index < COUNT; }
  /// The gun's name, or "" for an index outside the catalogue.
  static std::string name(int index) { return is_valid(index) ? NAMES[size_t(index)] : ""; }
  /// The gun as it comes; an index outside the catalogue gives the pistol.
  static WeaponRecord weapon(int index);
};
