#pragma once
#include <string>
#include <vector>

#include "platform/ui/control.h"

/// A control that places its children itself (ignoring their anchors). Lets the pointer
/// through to its parent by default, so a layout box never swallows clicks.
class Container : public Control {
 public:
  explicit Container(std::string name = "");

  /// Places `child` inside `rect` following its size flags: filling the rectangle, or at its
  /// minimum size at the start, centre or end.
  static void fit_child_in_rect(Control* child, const Rect2& rect);

 protected:
  /// Visible child controls, gathered into a buffer kept by the container.
  const std::vector<Control*>& visible_children() const;

 private:
  mutable std::vector<Control*> kids_;
};
