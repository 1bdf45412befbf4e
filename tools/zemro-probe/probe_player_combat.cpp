// The player's weapons and health in the probe: its fight lines, its sample keys, and the
// steps `set_player` and `zones`.
#include "probe_player_combat.h"

#include <algorithm>
#include <cstdio>
#include <vector>

#include "game/core/game.h"
#include "game/player/player.h"
#include "game/player/player_inspector.h"
#include "game/ragdoll/active_ragdoll.h"
#include "game/shell/main.h"
#include "game/weapons/guns.h"
#include "probe_lan_host.h"
#include "probe_session.h"
#include "probe_steps.h"
#include "step_reader.h"

namespace {
using Record = ProbeOutput::Record;

// Upper limit for "grenades" and "c4s" in `set_player`; the lower one is -1.
constexpr int MOST_THROWABLES = 99;

// The players whose lines are printed already (by object id), so a second placing adds none.
std::vector<ObjectId>& watched() {
  static std::vector<ObjectId> ids;
  return ids;
}
// The session whose step names the samples use.
const ProbeSession*& naming() {
  // Returned as a reference to the pointer so that `watch` can assign it. `add_sample` gets only a
  // player and no session, so it finds the step names through here. Null until the first `watch`.
  static const ProbeSession* s = nullptr;
  return s;
}

// Prefers the name a step gave the body and falls back to the node's own name when there is no
// session or the session knows none. A null body gives an empty string.
std::string body_name(const ProbeSession* s, const ActiveRagdoll* b) {
  if (!b) return "";
  const std::string n = s ? s->name_of(b) : "";
  return n.empty() ? b->name() : n;
}

}  // namespace

void ProbePlayerCombat::watch(ProbeSession& s, Player& p) {
  // Set before the early return below, so a repeated call still points the samples at the session
  // it was given.
  naming() = &s;
  std::vector<ObjectId>& ids = watched();
  if (std::find(ids.begin(), ids.end(), p.id()) != ids.end()) return;
  ids.push_back(p.id());
  ProbeSession* session = &s;
  // Wraps one value as {"player": {key: value}} and stamps it with the time at which the signal
  // fires. The callbacks below capture it by copy, since this local is gone once `watch` returns;
  // the session behind it must outlive them.
  auto line = [session](const char* key, Record value) {
    Record r;
    r[key] = std::move(value);
    session->out().report(session->time(), "player", r);
  };
  p.shot.connect(&p, [session, line](const Player::ShotReport& shot) {
    // Made an array outright, because a default record is null: a shot without pellets prints []
    // this way. "near" is built alike.
    Record pellets = Record::array();
    for (const Player::Pellet& pl : shot.pellets) {
      Record near = Record::array();
      // Bodies that no longer exist are left out, so "near" can be shorter than the pellet's own
      // list.
      for (const Handle<ActiveRagdoll>& h : pl.near)
        if (ActiveRagdoll* b = h.get()) near.push_back(body_name(session, b));
      pellets.push_back({{"end", ProbeOutput::vec(pl.end)},
                         {"ragdoll", body_name(session, pl.ragdoll.get())},
                         {"killed", pl.killed},
                         {"near", near}});
    }
    line("shot", {{"gun", Guns::WEAPONS[size_t(shot.gun)].name},
                  {"origin", ProbeOutput::vec(shot.origin)},
                  {"pellets", pellets}});
  });
  p.hit_confirmed.connect(&p, [line](bool killed) { line("hit_confirmed", killed); });
  p.damaged.connect(&p, [line](float d) { line("damaged", ProbeOutput::value(d)); });
  p.sounded.connect(&p, [line](const std::string& name, float db, float k) {
    line("sound", Record::array({name, ProbeOutput::value(db), ProbeOutput::value(k)}));
  });
  p.thrown.connect(&p, [line](const Player::ThrowReport& t) {
    line("throw", {{"kind", t.kind},
                   {"planted", t.planted},
                   {"pos", ProbeOutput::vec(t.pos)},
                   {"vel", ProbeOutput::vec(t.vel)}});
  });
}

void ProbePlayerCombat::add_sample(const Player& p, Record& r) {
  r["current"] = p.current();
  r["melee_on"] = p.melee_on();
  r["ammo"] = p.ammo();
  r["reloading"] = ProbeOutput::value(p.reloading());
  r["cooldown"] = ProbeOutput::value(p.cooldown());
  r["cycle"] = ProbeOutput::value(p.cycle());
  r["grenades"] = p.grenades();
  r["c4s"] = p.c4s();
  r["health"] = ProbeOutput::value(p.health());
  r["dead"] = p.dead();
  r["respawn_t"] = ProbeOutput::value(p.respawn_t());
  // A last target that is gone or is no ragdoll fails the cast and prints as an empty string.
  r["last_target"] = body_name(naming(), dynamic_cast<const ActiveRagdoll*>(p.last_target().get()));
  r["last_target_t"] = ProbeOutput::value(p.last_target_t());
}

// ---- set_player -----------------------------------------------------------------------------

