#pragma once
#include <functional>

#include "platform/ui/control.h"

/// The free part of a 3D stage under an interface: takes the pointer wherever nothing lies
/// above it and hands every pointer event to its owner; draws what `custom_draw` draws.
class StageSurface : public Control {
 public:
  explicit StageSurface(std::string name = "") : Control(std::move(name)) {}

  /// Receives the pointer events that reach the surface.
  std::function<void(InputEvent&)> on_pointer;

  void gui_input(InputEvent& event) override;
};
