// The mind in the probe: the "mind" sample key and the steps player_fire, heard_shot and
// near_miss.
#include "probe_mind.h"

#include <cstdio>
#include <optional>
#include <unordered_map>

#include "game/ai/zemro_eye.h"
#include "game/player/player.h"
#include "game/ragdoll/active_ragdoll.h"
#include "game/weapons/guns.h"
#include "game/weapons/weapon_pickup.h"
#include "platform/math/math_util.h"
#include "platform/physics/rigid_body.h"
#include "platform/render/camera_3d.h"
#include "platform/scene/scene.h"
#include "probe_lan_host.h"
#include "probe_session.h"
#include "probe_steps.h"
#include "step_reader.h"

namespace {
using Record = ProbeOutput::Record;

// Indexed by the numeric value of a body's mode, so the order here must follow that enum; a mode
// inserted in the middle of one list alone would shift the printed names.
constexpr const char* MODE_NAMES[] = {"WANDER", "SURRENDER", "COVER", "AID",
                                      "ARM",    "FIGHT",     "HUNT",  "CAPTURE"};
// The most a script may widen the gun's own spread by.
constexpr float MAX_SPREAD_K = 100.0f;
// The loudest shot a script may fire: above the C4 by far.
constexpr float MAX_LOUD = 100.0f;

// "all", one name or a list of names, each spawned by an earlier step; "all" reads as empty.
bool read_who(StepReader& r, const nlohmann::json& v, const std::set<std::string>& names,
              std::vector<std::string>& out) {
  // The object test must come first because v["who"] is not valid on other JSON types, and
  // contains() must precede it because a const lookup does not create a missing key. Here out
  // stays empty, which bodies() takes as the whole group.
  if (v.is_object() && v.contains("who") && v["who"] == "all") {
    std::string all;
    return r.text("who", all);
  }
  if (!r.names("who", out)) return false;
  for (const std::string& n : out)
    if (!names.count(n)) return r.fail("no earlier step spawned \"" + n + "\"");
  return true;
}

// The named ragdolls, or every ragdoll of the group "npc" for none, held by handle.
std::vector<Handle<ActiveRagdoll>> bodies(ProbeSession& s, const std::vector<std::string>& who) {
  // Handles are used so that a body destroyed while the caller works through the list reads as
  // null; callers therefore test get() at each turn. A name that no longer has a body is left out
  // without a message.
  std::vector<Handle<ActiveRagdoll>> out;
  if (who.empty()) {
    for (Node* n : s.scene().nodes_in_group("npc"))
      if (auto* b = dynamic_cast<ActiveRagdoll*>(n)) out.emplace_back(b);
    return out;
  }
  for (const std::string& n : who)
    if (ActiveRagdoll* b = s.body(n)) out.emplace_back(b);
  return out;
}

}  // namespace

// A value outside the table gives "?", so a sample can still be printed.
const char* ProbeMind::mode_name(int mode) {
  return mode >= 0 && mode < int(std::size(MODE_NAMES)) ? MODE_NAMES[mode] : "?";
}

