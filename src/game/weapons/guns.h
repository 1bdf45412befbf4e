#pragma once
#include <array>
#include <string>

/// The gun catalogue. For now only the names, indexed by gun index.
class Guns {
 public:
  static constexpr int COUNT = 6;
  static constexpr std::array<const char*, COUNT> NAMES{"Pistol", "Rifle", "Shotgun", "Sniper", "AK-74", "M4A1"};

  static bool is_valid(int index) { return index >= 0 && index < COUNT; }
  /// The gun's name, or "" for an index outside the catalogue.
  static std::string name(int index) { return is_valid(index) ? NAMES[size_t(index)] : ""; }
};
