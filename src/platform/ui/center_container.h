#pragma once
#include <string>

#include "platform/ui/container.h"

/// Holds each child at its minimum size in the middle of its rectangle.
class CenterContainer : public Container {
 public:
  explicit CenterContainer(std::string name = "") : Container(std::move(name)) {}

 protected:
  glm::vec2 minimum_size() const override;
  void sort_children() override;
};
