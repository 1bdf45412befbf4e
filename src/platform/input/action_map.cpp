/*
 * Tracks which named actions are held and when each last changed. Key and mouse button events come
 * in through apply, presses made by code through press and release; these change the held lists or
 * the synthetic strength and then call update, which works out the pressed state and stamps the
 * frame and tick of a change. The "just" queries compare those stamps with the running tick or
 * frame, so begin_frame has to advance the counter before a frame's events are applied.
 */
#include "platform/input/action_map.h"

#include <algorithm>

#include "platform/input/input_event.h"
#include "platform/scene/scene.h"

namespace {
uint32_t modifiers_of(const InputEvent& e) {
  return (e.shift ? ActionMap::SHIFT : 0u) | (e.ctrl ? ActionMap::CTRL : 0u) | (e.alt ? ActionMap::ALT : 0u);
}

// The tick that first sees a change made now: the next one to run (a change made inside a
// tick is seen from the following tick on, like one made between ticks).
uint64_t next_tick() {
  // With no main scene the stamp is 0, and update still puts a release one past its press.
  const Scene* s = Scene::main();
  return s ? s->ticks_done() + 1 : 0;
}

template <class T>
bool contains(const std::vector<T>& v, const T& x) {
  return std::find(v.begin(), v.end(), x) != v.end();
}
}  // namespace

void ActionMap::add_action(const std::string& action) {
  // try_emplace leaves an existing action with its bindings and held state.
  actions_.try_emplace(action);
}

bool ActionMap::has_action(const std::string& action) const {
  return actions_.count(action) > 0;
}

void ActionMap::erase_action(const std::string& action) {
  actions_.erase(action);
}

void ActionMap::bind_key(const std::string& action, Key key, uint32_t modifiers) {
  actions_[action].keys.push_back({key, modifiers});
}

void ActionMap::bind_mouse_button(const std::string& action, int button) {
  actions_[action].buttons.push_back(button);
}

bool ActionMap::has_key(const std::string& action, Key key, uint32_t modifiers) const {
  const Action* a = find(action);
  if (!a) return false;
  for (const KeyBinding& k : a->keys)
    if (k.key == key && k.modifiers == modifiers) return true;
  return false;
}

bool ActionMap::has_mouse_button(const std::string& action, int button) const {
  const Action* a = find(action);
  if (!a) return false;
  for (int b : a->buttons)
    if (b == button) return true;
  return false;
}

void ActionMap::clear_bindings(const std::string& action) {
  Action* a = find(action);
  if (!a) return;
  a->keys.clear();
  a->buttons.clear();
  a->held_keys.clear();
  a->held_buttons.clear();
  // The synthetic strength is not cleared above, so the action stays pressed here while a
  // synthetic press is on.
  update(*a);
}

void ActionMap::clear() {
  actions_.clear();
}

std::vector<std::string> ActionMap::names() const {
  std::vector<std::string> out;
  out.reserve(actions_.size());
  for (const auto& [name, a] : actions_) out.push_back(name);
  std::sort(out.begin(), out.end());
  return out;
}

void ActionMap::apply(InputEvent& event) {
  const bool key = event.type == InputEventType::KEY;
  const bool button = event.type == InputEventType::MOUSE_BUTTON;
  if (!key && !button) return;
  const uint32_t mods = modifiers_of(event);
  for (auto& [name, a] : actions_) {
    bool match = false;
    if (key) {
      if (event.pressed) {
        // Extra modifiers do not spoil a match: with SHIFT and CTRL held mods is 3, and a CTRL
        // binding tests 3 & 2 == 2. A binding that needs both fails with CTRL alone, since 2 & 3
        // is 2, not 3.
        for (const KeyBinding& b : a.keys)
          if (b.key == event.key && (mods & b.modifiers) == b.modifiers) match = true;
        // A key repeat names the action but changes nothing.
        if (match && !event.echo && !contains(a.held_keys, event.key)) a.held_keys.push_back(event.key);
      } else if (contains(a.held_keys, event.key)) {
        // A release looks only at what is held, so one whose press matched nothing names no
        // action.
        match = true;
        std::erase(a.held_keys, event.key);
      }
    } else {
      if (event.pressed) {
        match = contains(a.buttons, event.button);
        if (match && !contains(a.held_buttons, event.button)) a.held_buttons.push_back(event.button);
      } else if (contains(a.held_buttons, event.button)) {
        match = true;
        std::erase(a.held_buttons, event.button);
      }
    }
    if (!match) continue;
    event.actions.push_back(name);
    update(a);
  }
  // The map is unordered; a stable order keeps the routing independent of hashing.
  std::sort(event.actions.begin(), event.actions.end());
}

