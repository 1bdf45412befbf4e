#include "game/modes/battle.h"

#include "game/player/player.h"
#include "game/shell/hud.h"
#include "game/shell/main.h"

void Battle::set_paused(bool on) {
  paused = on;
  if (!playing || !main_) return;
  if (main_->hud) main_->hud->set_visible(!on);
  if (main_->player) on ? main_->player->release_mouse() : main_->player->capture_mouse();
}

void Battle::_release_control() {
  if (!playing) return;
  playing = false;
}
