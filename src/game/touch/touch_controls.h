#pragma once
#include <array>
#include <string_view>

#include "game/touch/touch_item_spec.h"
#include "game/touch/touch_spots.h"
#include "platform/ui/control.h"

class ModeHost;

/// The on-screen controls of first-person play on phones, a full-screen layer under the HUD.
/// Its layout screen is "sandbox": the stick, nine round buttons and the top bar.
class TouchControls : public Control {
 public:
  static constexpr std::string_view SCREEN = "sandbox";
  static constexpr float STICK_R = 130.0f;    ///< px, default stick radius
  static constexpr float PAD = 16.0f;         ///< px, the bar's margin from the area's top and right
  static constexpr float BAR_H = 84.0f;       ///< px, height of the bar buttons
  static constexpr float BAR_GAP = 12.0f;     ///< px between bar buttons
  static constexpr float BAR_NARROW = 96.0f;  ///< px, pause and more
  static constexpr float BAR_WIDE = 190.0f;   ///< px, spawn and arsenal

  /// The label of every editable button, by id.
  struct Button {
    std::string_view id;
    std::string_view label;
  };
  static constexpr std::array<Button, 13> BUTTONS = {{
      {"fire", "FIRE"},
      {"aim", "AIM"},
      {"jump", "JUMP"},
      {"crouch", "CROUCH"},
      {"reload", "RELOAD"},
      {"grab", "GRAB"},
      {"grenade", "FRAG"},
      {"kick", "KICK"},
      {"sprint", "RUN"},
      {"arsenal", "ARSENAL"},
      {"spawn", "ZEMRO +"},
      {"more", "MORE"},
      {"pause", "II"},
  }};

  explicit TouchControls(ModeHost* host);

  /// The default spot of every item for a usable area, in item order.
  static TouchSpots default_spots(const Rect2& area);
  /// The fourteen editable items for a usable area, in item order.
  static TouchItems layout_items(const Rect2& area);

  ModeHost* host() const { return host_; }

 private:
  ModeHost* host_;
};
