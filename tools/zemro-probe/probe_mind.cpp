// The mind in the probe: the "mind" sample key and the steps player_fire, heard_shot and
// near_miss.
#include "probe_mind.h"

#include <cstdio>

#include "game/player/player.h"
#include "game/ragdoll/active_ragdoll.h"
#include "game/weapons/guns.h"
#include "platform/math/math_util.h"
#include "platform/render/camera_3d.h"
#include "platform/scene/scene.h"
#include "probe_lan_host.h"
#include "probe_session.h"
#include "probe_steps.h"
#include "step_reader.h"

namespace {
using Record = ProbeOutput::Record;

constexpr const char* MODE_NAMES[] = {"WANDER", "SURRENDER", "COVER", "AID",
                                      "ARM",    "FIGHT",     "HUNT",  "CAPTURE"};
// The most a script may widen the gun's own spread by.
constexpr float MAX_SPREAD_K = 100.0f;
// The loudest shot a script may fire: above the C4 by far.
constexpr float MAX_LOUD = 100.0f;

// "all", one name or a list of names, each spawned by an earlier step; "all" reads as empty.
bool read_who(StepReader& r, const nlohmann::json& v, const std::set<std::string>& names,
              std::vector<std::string>& out) {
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

const char* ProbeMind::mode_name(int mode) {
  return mode >= 0 && mode < int(std::size(MODE_NAMES)) ? MODE_NAMES[mode] : "?";
}

void ProbeMind::add_sample(ActiveRagdoll& body, Record& r) {
  // Read as it stands: asking the body for its threat would move where it last saw its target.
  const bool remembered = body.threat_memory() > 0.0f && body.last_threat_pos() != glm::vec3(0.0f);
  Record near = Record::array();
  for (const Handle<RagdollBody>& h : body.neighbors())
    if (const RagdollBody* o = h.get()) near.push_back(o->specimen_id());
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
               {"shove_t", ProbeOutput::value(body.shove_cooldown())}};
}

// ---- player_fire ----------------------------------------------------------------------------

std::string ProbeMind::PlayerFire::parse(const nlohmann::json& v, PlayerFire& out) {
  StepReader r(v);
  int64_t gun = 0;
  if (r.whole("gun", gun, false, 0, int64_t(Guns::WEAPONS.size()) - 1)) out.gun = int(gun);
  r.vec3("at", out.at, true, ProbeSteps::MAX_COORD_M);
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
  const glm::vec3 eye = p->cam() ? p->cam()->global_position() : p->global_position();
  const glm::vec3 dir = safe_normalized(at - eye, glm::vec3(0, 0, -1));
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
  read_who(r, v, names, out.who);
  r.vec3("from", out.from, true, ProbeSteps::MAX_COORD_M);
  return r.finish();
}

void ProbeMind::NearMiss::run(ProbeSession& s) const {
  for (const Handle<ActiveRagdoll>& h : bodies(s, who))
    if (ActiveRagdoll* b = h.get()) b->near_miss(from);
}
