/*
 * Changes the head and shirt in a copy of the blade fighter's outfit, sets that, and tags id 7 as
 * "Pumpkin #07".
 */
#include "game/modes/pumpkin_zemro.h"

#include <cstdio>

PumpkinZemro::PumpkinZemro() {
  set_name("PumpkinZemro");
  Outfit o = outfit();
  o.pumpkin = true;
  o.shirt_override = SHIRT;
  set_outfit(o);
}

void PumpkinZemro::append_tag(std::string& out) const {
  char buf[32];
  std::snprintf(buf, sizeof buf, "Pumpkin #%02d", specimen_id());
  out += buf;
}