std::string ProbePlayerCombat::SetPlayer::parse(const nlohmann::json& v, SetPlayer& out) {
  StepReader r(v);
  r.text("who", out.who, false);
  // The name is judged only if reading it raised no fault, so a "who" of the wrong type is not
  // reported as a wrong name as well.
  if (r.ok() && out.who != "player" && !ProbeLanHost::is_match_name(out.who))
    r.fail("field \"who\" must be \"player\" or a remote \"peer:NAME\", got \"" + out.who + "\"");
  r.text("field", out.field);
  const nlohmann::json* value = r.raw("value");
  if (!value) return r.finish();
  // Kept as raw JSON, since its type depends on the field. `run` converts it without further
  // checks and relies on the tests below.
  out.value = *value;
  const std::string& f = out.field;
  auto whole_in = [&](const nlohmann::json& x, int lo, int hi) {
    return StepReader::whole_within(x, lo, hi);
  };
  // Cleared by a branch whose test fails, and turned into one shared message at the end. Branches
  // that report their own fault leave it true, so the same fault is not told twice.
  bool good = true;
  if (f == "health") {
    good = value->is_number() && value->get<double>() >= 0.0 && value->get<double>() <= Player::MAX_HEALTH;
  } else if (f == "grenades" || f == "c4s") {
    good = whole_in(*value, -1, MOST_THROWABLES);
  } else if (f == "blade_slot" || f == "no_respawn") {
    good = value->is_boolean();
  } else if (f == "spawn_point") {
    // Only a scratch target for the check; `run` reads the three numbers from the stored value
    // again.
    glm::vec3 at{0.0f};
    r.vec3("value", at, true, ProbeSteps::MAX_COORD_M);  // reports its own fault
  } else if (f == "ammo") {
    if (value->is_object() && value->size() == 1) {
      const auto it = value->begin();
      nlohmann::json key = it.key();
      // JSON keys are strings, so one made of digits alone becomes a number before `read_gun` sees
      // it: {"3": 20} asks for gun index 3, while a key with other characters stays a name.
      if (!it.key().empty() && it.key().find_first_not_of("0123456789") == std::string::npos)
        key = std::stoi(it.key());
      good = ProbeSteps::read_gun(r, key, "value", out.gun) && whole_in(it.value(), 0, 1000);
    } else {
      // A plain number leaves `gun` at -1, and `run` then picks the gun in hand.
      good = whole_in(*value, 0, 1000);
    }
  } else if (!f.empty()) {
    r.fail(
        "field \"field\" must be health, grenades, c4s, blade_slot, no_respawn, spawn_point or ammo, got \"" +
        f + "\"");
  }
  if (!good) r.fail("field \"value\" does not fit \"" + f + "\": " + StepReader::shown(*value));
  return r.finish();
}

void ProbePlayerCombat::SetPlayer::run(ProbeSession& s) const {
  Player* p = ProbeLanHost::player(s, who);
  if (!p) {
    // A missing local player is passed over silently. A remote one is reported on stderr, and the
    // script goes on either way.
    if (who != "player")
      std::fprintf(stderr, "zemro-probe: set_player: no player \"%s\" at t = %.4f s; step skipped\n",
                   who.c_str(), s.time());
    return;
  }
  if (field == "health") {
    PlayerInspector::health(*p) = value.get<float>();
  } else if (field == "grenades") {
    PlayerInspector::grenades(*p) = value.get<int>();
  } else if (field == "c4s") {
    PlayerInspector::c4s(*p) = value.get<int>();
  } else if (field == "blade_slot") {
    p->set_blade_slot(value.get<bool>());
  } else if (field == "no_respawn") {
    PlayerInspector::no_respawn(*p) = value.get<bool>();
  } else if (field == "spawn_point") {
    p->set_spawn_point({value[0].get<float>(), value[1].get<float>(), value[2].get<float>()});
  } else if (field == "ammo") {
    // The gun in hand is decided when the step runs, not when the script is read. With {"3": 20}
    // slot 3 gets 20; with plain 20 the slot of `current()` does.
    const int g = gun >= 0 ? gun : p->current();
    PlayerInspector::ammo(*p)[size_t(g)] =
        value.is_object() ? value.begin().value().get<int>() : value.get<int>();
  }
  // The `PlayerInspector` branches assign straight into the player's fields, so the change is
  // announced here, once for whichever field was written.
  p->hud_changed.emit();
}

// ---- zones ----------------------------------------------------------------------------------

std::string ProbePlayerCombat::Zones::parse(const nlohmann::json& v, Zones&) {
  StepReader r(v);
  return r.finish();
}

void ProbePlayerCombat::Zones::run(ProbeSession& s) const {
  // An array from the start, so that a game without danger zones prints [] and not null.
  Record list = Record::array();
  for (const DangerZone& z : Game::get().danger_zones)
    list.push_back({{"type", DangerZone::name_of(z.type)},
                    {"pos", ProbeOutput::vec(z.pos)},
                    {"radius", ProbeOutput::value(z.radius)},
                    {"intensity", ProbeOutput::value(z.intensity)},
                    {"life", ProbeOutput::value(z.life)}});
  s.out().report(s.time(), "zones", list);
}
