/*
 * Resolves the "panel" style box, or a built-in default, and uses that one style for drawing, for
 * the minimum size and for placing children, so the three agree.
 */
#include "platform/ui/panel_container.h"

#include "platform/ui/style_box.h"

namespace {
// A dark translucent box with a thin light border and 8 px of room inside.
const StyleBox& default_panel() {
  // Built on first use and shared by the panels without a style; being static, it can be returned
  // by reference.
  static const StyleBox box = [] {
    StyleBox b;
    b.bg_color = {0.05f, 0.05f, 0.06f, 0.75f};
    b.border_color = {1, 1, 1, 0.15f};
    b.border_width = glm::vec4(1);
    b.content_margin = glm::vec4(8);
    return b;
  }();
  return box;
}
}  // namespace

PanelContainer::PanelContainer(std::string name) : Container(std::move(name)) {
  set_mouse_filter(MouseFilter::STOP);
}

void PanelContainer::set_panel_style(std::shared_ptr<StyleBox> style) {
  set_stylebox_override("panel", std::move(style));
}

const StyleBox& PanelContainer::panel_style() const {
  const StyleBox* s = stylebox("panel");
  return s ? *s : default_panel();
}

void PanelContainer::draw(Canvas& canvas) {
  panel_style().draw(canvas, {{0, 0}, size()});
}

glm::vec2 PanelContainer::minimum_size() const {
  glm::vec2 inner(0);
  for (const Control* c : visible_children()) inner = glm::max(inner, c->combined_minimum_size());
  // The style adds its content margins, not its border width: with the default, a 100x20 child
  // needs 116x36.
  return inner + panel_style().minimum_size();
}

void PanelContainer::sort_children() {
  const Rect2 inner = panel_style().content_rect({{0, 0}, size()});
  for (Control* c : visible_children()) fit_child_in_rect(c, inner);
}
