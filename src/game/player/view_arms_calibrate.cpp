// The developer calibration mode: live fields that stand for a gun's hand pose, the keys that
// switch it and print the pose, and the orbit camera around the hands.
#include <algorithm>
#include <cmath>

#include "game/core/game.h"
#include "game/core/weapon_record.h"
#include "game/player/arm_calibration_panel.h"
#include "game/player/arm_poses.h"
#include "game/player/view_arms.h"
#include "platform/input/input.h"
#include "platform/input/input_event.h"
#include "platform/render/camera_3d.h"
#include "platform/system/system.h"

namespace {
constexpr std::string_view GROUP_GUN = "Gun at the hip";
constexpr std::array<std::string_view, 2> GROUP_HAND{"Right hand", "Left hand"};
constexpr std::array<std::string_view, 4> FINGERS{"index", "middle", "ring", "little"};

// Side 0 keeps the vector and side 1 negates x, so (0.2, 1, 3) becomes (-0.2, 1, 3) for side 1.
// Constants such as POLE are therefore written once, for side 0.
glm::dvec3 mirrored(const glm::vec3& v, int side) {
  return {side == 0 ? v.x : -v.x, v.y, v.z};
}
bool finite(const glm::dvec3& v) {
  return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}
// The side and the field name after the side's prefix ("right_grip_pos" -> 0, "grip_pos").
std::optional<std::pair<int, std::string_view>> side_field(std::string_view name) {
  for (int side = 0; side < 2; ++side) {
    const std::string_view prefix = ArmPose::SIDES[size_t(side)];
    // At least one character must follow the underscore, so "right_" alone yields no field. The
    // size test comes first and also keeps the index at prefix.size() in range.
    if (name.size() > prefix.size() + 1 && name.substr(0, prefix.size()) == prefix &&
        name[prefix.size()] == '_')
      return std::pair{side, name.substr(prefix.size() + 1)};
  }
  return std::nullopt;
}
}  // namespace

// The list is built on the first call and never changes afterwards, so the pointers cal_field()
// hands out stay valid. A name listed here must also be matched in _cal_vec() or _cal_num(), or
// its setter answers with an error.
const std::vector<ViewArms::CalField>& ViewArms::cal_fields() {
  static const std::vector<CalField> fields = [] {
    std::vector<CalField> out;
    for (const char* name : {"weapon_offset", "weapon_rot", "eye_offset", "eye_rot"})
      out.push_back({name, GROUP_GUN});
    for (int side = 0; side < 2; ++side) {
      const std::string p = std::string(ArmPose::SIDES[size_t(side)]) + "_";
      const std::string_view g = GROUP_HAND[size_t(side)];
      out.push_back({p + "grip_pos", g});
      out.push_back({p + "grip_rot", g});
      out.push_back({p + "elbow_pole", g});
      for (std::string_view f : FINGERS) out.push_back({p + std::string(f), g, false, 0.0, 1.0, 0.01});
      out.push_back({p + "thumb_rot", g});
      out.push_back({p + "thumb_pos", g});
      out.push_back({p + "palm", g, false, 0.0, 1.0, 0.01});
      // This is the one number field whose range goes below zero; set_cal_number() clamps to the
      // bounds given here.
      out.push_back({p + "thumb_bend", g, false, -1.0, 1.0, 0.01});
    }
    return out;
  }();
  return fields;
}

const ViewArms::CalField* ViewArms::cal_field(std::string_view name) {
  for (const CalField& f : cal_fields())
    if (f.name == name) return &f;
  return nullptr;
}

ArmPose ViewArms::_cal_defaults() {
  ArmPose p;
  p.eye = glm::dvec3(0.0);
  p.eye_rot = glm::dvec3(0.0);
  for (int side = 0; side < 2; ++side) {
    ArmPose::Hand& h = p.hands[size_t(side)];
    h.pole = mirrored(POLE, side);
    h.curl =
        side == 0 ? std::array<double, 4>{0.3, 0.7, 0.7, 0.7} : std::array<double, 4>{0.6, 0.6, 0.6, 0.6};
    h.thumb_pos = mirrored(THUMB.pivot, side) * double(HAND_SCALE);
    h.palm = 0.3;
    h.thumb_bend = 0.4;
  }
  return p;
}

