/*
 * A control that stores one colour and fills its whole rectangle with it when drawn, adding no
 * minimum size of its own.
 */
#pragma once
#include <string>

#include "platform/ui/control.h"

/// A rectangle of one colour (backdrops, tints, bars).
class ColorRect : public Control {
 public:
  explicit ColorRect(glm::vec4 color = glm::vec4(1), std::string name = "")
      : Control(std::move(name)), color_(color) {}

  void set_color(glm::vec4 color) { color_ = color; }
  glm::vec4 rect_color() const { return color_; }
  void draw(Canvas& canvas) override;

 private:
  glm::vec4 color_;
};
