#pragma once
#include <glm/glm.hpp>
#include <optional>
#include <string>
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
  /// Queues a pulse of `action`: a synthetic press and then a synthetic release, fed in at the
  /// end of the frame now running, so that a reader of fresh presses (polled or by event) sees
  /// exactly one press. On-screen buttons tap their actions this way.
  void pulse(const std::string& action);
  /// Feeds the queued pulses in the order they came: each press and then its release is set in
  /// the action map (when the action exists) and routed through `scene` as a key event naming
  /// the action. The scene calls it at the end of every frame; pulses queued while feeding wait
  /// for the next frame.
  void feed_pulses(Scene* scene);
  /// Pulses queued and not yet fed.
  const std::vector<std::string>& pending_pulses() const { return pulses_; }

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
  /// Whether the phone's back request quits the program: it does unless a layer that answers
  /// the request itself (the touch controls, the touch layout editor) has turned the quit off.
  bool back_quits() const { return back_holds_ == 0; }
  /// A layer that answers the back request turns the quit off while it lives; the quit comes
  /// back only when the last of them lets go.
  void hold_back_quit() { ++back_holds_; }
  void release_back_quit() {
    if (back_holds_ > 0) --back_holds_;
  }
  /// Whether a touch screen is available: a window reports the devices the system knows of;
  /// without a window there is none unless one was reported (tests and headless runs).
  bool has_touch_screen() const { return touch_screen_; }
  void report_touch_screen(bool available) { touch_screen_ = available; }
  /// Pointer position in window pixels.
  glm::vec2 pointer_position() const { return pointer_; }
  /// Moves the pointer to `at` (window pixels). The position reads as moved at once; the window
  /// moves the system's pointer at its next input pump, after it has applied the capture (a
  /// captured pointer ignores moves). Without a window the request is only kept.
  void warp_pointer(const glm::vec2& at);
  /// The move asked for and not yet carried out by a window, taken away by the call.
  std::optional<glm::vec2> take_warp();
  /// The last move asked for, kept after it was carried out (tests and headless runs read it).
  std::optional<glm::vec2> last_warp() const { return last_warp_; }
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
  std::vector<std::string> pulses_;
  std::vector<std::string> feeding_;  ///< the pulses being fed now (kept for its capacity)
  glm::vec2 pointer_{0.0f};
  glm::vec2 frame_motion_{0.0f};
  glm::vec2 frame_wheel_{0.0f};
  bool shift_ = false, ctrl_ = false, alt_ = false;
  int back_holds_ = 0;
  bool pointer_captured_ = false;
  std::optional<glm::vec2> pending_warp_;
  std::optional<glm::vec2> last_warp_;
  bool pointer_held_ = false;
  bool has_hold_report_ = false;
  bool touch_screen_ = false;
};
