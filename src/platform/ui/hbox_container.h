#pragma once
#include "platform/ui/box_container.h"

/// A row: children left to right.
class HBoxContainer : public BoxContainer {
 public:
  explicit HBoxContainer(std::string name = "") : BoxContainer(false, std::move(name)) {}
};
