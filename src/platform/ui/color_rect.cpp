/*
 * Fills the control's local rectangle, from its origin, with one colour.
 */
#include "platform/ui/color_rect.h"

#include "platform/ui/canvas.h"

void ColorRect::draw(Canvas& canvas) {
  canvas.rect({{0, 0}, size()}, color_);
}
