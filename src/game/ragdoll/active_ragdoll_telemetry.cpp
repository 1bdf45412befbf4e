// The body's readout for the telemetry panel, the follow panel, the LAN clients and the tools.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <string_view>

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

namespace {
using Json = nlohmann::ordered_json;

// The record is written over the one the caller keeps: a text goes into the string its slot
// already holds and a list's entries are rewritten in place, so a readout refreshed every frame
// takes no new storage once its lines have been seen.
void put_text(Json& slot, std::string_view text) {
  if (slot.is_string())
    slot.get_ref<std::string&>().assign(text);
  else
    slot = std::string(text);
}

Json& list_slot(Json& slot) {
  if (!slot.is_array()) slot = Json::array();
  return slot;
}

void put_line(Json& list, size_t& n, std::string_view text) {
  if (n < list.size())
    put_text(list[n], text);
  else
    list.push_back(std::string(text));
  ++n;
}

void end_lines(Json& list, size_t n) {
  while (list.size() > n) list.erase(list.size() - 1);
}

// The readout's keys in their order. A record written over keeps its keys where they stand, so
// one of any other shape (a LAN host's, or nothing yet) is started afresh.
constexpr std::string_view TELEMETRY_KEYS[] = {"id",     "personality", "state",      "blood",    "oxygen",
                                               "shock",  "effort",      "bleed",      "adrenaline", "legs",
                                               "wounds", "last_hit",    "cause",      "paralyzed", "suspicion",
                                               "fear",   "gun"};

bool has_readout_keys(const Json& t) {
  if (!t.is_object() || t.size() != std::size(TELEMETRY_KEYS)) return false;
  size_t i = 0;
  for (auto it = t.begin(); it != t.end(); ++it)
    if (it.key() != TELEMETRY_KEYS[i++]) return false;
  return true;
}
}  // namespace

const char* ActiveRagdoll::_body_text() const {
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

void ActiveRagdoll::_state_text(char* buf, size_t size) const {
  if (mode == Mode::AID) {
    if (const RagdollSenses* cas = _aid.get()) {
      const char* doing = cas->is_dead()                 ? "CHECKING ON"
                          : _aid_phase == AidPhase::DRAG ? "DRAGGING"
                                                         : "HELPING";
      std::snprintf(buf, size, "%s #%02d", doing, cas->specimen_id());
      return;
    }
  }
  if (const RagdollSenses* helper = aided_by.get(); helper && !is_dead())
    std::snprintf(buf, size, "%s / HELPED BY #%02d", _body_text(), helper->specimen_id());
  else
    std::snprintf(buf, size, "%s", _body_text());
}

void ActiveRagdoll::_tissue_lines(Json& wounds, size_t& n) const {
  const auto& parent = build_data().parent;
  char line[96];
  // Parts that came off, while what they hung on is still on the body (a hand on a severed
  // forearm is not listed again).
  for (const int part : cut_order()) {
    const int up = parent[size_t(part)];
    if (up < 0 || !_attached(up)) continue;
    std::snprintf(line, sizeof line, "%s%s", PART_LABELS[size_t(part)],
                  blown_apart(part) ? " - BLOWN APART" : " - SEVERED");
    put_line(wounds, n, line);
  }
  for (int part = 0; part < PART_COUNT; ++part)
    if (hanging(part) && _attached(part)) {
      std::snprintf(line, sizeof line, "%s - HANGING BY TISSUE", PART_LABELS[size_t(part)]);
      put_line(wounds, n, line);
    }
  for (int part = 0; part < PART_COUNT; ++part)
    if (joint_torn(part) && _attached(part) && !hanging(part)) {
      std::snprintf(line, sizeof line, "%s - BADLY TORN", JOINT_LABELS[size_t(part)]);
      put_line(wounds, n, line);
    }
}

void ActiveRagdoll::_plate_lines(Json& wounds, size_t& n) const {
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
    put_line(wounds, n, line);
  }
}

void ActiveRagdoll::_gun_text(char* buf, size_t size) const {
  const WeaponPickup* g = gun.get();
  if (g)
    std::snprintf(buf, size, "%s %d+%d", g->weapon().name.c_str(), g->ammo, g->reserve);
  else
    buf[0] = '\0';
}

float ActiveRagdoll::_bleeding() const {
  float bleed = 0.0f;
  for (const std::shared_ptr<WoundRecord>& w : wounds())
    if (!w->detached && w->body.get()) bleed += w->rate;  // only wounds still on the body
  return bleed;
}

void ActiveRagdoll::_wound_lines(Json& lines, size_t& n) const {
  for (const std::shared_ptr<WoundRecord>& w : wounds()) {
    if (w->detached || !w->body.get() || w->rate <= LISTED_BLEED) continue;
    const char* label = w->part >= 0 && w->part < PART_COUNT ? PART_LABELS[size_t(w->part)] : "BODY";
    char line[96];
    std::snprintf(line, sizeof line, "%s - %s BLEED", label, WoundRecord::severity_word(w->severity));
    put_line(lines, n, line);
  }
}

nlohmann::ordered_json ActiveRagdoll::telemetry() const {
  Json t;
  telemetry_into(t);
  return t;
}

void ActiveRagdoll::telemetry_into(Json& t) const {
  if (!has_readout_keys(t)) t = Json::object();
  char buf[96];
  t["id"] = specimen_id();
  put_text(t["personality"], RagdollBody::personality_name(personality()));
  _state_text(buf, sizeof buf);
  put_text(t["state"], buf);
  t["blood"] = 100.0 * blood() / BLOOD_MAX;
  t["oxygen"] = oxygen();
  t["shock"] = 100.0 * shock();
  t["effort"] = 100.0 * strength();
  t["bleed"] = _bleeding();
  t["adrenaline"] = 100.0 * adrenaline();
  // A leg hit can drive leg_hp below 0; the readout says how much of a leg is left.
  auto leg = [&](Side side) {
    return paralyzed() ? 0.0 : 100.0 * std::clamp(double(leg_hp()[side]), 0.0, 1.0);
  };
  Json& legs = list_slot(t["legs"]);
  size_t k = 0;
  for (const Side side : {Side::L, Side::R}) {
    if (k < legs.size())
      legs[k] = leg(side);
    else
      legs.push_back(leg(side));
    ++k;
  }
  end_lines(legs, k);
  Json& lines = list_slot(t["wounds"]);
  size_t n = 0;
  _tissue_lines(lines, n);
  _plate_lines(lines, n);
  _wound_lines(lines, n);
  end_lines(lines, n);
  Json& hits = list_slot(t["last_hit"]);
  size_t h = 0;
  for (const std::string& label : last_hit_labels()) put_line(hits, h, label);
  end_lines(hits, h);
  put_text(t["cause"], name_of(cause_of_death()));
  t["paralyzed"] = paralyzed();
  t["suspicion"] = 100.0 * suspicion();
  t["fear"] = 100.0 * fear();
  _gun_text(buf, sizeof buf);
  put_text(t["gun"], buf);
}
