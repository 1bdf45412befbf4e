// The player's driven body in the probe.
#include "probe_player_body.h"

#include <algorithm>
#include <array>
#include <climits>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "game/ai/ragdoll_senses.h"
#include "game/modes/kit_panel.h"
#include "game/player/player.h"
#include "game/player/player_body.h"
#include "game/shell/main.h"
#include "game/weapons/guns.h"
#include "game/weapons/weapon_pickup.h"
#include "platform/physics/rigid_body.h"
#include "platform/scene/scene.h"
#include "probe_session.h"
#include "step_reader.h"

namespace {

// Gives the kit's "weapon" index, or -1 when the kit is no object, lacks the key, or holds
// something other than a whole number from 0 to INT_MAX. The range keeps `get<int>` from
// overflowing: {"weapon": 3} gives 3, {"weapon": -2} gives -1. `spawn` still asks `Guns::is_valid`
// before it arms the body.
int kit_gun(const nlohmann::json& kit) {
  const auto it = kit.is_object() ? kit.find("weapon") : kit.end();
  return it != kit.end() && StepReader::whole_within(*it, 0, INT_MAX) ? it->get<int>() : -1;
}

}  // namespace

// Null at every missing link: no main, no player yet, or a player that drives no body. Callers
// have to test the result.
PlayerBody* ProbePlayerBody::driven(ProbeSession& s) {
  Main* m = s.main();
  return m && m->player ? m->player->body() : nullptr;
}

// Builds the body in full (place, outfit, kit, group) before the tree takes it, and hands over the
// gun only afterwards. The returned pointer does not own the body; `main` does.
ActiveRagdoll* ProbePlayerBody::spawn(Main& main, const glm::vec3& pos, float yaw, bool geared,
                                      const nlohmann::json& kit) {
  auto made = PlayerBody::as_zemro();
  made->set_position(pos);
  made->set_rotation({0.0f, yaw, 0.0f});
  made->view_yaw = yaw;
  made->set_walk_target(Handle<SpatialNode>(main.player));
  // The outfit is read, changed in two places and written back, so its other pieces stay as
  // `as_zemro` made them.
  Outfit outfit = made->outfit();
  outfit.vest = outfit.helmet = geared;
  made->set_outfit(outfit);
  if (kit.is_object() && !kit.empty()) KitPanel::dress(made.get(), kit);
  made->add_to_group("npc");
  // `made` is empty after the move, so everything below goes through `b`.
  PlayerBody* b = main.add_child(std::move(made));
  if (const int gun = kit_gun(kit); Guns::is_valid(gun)) {
    const auto build = kit.find("build");
    // A "build" that is absent or not an object goes on as a null JSON value, so the gun is armed
    // without one.
    KitPanel::arm(b, gun, true, build != kit.end() && build->is_object() ? *build : nlohmann::json());
  }
  return b;
}

namespace {

// Returns a bare pointer, so the name behind it has to be nul-terminated and outlive the call.
const char* katana_state(const Player& p) {
  return KatanaHold::grip_name(p.katana().grip()).data();
}

const char* side_letter(Side s) {
  return s == Side::L ? "l" : "r";
}

// A held or pulled body as the probe names it: a ragdoll part as "ragdoll name/part", else
// the node's name.
std::string thing_name(const PhysicsBody* b) {
  if (!b) return "";
  if (b->has_meta("ragdoll"))
    if (const auto* r = b->meta_object<RagdollBody>("ragdoll")) {
      // The part name is a string in the body's meta. If the meta holds another type, the body's
      // own name stands in after the slash.
      const auto* part = std::get_if<std::string>(&b->get_meta("part"));
      return r->name() + "/" + (part ? *part : b->name());
    }
  return b->name();
}

// What a hand holds: "world" for a static body, else its name; "" for nothing.
std::string hold_with(const PlayerBody::HandHold& h) {
  // `watch` reads an empty string as an open hand, which is why a hold that `held_rigid` denies
  // gets the word "world" and not an empty name.
  if (!h.on) return "";
  const PhysicsBody* b = h.body.get();
  return PlayerBody::held_rigid(h) ? thing_name(b) : "world";
}

// All three keys are present for either hand. "pull" and "hold" are null when the hand does
// neither, so a reader need not test for missing keys.
nlohmann::json hand_record(const PlayerBody& b, Side side) {
  nlohmann::json o;
  o["reach"] = b.reaching(side);
  // A pull counts only while its flag is on and its body still exists; a handle whose body is gone
  // gives null.
  const PlayerBody::HandPull& pull = b.pull(side);
  o["pull"] =
      pull.on && pull.body.get() ? nlohmann::json(thing_name(pull.body.get())) : nlohmann::json(nullptr);
  const PlayerBody::HandHold& h = b.held_by_hand(side);
  o["hold"] = h.on ? nlohmann::json{{"with", hold_with(h)}, {"dist", ProbeOutput::value(h.dist)}}
                   : nlohmann::json(nullptr);
  return o;
}

nlohmann::json gun_record(const PlayerBody& b) {
  const WeaponPickup* g = b.gun.get();
  if (!g) return nullptr;
  // The angle in radians between barrel and view: a dot product of 1 gives 0, one of 0 gives about
  // 1.571. Rounding can push the dot of two unit vectors just past 1, where `acos` would return
  // NaN, hence the clamp.
  const float barrel = std::acos(std::clamp(glm::dot(g->barrel(), b.view_dir()), -1.0f, 1.0f));
  // The sight's eye point is given in the gun's own frame and moved into the world here, so
  // "sight_gap" is its distance from the body's eye and falls to 0 when the two meet.
  const glm::vec3 sight = g->global_transform().xform(PlayerBody::sight_eye(g->weapon()));
  return {{"ammo", g->ammo},
          {"reserve", g->reserve},
          {"welded", b.gun_welded()},
          {"aim_w", ProbeOutput::value(b.aim_w())},
          {"barrel_err", ProbeOutput::value(barrel)},
          {"sight_gap", ProbeOutput::value(glm::distance(sight, b.eye_point()))}};
}

}  // namespace