// Adds "total_mass" and the "mind" record to the sample. add_tactics has to run last, since it
// writes into the finished "mind" record and into the "gun" record inside it.
void ProbeMind::add_sample(ActiveRagdoll& body, Record& r) {
  // Read as it stands: asking the body for its threat would move where it last saw its target.
  const bool remembered = body.threat_memory() > 0.0f && body.last_threat_pos() != glm::vec3(0.0f);
  // Neighbours are listed by specimen id; a handle whose body is gone is passed over.
  Record near = Record::array();
  for (const Handle<RagdollBody>& h : body.neighbors())
    if (const RagdollBody* o = h.get()) near.push_back(o->specimen_id());
  const RagdollSenses* aided = body.aided_by.get();
  r["total_mass"] = ProbeOutput::value(body.total_mass());
  // The route's last point while the body has a goal.
  const Record route_end =
      body.steering()._has_goal ? ProbeOutput::vec(body.steering().destination()) : Record(nullptr);
  r["mind"] = {{"mode", mode_name(int(body.mode))},
               {"fear", ProbeOutput::value(body.fear())},
               {"suspicion", ProbeOutput::value(body.suspicion())},
               {"alert", ProbeOutput::value(body.alert())},
               {"aimed_t", ProbeOutput::value(body.aimed_t())},
               {"sees", body.sees_target()},
               {"hearing", body.hearing()},
               {"threat", remembered ? ProbeOutput::vec(body.last_threat_pos()) : Record(nullptr)},
               {"memory", ProbeOutput::value(body.threat_memory())},
               {"flinch", ProbeOutput::value(body.flinch())},
               {"glance", ProbeOutput::value(body.glance_time())},
               {"neighbors", near},
               {"crouch", ProbeOutput::value(body.crouch_weight())},
               {"hands", ProbeOutput::value(body.hands_weight())},
               {"peeking", body.peeking()},
               {"goal", route_end},
               {"cover_t", ProbeOutput::value(body.cover_time())},
               {"not_aimed_t", ProbeOutput::value(body.not_aimed_time())},
               {"idle_t", ProbeOutput::value(body._idle_t)},
               {"shove_t", ProbeOutput::value(body.shove_cooldown())},
               {"gun", gun_sample(body)},
               {"enemy", enemy_name(body)},
               {"aim_part", body.aim_part()},
               {"no_shot_t", ProbeOutput::value(body.no_shot_time())},
               {"aid", aid_sample(body)},
               {"aided_by", aided ? Record(aided->specimen_id()) : Record(nullptr)},
               {"arm", arm_sample(body)}};
  add_tactics(body, r["mind"]);
}

// Null only when there is neither a casualty nor a phase. If the casualty disappears while a phase
// is still set, the record is printed with "casualty" null, so the leftover phase can be seen.
Record ProbeMind::aid_sample(const ActiveRagdoll& body) {
  const RagdollSenses* cas = body._aid.get();
  if (!cas && body._aid_phase == RagdollSenses::AidPhase::NONE) return Record(nullptr);
  const WoundRecord* w = body.aid_wound();
  // The part must be checked before it indexes PART_NAMES. A wound with no valid part prints
  // "wound" as null, yet "pressing" is still asked for that wound.
  const bool valid_part = w && RagdollBody::valid_part(w->part);
  return {{"phase", std::string(RagdollSenses::aid_phase_name(body._aid_phase))},
          {"casualty", cas ? Record(cas->specimen_id()) : Record(nullptr)},
          {"wound", valid_part ? Record(RagdollBody::PART_NAMES[size_t(w->part)]) : Record(nullptr)},
          {"pressing", w ? body.pressing(*w) : false},
          {"drag_spot",
           RagdollBody::is_set(body.drag_spot()) ? ProbeOutput::vec(body.drag_spot()) : Record(nullptr)}};
}

// Follows the rule of aid_sample: a phase without a wanted gun is still printed, with "gun" null.
Record ProbeMind::arm_sample(const ActiveRagdoll& body) {
  const WeaponPickup* g = body.want_gun();
  if (!g && body.arm_phase() == RagdollSenses::ArmPhase::NONE) return Record(nullptr);
  return {{"phase", std::string(RagdollSenses::arm_phase_name(body.arm_phase()))},
          {"gun", g ? Record(g->weapon().name) : Record(nullptr)}};
}

