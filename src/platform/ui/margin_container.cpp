/*
 * Stores the four margins as constant overrides and reads them back for both halves of layout: the
 * minimum size adds them around the largest child, and sorting gives the visible children one
 * shared inset rectangle.
 */
#include "platform/ui/margin_container.h"

void MarginContainer::set_margins(float left, float top, float right, float bottom) {
  set_constant_override("margin_left", left);
  set_constant_override("margin_top", top);
  set_constant_override("margin_right", right);
  set_constant_override("margin_bottom", bottom);
}

glm::vec4 MarginContainer::margins() const {
  return {constant("margin_left", 0), constant("margin_top", 0), constant("margin_right", 0),
          constant("margin_bottom", 0)};
}

glm::vec2 MarginContainer::minimum_size() const {
  glm::vec2 inner(0);
  for (const Control* c : visible_children()) inner = glm::max(inner, c->combined_minimum_size());
  const glm::vec4 m = margins();
  return inner + glm::vec2(m.x + m.z, m.y + m.w);
}

void MarginContainer::sort_children() {
  const glm::vec4 m = margins();
  // Clamped at zero: margins of 10 and 10 in a 15 px wide control leave width 0, not -5.
  const Rect2 inner({m.x, m.y}, glm::max(size() - glm::vec2(m.x + m.z, m.y + m.w), glm::vec2(0)));
  for (Control* c : visible_children()) fit_child_in_rect(c, inner);
}