void ProbePlayerBody::watch(ProbeSession& s, Player& p) {
  // Lives as long as the process, so placing the same player again adds no second callback and no
  // doubled lines.
  static std::vector<ObjectId> watched;
  if (std::find(watched.begin(), watched.end(), p.id()) != watched.end()) return;
  watched.push_back(p.id());
  // The callback outlives this call, so its memory of the last state sits in shared pointers.
  // Starting from "none" and two empty strings means that only a state differing from these prints
  // on the first tick.
  auto last = std::make_shared<std::string>("none");
  auto holds = std::make_shared<std::array<std::string, 2>>();
  // A handle and not a pointer, since the player may be gone by a later tick; the callback then
  // does nothing. The session is held by plain pointer and must outlive the callback.
  Handle<Player> h(&p);
  ProbeSession* session = &s;
  s.every(Scene::TICK, [session, h, last, holds] {
    const Player* pl = h.get();
    if (!pl) return;
    // The body's hands: a "hold" line when a hand takes hold, a "let_go" line when it lets go.
    const PlayerBody* b = pl->body();
    for (Side side : SIDES) {
      std::string& was = (*holds)[side == Side::L ? 1 : 0];
      // Without a body both hands count as open, so losing the body prints "let_go" for whatever
      // it held.
      const std::string now = b ? hold_with(b->held_by_hand(side)) : "";
      // Holds are compared by name once per tick. Going from "world" to "crate" prints "let_go"
      // and then "hold" in the same tick, while letting go and gripping the same thing between two
      // ticks prints nothing.
      if (now == was) continue;
      ProbeOutput::Record r;
      if (!was.empty()) {
        r["let_go"] = {{"side", side_letter(side)}};
        session->out().report(session->time(), "body", r);
      }
      if (!now.empty()) {
        ProbeOutput::Record t;
        t["hold"] = {{"side", side_letter(side)}, {"with", now}};
        session->out().report(session->time(), "body", t);
      }
      was = now;
    }
    // The katana comes after the hands because the return below ends the callback on ticks where
    // its state is unchanged.
    const std::string now = katana_state(*pl);
    if (now == *last) return;
    *last = now;
    ProbeOutput::Record r;
    r["katana"] = {{"state", now}};
    session->out().report(session->time(), "player", r);
  });
}

void ProbePlayerBody::add_player_sample(const Player& p, ProbeOutput::Record& r) {
  const PlayerBody* b = p.body();
  if (!b) {
    r["body"] = nullptr;
    return;
  }
  ProbeOutput::Record o;
  o["state"] = ProbeSession::state_name(b->state());
  // Unlike the gun keys, which turn null, "pelvis" is left out of the record when the body has no
  // such part.
  if (const RigidBody* pelvis = b->part(RagdollBody::PELVIS))
    o["pelvis"] = ProbeOutput::vec(pelvis->global_position());
  o["facing"] = ProbeOutput::value(b->facing());
  o["eye"] = ProbeOutput::vec(b->eye_point());
  const WeaponPickup* g = b->gun.get();
  o["gun"] = g ? nlohmann::json(g->weapon().name) : nlohmann::json(nullptr);
  o["gun_hold"] = gun_record(*b);
  o["rounds"] = g ? nlohmann::json(g->ammo) : nlohmann::json(nullptr);
  o["katana"] = katana_state(p);
  // The three adders write into the same object as the keys above, so a key name must be unique
  // across all of them.
  add_motion(*b, o);
  add_hands(*b, o);
  add_ground_aim(*b, o);
  r["body"] = o;
}

