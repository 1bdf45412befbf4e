#pragma once
#include <array>
#include <glm/glm.hpp>
#include <optional>

#include "platform/ui/control.h"
#include "platform/ui/rect2.h"

/// The battle's capture bar: who holds the point (or, in a deathmatch, both sides' shares of
/// the winning score) as a fill from the middle, red leftward and blue rightward, with a white
/// mark across the middle. It ignores the mouse and draws itself every frame.
class CaptureBar : public Control {
 public:
  /// px: the least size of the bar.
  static constexpr glm::vec2 MIN_SIZE{660, 16};
  static constexpr glm::vec4 BACK{0, 0, 0, 0.55f};
  /// px: the middle mark's width, and how far it reaches above and below the bar.
  static constexpr float MARK_W = 3, MARK_OVER = 3;
  static constexpr glm::vec4 MARK{1, 1, 1, 1};
  static constexpr glm::vec4 OUTLINE{1, 1, 1, 0.5f};
  static constexpr float OUTLINE_W = 1;

  CaptureBar();

  /// -1..1: who holds the point, positive for RED.
  float value = 0.0f;
  /// In a deathmatch: [red share, blue share] of the winning score, each 0..1.
  std::optional<std::array<float, 2>> scores;
  /// [red colour, blue colour]: the two sides' interface colours.
  std::array<glm::vec4, 2> colors{glm::vec4(1, 0, 0, 1), glm::vec4(0, 0, 1, 1)};

  /// The red and the blue fill for a bar of `size` (an empty rectangle where a side has none).
  std::array<Rect2, 2> fills(glm::vec2 size) const;
  /// The middle mark for a bar of `size`.
  static Rect2 mark(glm::vec2 size);

  void draw(Canvas& canvas) override;
};
