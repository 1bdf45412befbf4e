#include "game/touch/touch_controls.h"

#include <algorithm>

TouchControls::TouchControls(ModeHost* host) : Control("TouchControls"), host_(host) {
  set_anchors_preset(Preset::FULL_RECT);
  set_mouse_filter(MouseFilter::IGNORE);
}

TouchSpots TouchControls::default_spots(const Rect2& area) {
  const float L = area.position.x, T = area.position.y, R = area.end().x, B = area.end().y;
  TouchSpots out = {
      {"stick", TouchSpot::round({L + 260, B - 230}, STICK_R)},
      {"fire", TouchSpot::round({R - 250, B - 250}, 105)},
      {"jump", TouchSpot::round({R - 85, B - 330}, 65)},
      {"crouch", TouchSpot::round({R - 85, B - 120}, 65)},
      {"reload", TouchSpot::round({R - 270, B - 75}, 58)},
      {"aim", TouchSpot::round({R - 450, B - 260}, 68)},
      {"grab", TouchSpot::round({R - 440, B - 90}, 55)},
      {"grenade", TouchSpot::round({R - 420, B - 440}, 55)},
      {"kick", TouchSpot::round({R - 250, B - 460}, 55)},
      {"sprint", TouchSpot::round({L + 150, B - 470}, 60)},
  };
  // The bar: from PAD inside the right edge going left, each its width and a gap.
  float right = R - PAD;
  for (const auto& [id, w] :
       {std::pair{"pause", BAR_NARROW}, {"more", BAR_NARROW}, {"spawn", BAR_WIDE}, {"arsenal", BAR_WIDE}}) {
    out.emplace_back(id, TouchSpot::box({{right - w, T + PAD}, {w, BAR_H}}));
    right -= w + BAR_GAP;
  }
  return out;
}

TouchItems TouchControls::layout_items(const Rect2& area) {
  TouchItems out;
  for (auto& [id, spot] : default_spots(area)) {
    TouchItemSpec spec;
    spec.spot = spot;
    spec.keep = id == "stick" || id == "pause";
    const auto b = std::find_if(BUTTONS.begin(), BUTTONS.end(), [&](const Button& k) { return k.id == id; });
    spec.label = id == "stick" ? "MOVE" : b != BUTTONS.end() ? std::string(b->label) : id;
    out.emplace_back(id, std::move(spec));
  }
  return out;
}
