#include "game/shell/hud_scope.h"

#include <algorithm>
#include <cmath>

#include "platform/math/math_util.h"
#include "platform/ui/canvas.h"

HudScope::HudScope() : Control("Scope") {
  set_mouse_filter(MouseFilter::IGNORE);
}

void HudScope::draw(Canvas& canvas) {
  const glm::vec2 s = size();
  const glm::vec2 c = s * 0.5f;
  const float r = RADIUS * std::min(s.x, s.y);
  // The dark outside is one thick ring from the circle out past the corners: one stroke has
  // no seams, where pieces meeting at the edges would show their antialiased borders.
  const float outer = glm::length(c) + 2;
  canvas.arc(c, (r + outer) * 0.5f, 0, kTau, BLACK, outer - r);
  canvas.arc(c, RING_AT * r, 0, kTau, RING, RING_WIDTH);

  const float post_in = POST_END * r;
  const float half_post = POST_WIDTH * 0.5f;
  canvas.rect({c.x - r, c.y - half_post, r - post_in, POST_WIDTH}, BLACK);        // left
  canvas.rect({c.x + post_in, c.y - half_post, r - post_in, POST_WIDTH}, BLACK);  // right
  canvas.rect({c.x - half_post, c.y + post_in, POST_WIDTH, r - post_in}, BLACK);  // bottom

  const float half_line = LINE_WIDTH * 0.5f;
  canvas.rect({c.x - post_in, c.y - half_line, 2 * post_in, LINE_WIDTH}, BLACK);
  canvas.rect({c.x - half_line, c.y - r, LINE_WIDTH, r + post_in}, BLACK);
  for (float m : MARKS)
    canvas.rect({c.x - MARK_WIDTH * 0.5f, c.y + m * r - MARK_THICK * 0.5f, MARK_WIDTH, MARK_THICK}, BLACK);
}
