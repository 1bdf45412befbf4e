/*
 * Keeps a scroll offset and places the children shifted by its negative. Sorting derives the bar's
 * visibility, the content size and the scroll range together, and the wheel, bar drags and focus
 * changes all move the offset through set_scroll(), which sorts again at once. The handle's
 * geometry is computed from that same state for both drawing and dragging.
 */
#include "platform/ui/scroll_container.h"

#include <cmath>

#include "platform/input/input_event.h"
#include "platform/ui/canvas.h"

namespace {
constexpr glm::vec4 TRACK_COLOR{1, 1, 1, 0.06f};
constexpr glm::vec4 HANDLE_COLOR{1, 1, 1, 0.35f};
constexpr float MIN_HANDLE = 16;
}  // namespace

ScrollContainer::ScrollContainer(std::string name) : Container(std::move(name)) {
  // UiRoot also uses this flag in hit testing, so content scrolled out of view takes no pointer
  // events.
  set_clip_contents(true);
}

glm::vec2 ScrollContainer::minimum_size() const {
  glm::vec2 inner(0);
  for (const Control* c : visible_children()) inner = glm::max(inner, c->combined_minimum_size());
  // A scrolled axis needs nothing: that is the point of scrolling.
  return {h_enabled_ ? 0.0f : inner.x, v_enabled_ ? 0.0f : inner.y};
}

void ScrollContainer::sort_children() {
  const auto& kids = visible_children();
  // The first visible child alone sets the content size; any others get the same rectangle.
  Control* child = kids.empty() ? nullptr : kids.front();
  const glm::vec2 min = child ? child->combined_minimum_size() : glm::vec2(0);
  // Decided before the view size, because a shown bar narrows the width left for the content.
  bar_shown_ = v_enabled_ && min.y > size().y;
  const glm::vec2 view(std::max(size().x - (bar_shown_ ? SCROLLBAR_WIDTH : 0.0f), 0.0f), size().y);
  content_size_ = {h_enabled_ ? std::max(min.x, view.x) : view.x,
                   v_enabled_ ? std::max(min.y, view.y) : view.y};
  max_scroll_ = glm::max(content_size_ - view, glm::vec2(0));
  // Pulls the offset back when the content has shrunk or the view has grown.
  scroll_ = glm::clamp(scroll_, glm::vec2(0), max_scroll_);
  // Children land on whole pixels while scroll_ keeps its fraction, so small moves still add up.
  for (Control* c : kids) c->layout({-glm::round(scroll_), content_size_});
}

void ScrollContainer::set_scroll(glm::vec2 offset) {
  scroll_ = offset;
  sort_children();
}

void ScrollContainer::ensure_control_visible(const Control* control) {
  if (!control || !is_ancestor_of(control)) return;
  const glm::vec2 view(size().x - (bar_shown_ ? SCROLLBAR_WIDTH : 0.0f), size().y);
  const glm::vec2 top = control->global_position() - global_position();
  const glm::vec2 bottom = top + control->size();
  glm::vec2 s = scroll_;
  for (int ax = 0; ax < 2; ++ax) {
    if (bottom[ax] > view[ax]) s[ax] += bottom[ax] - view[ax];
    // Checked after the bottom edge, so the top wins for a control taller than the view: spanning
    // 20 to 160 in a view of 100, it gets +60, then -40, and ends with its top at 0.
    if (top[ax] - (s[ax] - scroll_[ax]) < 0) s[ax] += top[ax] - (s[ax] - scroll_[ax]);
  }
  if (s != scroll_) set_scroll(s);
}

void ScrollContainer::descendant_focused(Control* control) {
  if (follow_focus) ensure_control_visible(control);
}

Rect2 ScrollContainer::bar_handle() const {
  if (!bar_shown_ || content_size_.y <= 0) return {};
  const float track = size().y;
  // The handle takes the visible share of the track: a 200 px view of 800 px content gives 50. At
  // scroll 300 of 600 it sits at 150 * 0.5 = 75.
  const float h = std::max(MIN_HANDLE, track * size().y / content_size_.y);
  const float y = max_scroll_.y > 0 ? (track - h) * scroll_.y / max_scroll_.y : 0;
  return {{size().x - SCROLLBAR_WIDTH, y}, {SCROLLBAR_WIDTH, h}};
}

void ScrollContainer::gui_input(InputEvent& event) {
  if (event.type == InputEventType::MOUSE_WHEEL) {
    const glm::vec2 before = scroll_;
    // Without a vertical bar to move, the wheel scrolls sideways.
    if (v_enabled_ && max_scroll_.y > 0)
      set_scroll(scroll_ - glm::vec2(0, event.wheel.y * WHEEL_STEP));
    else if (h_enabled_)
      set_scroll(scroll_ - glm::vec2((event.wheel.y + event.wheel.x) * WHEEL_STEP, 0));
    // At the end of the range nothing moves and the event stays unaccepted, so an enclosing scroll
    // area can take the wheel.
    if (scroll_ != before) accept_event(event);
    return;
  }
  const glm::vec2 p = local_pointer(event);
  if (event.type == InputEventType::MOUSE_BUTTON && event.button == 1) {
    if (event.pressed && bar_shown_ && p.x >= size().x - SCROLLBAR_WIDTH) {
      const Rect2 h = bar_handle();
      // A press beside the handle jumps it there, centred on the pointer.
      drag_grab_ = h.contains(p) ? p.y - h.position.y : h.size.y * 0.5f;
      dragging_ = true;
      accept_event(event);
    } else if (!event.pressed && dragging_) {
      dragging_ = false;
      accept_event(event);
    }
    // A press that starts a drag goes on to the code below, so a jump happens on the press itself.
    if (!dragging_) return;
  }
  if (dragging_ &&
      (event.type == InputEventType::MOUSE_MOTION || event.type == InputEventType::MOUSE_BUTTON)) {
    const Rect2 h = bar_handle();
    const float free = size().y - h.size.y;
    // Inverts bar_handle(): pointer 95 with grab 20, 150 px free and a range of 600 gives 300.
    // Dragging past either end is clamped by set_scroll().
    if (free > 0) set_scroll({scroll_.x, (p.y - drag_grab_) / free * max_scroll_.y});
    accept_event(event);
  }
}

void ScrollContainer::draw(Canvas& canvas) {
  if (!bar_shown_) return;
  canvas.rect({{size().x - SCROLLBAR_WIDTH, 0}, {SCROLLBAR_WIDTH, size().y}}, TRACK_COLOR);
  canvas.rect(bar_handle(), HANDLE_COLOR);
}
