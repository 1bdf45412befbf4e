#pragma once
#include <string>

#include "game/weapons/calibers.h"

/// One gun as fitted, as the player and the HUD read it: name, action, magazine, calibre, scope.
struct WeaponRecord {
  std::string name;    ///< "Pistol" ...
  std::string action;  ///< "semi", "auto", "pump", "bolt"
  int mag = 0;         ///< magazine size
  CaliberRecord cal;
  /// The gun carries a scope.
  bool scope = false;
};
