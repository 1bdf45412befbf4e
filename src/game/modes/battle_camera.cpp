// The battle's spectator camera: its start over the point, the free flight and look, picking
// floor and fighters on the screen, and the mouse and keys outside a fighter.
#include <algorithm>
#include <cmath>

#include "game/core/game.h"
#include "game/core/game_settings.h"
#include "game/core/layers.h"
#include "game/core/ui_style.h"
#include "game/modes/battle.h"
#include "game/modes/battle_help.h"
#include "game/modes/battle_setup_panel.h"
#include "game/modes/level.h"
#include "game/modes/mode_host.h"
#include "game/player/player.h"
#include "game/ragdoll/active_ragdoll.h"
#include "platform/input/input.h"
#include "platform/input/input_event.h"
#include "platform/math/basis.h"
#include "platform/physics/physics_query.h"
#include "platform/physics/physics_world.h"
#include "platform/physics/rigid_body.h"
#include "platform/render/camera_3d.h"
#include "platform/scene/scene.h"
#include "platform/scene/world3d.h"
#include "platform/ui/label.h"
#include "platform/ui/ui_root.h"

namespace {

constexpr int LEFT = 1, RIGHT = 3;

// Without a UI root the size is 1 x 1 rather than zero, so a division by it stays defined.
glm::vec2 window_size(const Node& n) {
  const UiRoot* root = UiRoot::find(n.scene());
  return root ? root->window_size() : glm::vec2(1.0f);
}

}  // namespace

void Battle::_build_camera() {
  auto cam = std::make_unique<Camera3D>();
  cam->set_name("BattleCam");
  cam->fov_deg = CAM_FOV;
  cam->near = CAM_NEAR;
  cam->set_top_level(true);
  _cam = add_child(std::move(cam));
  const float half = _level() ? _level()->half_size() : Arena::HALF;
  // The offset behind the point shrinks so that the camera starts no farther out in z than
  // CAM_START_WALL inside the arena's edge. With a half side of 20 and the point at z = 5,
  // min(20.5, 20 - 2 - 5) gives 13, so the camera stands at z = 18.
  const glm::vec3 start =
      _point + glm::vec3(CAM_START.x, CAM_START.y, std::min(CAM_START.z, half - CAM_START_WALL - _point.z));
  // The look angles come from the real offset, so the point is in view even when the wall
  // shortened it. The full offset gives dir (0, -13, -20.5): yaw 0 and pitch about -0.57; a
  // shortened offset looks down more steeply.
  const glm::vec3 dir = _point - start;
  _yaw = heading(dir);
  _pitch = std::atan2(dir.y, glm::length(glm::vec2(dir.x, dir.z)));
  _cam->set_global_position(start);
  _orient_camera();
  _cam->make_current();
}

void Battle::_orient_camera() {
  if (!_cam) return;
  // Pitch turns about the camera's own x axis first, then yaw about the world's up. The other
  // order would tilt the horizon as soon as both angles are non-zero.
  _cam->set_basis(Basis::from_axis_angle({0, 1, 0}, _yaw) * Basis::from_axis_angle({1, 0, 0}, _pitch));
}

void Battle::_move_camera(const glm::vec3& by) {
  if (!_cam) return;
  const float half = (_level() ? _level()->half_size() : Arena::HALF) - CAM_WALL;
  glm::vec3 p = _cam->global_position() + by;
  // Each axis is clamped alone, so a flight into a wall slides along it instead of stopping. The
  // height limits are world heights, whatever the floor below.
  p.x = std::clamp(p.x, -half, half);
  p.z = std::clamp(p.z, -half, half);
  p.y = std::clamp(p.y, CAM_LOW, CAM_HIGH);
  _cam->set_global_position(p);
}