// Needs mind["gun"] to be filled in already, as an object for a body with a gun and as null
// otherwise.
void ProbeMind::add_tactics(const ActiveRagdoll& body, Record& mind) {
  mind["fire_pos"] =
      body.fire_pos()
          ? Record{{"spot", ProbeOutput::vec(body.fire_spot())},
                   {"out", RagdollBody::is_set(body.fire_out()) ? ProbeOutput::vec(body.fire_out())
                                                                : Record(nullptr)}}
          : Record(nullptr);
  mind["lean_out"] = ProbeOutput::value(body.lean_out());
  mind["fight_lost_t"] = ProbeOutput::value(body.fight_lost_time());
  mind["step_out"] =
      RagdollBody::is_set(body.step_out()) ? ProbeOutput::vec(body.step_out()) : Record(nullptr);
  // The slot is an angle in radians, printed in degrees: 1.5708 comes out as about 90. A hunting
  // body may have no slot, which prints as null inside the "hunt" record; a body that is not
  // hunting has null for the whole record.
  const std::optional<float> slot = body.hunt_slot();
  mind["hunt"] = body.hunting
                     ? Record{{"r", ProbeOutput::value(body.hunt_radius())},
                              {"slot", slot ? Record(ProbeOutput::value(*slot * 180.0f / 3.14159265f))
                                            : Record(nullptr)},
                              {"wait", ProbeOutput::value(body.hunt_wait())},
                              {"unseen", ProbeOutput::value(body.hunt_unseen_time())}}
                     : Record(nullptr);
  // Turns the unset marker that stands for "no point" into null, so it is not taken for a real
  // place in the arena.
  auto point = [](const glm::vec3& p) {
    return RagdollBody::is_set(p) ? ProbeOutput::vec(p) : Record(nullptr);
  };
  const std::optional<glm::vec3> goal = body.order_goal();
  const std::optional<glm::vec3>& obj = body.objective();
  mind["order"] = RagdollTactics::order_name(body.order());
  mind["order_goal"] = goal ? ProbeOutput::vec(*goal) : Record(nullptr);
  mind["order_done"] = body.order_done();
  mind["objective"] = obj ? ProbeOutput::vec(*obj) : Record(nullptr);
  mind["obj_spot"] = point(body.obj_spot());
  mind["adv_spot"] = point(body.adv_spot());
  // The test keeps a null gun null. Assigning a key to a null JSON value turns it into an object,
  // and a body without a gun would then seem to hold one.
  if (mind["gun"].is_object()) {
    mind["gun"]["swap_t"] = ProbeOutput::value(body.swap_time());
    mind["gun"]["settle_k"] = ProbeOutput::value(body.settle_k());
  }
}

Record ProbeMind::gun_sample(const ActiveRagdoll& body) {
  const WeaponPickup* g = body.gun.get();
  if (!g) return Record(nullptr);
  const RigidBody* hand = body.part(body.gun_side() == Side::R ? RagdollBody::R_HAND : RagdollBody::L_HAND);
  // Distance from the weapon's grip, taken into world space, to the centre of the hand on the
  // gun's side. It is near 0 when the two coincide. A missing hand gives -1, which no real
  // distance can be.
  const float gap =
      hand ? glm::length(g->global_transform().xform(g->weapon().grip) - hand->global_position()) : -1.0f;
  return {{"name", g->weapon().name},
          {"ammo", g->ammo},
          {"reserve", g->reserve},
          {"side", body.gun_side() == Side::R ? "r" : "l"},
          {"aim_w", ProbeOutput::value(body.aim_w())},
          {"aim_err", ProbeOutput::value(body.aim_err() * 180.0f / 3.14159265f)},
          {"clear", ProbeOutput::value(body.gun_clear())},
          {"clear_up", body.gun_clear_up()},
          {"hold_ran", body.hold_ran()},
          {"regrip", body.regrips()},
          {"welded", body.gun_welded()},
          {"hand_gap", ProbeOutput::value(gap)},
          {"muzzle", ProbeOutput::vec(g->muzzle())},
          {"barrel", ProbeOutput::vec(g->barrel())},
          {"burst", body.burst()},
          {"reload", ProbeOutput::value(body.reload_time())},
          {"sight_t", ProbeOutput::value(body.sight_time())},
          {"muzzle_blocked", body.muzzle_blocked()},
          {"sit_fire", body.sitting_to_fire()}};
}

// ---- the ragdolls' shots --------------------------------------------------------------------

namespace {

// A body by its script name, else its tag; null for none.
Record name_or_tag(ProbeSession* s, const RagdollBody* b) {
  // Names are tried in order: the script name if a session is given and knows the body, then the
  // body's tag. A body that no step named therefore still prints something.
  if (!b) return Record(nullptr);
  if (s)
    if (const auto* a = dynamic_cast<const ActiveRagdoll*>(b))
      if (std::string n = s->name_of(a); !n.empty()) return n;
  return b->tag();
}

// The session whose bodies the samples name (the one that ran the last shot report).
ProbeSession*& naming_session() {
  // Null until report_shots first runs, and until then enemy_name falls back to tags. The pointer
  // does not own the session; each call of report_shots sets it again.
  static ProbeSession* s = nullptr;
  return s;
}

}  // namespace

