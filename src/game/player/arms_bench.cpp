#include "game/player/arms_bench.h"

#include "platform/input/input_event.h"

ArmsBench::ArmsBench() : ScreenPanel("ArmPoses", "ARM POSES", nullptr) {
  _restore_pause = true;
  set_input_handling(true);
}

void ArmsBench::open_on(int gun) {
  if (is_open()) return;
  if (gun >= 0) gun_index = gun;
  ScreenPanel::open();
}

void ArmsBench::input(InputEvent& event) {
  if (!is_open() || !event.is_action_pressed("ui_cancel") || event.echo) return;
  event.set_handled();
  close();
}
