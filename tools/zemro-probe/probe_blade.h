#pragma once
#include <nlohmann/json.hpp>
#include <string>

#include "game/weapons/melee_wielder.h"
#include "probe_output.h"

class ActiveRagdoll;
class ProbeSession;

/// The katana fighters and the spawn panel in the probe: the fighters' part of a body's sample,
/// their swing lines, and the step that drives the spawn panel.
class ProbeBlade {
 public:
  /// "start", "strike", "stopped", "end": a swing event as the swing lines print it.
  static const char* swing_event_name(MeleeWielder::SwingEvent e);
  /// Adds "tuning" {max_health, tissue_mult, shred_at, bleed_mult, pain_mult, ai_enabled} to
  /// every body's sample, and "blade" {katana, in_reach, foe, mind_on, possessed} to a katana
  /// fighter's (the foe by its tag).
  static void add_body_sample(const ActiveRagdoll& b, ProbeOutput::Record& r);
  /// Prints the fighter's swings as "swing" lines {who, event, kind, clock, ...} from now on.
  static void watch(ProbeSession& s, const std::string& as, ActiveRagdoll* b);

  /// {"spawner": "open" | "confirm" | "cancel" | "read" | {"key": "Enter" | "KP_Enter" | "N" |
  /// "Escape"}}: opens, spawns, cancels or reads the spawn panel, or presses a key as the
  /// keyboard would; then prints {"t", "spawner": {open, paused, spot, yaw, preview, last}}.
  struct Spawner {
    std::string what;  ///< "open", "confirm", "cancel", "read" or "key"
    std::string key;
    static std::string parse(const nlohmann::json& v, Spawner& out);
    template <class Context>
    static std::string read(const nlohmann::json& v, Context&, Spawner& out) {
      return parse(v, out);
    }
    void run(ProbeSession& s) const;
  };
};