Record ProbeMind::enemy_name(const ActiveRagdoll& body) {
  // A ragdoll target is reached through the eye being walked to, so the enemy is the body that eye
  // belongs to. No target, or a target of another type, ends as null.
  const auto* e = dynamic_cast<const ZemroEye*>(body.steering().walk_target.get());
  return name_or_tag(naming_session(), e ? e->zemro.get() : nullptr);
}

// Finds new shots by comparing each body's shot counter with the count seen at the previous call.
// A call prints at most one record per body, that of its latest shot: a counter going from 3 to 5
// between two calls gives one record with "shot" 5.
void ProbeMind::report_shots(ProbeSession& s) {
  naming_session() = &s;
  static std::unordered_map<ObjectId, int> seen;
  for (Node* n : s.scene().nodes_in_group("npc")) {
    const auto* b = dynamic_cast<const ActiveRagdoll*>(n);
    if (!b) continue;
    // A body seen for the first time is inserted with 0, so it stays silent until its counter
    // leaves 0. The map is static, so the counts last from call to call, and it is keyed by object
    // id.
    int& last = seen[b->id()];
    if (b->shots_fired() == last) continue;
    last = b->shots_fired();
    const RagdollGun::ShotRecord& shot = b->last_shot();
    // This is the gun held now, not one stored with the shot: a body that has lost its gun since
    // firing prints "gun" as null. The "mode" below is likewise the present one, while muzzle,
    // barrel, burst, target and pellets come from the shot record.
    const WeaponPickup* g = b->gun.get();
    Record pellets = Record::array();
    for (const RagdollGun::Pellet& p : shot.pellets) {
      // A pellet that has neither a ragdoll nor a player on record prints null for both.
      const Node* player = p.player.get();
      pellets.push_back({{"dir", ProbeOutput::vec(p.dir)},
                         {"pos", ProbeOutput::vec(p.pos)},
                         {"ragdoll", name_or_tag(&s, p.ragdoll.get())},
                         {"player", player ? Record(player->name()) : Record(nullptr)},
                         {"killed", p.killed}});
    }
    Record r = {{"who", name_or_tag(&s, b)},
                {"gun", g ? Record(g->weapon().name) : Record(nullptr)},
                {"shot", b->shots_fired()},
                {"mode", mode_name(int(b->mode))},
                {"muzzle", ProbeOutput::vec(shot.muzzle)},
                {"barrel", ProbeOutput::vec(shot.barrel)},
                {"burst", shot.burst},
                {"target", ProbeOutput::vec(shot.target)},
                {"pellets", pellets}};
    s.out().report(s.time(), "fired", r);
  }
}

// ---- player_fire ----------------------------------------------------------------------------

std::string ProbeMind::PlayerFire::parse(const nlohmann::json& v, PlayerFire& out) {
  StepReader r(v);
  int64_t gun = 0;
  // The upper limit is the last index of WEAPONS, because run uses the number as an index without
  // another check. When the key is absent, out.gun keeps its default.
  if (r.whole("gun", gun, false, 0, int64_t(Guns::WEAPONS.size()) - 1)) out.gun = int(gun);
  r.vec3("at", out.at, true, ProbeSteps::MAX_COORD_M);
  // A factor on the weapon's own spread, from 0 to MAX_SPREAD_K: 1 keeps the gun's spread, 2
  // doubles it, 0 removes it.
  r.number("spread", out.spread, false, 0.0f, MAX_SPREAD_K);
  return r.finish();
}

