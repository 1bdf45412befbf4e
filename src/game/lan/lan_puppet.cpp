/*
 * Turns a ragdoll into a body that is placed instead of simulated. The constructor switches its AI
 * off, set_look checks a JSON look and applies it, and entering the scene freezes the parts once.
 * The readouts use net_parts and net_tele while these hold a value and neutral numbers otherwise.
 * The readers at the top share one contract: a missing key succeeds and leaves the output alone, a
 * bad value returns false.
 */
#include "game/lan/lan_puppet.h"

#include <cmath>
#include <string>

#include "game/player/player_body.h"
#include "platform/physics/rigid_body.h"

namespace {

using Json = nlohmann::json;

/// A flag, or none when the entry is missing; false when it has the wrong type.
bool read_flag(const Json& look, const char* key, bool& out) {
  const auto it = look.find(key);
  if (it == look.end()) return true;
  if (!it->is_boolean()) return false;
  out = it->get<bool>();
  return true;
}

// Takes any JSON number with a whole value: 2.0 passes as 2, 2.5 fails. The range is tested on the
// double, before the cast, because casting a double that does not fit an int is undefined.
bool read_int(const Json& look, const char* key, int lo, int hi, int& out) {
  const auto it = look.find(key);
  if (it == look.end()) return true;
  if (!it->is_number()) return false;
  const double v = it->get<double>();
  if (!std::isfinite(v) || std::floor(v) != v || v < lo || v > hi) return false;
  out = int(v);
  return true;
}

bool read_color(const Json& look, const char* key, glm::vec4& out) {
  const auto it = look.find(key);
  if (it == look.end()) return true;
  if (!it->is_array() || it->size() != 4) return false;
  // Collected in a local first, so [0.1, 0.2, 7, 1] fails at its third channel without leaving a
  // half-written colour in out.
  glm::vec4 c;
  for (int i = 0; i < 4; ++i) {
    if (!(*it)[size_t(i)].is_number()) return false;
    const double v = (*it)[size_t(i)].get<double>();
    if (!std::isfinite(v) || v < 0.0 || v > 1.0) return false;
    c[i] = float(v);
  }
  out = c;
  return true;
}

}  // namespace

LanPuppet::LanPuppet() {
  set_name("LanPuppet");
  ai_enabled = false;
  set_random_personality(false);
}

bool LanPuppet::set_look(const Json& look) {
  if (!look.is_object()) return false;
  // Works on copies of the current values: keys missing from the look keep what the puppet has,
  // and no setter runs until every field, the personality's type included, has passed.
  Outfit o = outfit();
  int b = int(o.belt), t = team();
  const bool ok = read_flag(look, "vest", o.vest) && read_flag(look, "helmet", o.helmet) &&
                  read_flag(look, "vest_new", o.vest_new) && read_flag(look, "helmet_new", o.helmet_new) &&
                  read_flag(look, "backpack", o.backpack) && read_flag(look, "pads", o.pads) &&
                  read_flag(look, "pumpkin", o.pumpkin) && read_int(look, "belt", 0, int(Belt::LIGHT), b) &&
                  read_int(look, "team", -1, MAX_TEAM, t) && read_color(look, "shirt_override", o.shirt_override);
  const auto pers = look.find("personality");
  if (!ok || (pers != look.end() && !pers->is_string())) return false;
  o.belt = Belt(b);
  set_outfit(o);
  set_team(t);
  if (pers != look.end()) {
    for (Personality p : {Personality::COWARD, Personality::AGGRESSIVE, Personality::CURIOUS})
      if (pers->get<std::string>() == personality_name(p)) set_personality(p);
  }
  return true;
}

void LanPuppet::on_enter_tree() {
  ActiveRagdoll::on_enter_tree();
  if (!_frozen) _freeze_parts();
}

void LanPuppet::_freeze_parts() {
  _frozen = true;
  for (RigidBody* part : parts()) {
    if (!part) continue;
    part->set_frozen(true);
    part->set_collision_mask(0);
    part->set_physics_interpolation(false);
  }
}

// The base tick is not called, so whatever ActiveRagdoll does per tick does not happen for a
// puppet.
void LanPuppet::tick(double dt) {
  _soak_in_blood(float(dt));
}

void LanPuppet::_tread(BloodFilm* film, float dt) {
  (void)film, (void)dt;
}

void LanPuppet::hide_head() {
  // Without a head part nothing is hidden and _head_looks stays as it was, which is what
  // head_hidden reports from.
  if (RigidBody* head = part(HEAD)) PlayerBody::hide_looks(head, _head_looks);
}

void LanPuppet::show_head() {
  PlayerBody::show_looks(_head_looks);
}

PartConditionMap LanPuppet::part_conditions() const {
  if (net_parts) return *net_parts;
  PartConditionMap whole;
  whole.k.fill(1.0f);
  return whole;
}

void LanPuppet::telemetry_into(nlohmann::ordered_json& into) const {
  if (net_tele) {
    // Replaces all of into, earlier keys included. net_tele is a plain json, which sorts its keys,
    // so they come out alphabetically and not in the order used below.
    into = *net_tele;
    return;
  }
  // Only id, personality and state are read from the puppet. The two numbers under "legs" become
  // an array, since a braced pair is taken as a key and value only when it starts with a string.
  into = {{"id", specimen_id()},
          {"personality", personality_name()},
          {"state", is_dead() ? "DEAD" : "STANDING"},
          {"blood", 100.0},
          {"oxygen", 100.0},
          {"shock", 0.0},
          {"effort", 100.0},
          {"bleed", 0.0},
          {"adrenaline", 0.0},
          {"legs", {100.0, 100.0}},
          {"wounds", nlohmann::ordered_json::array()},
          {"last_hit", nlohmann::ordered_json::array()},
          {"cause", ""},
          {"paralyzed", false}};
}

void LanPuppet::set_net_state(State s, bool awake) {
  _take_reported_state(s);
  _take_reported_consciousness(awake);
}
