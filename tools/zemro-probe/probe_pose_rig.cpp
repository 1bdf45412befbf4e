// The pose_rig, key and calibrate steps, and the calibration part of the "arms" sample.
#include "probe_pose_rig.h"

#include <algorithm>
#include <cmath>

#include "game/core/game.h"
#include "game/player/arm_pose_editor.h"
#include "game/player/arm_poses.h"
#include "game/player/player.h"
#include "game/player/player_arms.h"
#include "game/player/view_arms.h"
#include "game/shell/main.h"
#include "platform/input/input.h"
#include "platform/input/input_event.h"
#include "platform/render/camera_3d.h"
#include "platform/scene/scene.h"
#include "platform/system/system.h"
#include "probe_session.h"
#include "probe_steps.h"
#include "step_reader.h"

namespace {
using Record = ProbeOutput::Record;
using Json = nlohmann::json;

// The handles a pose rig report lists.
constexpr std::array<const char*, 8> HANDLES{
    "Gun",        "Gun/RightHand", "Gun/LeftHand", "Gun/RightHand/RightThumb", "Gun/LeftHand/LeftThumb",
    "RightElbow", "LeftElbow",     "Eye"};

// The probe's own rig, made by the first pose_rig step.
ObjectId g_rig;
// The last console line, so a key step can tell F9's clipboard text.
std::string g_last_line;
// Counts console lines, since the text alone cannot show whether a key press printed anything: the
// same line may come twice.
int g_lines = 0;

// Turns a script's key name into a key, or nothing if it is unknown. Names are case-sensitive, so
// "a" and "escape" are refused.
std::optional<Key> key_named(const std::string& name) {
  if (name.size() >= 2 && name[0] == 'F') {
    const int n = std::atoi(name.c_str() + 1);
    // Writing the number back and comparing refuses loose spellings that `atoi` lets through:
    // "F1x" and "F01" both read as 1 but differ from "F1". "F5" gives the code of F1 plus 4, which
    // relies on the function keys having consecutive codes.
    if (n >= 1 && n <= 12 && name == "F" + std::to_string(n)) return Key(int(Key::F1) + n - 1);
  }
  if (name.size() == 1 && name[0] >= 'A' && name[0] <= 'Z') return Key(int(Key::A) + (name[0] - 'A'));
  // Counts up from the key of 1, so "3" is that code plus 2. Zero lies outside this run and has
  // its own line below.
  if (name.size() == 1 && name[0] >= '1' && name[0] <= '9') return Key(int(Key::DIGIT_1) + (name[0] - '1'));
  if (name == "0") return Key::DIGIT_0;
  if (name == "ESCAPE") return Key::ESCAPE;
  if (name == "SPACE") return Key::SPACE;
  if (name == "RETURN") return Key::RETURN;
  if (name == "TAB") return Key::TAB;
  return std::nullopt;
}

// Reads exactly three finite numbers. On failure `out` may be partly written, so it is to be used
// only after a true result.
bool vec_of(const Json& v, glm::vec3& out) {
  if (!v.is_array() || v.size() != 3) return false;
  for (size_t k = 0; k < 3; ++k) {
    if (!v[k].is_number()) return false;
    out[int(k)] = v[k].get<float>();
    // A JSON number can be finite as a double and still too large for a float: 1e39 becomes
    // infinity and is refused here.
    if (!std::isfinite(out[int(k)])) return false;
  }
  return true;
}

// Null if the main, the player or its view is missing; the `arms` pointer handed back can be null
// as well.
const ViewArms* player_arms(ProbeSession& s) {
  Main* m = s.main();
  if (!m || !m->player || !m->player->view()) return nullptr;
  return m->player->view()->arms;
}
}  // namespace

void ProbePoseRig::hook_console(ProbeSession& s) {
  ProbeSession* session = &s;
  // Takes the place of whatever hook was set before. It keeps a plain pointer to the session,
  // which must outlive the hook.
  Game::get().console_hook = [session](const std::string& text) {
    g_last_line = text;
    ++g_lines;
    session->out().report(session->time(), "console", Record(text));
  };
}

// --- pose_rig -----------------------------------------------------------------------------

