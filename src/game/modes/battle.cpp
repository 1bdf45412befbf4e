#include "game/modes/battle.h"

#include "game/modes/mode_host.h"

void Battle::set_paused(bool on) {
  paused = on;
  if (!playing || !host_) return;
  host_->show_hud(!on);
  host_->capture_pointer(!on);
}

void Battle::_release_control() {
  if (!playing) return;
  playing = false;
}
