/*
 * Closes the open screen on a non-repeated "arsenal" press and leaves other events unhandled here.
 */
#include "game/weapons/arsenal.h"

#include "platform/input/input_event.h"

Arsenal::Arsenal(Main* main) : ScreenPanel("Arsenal", "ARSENAL", main) {
  set_input_handling(true);
}

void Arsenal::input(InputEvent& event) {
  if (!is_open() || !event.is_action_pressed("arsenal") || event.echo) return;
  event.set_handled();
  close();
}