void ActionMap::press(const std::string& action, float strength) {
  Action& a = actions_[action];
  a.synthetic = std::clamp(strength, 0.0f, 1.0f);
  if (a.synthetic <= 0.0f) a.synthetic = 1e-6f;  // a press of strength 0 still holds the action
  update(a);
}

void ActionMap::release(const std::string& action) {
  Action* a = find(action);
  if (!a) return;
  a->synthetic = 0.0f;
  update(*a);
}

void ActionMap::release_all() {
  for (auto& [name, a] : actions_) {
    a.held_keys.clear();
    a.held_buttons.clear();
    a.synthetic = 0.0f;
    // Going through update stamps the release, so is_just_released also reports held actions
    // dropped this way.
    update(a);
  }
}

bool ActionMap::is_pressed(const std::string& action) const {
  const Action* a = find(action);
  return a && a->pressed;
}

bool ActionMap::is_just_pressed(const std::string& action) const {
  const Action* a = find(action);
  return a && is_now(a->press_frame, a->press_tick);
}

bool ActionMap::is_just_released(const std::string& action) const {
  const Action* a = find(action);
  return a && is_now(a->release_frame, a->release_tick);
}

float ActionMap::strength(const std::string& action) const {
  const Action* a = find(action);
  if (!a || !a->pressed) return 0.0f;
  if (!a->held_keys.empty() || !a->held_buttons.empty()) return 1.0f;
  // 1e-6 is the mark press leaves for strength 0, so it reads back as 0 although the action is
  // pressed.
  return a->synthetic <= 1e-6f ? 0.0f : a->synthetic;
}

ActionMap::Action* ActionMap::find(const std::string& action) {
  auto it = actions_.find(action);
  return it == actions_.end() ? nullptr : &it->second;
}

const ActionMap::Action* ActionMap::find(const std::string& action) const {
  auto it = actions_.find(action);
  return it == actions_.end() ? nullptr : &it->second;
}

void ActionMap::update(Action& a) {
  // Any one source is enough to hold the action. Letting go of a key changes nothing while a
  // button or synthetic press remains, and the stamps move only when the combined state flips.
  const bool now = !a.held_keys.empty() || !a.held_buttons.empty() || a.synthetic > 0.0f;
  if (now == a.pressed) return;
  a.pressed = now;
  // A change is read by the next frame and the next tick. A release comes at the earliest
  // one after its press is read, so a tap between two ticks reads as a press, then a release.
  if (now) {
    a.press_frame = frame_;
    a.press_tick = next_tick();
  } else {
    // Pressed and released in frame 7, the action gets press_frame 7 and release_frame max(7, 8) =
    // 8. With 40 ticks done, the tick stamps become 41 and 42 in the same way.
    a.release_frame = std::max(frame_, a.press_frame + 1);
    a.release_tick = std::max(next_tick(), a.press_tick + 1);
  }
}

bool ActionMap::is_now(uint64_t frame, uint64_t tick) const {
  const Scene* s = Scene::main();
  // Inside a tick only the tick stamp counts. It is compared with ticks_done() itself, so this
  // relies on the scene having already counted the running tick.
  if (s && s->in_tick()) return s->ticks_done() == tick;
  return frame == frame_;
}
