#pragma once
#include <array>
#include <cstdint>
#include <glm/glm.hpp>
#include <nlohmann/json.hpp>

class ActionMap;
class Player;

/// What a client sends its host every physics tick: fourteen entries, the walking vector (x
/// right, y back), the view's yaw and pitch (rad), the held bits, the eight running tap
/// counters and the menu flag. Input is live while the own player holds the pointer and no
/// menu blocks it; the walk goes out also while the pointer is free, but not while a menu has
/// the input. The counters only ever grow, so a frame that is lost loses no tap: the next one
/// that arrives carries the change.
class LanInputFrame {
 public:
  /// Held actions, in bit order.
  static constexpr std::array<const char*, 5> HELD{"fire", "aim", "sprint", "crouch", "grab"};
  /// Tap actions, in counter order.
  static constexpr std::array<const char*, 8> TAPS{"fire", "jump", "reload",   "grenade",
                                                   "c4",   "kick", "weapon_1", "weapon_2"};
  static constexpr size_t ENTRIES = 14;
  static constexpr size_t HELD_AT = 4;
  static constexpr size_t TAPS_AT = 5;
  static constexpr size_t MENU_AT = 13;

  /// The entries as sent: numbers and the menu flag.
  struct Entries {
    glm::vec2 move{0.0f};
    float yaw = 0.0f;
    float pitch = 0.0f;
    uint32_t held = 0;
    std::array<int64_t, TAPS.size()> taps{};
    bool menu = true;

    nlohmann::json to_json() const;
  };

  /// The frame of this tick from `player` and the actions: counts the taps it carries and
  /// clears the player's skip-fire flag once "fire" is let go.
  Entries next(Player& player, const ActionMap& actions);

  /// The running counters (tap order).
  const std::array<int64_t, TAPS.size()>& counters() const { return _counters; }

 private:
  std::array<int64_t, TAPS.size()> _counters{};
};
