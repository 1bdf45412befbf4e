// The pose screen's hands-on part: the mouse and the fingers on the stage, the drags they start,
// the selection, and the pad's steps in the selected handle's own axes.
#include <algorithm>
#include <cmath>

#include "game/player/arm_pose_editor.h"
#include "game/player/arms_bench.h"
#include "platform/input/input_event.h"
#include "platform/math/math_util.h"
#include "platform/render/camera_3d.h"

namespace {
// A free turn whose axis is shorter than this has no direction.
constexpr float BALL_AXIS_MIN = 1e-4f;
constexpr int LEFT_BUTTON = 1;
constexpr int RIGHT_BUTTON = 3;
// The handles of each hand's finger sliders: the right hand's, then the left hand's.
constexpr int RIGHT_FIRST = 1, RIGHT_LAST = 3;
// These ranges are indices into HANDLES, so reordering that table means changing them too. The gun
// at index 0 belongs to neither hand.
constexpr int LEFT_FIRST = 4, LEFT_LAST = 6;

bool finite(glm::vec2 v) {
  return std::isfinite(v.x) && std::isfinite(v.y);
}
// The signed change of angle from a to b about the origin, wrapped into -pi..pi.
float turn_between(glm::vec2 a, glm::vec2 b) {
  // Without the wrap, a small move across the negative x axis would count as almost a full turn:
  // from 3.1 to -3.1 the raw difference is -6.2, which wraps to about 0.08.
  return wrap_angle(std::atan2(b.y, b.x) - std::atan2(a.y, a.x));
}
}  // namespace

// ---- events --------------------------------------------------------------------------------

void ArmsBench::stage_input(InputEvent& event) {
  // A NaN or infinite coordinate would otherwise pass through the drag arithmetic into a handle's
  // transform or the orbit.
  if (!is_open() || !finite(event.position) || !finite(event.relative)) return;
  switch (event.type) {
    case InputEventType::MOUSE_BUTTON:
      // Mouse events that stem from a touch are dropped here and in the two cases below, because
      // fingers have their own path through TOUCH and DRAG.
      if (!event.from_touch) _mouse_button(event);
      break;
    case InputEventType::MOUSE_MOTION:
      if (!event.from_touch) _mouse_motion(event);
      break;
    case InputEventType::MOUSE_WHEEL:
      if (!event.from_touch && event.wheel.y != 0.0f && std::isfinite(event.wheel.y)) {
        // A fractional wheel value still zooms at least one notch: 0.3 gives 1 and 2.6 gives 3,
        // which scales the distance by 0.9 three times, or about 0.73.
        const int notches = std::max(1, int(std::lround(std::abs(event.wheel.y))));
        for (int i = 0; i < notches; ++i) _zoom(event.wheel.y > 0.0f ? WHEEL_IN : WHEEL_OUT);
      }
      break;
    case InputEventType::TOUCH:
      _on_touch(event);
      break;
    case InputEventType::DRAG:
      _on_finger_drag(event);
      break;
    default:
      break;
  }
}

void ArmsBench::_mouse_button(InputEvent& event) {
  if (event.button == RIGHT_BUTTON) {
    // The orbit of the right button leaves no history step.
    if (event.pressed && _drag.kind == DragKind::NONE) _drag = {DragKind::VIEW, -1};
    if (!event.pressed && _drag.kind == DragKind::VIEW) _drag = {};
    return;
  }
  if (event.button != LEFT_BUTTON) return;
  if (event.pressed) {
    _start_drag(_pick(event.position, false), {DragKind::VIEW, -1});
  } else {
    _end_drag();
  }
}

void ArmsBench::_mouse_motion(InputEvent& event) {
  if (_drag.kind == DragKind::NONE) {
    // Hover is refreshed only while no drag runs, so passing over other parts during a drag
    // changes nothing.
    _hover = _pick(event.position, false);
    return;
  }
  _drag_by(event.position, event.relative);
}

void ArmsBench::_start_drag(const Pick& pk, Drag empty) {
  switch (pk.what) {
    case Target::HANDLE:
      select(pk.index);
      // A mouse press passes VIEW as the empty-stage drag, yet a press on a dot has to move that
      // handle, hence the swap to MOVE.
      _drag = empty.kind == DragKind::VIEW ? Drag{DragKind::MOVE, -1} : empty;
      break;
    case Target::CENTRE:
      _drag = {DragKind::MOVE, -1};
      break;
    case Target::ARROW:
      _drag = {DragKind::ARROW, pk.index};
      break;
    case Target::RING:
      _drag = {DragKind::RING, pk.index};
      break;
    case Target::NOTHING:
      _drag = empty;
      break;
  }
  _hover = {};
}

