// The battle's touch controls: fingers down, dragging and lifting, the buttons, the fly stick,
// the climb, looking, pinching and taps.
#include <cmath>
#include <limits>

#include "game/core/game.h"
#include "game/modes/battle.h"
#include "game/touch/battle_touch.h"
#include "game/touch/touch_controls.h"
#include "game/touch/touch_layout.h"
#include "platform/input/input.h"
#include "platform/input/input_event.h"
#include "platform/scene/scene.h"
#include "platform/ui/ui_root.h"

namespace {
constexpr int UP = BattleTouch::index_of("up");
constexpr int DOWN = BattleTouch::index_of("down");
constexpr double MS_PER_S = 1000.0;
}  // namespace

void BattleTouch::input(InputEvent& event) {
  if (event.type != InputEventType::TOUCH && event.type != InputEventType::DRAG) return;
  _watch();
  // A finger the platform does not track, or a point that is not one, is nobody's touch.
  if (event.finger < 0 || event.finger >= FINGERS) return;
  if (!std::isfinite(event.position.x) || !std::isfinite(event.position.y)) return;
  const bool known = fingers_[size_t(event.finger)].role != Finger::Role::FREE;
  if (!known) return;
  // Drags and lifts are seen before the widgets and never consumed.
  if (event.type == InputEventType::DRAG) {
    const UiRoot* ui = ui_root();
    _drag(event.finger, _local(event.position), event.relative / (ui ? ui->content_scale() : 1.0f));
  } else {
    // A press of a finger still on record lost its lift: it ends, with no tap, before it starts
    // again.
    _lift(event.finger, !event.pressed);
  }
}

void BattleTouch::unhandled_input(InputEvent& event) {
  // Only the touch-downs that no widget of the interface took reach here.
  if (event.type != InputEventType::TOUCH || !event.pressed || event.handled) return;
  _watch();
  if (event.finger < 0 || event.finger >= FINGERS) return;
  if (!std::isfinite(event.position.x) || !std::isfinite(event.position.y)) return;
  if (!_shown() || (scene() && scene()->is_paused()) || !battle_) return;
  _touch_down(event.finger, _local(event.position));
  event.set_handled();
}

// ---------------------------------------------------------------- fingers

void BattleTouch::_touch_down(int finger, glm::vec2 p) {
  place();
  Finger& f = fingers_[size_t(finger)];
  f = Finger{};
  f.from = f.at = p;
  f.t = _now();
  const int b = _button_at(p);
  if (b >= 0) {
    f.role = Finger::Role::BUTTON;
    f.button = b;
    _press(b);
  } else if (!battle_->follow() && _in_stick_zone(p) && !_stick_held()) {
    // Unlike the first-person stick it does nothing until its first drag, so that a quick touch
    // there stays a tap.
    f.role = Finger::Role::STICK;
    f.centre = TouchLayout::stick_fixed() ? stick_.centre_at : p;
  } else {
    f.role = Finger::Role::LOOK;
  }
}

void BattleTouch::_drag(int finger, glm::vec2 p, glm::vec2 motion) {
  Finger& f = fingers_[size_t(finger)];
  f.path += glm::length(motion);
  if (f.role == Finger::Role::STICK && battle_->follow()) {
    // The stick went with the free camera: the thumb looks round the followed fighter now.
    f.role = Finger::Role::LOOK;
    f.knob = glm::vec2(0.0f);
    battle_->fly_stick = glm::vec2(0.0f);
  } else if (f.role == Finger::Role::STICK) {
    place();
    const float r = stick_.radius;
    glm::vec2 offset = p - f.centre;
    const float len = glm::length(offset);
    if (r > 0.0f && len > r) {
      const glm::vec2 dir = offset / len;
      // A floating base follows the thumb, so the thumb stays on the rim.
      if (!TouchLayout::stick_fixed()) f.centre = p - dir * r;
      offset = dir * r;
    }
    f.knob = offset;
    battle_->fly_stick = r > 0.0f ? TouchLayout::dead(offset / r) : glm::vec2(0.0f);
  } else if (f.role == Finger::Role::LOOK) {
    const Finger* other = nullptr;
    int looks = 0;
    for (const Finger& g : fingers_) {
      if (g.role != Finger::Role::LOOK) continue;
      ++looks;
      if (&g != &f) other = &g;
    }
    if (looks == 2 && other) {
      battle_->touch_zoom(glm::distance(p, other->at) - glm::distance(f.at, other->at));
    } else {
      battle_->look(motion * TouchControls::LOOK_GAIN);
    }
  }
  f.at = p;
}

void BattleTouch::_lift(int finger, bool may_tap) {
  const Finger f = fingers_[size_t(finger)];
  fingers_[size_t(finger)] = Finger{};
  if (!battle_) return;
  if (f.role == Finger::Role::STICK) battle_->fly_stick = glm::vec2(0.0f);
  if (f.role == Finger::Role::STICK || f.role == Finger::Role::LOOK) {
    if (may_tap && f.path < TAP_MOVE && double(_now() - f.t) < TAP_T * MS_PER_S)
      battle_->tap(_window(f.from));
  } else if (f.role == Finger::Role::BUTTON && BUTTONS[size_t(f.button)].kind == Kind::HOLD) {
    _update_rise();
  }
}

// ---------------------------------------------------------------- buttons

void BattleTouch::_press(int b) {
  const std::string_view id = BUTTONS[size_t(b)].id;
  Battle& battle = *battle_;
  if (id == "pause") {
    Input::get().pulse("ui_cancel");
  } else if (id == "slowmo") {
    battle.toggle_slowmo();
  } else if (id == "xray") {
    Game::get().set_xray(!Game::get().xray);
  } else if (id == "up" || id == "down") {
    _update_rise();
  } else if (id == "undo") {
    battle.undo();
  } else if (id == "follow" || id == "next") {
    battle._follow_next(+1);
  } else if (id == "prev") {
    battle._follow_next(-1);
  } else if (id == "free") {
    battle._unfollow();
  } else if (id == "end") {
    battle._show_results();
  } else if (id == "control") {
    battle._take_control(battle.follow());
  }
}

void BattleTouch::_update_rise() {
  battle_->fly_rise = float(_touched(UP)) - float(_touched(DOWN));
}

int BattleTouch::_button_at(glm::vec2 p) const {
  int best = -1;
  float best_score = std::numeric_limits<float>::infinity();
  for (const Placed& placed : buttons()) {
    const float score = TouchLayout::reach(placed.spot, p);
    if (score < best_score) best_score = score, best = placed.button;  // the earlier keeps a tie
  }
  return best;
}

bool BattleTouch::_in_stick_zone(glm::vec2 p) const {
  if (TouchLayout::stick_fixed())
    return glm::distance(p, stick_.centre_at) <= TouchControls::FIXED_REACH * stick_.radius;
  // Measured on the whole element: the thumb may start its flight in the screen's edge.
  const glm::vec2 whole = size();
  const float w = TouchControls::STICK_ZONE * (whole.x - margin_);
  const float left = stick_.centre_at.x > whole.x * 0.5f ? whole.x - w : margin_;
  return p.y >= TouchControls::TOP_ZONE && p.y <= whole.y && p.x >= left && p.x <= left + w;
}

bool BattleTouch::_stick_held() const {
  for (const Finger& f : fingers_)
    if (f.role == Finger::Role::STICK) return true;
  return false;
}

bool BattleTouch::_touched(int b) const {
  for (const Finger& f : fingers_)
    if (f.role == Finger::Role::BUTTON && f.button == b) return true;
  return false;
}
