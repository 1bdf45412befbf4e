/*
 * Sets up the screen with input and frame updates on, outside the menu over play.
 */
#include "game/player/workbench.h"

Workbench::Workbench(PlayerHost* host, bool in_menu)
    : PlayerScreen("Workbench", "WORKBENCH", host), _in_menu(in_menu) {
  set_layer(LAYER);
  _titled = false;
  _over_play = !in_menu;
  set_input_handling(true);
  set_frame_updating(true);
}
