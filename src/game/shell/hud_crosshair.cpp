/*
 * Draws the crosshair and the hit marker around the middle of the control, reading three public
 * fields afresh on each draw. The centre is rounded once and handed to both helpers, which do not
 * depend on each other: the marker can flash while the crosshair is hidden. Nothing here fades
 * hit_alpha.
 */
#include "game/shell/hud_crosshair.h"

#include <cmath>

#include "platform/math/math_util.h"
#include "platform/ui/canvas.h"

HudCrosshair::HudCrosshair() : Control("Crosshair") {
  set_mouse_filter(MouseFilter::IGNORE);
}

void HudCrosshair::draw(Canvas& canvas) {
  // Whole pixels, so the 1 px shadow and the 3 px dot stay crisp.
  const glm::vec2 c = glm::floor(size() * 0.5f);
  if (crosshair_visible) _draw_crosshair(canvas, c);
  if (hit_alpha > 0) _draw_hit_marker(canvas, c);
}

void HudCrosshair::_draw_crosshair(Canvas& canvas, glm::vec2 c) const {
  const float half_w = TICK.x * 0.5f;
  // A tick runs from 5 to 5 + 6 = 11 px from the centre.
  const float to = TICK_FROM + TICK.y;
  // Up, down, left, right.
  const Rect2 ticks[4] = {
      {c.x - half_w, c.y - to, TICK.x, TICK.y},
      {c.x - half_w, c.y + TICK_FROM, TICK.x, TICK.y},
      {c.x - to, c.y - half_w, TICK.y, TICK.x},
      {c.x + TICK_FROM, c.y - half_w, TICK.y, TICK.x},
  };
  const glm::vec2 shadow{SHADOW_OFFSET, SHADOW_OFFSET};
  // All shadows go down before any tick, so none can darken a tick.
  for (const Rect2& t : ticks) canvas.rect({t.position + shadow, t.size}, SHADOW);
  for (const Rect2& t : ticks) canvas.rect(t, COLOR);
  const float half_dot = DOT * 0.5f;
  canvas.rect({c.x - half_dot, c.y - half_dot, DOT, DOT}, COLOR);
}

void HudCrosshair::_draw_hit_marker(Canvas& canvas, glm::vec2 c) const {
  glm::vec4 color = hit_killed ? KILL_COLOR : HIT_COLOR;
  color.w *= std::fmin(hit_alpha, 1.0f);
  for (int i = 0; i < 4; ++i) {
    const float a = 0.25f * kPi + kHalfPi * float(i);  // 45, 135, 225, 315 degrees
    const glm::vec2 dir{std::cos(a), std::sin(a)};
    canvas.line(c + dir * STROKE_FROM, c + dir * (STROKE_FROM + STROKE.x), color, STROKE.y);
  }
}
