#pragma once
#include <glm/glm.hpp>
#include <vector>

#include "platform/input/action_map.h"
#include "platform/input/input_event.h"

class Scene;

/// The process-wide input state: the action map, held keys and buttons, the pointer (position,
/// capture, motion this frame), the wheel and the fingers down. The window's poll turns system
/// events into `InputEvent`s; `dispatch` records each one here and routes it through the scene.
class Input {
 public:
  /// The one input state of the running game.
  static Input& get();

  ActionMap& actions() { return actions_; }
  const ActionMap& actions() const { return actions_; }

  /// Starts a loop iteration: clears the per-frame motion and wheel and the "just" flags.
  void begin_frame();
  /// Records an event (fills its actions) and then routes it through `scene` when given.
  void dispatch(InputEvent& event, Scene* scene);
  /// Offers an event to every input-handling node's `input` in reverse tree order, then to the
  /// scene's interface stage, then to `unhandled_input` in reverse tree order, stopping once it
  /// is handled.
  static void route(InputEvent& event, Scene& scene);
  /// Records an event without routing it.
  void record(InputEvent& event);
  /// Lets go of everything held (the window lost focus).
  void release_all();

  bool is_key_pressed(Key key) const;
  bool is_mouse_button_pressed(int button) const;
  bool shift() const { return shift_; }
  bool ctrl() const { return ctrl_; }
  bool alt() const { return alt_; }

  /// Captured: the pointer is hidden, held in the window and reports relative motion only.
  void set_pointer_captured(bool on) { pointer_captured_ = on; }
  bool is_pointer_captured() const { return pointer_captured_; }
  /// Whether the system really holds the pointer now. A window reports it: asking for the
  /// capture is not enough, and the hold is lost with the window's focus. Without a window
  /// reporting it, it is the capture asked for.
  bool is_pointer_held() const { return has_hold_report_ ? pointer_held_ : pointer_captured_; }
  /// The window's report of the system's hold on the pointer.
  void report_pointer_held(bool held) {
    pointer_held_ = held;
    has_hold_report_ = true;
  }
  /// No window reports the hold any more (it closed).
  void forget_pointer_report() { has_hold_report_ = false; }
  /// Pointer position in window pixels.
  glm::vec2 pointer_position() const { return pointer_; }
  /// Pointer motion summed over the events of this frame (window pixels; works while captured).
  glm::vec2 frame_motion() const { return frame_motion_; }
  /// Wheel steps summed over this frame (y up positive).
  glm::vec2 frame_wheel() const { return frame_wheel_; }

  struct Touch {
    int finger;
    glm::vec2 position;
  };
  /// Fingers now down, with their indices and positions (window pixels).
  const std::vector<Touch>& touches() const { return touches_; }

 private:
  ActionMap actions_;
  std::vector<Key> keys_;
  std::vector<int> buttons_;
  std::vector<Touch> touches_;
  glm::vec2 pointer_{0.0f};
  glm::vec2 frame_motion_{0.0f};
  glm::vec2 frame_wheel_{0.0f};
  bool shift_ = false, ctrl_ = false, alt_ = false;
  bool pointer_captured_ = false;
  bool pointer_held_ = false;
  bool has_hold_report_ = false;
};
