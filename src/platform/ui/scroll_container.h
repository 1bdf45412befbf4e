#pragma once
#include <string>

#include "platform/ui/container.h"

/// A window onto one larger child, scrolled by the wheel or by dragging the bar, clipped to
/// its rectangle. With `follow_focus` it scrolls a control that takes keyboard focus into
/// view, so keyboard navigation through a long panel never loses sight of the highlight.
class ScrollContainer : public Container {
 public:
  static constexpr float SCROLLBAR_WIDTH = 8;
  /// Pixels scrolled per wheel step.
  static constexpr float WHEEL_STEP = 48;

  explicit ScrollContainer(std::string name = "");

  void set_horizontal_enabled(bool on) { h_enabled_ = on; }
  void set_vertical_enabled(bool on) { v_enabled_ = on; }
  glm::vec2 scroll() const { return scroll_; }
  /// Scrolls to `offset` (clamped to the content) and places the child at once.
  void set_scroll(glm::vec2 offset);
  /// How far the content can scroll on each axis.
  glm::vec2 max_scroll() const { return max_scroll_; }
  /// Scrolls the least needed to show `control` (a descendant) whole.
  void ensure_control_visible(const Control* control);
  bool follow_focus = true;

  void gui_input(InputEvent& event) override;
  void draw(Canvas& canvas) override;

 protected:
  glm::vec2 minimum_size() const override;
  void sort_children() override;
  void descendant_focused(Control* control) override;

 private:
  /// The vertical bar's handle in local coordinates (zero size when no bar is shown).
  Rect2 bar_handle() const;

  bool h_enabled_ = false;
  bool v_enabled_ = true;
  glm::vec2 scroll_{0};
  glm::vec2 max_scroll_{0};
  glm::vec2 content_size_{0};
  bool bar_shown_ = false;
  bool dragging_ = false;
  float drag_grab_ = 0;  ///< pointer offset from the handle's top while dragging
};
