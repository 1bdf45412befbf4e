// The player's script keys, its input steps and its sample record.
#include "probe_player.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "game/core/game_settings.h"
#include "game/player/player.h"
#include "game/ragdoll/active_ragdoll.h"
#include "game/shell/input_actions.h"
#include "game/shell/main.h"
#include "game/weapons/guns.h"
#include "platform/input/input.h"
#include "platform/physics/rigid_body.h"
#include "platform/render/camera_3d.h"
#include "platform/scene/scene.h"
#include "probe_arms.h"
#include "probe_player_body.h"
#include "probe_session.h"
#include "probe_steps.h"
#include "step_reader.h"

namespace {
using Record = ProbeOutput::Record;

// What the steps have put on the input and not yet routed, and the holds that end by time.
struct Pending {
  // Filled by the steps and emptied by `before_frame`; the order here is the order of routing.
  std::vector<InputEvent> events;
  struct TimedHold {
    std::string action;
    double until = 0.0;  // game s
  };
  // At most one entry per action, since `Press::run` removes the earlier one before it adds
  // another.
  std::vector<TimedHold> holds;
};
// One queue for the whole process, shared by the steps and the frame loop; `apply` empties it so
// that no hold leaks into the next session.
Pending& pending() {
  static Pending p;
  return p;
}

// The input event of an action's first key or button going down or up; false for an action
// with neither.
bool event_of(const std::string& action, bool down, InputEvent& out) {
  // Cleared even when the action turns out to be unknown. Keys are searched before buttons, so an
  // action bound to both is played by its key.
  out = InputEvent{};
  out.pressed = down;
  for (const auto& k : InputActions::KEYS)
    if (action == k.action) {
      out.type = InputEventType::KEY;
      out.key = k.key;
      return true;
    }
  for (const auto& b : InputActions::BUTTONS)
    if (action == b.action) {
      out.type = InputEventType::MOUSE_BUTTON;
      out.button = b.button;
      return true;
    }
  return false;
}

bool known_action(const std::string& action) {
  InputEvent e;
  return event_of(action, true, e);
}

Player* player_of(ProbeSession& s) {
  return s.main() ? s.main()->player : nullptr;
}

}  // namespace

// ---- script keys ------------------------------------------------------------------------------

void ProbePlayer::read_settings(StepReader& r, Settings& out) {
  // Every key is optional, and only an accepted value is stored. A setting left unset tells
  // `apply` to keep the game's current one.
  std::string as;
  if (r.has("play_as") && r.text("play_as", as)) {
    if (as == "body") {
      out.play_as = 0;
    } else if (as == "arms") {
      out.play_as = GameSettings::PLAY_AS_ARMS;
    } else {
      r.fail("field \"play_as\" must be \"body\" or \"arms\", got \"" + as + "\"");
    }
  }
  float f = 0.0f;
  if (r.has("fov") && r.number("fov", f, true, 60.0f, 110.0f)) out.fov = f;
  if (r.has("mouse_sens") && r.number("mouse_sens", f, true, 0.2f, 3.0f)) out.mouse_sens = f;
  double fps = 0.0;
  if (r.has("fps") && r.number("fps", fps, true, 1.0, 1000.0)) out.fps = fps;
}

// Writes to the global game settings, so it changes only what the script named. `fps` is not
// applied here.
void ProbePlayer::apply(const Settings& s) {
  if (s.play_as) GameSettings::play_as = *s.play_as;
  if (s.fov) GameSettings::fov = *s.fov;
  if (s.mouse_sens) GameSettings::mouse_sens = *s.mouse_sens;
  pending() = Pending{};
}

// ---- the loop -------------------------------------------------------------------------------

void ProbePlayer::before_frame(ProbeSession& s) {
  // Runs ahead of a frame: the input starts a new frame first, then expired holds add their
  // releases, then everything queued is dispatched. Events sent before begin_frame would belong to
  // the frame already over.
  Input& in = Input::get();
  in.begin_frame();
  Scene* scene = s.main() ? s.main()->scene() : nullptr;
  Pending& p = pending();
  const double now = s.time();
  for (auto it = p.holds.begin(); it != p.holds.end();) {
    InputEvent up;
    // The small tolerance absorbs rounding in the summed clock: a hold ending at 0.5 is released
    // at 0.4999999999 instead of one frame late. The release joins the end of the queue, behind
    // the presses the steps made.
    if (it->until <= now + 1e-9 && event_of(it->action, false, up)) {
      p.events.push_back(up);
      it = p.holds.erase(it);
    } else {
      ++it;
    }
  }
  // Routed one by one in the order the steps made them; a handler may queue nothing new.
  std::vector<InputEvent> events;
  // The swap empties the shared queue before any handler runs, so each event is routed once and
  // the loop walks a list that nothing else touches.
  events.swap(p.events);
  for (InputEvent& e : events) in.dispatch(e, scene);
}

