#include "game/touch/touch_controls.h"

TouchControls::TouchControls(ModeHost* host) : Control("TouchControls"), host_(host) {
  set_anchors_preset(Preset::FULL_RECT);
  set_mouse_filter(MouseFilter::IGNORE);
}
