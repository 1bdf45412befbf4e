#include "game/lan/lan_input_frame.h"

#include <cmath>
#include <string>

#include "game/player/player.h"
#include "platform/input/action_map.h"

namespace {

/// The walk from the four move actions, at most 1 long; zero when not a number.
glm::vec2 walk(const ActionMap& a) {
  const glm::vec2 v{a.strength("move_right") - a.strength("move_left"),
                    a.strength("move_back") - a.strength("move_forward")};
  const float len = glm::length(v);
  if (!std::isfinite(len)) return glm::vec2(0.0f);
  return len > 1.0f ? v / len : v;
}

}  // namespace

nlohmann::json LanInputFrame::Entries::to_json() const {
  nlohmann::json f = nlohmann::json::array({move.x, move.y, yaw, pitch, held});
  for (int64_t n : taps) f.push_back(n);
  f.push_back(menu);
  return f;
}

LanInputFrame::Entries LanInputFrame::next(Player& player, const ActionMap& actions) {
  Entries e;
  const bool live = player.is_mouse_captured() && !player.inputs_blocked();
  if (!player.inputs_blocked()) e.move = walk(actions);
  // The click that only took the pointer must not fire: "fire" counts for nothing until it is
  // let go.
  const bool skip_fire = player.skips_fire(actions.is_pressed("fire"));
  for (size_t bit = 0; bit < HELD.size(); ++bit) {
    const std::string action = HELD[bit];
    if (!live || (skip_fire && action == "fire")) continue;
    if (actions.is_pressed(action)) e.held |= 1u << bit;
  }
  if (live && !player.dead()) {
    for (size_t i = 0; i < TAPS.size(); ++i) {
      const std::string action = TAPS[i];
      if (skip_fire && action == "fire") continue;
      if (actions.is_just_pressed(action)) ++_counters[i];
    }
  }
  e.yaw = player.yaw();
  e.pitch = player.pitch();
  e.taps = _counters;
  e.menu = !live;
  return e;
}
