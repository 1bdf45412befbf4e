#include "game/weapons/guns.h"

#include "game/weapons/calibers.h"

WeaponRecord Guns::weapon(int index) {
  if (!is_valid(index)) index = 0;
  const Basics& b = BASICS[size_t(index)];
  WeaponRecord r;
  r.name = NAMES[size_t(index)];
  r.action = b.action;
  r.mag = b.mag;
  r.cal = std::string(b.caliber) == Calibers::NINE_MM.name ? Calibers::NINE_MM : CaliberRecord{};
  r.cal.name = b.caliber;
  r.scope = b.scope;
  return r;
}
