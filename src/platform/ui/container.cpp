/*
 * Gives containers their shared tools: fitting a child into a cell by its size flags, and
 * gathering the visible children to measure and place.
 */
#include "platform/ui/container.h"

#include <cmath>

namespace {
void fit_axis(int flags, float avail_pos, float avail, float min, float& pos, float& size) {
  if (flags & Control::SIZE_FILL) {
    pos = avail_pos;
    size = avail;
    return;
  }
  size = std::min(min, avail);
  if (flags & Control::SIZE_SHRINK_CENTER)
    pos = avail_pos + std::floor((avail - size) * 0.5f);
  else if (flags & Control::SIZE_SHRINK_END)
    pos = avail_pos + avail - size;
  else
    pos = avail_pos;
}
}  // namespace

Container::Container(std::string name) : Control(std::move(name)) {
  set_mouse_filter(MouseFilter::PASS);
}

void Container::fit_child_in_rect(Control* child, const Rect2& rect) {
  const glm::vec2 min = child->combined_minimum_size();
  Rect2 r;
  // The cell is widened to the minimum first, so a child needing 50 px in a 30 px cell overflows
  // instead of shrinking.
  fit_axis(child->h_size_flags(), rect.position.x, std::max(rect.size.x, min.x), min.x, r.position.x,
           r.size.x);
  fit_axis(child->v_size_flags(), rect.position.y, std::max(rect.size.y, min.y), min.y, r.position.y,
           r.size.y);
  child->layout(r);
}

const std::vector<Control*>& Container::visible_children() const {
  // One buffer serves every call, so a new call refills the list an earlier caller still holds.
  kids_.clear();
  for_each_child_control([this](Control* c) {
    if (c->is_visible()) kids_.push_back(c);
  });
  return kids_;
}
