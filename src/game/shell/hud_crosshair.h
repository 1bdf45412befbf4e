#pragma once
#include <glm/glm.hpp>

#include "platform/ui/control.h"

/// The crosshair and the hit marker, drawn around the centre of the control (the HUD stretches
/// it over the screen). The crosshair is a dot and four ticks, each with a dark shadow so it
/// reads on bright walls; the hit marker is four diagonal strokes that flash after a hit.
class HudCrosshair : public Control {
 public:
  static constexpr glm::vec4 COLOR{1, 1, 1, 0.9f};
  static constexpr glm::vec4 SHADOW{0, 0, 0, 0.55f};
  static constexpr glm::vec4 HIT_COLOR{1, 1, 1, 1};
  static constexpr glm::vec4 KILL_COLOR{1, 0.25f, 0.2f, 1};
  static constexpr float DOT = 3;         ///< px square
  static constexpr glm::vec2 TICK{2, 6};  ///< px, across and along
  static constexpr float TICK_FROM = 5;   ///< px from the centre to a tick's inner end
  static constexpr float SHADOW_OFFSET = 1;
  static constexpr glm::vec2 STROKE{9, 2};  ///< px, length and width of a hit-marker stroke
  static constexpr float STROKE_FROM = 7;   ///< px from the centre to a stroke's inner end

  HudCrosshair();

  /// The dot and ticks (hidden while scoped or aiming down the sights).
  bool crosshair_visible = true;
  /// Hit-marker opacity, 0 (invisible) to 1.
  float hit_alpha = 0;
  /// The last hit killed: the marker is red.
  bool hit_killed = false;

  void draw(Canvas& canvas) override;

 private:
  void _draw_crosshair(Canvas& canvas, glm::vec2 c) const;
  void _draw_hit_marker(Canvas& canvas, glm::vec2 c) const;
};
