#include "platform/ui/box_container.h"

#include <cmath>

BoxContainer::BoxContainer(bool vertical, std::string name)
    : Container(std::move(name)), vertical_(vertical) {}

glm::vec2 BoxContainer::minimum_size() const {
  const int ax = vertical_ ? 1 : 0, cross = 1 - ax;
  glm::vec2 total(0);
  const auto& kids = visible_children();
  for (const Control* c : kids) {
    const glm::vec2 m = c->combined_minimum_size();
    total[ax] += m[ax];
    total[cross] = std::max(total[cross], m[cross]);
  }
  if (kids.size() > 1) total[ax] += separation() * float(kids.size() - 1);
  return total;
}

void BoxContainer::sort_children() {
  const int ax = vertical_ ? 1 : 0, cross = 1 - ax;
  entries_.clear();
  for (Control* c : visible_children()) {
    const int flags = vertical_ ? c->v_size_flags() : c->h_size_flags();
    const float min = c->combined_minimum_size()[ax];
    entries_.push_back({c, min, min, (flags & SIZE_EXPAND) != 0});
  }
  if (entries_.empty()) return;
  const float sep = separation();
  const float length = size()[ax];
  float room = length - sep * float(entries_.size() - 1);
  float ratio_sum = 0;
  for (const Entry& e : entries_) {
    if (e.stretching)
      ratio_sum += e.control->stretch_ratio();
    else
      room -= e.min;
  }
  // Share the room; a child whose share is below its minimum keeps the minimum and the
  // others share what is left, until every share fits.
  bool again = ratio_sum > 0;
  while (again) {
    again = false;
    for (Entry& e : entries_) {
      if (!e.stretching) continue;
      const float share = room * e.control->stretch_ratio() / ratio_sum;
      if (share < e.min) {
        e.stretching = false;
        ratio_sum -= e.control->stretch_ratio();
        room -= e.min;
        again = ratio_sum > 0;
        break;
      }
      e.size = share;
    }
  }
  float used = sep * float(entries_.size() - 1);
  bool any_stretch = false;
  for (const Entry& e : entries_) {
    used += e.size;
    any_stretch |= e.stretching;
  }
  float cursor = 0;
  if (!any_stretch && used < length) {
    if (alignment_ == Alignment::CENTER) cursor = std::floor((length - used) * 0.5f);
    if (alignment_ == Alignment::END) cursor = length - used;
  }
  // Edges are rounded, not sizes, so fractional shares never open one-pixel gaps. They are
  // rounded to whole pixels of the window, not of the interface: at a fractional interface
  // scale, interface pixels would land unevenly on the screen and rows of equal height would
  // step down by different amounts.
  const float scale = ui_scale();
  auto snap = [scale](float v) { return std::round(v * scale) / scale; };
  for (const Entry& e : entries_) {
    const float from = snap(cursor), to = snap(cursor + e.size);
    Rect2 r;
    r.position[ax] = from;
    r.size[ax] = to - from;
    r.position[cross] = 0;
    r.size[cross] = size()[cross];
    fit_child_in_rect(e.control, r);
    cursor += e.size + sep;
  }
}
