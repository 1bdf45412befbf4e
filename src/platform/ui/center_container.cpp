/*
 * Centres every visible child at its own minimum size, so several children overlap.
 */
#include "platform/ui/center_container.h"

#include <cmath>

glm::vec2 CenterContainer::minimum_size() const {
  glm::vec2 m(0);
  for (const Control* c : visible_children()) m = glm::max(m, c->combined_minimum_size());
  return m;
}

void CenterContainer::sort_children() {
  for (Control* c : visible_children()) {
    const glm::vec2 min = c->combined_minimum_size();
    // Floored to whole pixels: 101 wide with minimum 50 starts at 25.
    c->layout({glm::floor((size() - min) * 0.5f), min});
  }
}
