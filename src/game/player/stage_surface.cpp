/*
 * Passes mouse button, motion and wheel events to `on_pointer` and accepts them; with no receiver
 * set, they stay unaccepted.
 */
#include "game/player/stage_surface.h"

#include "platform/input/input_event.h"

void StageSurface::gui_input(InputEvent& event) {
  const bool pointer = event.type == InputEventType::MOUSE_BUTTON ||
                       event.type == InputEventType::MOUSE_MOTION ||
                       event.type == InputEventType::MOUSE_WHEEL;
  if (!pointer || !on_pointer) return;
  on_pointer(event);
  accept_event(event);
}