std::string ProbePoseRig::PoseRigStep::parse(const Json& v, PoseRigStep& out) {
  StepReader r(v);
  if (const Json* g = r.raw("gun", false)) {
    // `out.gun` is filled only after a good read; left empty, it means that the rig keeps its gun.
    int gun = -1;
    if (ProbeSteps::read_gun(r, *g, "gun", gun)) out.gun = gun;
  }
  std::string sight;
  if (r.text("sight", sight, false)) out.sight = sight;
  bool aimed = false;
  // Asking `has` first keeps "absent" apart from false: "aimed": false sets the hip stance, while
  // no key leaves the stance alone.
  if (r.has("aimed") && r.flag("aimed", aimed, false)) out.aimed = aimed;
  if (const Json* set = r.raw("set", false)) {
    // The comma first records the fault and then returns the text of `finish`, which ends the
    // reading at this point.
    if (!set->is_object()) return r.fail("field \"set\" must be an object of settings"), r.finish();
    // This JSON type keeps its keys sorted, so settings are stored and later applied in
    // alphabetical order, not in the order the script wrote them.
    for (const auto& [name, value] : set->items()) {
      const auto& all = ArmPoseEditor::SETTINGS;
      if (std::none_of(all.begin(), all.end(), [&](const auto& k) { return k.name == name; }))
        return r.fail("no setting \"" + name + "\""), r.finish();
      if (!value.is_number()) return r.fail("setting \"" + name + "\" must be a number"), r.finish();
      out.set.emplace_back(name, value.get<double>());
    }
  }
  if (const Json* move = r.raw("move", false)) {
    if (!move->is_object()) return r.fail("field \"move\" must be an object of node paths"), r.finish();
    for (const auto& [path, to] : move->items()) {
      if (std::find(HANDLES.begin(), HANDLES.end(), path) == HANDLES.end())
        return r.fail("no handle \"" + path + "\""), r.finish();
      // Both parts start empty and only those named are filled. {"pos": [0, 0.1, 0]} moves a
      // handle and leaves its rotation as it is.
      Move m{path, {}, {}};
      glm::vec3 x;
      if (!to.is_object()) return r.fail("move \"" + path + "\" must be {pos, rot}"), r.finish();
      for (const auto& [k, val] : to.items()) {
        if ((k != "pos" && k != "rot") || !vec_of(val, x))
          return r.fail("move \"" + path + "\": \"" + k + "\" must be pos or rot of three numbers"),
                 r.finish();
        (k == "pos" ? m.pos : m.rot) = x;
      }
      out.move.push_back(m);
    }
  }
  if (const Json* a = r.raw("apply", false)) {
    if (a->is_object()) {
      std::string why;
      out.record = ArmPose::from_json(*a, &why);
      out.apply = "record";
      if (!out.record) r.fail("field \"apply\" is not a whole pose: " + why);
    } else if (*a == "table" || *a == "none") {
      out.apply = a->get<std::string>();
    } else {
      r.fail("field \"apply\" must be \"table\", \"none\" or a record, got " + StepReader::shown(*a));
    }
  }
  r.flag("load", out.load, false);
  // Read into 64 bits and checked against 0..MAX_FRAMES first, so narrowing to int cannot change
  // the value. Without the key the default survives.
  int64_t frames = out.frames;
  r.whole("frames", frames, false, 0, MAX_FRAMES);
  out.frames = int(frames);
  return r.finish();
}

void ProbePoseRig::PoseRigStep::run(ProbeSession& s) const {
  // Only the id is kept between steps. If the rig still exists it is used again with all its
  // state; if it is gone the lookup gives null and a new one is made.
  auto* e = dynamic_cast<ArmPoseEditor*>(Object::from_id(g_rig));
  if (!e) {
    // The screen's way: nothing posed, the hip stance, the gun chosen before it enters.
    auto made = ArmPoseEditor::scene();
    made->_posed = -1;
    made->_other.reset();
    if (gun) made->set_gun(*gun);
    // The scene owns the rig from here on, and `e` only points at it.
    e = s.scene().root()->add_child(std::move(made));
    g_rig = e->id();
  }
  if (gun) e->set_gun(*gun);
  if (sight) e->set_sight(*sight);
  if (apply == "table") {
    // Looked up after the gun was set, so the entry belongs to the gun this step chose. A gun
    // without an entry leaves the pose as it is.
    if (const ArmPose* p = ArmPoseEditor::_entries(e->gun())) {
      e->_laying = 0;
      e->_apply(*p);
    }
  } else if (apply == "none") {
    e->_lay();
  } else if (apply == "record" && record) {
    e->_laying = 0;
    e->_apply(*record);
  }
  // The order matters: stance, settings and moves act on top of what "apply" and "load" put down,
  // and moves come last so that a handle ends up where the script put it.
  if (load) e->_load();
  if (aimed) e->set_aimed(*aimed);
  for (const auto& [name, value] : set) e->set_setting(name, value);
  for (const Move& m : move) {
    auto* n = e->get_node_as<SpatialNode>(m.path);
    if (!n) continue;
    if (m.pos) n->set_position(*m.pos);
    // The script and the report use degrees, the nodes radians: 90 becomes about 1.571 here, and
    // the report turns it back.
    if (m.rot) n->set_rotation(glm::radians(*m.rot));
  }
  // Steps the whole scene, not the rig alone, so everything else in it moves on too. With 0 frames
  // the report shows the rig just as the lines above left it.
  for (int f = 0; f < frames; ++f) s.scene().step();
  const std::string name(Gun::name_of(Gun::Id(e->gun())));
  Record handles;
  for (const char* path : HANDLES) {
    const auto* n = e->get_node_as<SpatialNode>(path);
    if (!n) continue;
    handles[path] = {{"pos", ProbeOutput::vec(n->position())},
                     {"rot", ProbeOutput::vec(glm::degrees(n->rotation()))}};
  }
  // Null in the report when `_start` holds nothing under this gun's name.
  const auto start = e->_start.find(name);
  Record out{{"gun", name},
             {"aimed", e->aimed()},
             {"laying", e->_laying},
             {"entry", ArmPoses::entry(name, e->_values())},
             {"start", start == e->_start.end() ? Record() : Record(start->second)},
             {"handles", handles}};
  s.out().report(s.time(), "pose_rig", out);
}

