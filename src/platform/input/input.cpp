/*
 * Keeps the polled input state and passes events on to the scene. dispatch records first and
 * routes second, so handlers find the held keys, the pointer and event.actions up to date. Pulses
 * wait in a queue until feed_pulses sets them in the action map and routes key events built for
 * them, leaving the held-key list alone. begin_frame has to come before a frame's events, or it
 * would wipe their motion and wheel sums.
 */
#include "platform/input/input.h"

#include <algorithm>

#include "platform/scene/scene.h"

Input& Input::get() {
  static Input input;
  return input;
}

void Input::begin_frame() {
  frame_motion_ = glm::vec2(0.0f);
  frame_wheel_ = glm::vec2(0.0f);
  actions_.begin_frame();
}

void Input::warp_pointer(const glm::vec2& at) {
  pointer_ = at;
  // A second warp before take_warp replaces the first; last_warp_ survives the taking.
  pending_warp_ = at;
  last_warp_ = at;
}

std::optional<glm::vec2> Input::take_warp() {
  std::optional<glm::vec2> w = pending_warp_;
  pending_warp_.reset();
  return w;
}

void Input::dispatch(InputEvent& event, Scene* scene) {
  record(event);
  if (scene) route(event, *scene);
}

void Input::route(InputEvent& event, Scene& scene) {
  const std::vector<Scene::ListEntry>& nodes = scene.input_nodes();
  auto offer = [&](bool unhandled) {
    // Handlers may free or add nodes; a stale entry is skipped by its id.
    for (size_t i = nodes.size(); i-- > 0 && !event.handled;) {
      const Scene::ListEntry e = nodes[i];
      if (!scene.takes_input(e)) continue;
      if (unhandled) {
        e.node->unhandled_input(event);
      } else {
        e.node->input(event);
      }
    }
  };
  offer(false);
  if (!event.handled && scene.interface_input) scene.interface_input(event);
  if (!event.handled) offer(true);
}

void Input::record(InputEvent& event) {
  switch (event.type) {
    case InputEventType::KEY:
      shift_ = event.shift;
      ctrl_ = event.ctrl;
      alt_ = event.alt;
      // Erasing before adding keeps a key in the list once, however many repeats arrive.
      std::erase(keys_, event.key);
      if (event.pressed) keys_.push_back(event.key);
      break;
    case InputEventType::MOUSE_BUTTON:
      pointer_ = event.position;
      std::erase(buttons_, event.button);
      if (event.pressed) buttons_.push_back(event.button);
      break;
    case InputEventType::MOUSE_MOTION:
      pointer_ = event.position;
      frame_motion_ += event.relative;
      break;
    case InputEventType::MOUSE_WHEEL:
      frame_wheel_ += event.wheel;
      break;
    case InputEventType::TOUCH:
      std::erase_if(touches_, [&](const Touch& t) { return t.finger == event.finger; });
      if (event.pressed) touches_.push_back({event.finger, event.position});
      break;
    case InputEventType::DRAG:
      for (Touch& t : touches_)
        if (t.finger == event.finger) t.position = event.position;
      break;
    case InputEventType::TEXT:
      break;
  }
  actions_.apply(event);
}

// Only the polled state changes: no release events are routed, and the pointer position stays.
void Input::release_all() {
  keys_.clear();
  buttons_.clear();
  touches_.clear();
  shift_ = ctrl_ = alt_ = false;
  actions_.release_all();
}

void Input::pulse(const std::string& action) {
  pulses_.push_back(action);
}

void Input::feed_pulses(Scene* scene) {
  if (pulses_.empty()) return;
  // After the swap, a handler that calls pulse appends to pulses_ and not to the list being
  // walked.
  feeding_.swap(pulses_);
  for (const std::string& action : feeding_) {
    for (const bool down : {true, false}) {
      // press would add a missing action, so this check keeps unknown names out of the map. It
      // runs again before the release because handlers of the routed press may have changed the
      // map.
      if (actions_.has_action(action)) {
        if (down) {
          actions_.press(action);
        } else {
          actions_.release(action);
        }
      }
      InputEvent e;
      e.type = InputEventType::KEY;
      e.pressed = down;
      e.actions.push_back(action);
      if (scene) route(e, *scene);
    }
  }
  feeding_.clear();
}

bool Input::is_key_pressed(Key key) const {
  return std::find(keys_.begin(), keys_.end(), key) != keys_.end();
}

bool Input::is_mouse_button_pressed(int button) const {
  return std::find(buttons_.begin(), buttons_.end(), button) != buttons_.end();
}