void ArmsBench::_end_drag() {
  // True for any drag kind, even one that never moved; _commit itself skips a pose that has not
  // changed.
  const bool moved = _drag.kind != DragKind::NONE;
  _drag = {};
  _pinch.reset();
  if (moved) _commit();
}

// ---- fingers -------------------------------------------------------------------------------

std::pair<glm::vec2, float> ArmsBench::_two() const {
  if (_touches.size() < 2) return {_touches.empty() ? glm::vec2(0) : _touches[0].second, 0.0f};
  const glm::vec2 a = _touches[0].second, b = _touches[1].second;
  return {(a + b) * 0.5f, glm::distance(a, b)};
}

void ArmsBench::_on_touch(InputEvent& event) {
  const auto it =
      std::find_if(_touches.begin(), _touches.end(), [&](const auto& t) { return t.first == event.finger; });
  if (event.pressed) {
    // 1.
    if (it != _touches.end()) {
      it->second = event.position;
      return;
    }
    // Arrival order matters, since _two() measures the pinch between the first two entries.
    _touches.emplace_back(event.finger, event.position);
    if (_touches.size() == 1) {
      const Pick pk = _pick(event.position, true);
      // A handle picked with a finger is selected and then dragged as the empty stage is.
      if (pk.what == Target::HANDLE) select(pk.index);
      // Read after the selection above, because the new handle decides it: an elbow does not turn,
      // so it gets MOVE even in TURN mode.
      const bool turn = _turns(_sel) && mode == Mode::TURN;
      const Drag empty{turn ? DragKind::BALL : DragKind::MOVE, -1};
      _start_drag(pk.what == Target::HANDLE ? Pick{} : pk, empty);
      return;
    }
    // A further finger first closes the one-finger drag, so its change becomes its own history
    // step. This also clears _pinch, so the new reference is taken afterwards.
    _end_drag();
    _drag = {DragKind::PINCH, -1};
    _pinch = _two();
    return;
  }
  // 2. A finger never seen coming down does nothing.
  if (it == _touches.end()) return;
  _touches.erase(it);
  if (_touches.empty()) {
    _end_drag();
  } else if (_touches.size() == 1) {
    // The finger left from a pinch must not start dragging the handle, so it stays inert until it
    // lifts too.
    _drag = {DragKind::SPENT, -1};
    _pinch.reset();
  } else {
    // The first two fingers may now be a different pair; a fresh reference keeps the view from
    // jumping.
    _pinch = _two();
  }
}

void ArmsBench::_on_finger_drag(InputEvent& event) {
  const auto it =
      std::find_if(_touches.begin(), _touches.end(), [&](const auto& t) { return t.first == event.finger; });
  if (it == _touches.end()) return;
  // 3.
  const glm::vec2 was = it->second;
  it->second = event.position;
  if (_touches.size() >= 2) {
    const auto [mid, spread] = _two();
    if (_pinch && !_eye_view) {
      _orbit(mid - _pinch->first);
      // Old spread over new: fingers going from 200 to 250 px apart give 0.8, bringing a camera at
      // 0.8 m to 0.64 m. The floor of 1 px avoids dividing by zero.
      _zoom(_pinch->second / std::max(spread, 1.0f));
    }
    // Updated in the eye view as well, so motion made there is not applied later in one jump.
    _pinch = std::make_pair(mid, spread);
    return;
  }
  const bool live =
      _drag.kind != DragKind::NONE && _drag.kind != DragKind::SPENT && _drag.kind != DragKind::PINCH;
  if (live) _drag_by(event.position, event.position - was);
}

// ---- applying a drag -----------------------------------------------------------------------