namespace {

const char* lie_name(RagdollBody::LieSide s) {
  // No default case, so a compiler can warn when a new side is added. NONE falls out of the switch
  // and gives an empty string.
  switch (s) {
    case RagdollBody::LieSide::BACK:
      return "back";
    case RagdollBody::LieSide::FRONT:
      return "front";
    case RagdollBody::LieSide::SIDE:
      return "side";
    case RagdollBody::LieSide::NONE:
      break;
  }
  return "";
}

}  // namespace

void ProbePlayerBody::add_motion(const PlayerBody& b, ProbeOutput::Record& o) {
  o["air_t"] = ProbeOutput::value(b.air_time());
  o["jump_cd"] = ProbeOutput::value(b.jump_cooldown());
  o["lie"] = lie_name(b.lie_side());
  o["lie_want"] = PlayerBody::lie_wish_name(b.lie_want());
  o["roll_sgn"] = b.roll_sign();
  o["up_asked"] = ProbeOutput::value(b.up_asked());
  o["crouch_w"] = ProbeOutput::value(b.crouch_weight());
  const glm::vec2 look = b.look_goal();
  o["look"] = {ProbeOutput::value(look.x), ProbeOutput::value(look.y)};
  o["twist_max"] = ProbeOutput::value(b.balancing().twist_max());
}

void ProbePlayerBody::add_ground_aim(const PlayerBody& b, ProbeOutput::Record& o) {
  const RigidBody* chest = b.part(RagdollBody::CHEST);
  // Height over the ground under the body, not over the world's origin: a chest at 1.4 with ground
  // at 0.2 gives 1.2. Null without a chest part.
  o["chest_h"] = chest ? nlohmann::json(ProbeOutput::value(chest->global_position().y - b.ground_y()))
                       : nlohmann::json(nullptr);
  o["sit_fire"] = b.sitting_to_fire();
  o["sit_yaw"] = ProbeOutput::value(b.sit_yaw());
  o["raised"] = b.gun_raised();
  o["raised_t"] = ProbeOutput::value(b.raised_time());
  o["raise_t"] = ProbeOutput::value(b.raise_time());
  o["prepped"] = b.prepped();
  o["up_t"] = ProbeOutput::value(b.up_time());
  o["lie_off"] = ProbeOutput::value(b.lie_off());
  o["aims_lying"] = b.lying_aim_on();
  o["lying_aimed"] = b.lying_aimed();
  o["lie_stuck_t"] = ProbeOutput::value(b.lie_stuck_time());
}

void ProbePlayerBody::add_hands(const PlayerBody& b, ProbeOutput::Record& o) {
  o["fore"] = b.fore_joint() != nullptr;
  // "lead" is the gun's own lead scaled by the current weight, so a lead of 0.2 at weight 0.5
  // prints 0.1; with no gun it is 0. The bare weight follows as "lead_w".
  o["lead"] =
      ProbeOutput::value(b.gun.get() ? PlayerBody::lead_of(b.gun->gun_index()) * b.lead_weight() : 0.0f);
  o["lead_w"] = ProbeOutput::value(b.lead_weight());
  o["bend"] = ProbeOutput::value(b.bend());
  o["squat"] = ProbeOutput::value(b.squat());
  o["ads_turn"] = ProbeOutput::vec(b.ads_turn());
  o["ads_shift"] = ProbeOutput::vec(b.ads_shift());
  o["hands"] = {{"l", hand_record(b, Side::L)}, {"r", hand_record(b, Side::R)}};
}

void ProbePlayerBody::add_body_sample(const ActiveRagdoll& b, ProbeOutput::Record& r) {
  // Other kinds of ragdoll pass through here too; the cast fails for them and their sample stays
  // as it was.
  const auto* pb = dynamic_cast<const PlayerBody*>(&b);
  if (!pb) return;
  r["head_hidden"] = pb->head_hidden();
  r["driven"] = pb->driven;
  r["ai_enabled"] = pb->ai_enabled;
}

std::string ProbePlayerBody::Possess::parse(const nlohmann::json& v, Possess& out) {
  StepReader r(v);
  r.text("who", out.who);
  return r.finish();
}

void ProbePlayerBody::Possess::run(ProbeSession& s) const {
  Main* m = s.main();
  // The name was checked when the script was read, but the body is looked up now, when the step
  // runs. Without a player or a body the step does nothing.
  ActiveRagdoll* b = s.body(who);
  if (m && m->player && b) m->player->possess(b);
}

void ProbePlayerBody::ReleaseBody::run(ProbeSession& s) const {
  if (Main* m = s.main(); m && m->player) m->player->release_body();
}

std::string ProbePlayerBody::ArmsView::parse(const nlohmann::json& v, ArmsView& out) {
  StepReader r(v);
  r.flag("on", out.on);
  return r.finish();
}

void ProbePlayerBody::ArmsView::run(ProbeSession& s) const {
  if (Main* m = s.main(); m && m->player) m->player->set_arms_view(on);
}
