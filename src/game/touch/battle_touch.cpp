#include "game/touch/battle_touch.h"

#include <algorithm>

TouchSpots BattleTouch::default_spots(const Rect2& area, float margin) {
  const float L = area.position.x, T = area.position.y, R = area.end().x, B = area.end().y;
  const float C = area.center().y;
  const float col = R - PAD - SIDE_W;
  const float stack_h = 5.0f * BAR_H + 4.0f * GAP;
  return {
      {"pause", TouchSpot::box({{R - 112, T + PAD}, {96, BAR_H}})},
      {"slowmo", TouchSpot::box({{R - 314, T + PAD}, {SIDE_W, BAR_H}})},
      {"xray", TouchSpot::box({{R - 516, T + PAD}, {SIDE_W, BAR_H}})},
      {"up", TouchSpot::box({{col, C - 150}, {SIDE_W, BAR_H}})},
      {"down", TouchSpot::box({{col, C - 54}, {SIDE_W, BAR_H}})},
      {"stack", TouchSpot::box({{col, B - PAD - stack_h}, {SIDE_W, stack_h}})},
      {"stick", TouchSpot::round({std::max(L, margin) + 260, B - 230}, STICK_R)},
  };
}

TouchItems BattleTouch::layout_items(const Rect2& area) {
  static constexpr std::pair<std::string_view, std::string_view> LABELS[] = {
      {"pause", "II"},  {"slowmo", "SLOW-MO"}, {"xray", "X-RAY"}, {"up", "UP"},
      {"down", "DOWN"}, {"stack", "CAMERA"},   {"stick", "MOVE"}};
  TouchItems out;
  for (auto& [id, spot] : default_spots(area, 0.0f)) {
    TouchItemSpec spec;
    spec.spot = spot;
    spec.keep = id == "pause" || id == "stick" || id == "stack";
    for (const auto& [key, label] : LABELS)
      if (key == id) spec.label = label;
    if (id == "stack") spec.slots = {"END BATTLE", "FREE CAM", "PREV", "NEXT / UNDO"};
    out.emplace_back(id, std::move(spec));
  }
  return out;
}