void Battle::_free_camera(float real_dt) {
  // The turn is applied before the basis is read, so the keys fly along this frame's view. It also
  // comes before the pause test, so a paused camera keeps its heading and only the flight stops.
  _orient_camera();
  if (paused || !_cam) return;
  const Input& in = Input::get();
  const Basis b = _cam->global_transform().basis;
  const glm::vec3 right = b.x(), back = b.z(), up{0, 1, 0};
  glm::vec3 v{0.0f};
  if (in.is_key_pressed(Key::W)) v -= back;
  if (in.is_key_pressed(Key::S)) v += back;
  if (in.is_key_pressed(Key::A)) v -= right;
  if (in.is_key_pressed(Key::D)) v += right;
  if (in.is_key_pressed(Key::E)) v += up;
  if (in.is_key_pressed(Key::Q)) v -= up;
  // Normalizing keeps W and D together as fast as W alone. The length test is needed because
  // opposite keys cancel to zero, which cannot be normalized.
  if (glm::length(v) > 0.0f) {
    const bool fast = in.is_key_pressed(Key::LSHIFT) || in.is_key_pressed(Key::RSHIFT);
    v = glm::normalize(v) * CAM_SPEED * (fast ? CAM_FAST : 1.0f);
  }
  // The stick is added after the normalizing, so half a deflection flies at half speed: 6 of the
  // full 12 m/s. SHIFT does not scale this part.
  v += (right * fly_stick.x + back * fly_stick.y) * CAM_SPEED * TOUCH_FLY + up * fly_rise * CAM_SPEED;
  if (glm::length(v) > 0.0f) _move_camera(v * real_dt);
}

void Battle::look(const glm::vec2& moved) {
  const glm::vec2 turn = moved * LOOK_SENS * GameSettings::mouse_sens;
  // While a fighter is followed, a drag changes only the orbit angles and leaves the free yaw and
  // pitch alone. At sensitivity 1, 100 px turn either view by 0.35 rad.
  if (follow()) {
    _orbit_yaw -= turn.x;
    _orbit_pitch = std::clamp(_orbit_pitch - turn.y, ORBIT_PITCH_MIN, ORBIT_PITCH_MAX);
    return;
  }
  _yaw -= turn.x;
  _pitch = std::clamp(_pitch - turn.y, -PITCH_MAX, PITCH_MAX);
  _orient_camera();
}

void Battle::touch_zoom(float pixels) {
  if (follow()) {
    // The exponential makes equal pinches in and out cancel while the distance stays within its
    // range. Parting by 100 px multiplies it by e^-0.4, about 0.67, so 3.2 m becomes about 2.1 m.
    _orbit_dist = std::clamp(_orbit_dist * std::exp(-pixels * PINCH_GAIN), FOLLOW_DIST_MIN, FOLLOW_DIST_MAX);
    return;
  }
  if (!_cam) return;
  _move_camera(-_cam->global_transform().basis.z() * pixels * PINCH_FLY);
}

void Battle::undo() {
  // Z reaches this in every phase, so the phase test here is what keeps it from removing fighters
  // once the fight has begun.
  if (_phase != Phase::SETUP || _zemros.empty()) return;
  if (ActiveRagdoll* r = _zemros.back().get()) _remove(r);
}

void Battle::toggle_slowmo() {
  if (host_) host_->set_slow_motion(!host_->slow_motion());
}

void Battle::tap(const glm::vec2& at) {
  if (paused || playing) return;
  if (_phase != Phase::SETUP) {
    if (ActiveRagdoll* r = _zemro_at(at)) _follow(r);
    return;
  }
  // While the point is being moved the fighter pick is skipped, so a tap on a fighter goes through
  // to the floor instead of removing him.
  if (!_placing_point)
    if (ActiveRagdoll* r = _zemro_at(at)) {
      _remove(r);
      return;
    }
  if (const auto floor = _floor_at(at)) _try_place(*floor);
}

// ---- picking ----------------------------------------------------------------------------------

