#include "game/weapons/workbench.h"

#include "game/player/player.h"
#include "platform/input/input_event.h"

Workbench::Workbench(Main* main, bool in_menu) : ScreenPanel("Workbench", "WORKBENCH", main) {
  _over_play = !in_menu;
  if (in_menu) set_input_handling(true);
}

void Workbench::open_on(int gun, bool over_arsenal) {
  (void)over_arsenal;
  if (is_open()) return;
  builds = Player::builds;
  _base = builds;
  ScreenPanel::open();
  show_tab(gun >= 0 ? gun : (_player() ? _player()->current : 0));
}

void Workbench::input(InputEvent& event) {
  if (_over_play || !is_open() || !event.is_action_pressed("ui_cancel") || event.echo) return;
  event.set_handled();
  // Typing a preset's name: the cancel action only leaves the field.
  if (!_leave_name_field()) cancel();
}