// Without a camera the keys "cam", "view" and "fov" are left out, so a reader must not count on
// them.
Record ProbePlayer::sample_of(const Player& p) {
  Record r;
  r["pos"] = ProbeOutput::vec(p.global_position());
  r["vel"] = ProbeOutput::vec(p.velocity());
  r["on_floor"] = p.is_on_floor();
  r["yaw"] = ProbeOutput::value(p.yaw());
  r["pitch"] = ProbeOutput::value(p.pitch());
  r["eye"] = ProbeOutput::vec(p.head() ? p.head()->global_position() : p.global_position());
  if (p.cam()) {
    const Transform3D c = p.cam()->global_transform();
    r["cam"] = ProbeOutput::vec(c.origin);
    // A camera looks along its own negative z axis.
    r["view"] = ProbeOutput::vec(-c.basis.z());
    r["fov"] = ProbeOutput::value(p.cam()->fov_deg);
  }
  r["ads"] = ProbeOutput::value(p.ads());
  r["recoil"] = {ProbeOutput::value(p.recoil().x), ProbeOutput::value(p.recoil().y)};
  r["shake"] = ProbeOutput::value(p.shake());
  r["breath"] = ProbeOutput::value(p.breath());
  r["scoped"] = p.is_scoped();
  r["captured"] = p.is_mouse_captured();
  r["skip_fire"] = p.skipping_fire();
  r["height"] = ProbeOutput::value(p.capsule_height());
  r["layer"] = p.collision_layer();
  // These add to the same ordered record, so their order sets the order of the keys in the line.
  ProbePlayerCombat::add_sample(p, r);
  ProbeArms::add_sample(p, r);
  ProbePlayerBody::add_player_sample(p, r);
  return r;
}

// ---- the steps --------------------------------------------------------------------------------

std::string ProbePlayer::PlacePlayer::parse(const nlohmann::json& v, PlacePlayer& out) {
  StepReader r(v);
  r.vec3("pos", out.pos, true, ProbeSteps::MAX_COORD_M);
  r.number("yaw", out.yaw, false, -1000.0f, 1000.0f);
  r.number("pitch", out.pitch, false, -Player::PITCH_LIMIT, Player::PITCH_LIMIT);
  if (r.has("gun")) {
    if (const nlohmann::json* g = r.raw("gun")) ProbeSteps::read_gun(r, *g, "gun", out.gun);
  }
  r.flag("melee", out.melee, false);
  return r.finish();
}

// Stops the player before moving it, so no speed from the old place carries on, and moves the
// spawn point along with it.
void ProbePlayer::PlacePlayer::run(ProbeSession& s) const {
  Player* p = player_of(s);
  if (!p) return;
  p->set_velocity(glm::vec3(0.0f));
  p->place_at(pos);
  p->set_spawn_point(pos);
  p->set_look(yaw, pitch);
  // Through equip, as a player's choice would: no reload carries over and the magazine is full.
  p->equip(gun);
  if (melee) p->equip_melee(0);
  s.name_object("player", p);
  ProbePlayerCombat::watch(s, *p);
  ProbeArms::watch(s, *p);
  ProbePlayerBody::watch(s, *p);
}

// Takes either an absolute aim, "at", or a relative mouse move, "dx" and "dy". With "at" present
// the relative fields are not read.
std::string ProbePlayer::Look::parse(const nlohmann::json& v, Look& out) {
  StepReader r(v);
  if (r.has("at")) {
    out.aim_at = true;
    const nlohmann::json* at = r.raw("at");
    if (at && at->is_array()) {
      r.vec3("at", out.at, true, ProbeSteps::MAX_COORD_M);
    } else if (at && at->is_object()) {
      // The nested object has its own reader, whose problem is passed on under the field's name so
      // that the message shows where it lies.
      StepReader t(*at);
      std::string part;
      t.text("who", out.who);
      if (t.text("part", part)) {
        out.part = RagdollBody::part_index(part);
        if (out.part < 0) t.fail("no part is named \"" + part + "\"");
      }
      const std::string problem = t.finish();
      if (!problem.empty()) r.fail("field \"at\": " + problem);
    } else if (at) {
      r.fail("field \"at\" must be a point or {\"who\", \"part\"}, got " + StepReader::shown(*at));
    }
  } else {
    r.number("dx", out.rel.x, false, -100000.0f, 100000.0f);
    r.number("dy", out.rel.y, false, -100000.0f, 100000.0f);
  }
  return r.finish();
}

