// The first-person touch controls: fingers down, dragging and lifting, the stick, presses and
// their releases, and letting go.

#include <cmath>
#include <limits>
#include <string>

#include "game/player/player.h"
#include "game/touch/touch_controls.h"
#include "game/touch/touch_layout.h"
#include "platform/input/input.h"
#include "platform/input/input_event.h"
#include "platform/scene/scene.h"
#include "platform/ui/ui_root.h"

namespace {
constexpr int AIM = TouchControls::index_of("aim");
constexpr int SPRINT = TouchControls::index_of("sprint");
constexpr int MORE_BUTTON = TouchControls::index_of("more");
constexpr std::array<const char*, 4> MOVES = {"move_left", "move_right", "move_forward", "move_back"};

bool in_panel(int b) {
  for (std::string_view id : TouchControls::MORE)
    if (TouchControls::BUTTONS[size_t(b)].id == id) return true;
  return false;
}

ActionMap& actions() {
  return Input::get().actions();
}

// Releases a synthetic press; an action the map does not hold is left alone.
void release(std::string_view action) {
  const std::string name(action);
  if (actions().has_action(name)) actions().release(name);
}

void pulse(std::string_view action) {
  Input::get().pulse(std::string(action));
}
}  // namespace

glm::vec2 TouchControls::_local(glm::vec2 window_px) const {
  const UiRoot* ui = ui_root();
  const float scale = ui ? ui->content_scale() : 1.0f;
  return window_px / scale - global_position();
}

void TouchControls::input(InputEvent& event) {
  if (event.type != InputEventType::TOUCH && event.type != InputEventType::DRAG) return;
  _watch();
  // A finger the platform does not track, or a point that is not one, is nobody's touch.
  if (event.finger < 0 || event.finger >= FINGERS) return;
  if (!std::isfinite(event.position.x) || !std::isfinite(event.position.y)) return;
  const UiRoot* ui = ui_root();
  const glm::vec2 p = _local(event.position);
  const glm::vec2 motion = event.relative / (ui ? ui->content_scale() : 1.0f);
  const bool known = fingers_[size_t(event.finger)].role != Finger::Role::FREE;
  // Never consumed: the widgets beneath see every touch too.
  if (event.type == InputEventType::DRAG) {
    if (known && _live()) _drag(event.finger, p, motion);
  } else if (event.pressed) {
    if (known) _lift(event.finger);  // its lift was lost: end it before it starts again
    if (_live()) _touch_down(event.finger, p);
  } else if (known) {
    // A finger the controls know always lifts, so that nothing it pressed stays pressed when
    // play input was taken away under it.
    _lift(event.finger);
  }
}

// ---------------------------------------------------------------- fingers

void TouchControls::_touch_down(int finger, glm::vec2 p) {
  Finger& f = fingers_[size_t(finger)];
  f = Finger{};
  const int b = _button_at(p);
  if (more_open_ && (b < 0 || !in_panel(b)) && b != MORE_BUTTON) {
    // A touch anywhere else only closes the panel.
    more_open_ = false;
    f.role = Finger::Role::NONE;
    return;
  }
  if (b >= 0) {
    f.role = Finger::Role::BUTTON;
    f.button = b;
    _button_down(f, b);
  } else if (_in_stick_zone(p) && !_stick_held()) {
    f.role = Finger::Role::STICK;
    f.fixed = TouchLayout::stick_fixed();
    f.base = f.fixed ? home_ : p;
    f.at = f.base;
    _apply_stick(f, p);
  } else {
    f.role = Finger::Role::LOOK;
  }
}

void TouchControls::_drag(int finger, glm::vec2 p, glm::vec2 motion) {
  Finger& f = fingers_[size_t(finger)];
  const bool on_fire = f.role == Finger::Role::BUTTON && BUTTONS[size_t(f.button)].kind == Kind::FIRE;
  if (f.role == Finger::Role::STICK) {
    _apply_stick(f, p);
  } else if (f.role == Finger::Role::LOOK || on_fire) {
    if (Player* player = _player()) player->look(motion * LOOK_GAIN);
  }
}

void TouchControls::_lift(int finger) {
  const Finger f = fingers_[size_t(finger)];
  fingers_[size_t(finger)] = Finger{};
  if (f.role == Finger::Role::STICK) {
    _stick_zero();
    // RUN lasts as long as the thumb that walks.
    if (state_[size_t(SPRINT)].on) _toggle(SPRINT);
  } else if (f.role == Finger::Role::BUTTON && f.holds) {
    _request_release(f.button);
  }
}

