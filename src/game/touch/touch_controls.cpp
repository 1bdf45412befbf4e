#include "game/touch/touch_controls.h"

TouchControls::TouchControls(Main* main) : Control("TouchControls"), main_(main) {
  set_anchors_preset(Preset::FULL_RECT);
  set_mouse_filter(MouseFilter::IGNORE);
}