bool Battle::_screen_ray(const glm::vec2& at, glm::vec3& from, glm::vec3& dir) const {
  // On false both outputs stay unwritten, and the callers pass uninitialised vectors, so they have
  // to test the result before using them.
  if (!_cam || !is_inside_tree()) return false;
  const glm::vec2 size = window_size(*this);
  from = _cam->project_ray_origin(at, size);
  dir = _cam->project_ray_normal(at, size);
  return true;
}

std::optional<glm::vec3> Battle::_floor_at(const glm::vec2& at) const {
  glm::vec3 from, dir;
  World3D* w = world3d();
  if (!w || !_screen_ray(at, from, dir)) return std::nullopt;
  RayQuery q;
  q.from = from;
  q.to = from + dir * PICK_RANGE;
  q.mask = Layers::WORLD;
  RayHit hit;
  // Only the one hit returned is judged: if it is a wall, the pick gives nothing rather than
  // looking for floor behind it. A normal with y of 0.8 allows slopes up to about 37 degrees.
  if (!w->service<PhysicsWorld>().intersect_ray(q, hit) || hit.normal.y < FLOOR_UP) return std::nullopt;
  return hit.position;
}

ActiveRagdoll* Battle::_zemro_at(const glm::vec2& at) const {
  glm::vec3 from, dir;
  if (!_screen_ray(at, from, dir)) return nullptr;
  ActiveRagdoll* best = nullptr;
  float best_t = PICK_RANGE;
  for (const auto& h : _zemros) {
    ActiveRagdoll* r = h.get();
    if (!r || r->is_queued_for_deletion()) continue;
    for (int part : {RagdollBody::HEAD, RagdollBody::CHEST, RagdollBody::PELVIS}) {
      const RigidBody* body = r->part(part);
      if (!body) continue;
      const glm::vec3 rel = body->global_position() - from;
      const float t = glm::dot(rel, dir);
      // With a unit dir, t is the distance along the ray and rel - dir * t the sideways miss. For
      // dir (0, 0, -1) and rel (0.3, 0, -10), t is 10 and the miss 0.3, a hit. Since best_t
      // shrinks with each hit, the part nearest along the ray wins, not the one nearest to the
      // ray.
      if (t <= 0.0f || glm::length(rel - dir * t) > PICK_NEAR || t >= best_t) continue;
      best_t = t;
      best = r;
    }
  }
  return best;
}

// ---- the mouse and keys outside a fighter -------------------------------------------------------

bool Battle::_over_interface(const glm::vec2& at) const {
  const UiRoot* root = UiRoot::find(scene());
  // The pointer is in window pixels and the panel's rectangle in scaled units: at scale 2, pixel
  // (600, 400) is tested as (300, 200).
  const glm::vec2 p = at / (root ? root->content_scale() : 1.0f);
  return _setup && _setup->is_visible() && _setup->global_rect().contains(p);
}

void Battle::input(InputEvent& event) {
  // The position is only noted and the event is not marked as handled, so it stays available to
  // other handlers.
  if (event.type == InputEventType::MOUSE_MOTION || event.type == InputEventType::MOUSE_BUTTON)
    _pointer = event.position;
}

void Battle::unhandled_input(InputEvent& event) {
  if (paused || GameSettings::phone) return;
  // Inside a fighter only keys are taken here; mouse events are left unhandled.
  if (playing) {
    if (event.type == InputEventType::KEY) _key_playing(event);
    return;
  }
  switch (event.type) {
    case InputEventType::MOUSE_MOTION:
      if (!_looking) return;
      _look_moved += glm::length(event.relative);
      look(event.relative);
      event.set_handled();
      return;
    case InputEventType::MOUSE_BUTTON:
      _mouse_button(event);
      return;
    case InputEventType::MOUSE_WHEEL:
      if (event.wheel.y != 0.0f) wheel(event.wheel.y > 0.0f);
      event.set_handled();
      return;
    case InputEventType::KEY:
      _key(event);
      return;
    default:
      return;
  }
}

