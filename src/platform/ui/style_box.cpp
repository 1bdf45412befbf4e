#include "platform/ui/style_box.h"

#include "platform/ui/canvas.h"

std::shared_ptr<StyleBox> StyleBox::flat(glm::vec4 color, glm::vec4 margins) {
  auto s = std::make_shared<StyleBox>();
  s->bg_color = color;
  s->content_margin = margins;
  return s;
}

std::shared_ptr<StyleBox> StyleBox::empty(glm::vec4 margins) {
  return flat(glm::vec4(0), margins);
}

void StyleBox::draw(Canvas& canvas, const Rect2& rect) const {
  if (bg_color.w > 0) canvas.rect(rect, bg_color);
  if (border_color.w <= 0) return;
  const float l = border_width.x, t = border_width.y, r = border_width.z, b = border_width.w;
  const glm::vec2 p = rect.position, s = rect.size;
  // The side borders run the full height; top and bottom fill in between, so corners are not
  // drawn twice (which would show with a translucent border).
  if (l > 0) canvas.rect({p, {l, s.y}}, border_color);
  if (r > 0) canvas.rect({{p.x + s.x - r, p.y}, {r, s.y}}, border_color);
  if (t > 0) canvas.rect({{p.x + l, p.y}, {s.x - l - r, t}}, border_color);
  if (b > 0) canvas.rect({{p.x + l, p.y + s.y - b}, {s.x - l - r, b}}, border_color);
}

Rect2 StyleBox::content_rect(const Rect2& rect) const {
  const glm::vec2 pos = rect.position + glm::vec2(content_margin.x, content_margin.y);
  return {pos, glm::max(rect.size - minimum_size(), glm::vec2(0))};
}
