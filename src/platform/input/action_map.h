#pragma once
#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/input/key.h"

class InputEvent;

/// Named actions bound to keys (with required modifiers) and mouse buttons, and their state:
/// pressed, just pressed, just released and an analogue strength. Synthetic presses let on-screen
/// controls drive the same actions as the keyboard.
///
/// "Just" pressed or released holds for one frame, and, read from inside a tick, for the first
/// tick after the change, so a press is seen once by the 120 Hz update however many ticks a
/// frame runs (none or several). A tap that is pressed and released before the next tick (or
/// frame) has run is not lost: that tick reads it as just pressed and the one after as just
/// released.
class ActionMap {
 public:
  /// Modifier bits a key binding may require (held in addition to the key).
  static constexpr uint32_t SHIFT = 1, CTRL = 2, ALT = 4;

  void add_action(const std::string& action);
  bool has_action(const std::string& action) const;
  /// Forgets an action, its bindings and state.
  void erase_action(const std::string& action);
  /// Binds a key; the binding matches while every modifier in `modifiers` is held (more may be
  /// held too). Adds the action when missing.
  void bind_key(const std::string& action, Key key, uint32_t modifiers = 0);
  /// Binds a mouse button (1 left, 2 middle, 3 right). Adds the action when missing.
  void bind_mouse_button(const std::string& action, int button);
  void clear_bindings(const std::string& action);
  /// Whether the action has this exact key binding (binding code adds each binding once).
  bool has_key(const std::string& action, Key key, uint32_t modifiers = 0) const;
  bool has_mouse_button(const std::string& action, int button) const;
  /// Drops every action.
  void clear();
  /// Every action's name, in alphabetical order.
  std::vector<std::string> names() const;

  /// Fills `event.actions` with the actions the event presses or releases and updates their
  /// state. A release always matches the actions its key or button pressed, even when the
  /// modifiers were let go first.
  void apply(InputEvent& event);
  /// Presses an action from code (touch controls) with a strength in 0..1; pressing again
  /// changes the strength without a new "just pressed".
  void press(const std::string& action, float strength = 1.0f);
  /// Ends a synthetic press; the action stays pressed while a bound key or button holds it.
  void release(const std::string& action);
  /// Lets go of every key, button and synthetic press (the window lost focus).
  void release_all();

  bool is_pressed(const std::string& action) const;
  bool is_just_pressed(const std::string& action) const;
  bool is_just_released(const std::string& action) const;
  /// 1 for a held key or button, the synthetic strength otherwise, 0 when not pressed.
  float strength(const std::string& action) const;

  /// Starts a new frame for the per-frame "just" flags (called once per loop iteration before
  /// the events of that iteration are applied).
  void begin_frame() { ++frame_; }

 private:
  struct KeyBinding {
    Key key;
    uint32_t modifiers;
  };
  struct Action {
    std::vector<KeyBinding> keys;
    std::vector<int> buttons;
    std::vector<Key> held_keys;     // keys now holding the action
    std::vector<int> held_buttons;  // mouse buttons now holding the action
    float synthetic = 0.0f;         // strength of a synthetic press, 0 when none
    bool pressed = false;
    // The frame and the tick that read the last press (release) as "just" happened.
    uint64_t press_frame = 0, release_frame = 0;
    uint64_t press_tick = 0, release_tick = 0;
  };

  Action* find(const std::string& action);
  const Action* find(const std::string& action) const;
  void update(Action& a);
  /// Whether the frame or tick now running is the one stamped.
  bool is_now(uint64_t frame, uint64_t tick) const;

  std::unordered_map<std::string, Action> actions_;
  uint64_t frame_ = 1;
};
