#pragma once
#include <glm/glm.hpp>
#include <string>
#include <vector>

#include "platform/input/key.h"

/// Kinds of input the platform delivers.
enum class InputEventType { KEY, TEXT, MOUSE_BUTTON, MOUSE_MOTION, MOUSE_WHEEL, TOUCH, DRAG };

/// One input event as it travels through the tree: first to nodes' `input` in reverse tree order,
/// then to the interface, then to `unhandled_input`. Whoever uses it marks it handled.
class InputEvent {
 public:
  InputEventType type = InputEventType::KEY;
  bool pressed = false;    ///< key, button or touch went down (false: released)
  bool echo = false;       ///< a key repeat
  Key key = Key::UNKNOWN;  ///< the key's position on the keyboard
  /// The US-layout key that prints what this layout prints on the key (Ctrl+C follows the
  /// printed C wherever it sits); UNKNOWN when none does.
  Key symbol = Key::UNKNOWN;
  bool printable = false;  ///< the key types a printable ASCII character on this layout
  bool shift = false, ctrl = false, alt = false;
  int button = 0;         ///< mouse button (1 left, 2 middle, 3 right)
  glm::vec2 position{0};  ///< pointer or finger position in window pixels
  glm::vec2 relative{0};  ///< motion since the last event (window pixels)
  glm::vec2 wheel{0};     ///< wheel steps (y up positive)
  std::string text;       ///< typed UTF-8 text
  int finger = 0;         ///< touch finger index
  /// Pointer motion or a button that the system made up from a touch.
  bool from_touch = false;
  /// Names of the bound actions this event presses or releases, filled in by the action map
  /// before the event is routed, so receivers never need the map itself.
  std::vector<std::string> actions;
  bool handled = false;

  bool is_action(const std::string& action) const {
    for (const auto& a : actions)
      if (a == action) return true;
    return false;
  }
  bool is_action_pressed(const std::string& action) const { return pressed && is_action(action); }
  bool is_action_released(const std::string& action) const { return !pressed && is_action(action); }
  void set_handled() { handled = true; }
};