void ArmsBench::_drag_by(glm::vec2 p, glm::vec2 rel) {
  if (_drag.kind == DragKind::VIEW) {
    _orbit(rel);
    return;
  }
  SpatialNode* h = _handle(_sel);
  const Camera3D* c = _current_camera();
  if (!h || !c) return;
  const Gizmo g = _gizmo();
  const std::optional<glm::vec2> o2 = _screen(g.o);
  if (!o2) return;
  const Basis cam = c->view_transform().basis;
  switch (_drag.kind) {
    case DragKind::MOVE:
      // Screen y grows downward while the camera's y axis points up, hence the minus. _px turns
      // pixels into metres at the handle's depth, so it keeps up with the pointer.
      _set_stage_position(*h, g.o + (cam.x() * rel.x - cam.y() * rel.y) * _px(g.o));
      break;
    case DragKind::BALL: {
      // The axis lies in the screen plane at right angles to the drag: sideways turns about the
      // camera's up axis, vertical about its right axis. A 100 px drag turns 1.2 radians.
      const glm::vec3 axis = cam.y() * rel.x + cam.x() * rel.y;
      if (glm::length(axis) <= BALL_AXIS_MIN) break;
      const Basis turn = Basis::from_axis_angle(glm::normalize(axis), glm::length(rel) * BALL);
      _set_stage_basis(*h, turn * h->global_transform().basis);
      break;
    }
    case DragKind::ARROW: {
      const glm::vec3 u = g.axes.m[_drag.axis];
      const std::optional<glm::vec2> e = _screen(g.o + u * g.l);
      if (!e || glm::distance(*e, *o2) < END_ON_PX) break;
      const glm::vec2 d = *e - *o2;
      const float len = glm::length(d);
      // Only the part of the motion along the arrow's screen direction counts, scaled by its
      // metres per pixel. With a 0.11 m arrow drawn 110 px long, 20 px along it moves 0.02 m.
      _set_stage_position(*h, g.o + u * (glm::dot(rel, d) / len) * g.l / len);
      break;
    }
    case DragKind::RING: {
      const glm::vec3 u = g.axes.m[_drag.axis];
      const float turn = turn_between(p - rel - *o2, p - *o2);
      const float side = glm::dot(u, c->view_transform().origin - g.o);
      // With y downward, a growing screen angle runs clockwise, opposite to a positive turn about
      // an axis facing the camera, so the turn is negated. An axis facing away flips it back.
      const float s = side < 0.0f ? -1.0f : 1.0f;
      _set_stage_basis(*h, Basis::from_axis_angle(u, -turn * s) * g.axes);
      break;
    }
    default:
      break;
  }
}

void ArmsBench::_set_stage_position(SpatialNode& h, const glm::vec3& p) {
  h.set_global_position(p);
}

void ArmsBench::_set_stage_basis(SpatialNode& h, const Basis& b) {
  // Orthonormalizing stops rounding errors from building up into skew over many small turns; it
  // also drops any scale. The position stays.
  h.set_global_transform(Transform3D(b.orthonormalized(), h.global_position()));
}

// ---- selection and the pad -----------------------------------------------------------------

void ArmsBench::select(int i) {
  if (i < 0 || i >= int(HANDLES.size())) return;
  _sel = i;
  if (i >= RIGHT_FIRST && i <= RIGHT_LAST) _side = Hand::RIGHT;
  if (i >= LEFT_FIRST && i <= LEFT_LAST) _side = Hand::LEFT;
  _sync();
}

void ArmsBench::set_mode(Mode m) {
  if (m == Mode::TURN && !_turns(_sel)) return;
  mode = m;
  _sync();
}

void ArmsBench::nudge(int k, int sign) {
  SpatialNode* h = _handle(_sel);
  if (!h || k < 0 || k > 2 || (sign != -1 && sign != 1)) return;
  const Transform3D t = h->global_transform();
  const glm::vec3 u = t.basis.orthonormalized().m[k];
  const StepSize& size = STEP[step == Step::FINE ? 0 : 1];
  if (_turns(_sel) && mode == Mode::TURN) {
    // The axis is the handle's own but expressed in stage space, so the turn multiplies from the
    // left.
    const Basis turn = Basis::from_axis_angle(u, float(glm::radians(size.degrees)) * float(sign));
    _set_stage_basis(*h, turn * t.basis);
  } else {
    _set_stage_position(*h, t.origin + u * float(size.metres * sign));
  }
}

void ArmsBench::_nudge_down(int k, int sign) {
  if (k < 0 || k > 2 || (sign != -1 && sign != 1)) return;
  nudge(k, sign);
  _nudge = Held{k, sign, 0.0};
}

void ArmsBench::_nudge_up() {
  if (!_nudge) return;
  _nudge.reset();
  // Steps made while the button is held are not committed one by one here, so a whole hold can be
  // undone at once.
  _commit();
}