void Battle::_end_drag() {
  // Calling this without a drag under way does nothing, so the pointer is not moved. After a drag
  // it is freed first and then put back where the press began.
  if (!_looking) return;
  _looking = false;
  Input& in = Input::get();
  in.set_pointer_captured(false);
  in.warp_pointer(_click_at);
}

void Battle::_mouse_button(InputEvent& event) {
  if (event.button == RIGHT && event.pressed) {
    _looking = true;
    _look_moved = 0.0f;
    _click_at = event.position;
    Input::get().set_pointer_captured(true);
    event.set_handled();
  } else if (event.button == RIGHT && _looking) {
    _end_drag();
    event.set_handled();
    // Whether a right press was a look or a click is known only at its release. The movement is a
    // sum of lengths, so 5 px out and 5 px back count as 10 and are no click. _end_drag leaves
    // both _look_moved and _click_at as they were.
    if (_look_moved < CLICK_PX && _phase == Phase::SETUP)
      if (ActiveRagdoll* r = _zemro_at(_click_at)) _remove(r);
  } else if (event.button == LEFT && event.pressed) {
    event.set_handled();
    // Unlike a tap, a left click in the setup does not look for a fighter first; removal by mouse
    // is on the right button.
    if (_phase == Phase::SETUP) {
      if (const auto floor = _floor_at(event.position)) _try_place(*floor);
    } else if (ActiveRagdoll* r = _zemro_at(event.position)) {
      _follow(r);
    }
  }
}

bool Battle::_common_key(Key key) {
  switch (key) {
    case Key::X:
      Game::get().set_xray(!Game::get().xray);
      return true;
    case Key::T:
      toggle_slowmo();
      return true;
    case Key::F3:
      if (host_) host_->toggle_ai_debug();
      return true;
    case Key::F5:
      if (host_) host_->restart();
      return true;
    case Key::F11:
      UiStyle::toggle_fullscreen();
      return true;
    case Key::H:
      if (_help) _help->set_visible(!_help->is_visible());
      return true;
    default:
      return false;
  }
}

void Battle::_key(InputEvent& event) {
  if (!event.pressed || event.echo) return;
  const bool fighting = _phase != Phase::SETUP;
  const bool results = _over && _over->is_visible();
  // A key listed below counts as used even when the phase makes it do nothing, so it is not passed
  // on. Only keys that _common_key doesn't know stay unhandled.
  bool used = true;
  switch (event.key) {
    case Key::TAB:
      if (!fighting)
        _pick_team(1 - _sel_team);
      else
        _follow_next(event.shift ? -1 : 1);
      break;
    case Key::F:
      if (fighting) _unfollow();
      break;
    case Key::C:
      if (fighting && !results && follow()) _take_control(follow());
      break;
    case Key::Z:
      undo();
      break;
    case Key::P:
      if (!fighting && !_deathmatch) _toggle_point();
      break;
    case Key::RETURN:
    case Key::KP_ENTER:
      if (_phase == Phase::OVER && !results) _show_results();
      break;
    default:
      used = _common_key(event.key);
  }
  if (used) event.set_handled();
}

void Battle::_key_playing(InputEvent& event) {
  if (!event.pressed || event.echo) return;
  Player* p = _player();
  bool used = true;
  switch (event.key) {
    case Key::RETURN:
    case Key::KP_ENTER:
      if (_phase == Phase::OVER && !(_over && _over->is_visible()))
        _show_results();
      else
        used = false;
      break;
    case Key::C:
      // C gives the fighter back only while the player lives and holds the pointer; otherwise the
      // key is swallowed without effect.
      if (p && !p->dead() && p->is_mouse_captured()) _release_control();
      break;
    default:
      // F3 is absent from this list, so inside a fighter it stays unhandled here, though
      // _common_key knows it.
      used = event.key == Key::X || event.key == Key::T || event.key == Key::F5 || event.key == Key::F11 ||
             event.key == Key::H;
      if (used) _common_key(event.key);
  }
  if (used) event.set_handled();
}
