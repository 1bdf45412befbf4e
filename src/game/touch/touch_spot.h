#pragma once
#include <glm/glm.hpp>

#include "platform/ui/rect2.h"

/// The placed shape of one touch control, in interface units (y grows downwards): a rectangle
/// (bar buttons, the battle's button stack) or a circle given as centre and radius (round
/// buttons, the stick). A default spot and its placed spot have the same form.
struct TouchSpot {
  bool circle = false;
  Rect2 rect;                 ///< the rectangle form
  glm::vec2 centre_at{0.0f};  ///< the circle form's centre
  float radius = 0.0f;        ///< the circle form's radius

  static TouchSpot box(const Rect2& r) { return {false, r, {0, 0}, 0.0f}; }
  static TouchSpot round(glm::vec2 c, float r) { return {true, {}, c, r}; }
  /// The rectangle's centre or the circle's.
  glm::vec2 centre() const { return circle ? centre_at : rect.center(); }
  /// The rectangle, or the square around the circle.
  Rect2 bounds() const {
    return circle ? Rect2(centre_at - glm::vec2(radius), glm::vec2(2.0f * radius)) : rect;
  }
  bool operator==(const TouchSpot& o) const {
    return circle == o.circle && rect.position == o.rect.position && rect.size == o.rect.size &&
           centre_at == o.centre_at && radius == o.radius;
  }
};