void ProbeMind::PlayerFire::run(ProbeSession& s) const {
  Player* p = ProbeLanHost::player(s, "player");
  if (!p) {
    std::fprintf(stderr, "zemro-probe: player_fire: no player at t = %.4f s; step skipped\n", s.time());
    return;
  }
  const WeaponRecord& w = Guns::WEAPONS[size_t(gun)];
  // The shot starts at the camera, or at the player's own position when there is no camera.
  const glm::vec3 eye = p->cam() ? p->cam()->global_position() : p->global_position();
  // If the target point coincides with the eye there is no direction to normalize, and the shot
  // goes along -Z.
  const glm::vec3 dir = safe_normalized(at - eye, glm::vec3(0, 0, -1));
  // The up vector must not be parallel to the direction, or the basis cannot be built. For a shot
  // straight down, (0,-1,0), the usual Y axis is parallel, so Z is used; the switch comes within
  // about 8 degrees of the vertical.
  const glm::vec3 up = std::fabs(dir.y) > 0.99f ? glm::vec3(0, 0, 1) : glm::vec3(0, 1, 0);
  p->shoot_line(w, eye, Basis::looking_at(dir, up), w.spread * spread);
}

// ---- heard_shot and near_miss ---------------------------------------------------------------

std::string ProbeMind::HeardShot::parse(const nlohmann::json& v, const std::set<std::string>& names,
                                        HeardShot& out) {
  StepReader r(v);
  read_who(r, v, names, out.who);
  r.vec3("at", out.at, true, ProbeSteps::MAX_COORD_M);
  r.number("loud", out.loud, false, 0.0f, MAX_LOUD);
  // Presence is kept as a flag, so a threat at any coordinates counts as given, the origin
  // included. Without the key, run passes RagdollBody::UNSET in its place.
  out.has_threat = r.has("threat");
  if (out.has_threat) r.vec3("threat", out.threat, true, ProbeSteps::MAX_COORD_M);
  r.flag("ally", out.ally, false);
  return r.finish();
}

void ProbeMind::HeardShot::run(ProbeSession& s) const {
  for (const Handle<ActiveRagdoll>& h : bodies(s, who))
    if (ActiveRagdoll* b = h.get()) b->heard_shot(at, loud, has_threat ? threat : RagdollBody::UNSET, ally);
}

std::string ProbeMind::NearMiss::parse(const nlohmann::json& v, const std::set<std::string>& names,
                                       NearMiss& out) {
  StepReader r(v);
  // The return value can be ignored because a problem is kept in the reader and comes out of
  // finish(). The other steps with a "who" rely on the same.
  read_who(r, v, names, out.who);
  r.vec3("from", out.from, true, ProbeSteps::MAX_COORD_M);
  return r.finish();
}

void ProbeMind::NearMiss::run(ProbeSession& s) const {
  for (const Handle<ActiveRagdoll>& h : bodies(s, who))
    if (ActiveRagdoll* b = h.get()) b->near_miss(from);
}

// ---- order, objective -----------------------------------------------------------------------

std::string ProbeMind::OrderStep::parse(const nlohmann::json& v, const std::set<std::string>& names,
                                        OrderStep& out) {
  StepReader r(v);
  read_who(r, v, names, out.who);
  std::string name;
  if (r.text("order", name)) {
    // The order is kept as an int and turned back into the enum in run. An unknown name fails the
    // step and leaves out.order untouched.
    const std::optional<RagdollTactics::Order> o = RagdollTactics::order_of(name);
    if (o)
      out.order = int(*o);
    else
      r.fail("order: one of \"NONE\", \"HOLD\", \"ADVANCE\", \"CAPTURE\"");
  }
  // A missing "goal" and a null one mean the same: has_goal stays false and run passes an empty
  // optional. The null has to be caught here, before vec3 reads the key as a point.
  if (const nlohmann::json* g = r.raw("goal", false); g && !g->is_null()) {
    out.has_goal = true;
    r.vec3("goal", out.goal, true, ProbeSteps::MAX_COORD_M);
  }
  r.flag("fresh", out.fresh, false);
  return r.finish();
}

void ProbeMind::OrderStep::run(ProbeSession& s) const {
  const std::optional<glm::vec3> g = has_goal ? std::optional<glm::vec3>(goal) : std::nullopt;
  for (const Handle<ActiveRagdoll>& h : bodies(s, who))
    if (ActiveRagdoll* b = h.get()) b->set_order(RagdollTactics::Order(order), g, fresh);
}

