/*
 * Draws a bar with two fills that grow outward from the middle, side 0 to the left and side 1 to
 * the right. Their lengths come from the two scores if these are set, otherwise from one signed
 * value; the centre mark and outline go on last, over the fills.
 */
#include "game/modes/capture_bar.h"

#include <algorithm>

#include "platform/ui/canvas.h"

CaptureBar::CaptureBar() : Control("CaptureBar") {
  set_mouse_filter(MouseFilter::IGNORE);
  set_custom_minimum_size(MIN_SIZE);
}

std::array<Rect2, 2> CaptureBar::fills(glm::vec2 size) const {
  const float half = size.x * 0.5f;
  float red = 0.0f, blue = 0.0f;
  if (scores) {
    red = std::clamp((*scores)[0], 0.0f, 1.0f);
    blue = std::clamp((*scores)[1], 0.0f, 1.0f);
  } else {
    // Only one side can show here: 0.5 on a 200 px bar fills x 50 to 100 and leaves the right half
    // empty.
    const float v = std::clamp(value, -1.0f, 1.0f);
    red = std::max(v, 0.0f);
    blue = std::max(-v, 0.0f);
  }
  return {Rect2(half - half * red, 0, half * red, size.y), Rect2(half, 0, half * blue, size.y)};
}

Rect2 CaptureBar::mark(glm::vec2 size) {
  return {size.x * 0.5f - MARK_W * 0.5f, -MARK_OVER, MARK_W, size.y + 2 * MARK_OVER};
}

void CaptureBar::draw(Canvas& canvas) {
  const glm::vec2 s = size();
  canvas.rect({0, 0, s.x, s.y}, BACK);
  const std::array<Rect2, 2> f = fills(s);
  for (size_t side = 0; side < 2; ++side)
    if (f[side].size.x > 0.0f) canvas.rect(f[side], colors[side]);
  canvas.rect(mark(s), MARK);
  canvas.rect_outline({0, 0, s.x, s.y}, OUTLINE, OUTLINE_W);
}
