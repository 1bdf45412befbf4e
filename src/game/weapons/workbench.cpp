/*
 * Sets up the workbench panel to receive input and frame updates from construction.
 */
#include "game/weapons/workbench.h"

Workbench::Workbench(Main* main, bool in_menu)
    : ScreenPanel("Workbench", "WORKBENCH", main), _in_menu(in_menu) {
  set_layer(LAYER);
  _titled = false;
  _over_play = !in_menu;
  set_input_handling(true);
  set_frame_updating(true);
}