// Returns a pointer into _cal_fields, or null for an unknown name or a number field. The optionals
// eye, eye_rot and thumb_pos are dereferenced unchecked, so they must hold values; _cal_defaults()
// and _set_values() both fill them.
glm::dvec3* ViewArms::_cal_vec(std::string_view name) {
  if (name == "weapon_offset") return &_cal_fields.hip;
  if (name == "weapon_rot") return &_cal_fields.hip_rot;
  if (name == "eye_offset") return &*_cal_fields.eye;
  if (name == "eye_rot") return &*_cal_fields.eye_rot;
  const auto sf = side_field(name);
  if (!sf) return nullptr;
  ArmPose::Hand& h = _cal_fields.hands[size_t(sf->first)];
  if (sf->second == "grip_pos") return &h.pos;
  if (sf->second == "grip_rot") return &h.rot;
  if (sf->second == "elbow_pole") return &h.pole;
  if (sf->second == "thumb_rot") return &h.thumb;
  if (sf->second == "thumb_pos") return &*h.thumb_pos;
  return nullptr;
}

double* ViewArms::_cal_num(std::string_view name) {
  const auto sf = side_field(name);
  if (!sf) return nullptr;
  ArmPose::Hand& h = _cal_fields.hands[size_t(sf->first)];
  // The position in FINGERS is the index into curl, so the order of the names decides which finger
  // is edited: "left_ring" is hands[1].curl[2].
  for (size_t f = 0; f < FINGERS.size(); ++f)
    if (sf->second == FINGERS[f]) return &h.curl[f];
  if (sf->second == "palm") return &*h.palm;
  if (sf->second == "thumb_bend") return &h.thumb_bend;
  return nullptr;
}

std::optional<glm::dvec3> ViewArms::cal_vector(std::string_view name) const {
  // The cast only lets the const getter share the lookup with the setter; the value is read and
  // copied out, never written.
  const glm::dvec3* v = const_cast<ViewArms*>(this)->_cal_vec(name);
  return v ? std::optional<glm::dvec3>(*v) : std::nullopt;
}

std::optional<double> ViewArms::cal_number(std::string_view name) const {
  const double* v = const_cast<ViewArms*>(this)->_cal_num(name);
  return v ? std::optional<double>(*v) : std::nullopt;
}

// Returns an empty string on success and the error text otherwise, with the field left as it was.
// Vectors are not limited to a range, unlike numbers.
std::string ViewArms::set_cal_vector(std::string_view name, const glm::dvec3& v) {
  glm::dvec3* to = _cal_vec(name);
  if (!to) return "no vector field \"" + std::string(name) + "\"";
  if (!finite(v)) return "field \"" + std::string(name) + "\" takes only finite numbers";
  *to = v;
  return "";
}

std::string ViewArms::set_cal_number(std::string_view name, double v) {
  double* to = _cal_num(name);
  const CalField* f = cal_field(name);
  if (!to || !f) return "no number field \"" + std::string(name) + "\"";
  // Checked before the clamp, because std::clamp would let a NaN through. A finite value out of
  // range is no error: 1.4 for "right_palm" is stored as 1.0.
  if (!std::isfinite(v)) return "field \"" + std::string(name) + "\" takes only finite numbers";
  *to = std::clamp(v, f->lo, f->hi);
  return "";
}

ArmPose ViewArms::_values() const {
  return _cal_fields;
}

// Fills the optionals a pose may leave empty, so that every field has something to point at and
// edit. The default thumb position uses the same formula as _cal_defaults(); keep the two in step.
void ViewArms::_set_values(const ArmPose& p) {
  ArmPose f = p;
  f.eye = p.eye.value_or(glm::dvec3(0.0));
  f.eye_rot = p.eye_rot.value_or(glm::dvec3(0.0));
  for (int side = 0; side < 2; ++side) {
    ArmPose::Hand& h = f.hands[size_t(side)];
    if (!h.thumb_pos) h.thumb_pos = mirrored(THUMB.pivot, side) * double(HAND_SCALE);
    h.palm = palm(h);
  }
  // An empty aimed stance is carried as none.
  _cal_fields = std::move(f);
}

