#pragma once
#include <cstdint>
#include <glm/glm.hpp>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <set>
#include <string>

/// What a LAN remote plays, as its latest input record said it: read once where the record
/// arrives, so that the player reads plain fields every tick. Entries of the wrong type or not
/// finite are left out, as if the record had not held them.
struct RemoteInput {
  /// The walking vector (x right, y back), at most 1 long; zero when absent.
  glm::vec2 move{0.0f};
  /// Rad; absent: the view keeps its turn.
  std::optional<float> yaw;
  /// Rad, within the player's pitch limit; absent: the view keeps its pitch.
  std::optional<float> pitch;
  /// The actions held down.
  std::set<std::string, std::less<>> held;
  /// Press counters by action; a counter that moves is a tap.
  std::map<std::string, int64_t> taps;
  /// A menu has the remote's pointer: its play input does not count as live.
  bool menu = false;

  /// The record {"mv": [x, y], "yaw", "pitch", "held": {action: bool}, "taps": {action: int},
  /// "menu": bool}; anything not an object reads as an empty record.
  static RemoteInput from_json(const nlohmann::json& record);
};
