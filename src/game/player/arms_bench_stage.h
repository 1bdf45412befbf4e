#pragma once
#include <functional>

#include "platform/ui/control.h"

/// The pose screen's stage surface: takes every pointer and touch event that reaches it where
/// no panel lies above it and hands it to its owner; draws what `custom_draw` draws (the
/// handles and the gizmo).
class ArmsBenchStage : public Control {
 public:
  explicit ArmsBenchStage(std::string name = "") : Control(std::move(name)) {}

  /// Receives the mouse, wheel, touch and finger-drag events of the surface.
  std::function<void(InputEvent&)> on_event;

  void gui_input(InputEvent& event) override;
};