void TouchControls::_button_down(Finger& f, int b) {
  const Button& button = BUTTONS[size_t(b)];
  switch (button.kind) {
    case Kind::FIRE:
    case Kind::HOLD:
      f.holds = true;
      _press(b);
      break;
    case Kind::TOGGLE:
      if (b == AIM && _katana()) {
        // With the katana every touch on AIM is a fresh press: the overhead cut.
        f.holds = true;
        state_[size_t(b)].on = false;
        _press(b);
      } else {
        _toggle(b);
      }
      break;
    case Kind::TAP:
      pulse(button.action);
      if (in_panel(b)) more_open_ = false;
      break;
    case Kind::SWAP:
      pulse(_katana() ? "weapon_1" : "weapon_2");
      break;
    case Kind::MORE:
      more_open_ = !more_open_;
      break;
  }
}

int TouchControls::_button_at(glm::vec2 p) const {
  int best = -1;
  float best_score = std::numeric_limits<float>::infinity();
  const auto consider = [&](int b) {
    const std::optional<TouchSpot>& spot = state_[size_t(b)].spot;
    if (!spot) return;
    const float score = TouchLayout::reach(*spot, p);
    if (score < best_score) best_score = score, best = b;  // the earlier keeps a tie
  };
  if (more_open_ && panel_.contains(p)) {
    for (std::string_view id : MORE) consider(index_of(id));
  } else {
    for (int i = 0; i < order_count_; ++i) consider(order_[size_t(i)]);
  }
  return best;
}

bool TouchControls::_in_stick_zone(glm::vec2 p) const {
  if (TouchLayout::stick_fixed()) return glm::distance(p, home_) <= FIXED_REACH * radius_;
  if (p.y <= TOP_ZONE) return false;
  const float band = STICK_ZONE * area_.size.x;
  if (home_.x < area_.center().x) return p.x < area_.position.x + band;
  return p.x > area_.end().x - band;
}

bool TouchControls::_stick_held() const {
  for (const Finger& f : fingers_)
    if (f.role == Finger::Role::STICK) return true;
  return false;
}

// ---------------------------------------------------------------- the stick

void TouchControls::_apply_stick(Finger& f, glm::vec2 p) {
  glm::vec2 offset = p - f.base;
  const float len = glm::length(offset);
  if (radius_ > 0.0f && len > radius_) {
    const glm::vec2 dir = offset / len;
    // A floating base follows the thumb, so the thumb stays on the rim.
    if (!f.fixed) f.base = p - dir * radius_;
    offset = dir * radius_;
  }
  f.at = f.base + offset;
  stick_ = radius_ > 0.0f ? TouchLayout::dead(offset / radius_) : glm::vec2(0.0f);
  // Screen y grows downwards: a thumb above the base walks forward.
  const std::array<float, 4> strength = {-stick_.x, stick_.x, -stick_.y, stick_.y};
  for (size_t i = 0; i < MOVES.size(); ++i) {
    if (strength[i] > 0.0f) {
      actions().press(MOVES[i], strength[i]);
    } else {
      release(MOVES[i]);
    }
  }
}

void TouchControls::_stick_zero() {
  stick_ = glm::vec2(0.0f);
  for (const char* action : MOVES) release(action);
}

// ---------------------------------------------------------------- presses and releases

void TouchControls::_press(int b) {
  actions().press(std::string(BUTTONS[size_t(b)].action), 1.0f);
  state_[size_t(b)].pressed_tick = scene() ? scene()->ticks_done() : 0;
}

void TouchControls::_request_release(int b) {
  state_[size_t(b)].pending = true;
}

void TouchControls::_toggle(int b) {
  State& s = state_[size_t(b)];
  s.on = !s.on;
  if (s.on) {
    _press(b);
  } else {
    _request_release(b);
  }
}

bool TouchControls::_held(int b) const {
  if (state_[size_t(b)].on) return true;
  for (const Finger& f : fingers_)
    if (f.role == Finger::Role::BUTTON && f.button == b && f.holds) return true;
  return false;
}

bool TouchControls::_touched(int b) const {
  for (const Finger& f : fingers_)
    if (f.role == Finger::Role::BUTTON && f.button == b) return true;
  return false;
}

bool TouchControls::_any_toggle_on() const {
  for (size_t b = 0; b < BUTTONS.size(); ++b)
    if (BUTTONS[b].kind == Kind::TOGGLE && state_[b].on) return true;
  return false;
}

void TouchControls::_let_go(bool full) {
  fingers_.fill(Finger{});
  _stick_zero();
  more_open_ = false;
  for (size_t b = 0; b < BUTTONS.size(); ++b) {
    State& s = state_[b];
    s.pending = false;
    const Kind kind = BUTTONS[b].kind;
    if (kind != Kind::FIRE && kind != Kind::HOLD && kind != Kind::TOGGLE) continue;
    // A toggle that is on stays pressed through a soft let-go, AIM excepted; one that is off
    // may still wait for its release, which comes now.
    if (kind == Kind::TOGGLE && s.on && !full && int(b) != AIM) continue;
    s.on = false;
    release(BUTTONS[b].action);
  }
}
