/*
 * Passes pointer and touch events to the owner's callback and marks them accepted; other events,
 * or a missing callback, leave them unaccepted.
 */
#include "game/player/arms_bench_stage.h"

#include "platform/input/input_event.h"

void ArmsBenchStage::gui_input(InputEvent& event) {
  switch (event.type) {
    case InputEventType::MOUSE_BUTTON:
    case InputEventType::MOUSE_MOTION:
    case InputEventType::MOUSE_WHEEL:
    case InputEventType::TOUCH:
    case InputEventType::DRAG:
      break;
    default:
      return;
  }
  if (!on_event) return;
  on_event(event);
  accept_event(event);
}