// --- key ----------------------------------------------------------------------------------

std::string ProbePoseRig::KeyStep::parse(const Json& v, KeyStep& out) {
  StepReader r(v);
  std::string name;
  if (r.text("name", name)) {
    const auto k = key_named(name);
    if (!k) return r.fail("no key \"" + name + "\""), r.finish();
    out.key = *k;
  }
  return r.finish();
}

void ProbePoseRig::KeyStep::run(ProbeSession& s) const {
  // Taken before the key goes out. If the count stands at 4 here and at 5 afterwards, the press
  // printed a line; without this check, an F9 that printed nothing would report an older line
  // still on the clipboard.
  const int lines = g_lines;
  // Down and up are dispatched back to back, with no scene step between them.
  for (bool down : {true, false}) {
    InputEvent e;
    e.type = InputEventType::KEY;
    e.key = key;
    e.pressed = down;
    Input::get().dispatch(e, &s.scene());
  }
  // F9 puts the text it printed on the clipboard.
  if (key == Key::F9 && g_lines > lines && System::clipboard() == g_last_line)
    s.out().report(s.time(), "clipboard", Record(g_last_line));
}

// --- calibrate ----------------------------------------------------------------------------

std::string ProbePoseRig::CalibrateStep::parse(const Json& v, CalibrateStep& out) {
  StepReader r(v);
  bool on = false;
  if (r.has("on") && r.flag("on", on, false)) out.on = on;
  if (const Json* set = r.raw("set", false)) {
    if (!set->is_object()) return r.fail("field \"set\" must be an object of fields"), r.finish();
    for (const auto& [name, value] : set->items()) {
      const ViewArms::CalField* f = ViewArms::cal_field(name);
      if (!f) return r.fail("no calibration field \"" + name + "\""), r.finish();
      // Only the outer shape is checked here. [1, 2] passes for a vector field and turns up later
      // among the errors that `run` reports.
      if (f->vector ? !value.is_array() : !value.is_number())
        return r.fail("field \"" + name + "\" takes " + (f->vector ? "[x, y, z]" : "a number")), r.finish();
      out.set.emplace_back(name, value);
    }
  }
  return r.finish();
}

void ProbePoseRig::CalibrateStep::run(ProbeSession& s) const {
  // `player_arms` hands out a const pointer because sampling needs no more; this step has to write
  // through it.
  auto* arms = const_cast<ViewArms*>(player_arms(s));
  if (!arms) {
    // Without arms the line is still printed, with null, so each run of the step leaves one
    // "calibrate" line.
    s.out().report(s.time(), "calibrate", Record());
    return;
  }
  if (on) arms->set_calibrate(*on);
  Record errors = Record::array();
  // A refused value adds its reason to "errors" and the rest are still tried, so one bad field
  // does not hold back the others.
  for (const auto& [name, value] : set) {
    std::string why;
    glm::vec3 v3;
    if (value.is_number())
      why = arms->set_cal_number(name, value.get<double>());
    else if (vec_of(value, v3))
      why = arms->set_cal_vector(name, glm::dvec3(v3));
    else
      why = "field \"" + name + "\" takes only finite numbers";
    if (!why.empty()) errors.push_back(why);
  }
  // Sampled after the writes, so the line shows the state they left.
  Record out = calibrate_sample(*arms);
  out["errors"] = errors;
  s.out().report(s.time(), "calibrate", out);
}

// "orbit" stays null unless the orbit is on, and its camera is touched only in that case. "gun" is
// null while `_cal_gun` is empty.
Record ProbePoseRig::calibrate_sample(const ViewArms& arms) {
  Record orbit;
  if (arms.orbit_on()) {
    const ViewArms::Orbit& o = arms.orbit();
    orbit = {{"centre", ProbeOutput::vec(o.centre)},
             {"yaw", ProbeOutput::value(o.yaw)},
             {"tilt", ProbeOutput::value(o.tilt)},
             {"dist", ProbeOutput::value(o.dist)},
             {"pos", ProbeOutput::vec(arms.orbit_camera()->position())}};
  }
  return {{"on", arms.calibrate},
          {"gun", arms._cal_gun.empty() ? Record() : Record(arms._cal_gun)},
          {"orbit", orbit}};
}