std::string ProbeMind::ObjectiveStep::parse(const nlohmann::json& v, const std::set<std::string>& names,
                                            ObjectiveStep& out) {
  StepReader r(v);
  read_who(r, v, names, out.who);
  // A null "pos" is accepted and leaves has_pos false, so set_objective is then called with no
  // point.
  if (const nlohmann::json* p = r.raw("pos"); p && !p->is_null()) {
    out.has_pos = true;
    r.vec3("pos", out.pos, true, ProbeSteps::MAX_COORD_M);
  }
  r.text("name", out.name, false);
  return r.finish();
}

void ProbeMind::ObjectiveStep::run(ProbeSession& s) const {
  const std::optional<glm::vec3> at = has_pos ? std::optional<glm::vec3>(pos) : std::nullopt;
  for (const Handle<ActiveRagdoll>& h : bodies(s, who))
    if (ActiveRagdoll* b = h.get()) b->set_objective(at, name);
}

// ---- point, drop ----------------------------------------------------------------------------

namespace {

// Like read_who, but for a step that acts on a single body: there is no "all", and the key is a
// parameter.
bool read_one(StepReader& r, const char* key, const std::set<std::string>& names, std::string& out) {
  if (!r.text(key, out)) return false;
  if (!names.count(out)) return r.fail("no earlier step spawned \"" + out + "\"");
  return true;
}

}  // namespace

std::string ProbeMind::Point::parse(const nlohmann::json& v, const std::set<std::string>& names, Point& out) {
  StepReader r(v);
  read_one(r, "who", names, out.who);
  // Takes three forms: [x, y, z] is a fixed point, {"who", "part"} is a part of another body, and
  // null ends the pointing. The first two set has_at; a filled at_who is what tells them apart in
  // run.
  if (const nlohmann::json* at = r.raw("at")) {
    if (at->is_array()) {
      out.has_at = true;
      r.vec3("at", out.at, true, ProbeSteps::MAX_COORD_M);
    } else if (at->is_object()) {
      StepReader part(*at);
      read_one(part, "who", names, out.at_who);
      std::string name;
      // The lookup runs only if the name was read, so a missing "part" is reported once, by the
      // reader. A negative index means that no part has that name.
      if (part.text("part", name) && (out.at_part = RagdollBody::part_index(name)) < 0)
        part.fail("no part is named \"" + name + "\"");
      const std::string problem = part.finish();
      if (!problem.empty()) r.fail("at: " + problem);
      out.has_at = true;
    } else if (!at->is_null()) {
      r.fail("at: a point, {\"who\", \"part\"} or null");
    }
  }
  r.flag("fire", out.fire, false);
  return r.finish();
}

void ProbeMind::Point::run(ProbeSession& s) const {
  ActiveRagdoll* b = s.body(who);
  if (!b) return;
  // Stays empty for a null "at", and also when the other body or its part cannot be found; the
  // step then releases the body instead of pointing it.
  std::optional<glm::vec3> point;
  if (has_at && at_who.empty()) point = at;
  // The part's position is read once, when the step runs, so the point passed on is a fixed place
  // even if that body moves later.
  if (!at_who.empty())
    if (const ActiveRagdoll* o = s.body(at_who))
      if (const RigidBody* p = o->part(at_part)) point = p->global_position();
  b->point_at(point);
  // Firing needs a point. {"at": null, "fire": true} clears the point, passes false here, turns
  // the AI back on and gives up the full detail.
  b->point_fire(fire && point.has_value(), at_who.empty() ? nullptr : s.body(at_who));
  // The body's own AI is off while a point is set and on again once it is cleared, so a later
  // Point step with a null "at" is what hands control back.
  b->ai_enabled = !point;
  b->hold_full_detail(point.has_value());
}

std::string ProbeMind::Drop::parse(const nlohmann::json& v, const std::set<std::string>& names, Drop& out) {
  StepReader r(v);
  read_one(r, "who", names, out.who);
  return r.finish();
}

void ProbeMind::Drop::run(ProbeSession& s) const {
  // A body that no longer exists makes this a step without effect.
  if (ActiveRagdoll* b = s.body(who)) b->_drop_gun();
}
