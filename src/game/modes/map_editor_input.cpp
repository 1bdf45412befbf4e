// The map editor's input: mouse presses that click or pan, the wheel, the keys and the pan keys
// held down.

#include <cmath>

#include "game/modes/map_editor.h"
#include "game/modes/map_pieces.h"
#include "platform/input/input.h"
#include "platform/input/input_event.h"
#include "platform/scene/scene.h"
#include "platform/ui/line_edit.h"

namespace {
// These numbers double as indices into presses_ and as the bounds of the range checks below, so
// they have to stay consecutive.
constexpr int LEFT = 1, MIDDLE = 2, RIGHT = 3;
}  // namespace

bool MapEditor::_name_focused() const {
  return name_field_ && name_field_->has_focus();
}

void MapEditor::frame_update(double dt) {
  (void)dt;
  if (leaving_) return;
  // A button that is up though the scene never got its release (the interface took it, or
  // the window lost it) is forgotten, unclicked.
  for (int b = LEFT; b <= RIGHT; ++b)
    if (presses_[size_t(b)].held && !Input::get().is_mouse_button_pressed(b)) presses_[size_t(b)] = Press{};
  // Keys pan by the scene's real frame delta instead of dt; without a scene the delta is 0 and
  // _key_pan returns at once.
  _key_pan(scene() ? scene()->real_frame_delta() : 0.0);
  _place_camera();
  _update_ghost();
}

void MapEditor::_key_pan(double real_dt) {
  if (_name_focused() || real_dt <= 0.0) return;
  const Input& in = Input::get();
  glm::vec2 dir{0.0f};
  if (in.is_key_pressed(Key::W) || in.is_key_pressed(Key::UP)) dir.y += 1.0f;
  if (in.is_key_pressed(Key::S) || in.is_key_pressed(Key::DOWN)) dir.y -= 1.0f;
  if (in.is_key_pressed(Key::A) || in.is_key_pressed(Key::LEFT)) dir.x += 1.0f;
  if (in.is_key_pressed(Key::D) || in.is_key_pressed(Key::RIGHT)) dir.x -= 1.0f;
  // Opposite keys cancel to zero, and normalizing a zero vector would divide by zero and hand NaN
  // to pan_by. Two perpendicular keys give (1, 1), which normalizes to about (0.71, 0.71), so a
  // diagonal pan is no faster than a straight one.
  if (dir == glm::vec2(0.0f)) return;
  // As a pointer drag would: dragging the ground down moves the view forward.
  pan_by(glm::normalize(dir) * KEY_PAN_PX * float(real_dt));
}

// ---------------------------------------------------------------- events

void MapEditor::input(InputEvent& event) {
  if (leaving_) return;
  if (event.type == InputEventType::MOUSE_MOTION || event.type == InputEventType::MOUSE_BUTTON ||
      event.type == InputEventType::MOUSE_WHEEL)
    pointer_ = event.position;
  if (event.type == InputEventType::MOUSE_MOTION) _mouse_motion(event);
}

void MapEditor::unhandled_input(InputEvent& event) {
  if (leaving_) return;
  switch (event.type) {
    case InputEventType::MOUSE_BUTTON:
      _mouse_button(event);
      break;
    case InputEventType::MOUSE_WHEEL:
      if (over_interface(event.position) || event.wheel.y == 0.0f) break;
      // The exponent makes steps multiply: a wheel step of 1 and one of -1 give factors whose
      // product is 1.
      zoom_by(std::pow(WHEEL_ZOOM, event.wheel.y));
      event.set_handled();
      break;
    case InputEventType::KEY:
      _key(event);
      break;
    default:
      break;
  }
}

void MapEditor::_mouse_button(InputEvent& event) {
  if (event.button < LEFT || event.button > RIGHT) return;
  Press& p = presses_[size_t(event.button)];
  if (event.pressed) {
    if (over_interface(event.position)) return;
    // A press on the scene ends typing the name, so the pan keys work again.
    if (_name_focused()) name_field_->release_focus();
    p = Press{event.position, false, true};
    event.set_handled();
    return;
  }
  // A release counts only if its press was recorded here; one that began over the interface, or
  // that frame_update forgot, is left unhandled.
  if (!p.held) return;
  // The slot is copied and cleared before _click runs, so the press is already over whatever the
  // click does.
  const Press was = p;
  p = Press{};
  event.set_handled();
  // The middle button only pans. The click lands where the button came up, not where it went down.
  if (!was.drag && event.button != MIDDLE) _click(event.button, event.position);
}

void MapEditor::_mouse_motion(const InputEvent& event) {
  bool pans = false;
  for (Press& p : presses_) {
    if (!p.held) continue;
    const glm::vec2 d = event.position - p.at;
    // Compares squared lengths, which needs no square root. The flag stays set until the press
    // ends, so a drag that returns to its start still does not click.
    if (glm::dot(d, d) > DRAG_PX * DRAG_PX) p.drag = true;
    pans = pans || p.drag;
  }
  // One pan per motion event, however many buttons are dragging; panning inside the loop would
  // move the view once for each.
  if (pans) pan_by(event.relative);
}

void MapEditor::_click(int button, glm::vec2 at) {
  if (button == LEFT && !erase_) {
    if (const std::optional<glm::vec3> spot = spot_at(at)) place(*spot);
    return;
  }
  // Reached by a right click in either mode and by a left click while erasing.
  if (const std::optional<size_t> piece = piece_at(at)) remove_piece(*piece);
}

void MapEditor::_key(InputEvent& event) {
  // Key repeats are dropped, so holding R turns the piece once and holding X does not flicker the
  // erase mode.
  if (!event.pressed || event.echo) return;
  // Tested before the name focus check, so Escape also works while a name is being typed.
  if (event.is_action("ui_cancel") || event.key == Key::ESCAPE) {
    page_ == Page::MAPS ? close_maps() : back();
    event.set_handled();
    return;
  }
  if (_name_focused()) return;
  const Key k = event.symbol != Key::UNKNOWN ? event.symbol : event.key;
  bool used = true;
  if (event.ctrl && k == Key::Z) {
    undo();
  } else if (event.ctrl || event.alt) {
    // Other Ctrl and Alt combinations stay unhandled, so Ctrl+R does not turn the piece.
    used = false;
  } else if (k == Key::R) {
    turn();
  } else if (k == Key::X || event.key == Key::DELETE) {
    toggle_erase();
  } else if (k == Key::Q) {
    turn_view(KEY_TURN_DEG);
  } else if (k == Key::E) {
    turn_view(-KEY_TURN_DEG);
  } else if (event.key >= Key::DIGIT_1 && event.key <= Key::DIGIT_9) {
    // The digit's distance from DIGIT_1 is the catalogue index: key 4 gives 3, the block.
    // Reordering PIECES therefore changes what the number keys select.
    select(MapPieces::PIECES[size_t(int(event.key) - int(Key::DIGIT_1))].key);
  } else {
    used = false;
  }
  if (used) event.set_handled();
}
