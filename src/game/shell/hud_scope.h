#pragma once
#include <glm/glm.hpp>

#include "platform/ui/control.h"

/// The sniper scope overlay over the whole control: black outside a circle around the centre,
/// a grey ring at the rim, three posts from the rim inwards, thin cross lines and three
/// range marks below the centre. Sizes follow the shorter side, so any window shape works.
class HudScope : public Control {
 public:
  /// Radius of the view circle as a share of the shorter side.
  static constexpr float RADIUS = 0.46f;
  static constexpr glm::vec4 BLACK{0, 0, 0, 1};
  static constexpr glm::vec4 RING{0.15f, 0.15f, 0.15f, 0.6f};
  static constexpr float RING_WIDTH = 6;
  static constexpr float RING_AT = 0.985f;  ///< of the radius
  static constexpr float POST_WIDTH = 4;
  static constexpr float POST_END = 0.35f;  ///< of the radius from the centre
  static constexpr float LINE_WIDTH = 1.2f;
  static constexpr float MARK_WIDTH = 12;
  static constexpr float MARK_THICK = 1;
  static constexpr float MARKS[3] = {0.08f, 0.16f, 0.24f};  ///< of the radius below the centre

  HudScope();

  void draw(Canvas& canvas) override;
};
