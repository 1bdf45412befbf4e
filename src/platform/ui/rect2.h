#pragma once
#include <algorithm>
#include <glm/glm.hpp>

/// An axis-aligned rectangle in interface pixels: top-left corner and size (+y down).
struct Rect2 {
  glm::vec2 position{0};
  glm::vec2 size{0};

  Rect2() = default;
  Rect2(glm::vec2 pos, glm::vec2 sz) : position(pos), size(sz) {}
  Rect2(float x, float y, float w, float h) : position(x, y), size(w, h) {}

  glm::vec2 end() const { return position + size; }
  glm::vec2 center() const { return position + size * 0.5f; }
  /// Half-open: the right and bottom edges belong to the neighbour.
  bool contains(glm::vec2 p) const {
    return p.x >= position.x && p.y >= position.y && p.x < position.x + size.x && p.y < position.y + size.y;
  }
  /// The overlap of two rectangles (zero size when they do not meet).
  Rect2 intersection(const Rect2& o) const {
    const glm::vec2 a = glm::max(position, o.position);
    const glm::vec2 b = glm::min(end(), o.end());
    return {a, glm::max(b - a, glm::vec2(0))};
  }
  bool intersects(const Rect2& o) const {
    return position.x < o.end().x && o.position.x < end().x && position.y < o.end().y &&
           o.position.y < end().y;
  }
  /// Grown on every side by `by` (shrunk when negative).
  Rect2 grown(float by) const { return {position - by, glm::max(size + 2 * by, glm::vec2(0))}; }
  bool operator==(const Rect2&) const = default;
};
