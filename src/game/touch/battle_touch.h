#pragma once
#include <string_view>

#include "game/touch/touch_item_spec.h"
#include "game/touch/touch_spots.h"

/// The touch controls of the battle's spectator camera on phones. Its layout screen is
/// "battle": the top bar, the side column, the button stack and the stick.
class BattleTouch {
 public:
  static constexpr std::string_view SCREEN = "battle";
  static constexpr float SIDE_W = 190.0f;  ///< px, the side column's width
  static constexpr float PAD = 16.0f;
  static constexpr float BAR_H = 84.0f;
  static constexpr float GAP = 12.0f;
  static constexpr float STICK_R = 130.0f;

  /// The default spot of every item for a usable area and a left margin the stick keeps
  /// clear of, in item order.
  static TouchSpots default_spots(const Rect2& area, float margin = 0.0f);
  /// The seven editable items for a usable area, in item order.
  static TouchItems layout_items(const Rect2& area);
};