// Turning calibration off does not store the edits at once. The first call here with the flag
// cleared does, through _end_calibration(), and from then on the pose comes from the table again.
const ArmPose* ViewArms::by_hand(const WeaponRecord& w, const glm::vec3& hip, const glm::vec3& hip_rot_deg) {
  if (calibrate) return _by_hand_calibrating(w, hip, hip_rot_deg);
  _end_calibration();
  return ArmPoses::find(w.id);
}

// Looks for the gun's values in order: edits kept in _cal, then the table entry, then a seed from
// the settled hands. Later calls for the same gun skip the search and return the live fields.
const ArmPose* ViewArms::_by_hand_calibrating(const WeaponRecord& w, const glm::vec3& hip,
                                              const glm::vec3& hip_rot_deg) {
  // 1.
  if (w.name != _cal_gun) {
    std::optional<ArmPose> p;
    if (const auto it = _cal.find(w.name); it != _cal.end()) {
      p = it->second;
    } else if (const ArmPose* table = ArmPoses::find(w.id)) {
      p = *table;
    }
    // A gun without an entry is laid by contact first; its settled hands become its values.
    if (!p) {
      // Null means no pose by hand yet. Until this gun has been held for CAL_WAIT frames, _cal_gun
      // still names the previous gun, and edits and printing still apply to that one.
      if (_gun != w.name || _gun_frames < CAL_WAIT) return nullptr;
      p = _seed(hip, hip_rot_deg);
    }
    // The previous gun's edits must be saved before _set_values() overwrites the fields they live
    // in.
    if (!_cal_gun.empty()) _cal[_cal_gun] = _values();
    _cal_gun = w.name;
    _set_values(*p);
    Game::get().console("ViewArms: calibrating " + w.name);
  }
  // 2.
  _cal_out = _values();
  // Points at a member, so it outlives the call, but the next calibrating call overwrites what it
  // points to.
  return &_cal_out;
}

// Clearing the name makes a second call do nothing and makes the next calibration load its values
// afresh, finding the ones just stored in _cal.
void ViewArms::_end_calibration() {
  if (_cal_gun.empty()) return;
  _cal[_cal_gun] = _values();
  _cal_gun.clear();
}

void ViewArms::set_calibrate(bool on) {
  calibrate = on;
  if (on) {
    Input::get().set_pointer_captured(false);
  } else if (orbit_on()) {
    _toggle_orbit();
  }
  // The panel serves the rig of a running game, the one that answers the keys.
  auto* panel = dynamic_cast<ArmCalibrationPanel*>(Object::from_id(_cal_panel));
  // An existing panel is kept, so switching on twice does not make a second one.
  if (on && !panel && is_input_handling()) _cal_panel = make_child<ArmCalibrationPanel>(*this)->id();
  if (!on && panel) {
    panel->free_later();
    // The id is dropped at once because the panel is only freed later; switching on again before
    // then makes a new panel instead of finding the outgoing one.
    _cal_panel = {};
  }
}

void ViewArms::on_enter_tree() {
  SpatialNode::on_enter_tree();
  // The keys serve the rig that hangs under the player's camera; another rig has no view to
  // give back when the orbit camera ends.
  set_input_handling(dynamic_cast<Camera3D*>(parent()) != nullptr);
}

