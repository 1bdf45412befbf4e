// What the player reads of the input: held and tapped actions and the walking vector, from
// this machine's action map or from a LAN remote's record, the pointer motion and the presses
// that are not polled.
#include <cmath>

#include "game/core/game_settings.h"
#include "game/player/player.h"
#include "game/player/player_arms.h"
#include "platform/input/input.h"
#include "platform/input/input_event.h"

namespace {

// The presses acted on as events (local) or taps (remote), in the order they are tried.
constexpr std::array<const char*, 6> PRESS_ACTIONS{"reload", "grenade", "c4", "kick", "weapon_1", "weapon_2"};

}  // namespace

bool Player::_held(const std::string& action) const {
  if (is_remote()) return net_in().held.contains(action);
  return !inputs_blocked() && Input::get().actions().is_pressed(action);
}

bool Player::_tapped(const std::string& action) const {
  if (is_remote()) return _remote.tapped(action);
  return !inputs_blocked() && Input::get().actions().is_just_pressed(action);
}

glm::vec2 Player::_move_input() const {
  if (is_remote()) return net_in().move;
  if (inputs_blocked()) return glm::vec2(0.0f);
  const ActionMap& a = Input::get().actions();
  const glm::vec2 v{a.strength("move_right") - a.strength("move_left"),
                    a.strength("move_back") - a.strength("move_forward")};
  const float len = glm::length(v);
  if (!std::isfinite(len)) return glm::vec2(0.0f);
  return len > 1.0f ? v / len : v;
}

void Player::input(InputEvent& event) {
  if (is_remote() || event.type != InputEventType::MOUSE_MOTION) return;
  if (!is_mouse_captured()) return;
  // On a phone the touch controls turn the view themselves; the pointer motion the platform
  // makes up from the same finger would turn it twice.
  if (GameSettings::phone && event.from_touch) return;
  look(event.relative);
}

void Player::unhandled_input(InputEvent& event) {
  if (is_remote()) return;
  if (event.type == InputEventType::MOUSE_BUTTON && event.pressed) {
    // The click that captures the pointer is swallowed: it must not fire.
    if (!is_mouse_captured()) {
      capture_mouse();
      _controls.skip_fire();
      event.set_handled();
    }
    return;
  }
  if (dead() || net_view() || inputs_blocked() || !event.pressed || event.echo) return;
  for (const char* action : PRESS_ACTIONS) {
    if (!event.is_action(action)) continue;
    _act_on_press(action);
    return;
  }
}

void Player::_act_on_press(const std::string& action) {
  if (action == "reload") {
    _start_reload();
  } else if (action == "grenade") {
    throw_grenade();
  } else if (action == "c4") {
    throw_c4();
  } else if (action == "kick") {
    _kick();
  } else if (action == "weapon_1") {
    take_slot(false);
  } else if (action == "weapon_2") {
    take_slot(true);
  }
}

void Player::_remote_tick() {
  _look.follow(net_in().yaw, net_in().pitch);
  _remote.read_taps();
  if (dead()) return;
  for (const char* action : PRESS_ACTIONS)
    if (_remote.tapped(action)) _act_on_press(action);
}
