#pragma once
#include "platform/ui/box_container.h"

/// A column: children top to bottom.
class VBoxContainer : public BoxContainer {
 public:
  explicit VBoxContainer(std::string name = "") : BoxContainer(true, std::move(name)) {}
};