void ViewArms::input(InputEvent& event) {
  if (event.type == InputEventType::KEY) {
    if (!event.pressed || event.echo) return;
    if (event.key == Key::F7) {
      _toggle_calibration();
    } else if (event.key == Key::F9) {
      _print_entry();
    } else if (event.key == Key::F10 && calibrate) {
      _toggle_orbit();
    }
    // Key events are not marked as handled, even when one of these keys acted.
    return;
  }
  if (!orbit_on()) return;
  if (event.type == InputEventType::MOUSE_MOTION) {
    if (Input::get().is_mouse_button_pressed(1) || Input::get().is_mouse_button_pressed(3)) {
      _orbit.yaw -= ORBIT_PER_PIXEL * event.relative.x;
      _orbit.tilt =
          std::clamp(_orbit.tilt + ORBIT_PER_PIXEL * event.relative.y, -ORBIT_TILT_MAX, ORBIT_TILT_MAX);
    }
  } else if (event.type == InputEventType::MOUSE_WHEEL && event.wheel.y != 0.0f) {
    // Only the sign of the wheel movement counts, so a fast turn scales the distance by the same
    // factor as a slow one.
    const float k = event.wheel.y > 0.0f ? ORBIT_WHEEL_IN : ORBIT_WHEEL_OUT;
    _orbit.dist = std::clamp(_orbit.dist * k, ORBIT_DIST_MIN, ORBIT_DIST_MAX);
  } else if (event.type != InputEventType::MOUSE_BUTTON) {
    return;
  }
  // Motion without a held button and mouse button events also arrive here, so while the orbit
  // camera is current they are marked as handled too.
  _place_orbit();
  event.set_handled();
}

void ViewArms::_toggle_calibration() {
  set_calibrate(!calibrate);
  Game::get().console(calibrate ? "ViewArms: calibration on - " + path() : "ViewArms: calibration off");
}

void ViewArms::_print_entry() {
  if (_cal_gun.empty()) {
    Game::get().console("ViewArms: not calibrating a gun (F7)");
    return;
  }
  const std::string text = ArmPoses::entry(_cal_gun, _values());
  Game::get().console(text);
  System::set_clipboard(text);
}

Camera3D* ViewArms::orbit_camera() const {
  return dynamic_cast<Camera3D*>(Object::from_id(_orbit_cam));
}

// The state is read from the camera itself, so the orbit counts as off as soon as another camera
// becomes current.
bool ViewArms::orbit_on() const {
  const Camera3D* cam = orbit_camera();
  return cam && cam->is_current();
}

void ViewArms::_toggle_orbit() {
  if (orbit_on()) {
    // 4.
    if (auto* back = dynamic_cast<Camera3D*>(parent())) back->make_current();
    return;
  }
  // 1.
  Camera3D* cam = orbit_camera();
  if (!cam) {
    cam = make_child<Camera3D>("Orbit");
    cam->fov_deg = ORBIT_FOV;
    cam->near = ORBIT_NEAR;
    _orbit_cam = cam->id();
  }
  glm::vec3 sum(0.0f);
  int shown = 0;
  for (int i = 0; i < 2; ++i) {
    if (!_hands[size_t(i)]->is_visible()) continue;
    sum += _hands[size_t(i)]->position();
    ++shown;
  }
  // Only the centre is given, so yaw, tilt and distance start again from their defaults each time.
  // The centre is the mean position of the visible hands, or ORBIT_CENTRE when none is shown,
  // which also avoids dividing by zero.
  _orbit = Orbit{shown ? sum / float(shown) : ORBIT_CENTRE};
  // Placed before it is made current, so the view does not start from the previous orbit's
  // position.
  _place_orbit();
  cam->make_current();
}

void ViewArms::_place_orbit() {
  Camera3D* cam = orbit_camera();
  if (!cam) return;
  // 2.
  const Basis turn =
      Basis::from_euler({0.0f, _orbit.yaw, 0.0f}) * Basis::from_euler({-_orbit.tilt, 0.0f, 0.0f});
  // Tilt turns the offset first and yaw then swings it about the vertical. At zero yaw, a tilt of
  // 30 degrees and distance 1 put the camera 0.5 above the centre and about 0.87 along z.
  // ORBIT_TILT_MAX must stay below a quarter turn, where the view direction would be parallel to
  // the up vector.
  const glm::vec3 at = _orbit.centre + turn.xform(glm::vec3(0.0f, 0.0f, _orbit.dist));
  cam->set_transform(Transform3D::looking_at(at, _orbit.centre, {0.0f, 1.0f, 0.0f}));
}
