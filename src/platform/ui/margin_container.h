#pragma once
#include <string>

#include "platform/ui/container.h"

/// Keeps its children inside margins: every child fills the rectangle less the margins
/// ("margin_left", "margin_top", "margin_right", "margin_bottom" constants).
class MarginContainer : public Container {
 public:
  explicit MarginContainer(std::string name = "") : Container(std::move(name)) {}

  void set_margins(float left, float top, float right, float bottom);
  void set_margins(float all) { set_margins(all, all, all, all); }

 protected:
  glm::vec2 minimum_size() const override;
  void sort_children() override;

 private:
  glm::vec4 margins() const;
};
