#include "game/health/blood.h"

Blood& Blood::get() {
  static Blood blood;
  return blood;
}

void Blood::clear(bool keep_living) {
  ++clears;
  last_keep_living = keep_living;
}