// The two forms differ in timing. A relative move is queued as mouse motion and passes through the
// game's input handling at the next `before_frame`; an absolute aim sets the look at once.
void ProbePlayer::Look::run(ProbeSession& s) const {
  Player* p = player_of(s);
  if (!p) return;
  if (!aim_at) {
    InputEvent e;
    e.type = InputEventType::MOUSE_MOTION;
    e.relative = rel;
    pending().events.push_back(e);
    return;
  }
  glm::vec3 target = at;
  if (!who.empty()) {
    ActiveRagdoll* b = s.body(who);
    // A body or part that is gone leaves the look as it was.
    if (!b || !b->part(part)) return;
    target = b->part(part)->global_position();
  }
  // Measured from the head, since that is where the view turns; from the body's origin the pitch
  // would be off for near targets.
  const glm::vec3 d = target - (p->head() ? p->head()->global_position() : p->global_position());
  const float flat = std::hypot(d.x, d.z);
  // A target at the eye itself gives no direction to turn to.
  if (flat < 1e-6f && std::abs(d.y) < 1e-6f) return;
  // Yaw 0 faces negative z. A target 5 m along positive x gives yaw -π/2; one 3 m up and 4 m away
  // gives pitch atan2(3, 4), about 0.64 rad.
  p->set_look(std::atan2(-d.x, -d.z), std::atan2(d.y, flat));
}

std::string ProbePlayer::Press::parse(const nlohmann::json& v, Op op, Press& out) {
  StepReader r(v);
  out.op = op;
  // Unknown actions are refused here, so `run` and the timed release can count on `event_of`
  // finding an event.
  if (r.text("action", out.action) && !known_action(out.action))
    r.fail("no key or button plays the action \"" + out.action + "\"");
  // Only a hold reads "for"; `run` takes a negative `hold_for` as a hold without an end.
  if (op == Op::HOLD && r.has("for")) r.number("for", out.hold_for, true, 0.0, ProbeSteps::MAX_WAIT_S);
  return r.finish();
}

void ProbePlayer::Press::run(ProbeSession& s) const {
  Pending& p = pending();
  InputEvent e;
  // Any new press, hold or release cancels the action's running timer; otherwise an old timer
  // could end a newer hold too early.
  std::erase_if(p.holds, [&](const Pending::TimedHold& h) { return h.action == action; });
  // A hold queues only the down event and a release only the up event; the remaining op queues
  // both, down first, for the same frame.
  if (op != Op::RELEASE && event_of(action, true, e)) p.events.push_back(e);
  if (op != Op::HOLD && event_of(action, false, e)) p.events.push_back(e);
  // A hold of 0.5 s made at 2.0 s ends in the first frame whose time reaches 2.5 s.
  if (op == Op::HOLD && hold_for >= 0.0) p.holds.push_back({action, s.time() + hold_for});
}

std::string ProbePlayer::Click::parse(const nlohmann::json& v, Click& out) {
  StepReader r(v);
  int64_t b = 1;
  if (r.whole("button", b, false, 1, 3)) out.button = int(b);
  return r.finish();
}

// Sends the raw button without going through an action. Down and up are queued together, so both
// are routed in one frame.
void ProbePlayer::Click::run(ProbeSession&) const {
  for (bool down : {true, false}) {
    InputEvent e;
    e.type = InputEventType::MOUSE_BUTTON;
    e.button = button;
    e.pressed = down;
    pending().events.push_back(e);
  }
}

std::string ProbePlayer::Pointer::parse(const nlohmann::json& v, Pointer& out) {
  StepReader r(v);
  r.flag("captured", out.captured);
  return r.finish();
}

// Acts on the player directly, so it takes effect before any events still waiting in the queue.
void ProbePlayer::Pointer::run(ProbeSession& s) const {
  Player* p = player_of(s);
  if (!p) return;
  if (captured) {
    p->capture_mouse();
  } else {
    p->release_mouse();
  }
}
