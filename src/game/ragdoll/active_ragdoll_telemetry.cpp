// The body's readout for the telemetry panel, the follow panel, the LAN clients and the tools.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

#include "game/ragdoll/active_ragdoll.h"
#include "game/weapons/weapon_pickup.h"

const char* ActiveRagdoll::state_word(State s) {
  switch (s) {
    case State::STAND:
      return "STANDING";
    case State::STAGGER:
      return "STAGGERING";
    case State::FALLING:
      return "FALLING";
    case State::DOWN:
      return "DOWN";
    case State::GETUP:
      return "GETTING UP";
    case State::DEAD:
      return "DEAD";
  }
  return "";
}

std::string ActiveRagdoll::_body_text() const {
  switch (state()) {
    case State::STAND:
      return glm::length(walk_velocity()) > WALKING_SPEED ? "WALKING" : "STANDING";
    case State::STAGGER:
      return "WALKING / CATCHING ITSELF";
    case State::DOWN:
      if (!conscious()) return "UNCONSCIOUS";
      if (crawling()) return "CRAWLING";
      if (sitting_to_fire()) return "DOWN / FIRING BACK";
      return "DOWN";
    default:
      return state_word(state());
  }
}

std::string ActiveRagdoll::_state_text() const {
  char buf[64];
  if (mode == Mode::AID) {
    if (const RagdollSenses* cas = _aid.get()) {
      const char* doing = cas->is_dead()                 ? "CHECKING ON"
                          : _aid_phase == AidPhase::DRAG ? "DRAGGING"
                                                         : "HELPING";
      std::snprintf(buf, sizeof buf, "%s #%02d", doing, cas->specimen_id());
      return buf;
    }
  }
  std::string text = _body_text();
  if (const RagdollSenses* helper = aided_by.get(); helper && !is_dead()) {
    std::snprintf(buf, sizeof buf, " / HELPED BY #%02d", helper->specimen_id());
    text += buf;
  }
  return text;
}

void ActiveRagdoll::_tissue_lines(nlohmann::ordered_json& wounds) const {
  const auto& parent = build_data().parent;
  // Parts that came off, while what they hung on is still on the body (a hand on a severed
  // forearm is not listed again).
  for (const int part : cut_order()) {
    const int up = parent[size_t(part)];
    if (up < 0 || !_attached(up)) continue;
    wounds.push_back(std::string(PART_LABELS[size_t(part)]) +
                     (blown_apart(part) ? " - BLOWN APART" : " - SEVERED"));
  }
  for (int part = 0; part < PART_COUNT; ++part)
    if (hanging(part) && _attached(part))
      wounds.push_back(std::string(PART_LABELS[size_t(part)]) + " - HANGING BY TISSUE");
  for (int part = 0; part < PART_COUNT; ++part)
    if (joint_torn(part) && _attached(part) && !hanging(part))
      wounds.push_back(std::string(JOINT_LABELS[size_t(part)]) + " - BADLY TORN");
}

void ActiveRagdoll::_plate_lines(nlohmann::ordered_json& wounds) const {
  if (!outfit().vest) return;
  const Gear::Plates& worn = plates();
  const std::pair<const char*, float> rows[] = {{"FRONT", worn.front}, {"BACK", worn.back}};
  for (const auto& [name, strength] : rows) {
    if (!(strength < 1.0f)) continue;
    char line[64];
    if (strength <= 0.0f)
      std::snprintf(line, sizeof line, "%s PLATE - BROKEN", name);
    else
      std::snprintf(line, sizeof line, "%s PLATE - CRACKED %d%%", name, int(strength * 100.0f));
    wounds.push_back(line);
  }
}

std::string ActiveRagdoll::_gun_text() const {
  const WeaponPickup* g = gun.get();
  if (!g) return "";
  char buf[64];
  std::snprintf(buf, sizeof buf, "%s %d+%d", g->weapon().name.c_str(), g->ammo, g->reserve);
  return buf;
}

nlohmann::ordered_json ActiveRagdoll::telemetry() const {
  float bleed = 0.0f;
  nlohmann::ordered_json lines = nlohmann::ordered_json::array();
  _tissue_lines(lines);
  _plate_lines(lines);
  for (const std::shared_ptr<WoundRecord>& w : wounds()) {
    if (w->detached || !w->body.get()) continue;  // only wounds still on the body
    bleed += w->rate;
    if (w->rate <= LISTED_BLEED) continue;
    const char* label = w->part >= 0 && w->part < PART_COUNT ? PART_LABELS[size_t(w->part)] : "BODY";
    char line[96];
    std::snprintf(line, sizeof line, "%s - %s BLEED", label, WoundRecord::severity_word(w->severity));
    lines.push_back(line);
  }
  // A leg hit can drive leg_hp below 0; the readout says how much of a leg is left.
  auto leg = [&](Side side) {
    return paralyzed() ? 0.0 : 100.0 * std::clamp(double(leg_hp()[side]), 0.0, 1.0);
  };
  nlohmann::ordered_json t;
  t["id"] = specimen_id();
  t["personality"] = personality_name();
  t["state"] = _state_text();
  t["blood"] = 100.0 * blood() / BLOOD_MAX;
  t["oxygen"] = oxygen();
  t["shock"] = 100.0 * shock();
  t["effort"] = 100.0 * strength();
  t["bleed"] = bleed;
  t["adrenaline"] = 100.0 * adrenaline();
  t["legs"] = {leg(Side::L), leg(Side::R)};
  t["wounds"] = std::move(lines);
  t["last_hit"] = last_hit_labels();
  t["cause"] = name_of(cause_of_death());
  t["paralyzed"] = paralyzed();
  t["suspicion"] = 100.0 * suspicion();
  t["fear"] = 100.0 * fear();
  t["gun"] = _gun_text();
  return t;
}
