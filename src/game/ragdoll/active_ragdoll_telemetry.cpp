// The body's readout for the telemetry panel and the tools.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

#include "game/ragdoll/active_ragdoll.h"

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

void ActiveRagdoll::_tissue_lines(nlohmann::json& wounds) const {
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

nlohmann::json ActiveRagdoll::telemetry() const {
  float bleed = 0.0f;
  nlohmann::json lines = nlohmann::json::array();
  _tissue_lines(lines);
  for (const std::shared_ptr<WoundRecord>& w : wounds()) {
    if (w->detached || !w->body.get()) continue;  // only wounds still on the body
    bleed += w->rate;
    if (w->rate <= 0.3f) continue;
    const char* label = w->part >= 0 && w->part < PART_COUNT ? PART_LABELS[size_t(w->part)] : "BODY";
    char line[96];
    std::snprintf(line, sizeof line, "%s - %s BLEED", label, WoundRecord::severity_word(w->severity));
    lines.push_back(line);
  }
  // A leg hit can drive leg_hp below 0; the readout says how much of a leg is left.
  auto leg = [&](Side side) {
    return paralyzed() ? 0.0 : 100.0 * std::clamp(double(leg_hp()[side]), 0.0, 1.0);
  };
  return {
      {"id", specimen_id()},
      {"personality", personality_name()},
      {"state", state_word(state())},
      {"blood", 100.0 * blood() / BLOOD_MAX},
      {"oxygen", oxygen()},
      {"shock", 100.0 * shock()},
      {"effort", 100.0 * strength()},
      {"adrenaline", 100.0 * adrenaline()},
      {"bleed", bleed},
      {"legs", {leg(Side::L), leg(Side::R)}},
      {"wounds", lines},
      {"last_hit", last_hit_labels()},
      {"paralyzed", paralyzed()},
      {"cause", name_of(cause_of_death())},
  };
}
