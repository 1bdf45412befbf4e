#pragma once
#include <glm/glm.hpp>
#include <memory>

#include "platform/ui/rect2.h"

class Canvas;

/// The look of a control's box: a fill, a border of its own width on each side and the content
/// margins that keep text and children off the edges. Width and margins are given as
/// (left, top, right, bottom). A box with a transparent fill and no border draws nothing but
/// still spaces its content.
class StyleBox {
 public:
  glm::vec4 bg_color{0};
  glm::vec4 border_color{0};
  glm::vec4 border_width{0};    ///< left, top, right, bottom, in px
  glm::vec4 content_margin{0};  ///< left, top, right, bottom, in px

  /// A filled box with content margins.
  static std::shared_ptr<StyleBox> flat(glm::vec4 color, glm::vec4 margins = glm::vec4(0));
  /// A box that draws nothing, with content margins.
  static std::shared_ptr<StyleBox> empty(glm::vec4 margins = glm::vec4(0));

  void draw(Canvas& canvas, const Rect2& rect) const;
  /// The space the margins take: (left + right, top + bottom).
  glm::vec2 minimum_size() const {
    return {content_margin.x + content_margin.z, content_margin.y + content_margin.w};
  }
  /// `rect` less the content margins.
  Rect2 content_rect(const Rect2& rect) const;
  float margin_left() const { return content_margin.x; }
  float margin_top() const { return content_margin.y; }
};
