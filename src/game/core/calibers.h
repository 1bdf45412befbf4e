#pragma once
#include <optional>
#include <string>

/// One kind of ammunition: what a round carries into a body. Armour and bodies weaken a copy as
/// the round passes them; the constants never change.
struct CaliberRecord {
  /// The name armour looks up what stops it and how much it cracks a plate ("9mm", "5.56" ...).
  std::string name;
  float damage = 0.0f;   ///< health points before the hit part's multiplier
  float impulse = 0.0f;  ///< N s along the ray
  float pen = 0.0f;      ///< metres of body the round can still pass
  float spray = 0.0f;    ///< scales the blood thrown from an exit wound
  float organ = 0.0f;    ///< health each organ on the path loses
  /// Tissue tearing per point of damage; a record without it tears at 0.6 + 0.4 x spray.
  std::optional<float> tear;
};

/// The ammunition constants. Records of guns point at these; whoever needs a weakened round
/// copies one first.
class Calibers {
 public:
  /// The pistol round; the menu backdrop's scripted shots use it too.
  static const CaliberRecord NINE_MM;
  /// Rifle and Sniper.
  static const CaliberRecord RIFLE;
  /// AK-74.
  static const CaliberRecord FIVE_FOUR_FIVE;
  /// M4A1.
  static const CaliberRecord FIVE_FIVE_SIX;
  /// Shotgun, per pellet.
  static const CaliberRecord BUCK;
  /// Frag grenade and C4 fragments.
  static const CaliberRecord SHRAPNEL;
};
