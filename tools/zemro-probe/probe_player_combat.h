#pragma once
#include <glm/glm.hpp>
#include <nlohmann/json.hpp>
#include <string>

#include "probe_output.h"

class Player;
class ProbeSession;

/// The player's weapons and health in the probe: the lines the player prints as it fights, the
/// weapon and health keys of its sample, and the steps that set its fields and list the danger
/// zones.
class ProbePlayerCombat {
 public:
  /// Prints the player's lines from now on: {"t", "player": {"shot": {gun, origin, pellets:
  /// [{end, ragdoll, killed, near}]}}}, {"hit_confirmed": killed}, {"damaged": amount},
  /// {"sound": [name, dB, pitch]}, {"throw": {kind, planted, pos, vel}}. Once per player.
  static void watch(ProbeSession& s, Player& p);
  /// Adds current, melee_on, ammo, reloading, cooldown, cycle, grenades, c4s, health, dead,
  /// respawn_t, last_target and last_target_t to a player sample.
  /// The target is named as the steps named it once `watch` ran.
  static void add_sample(const Player& p, ProbeOutput::Record& r);

  /// {"set_player": {"who": "player", "field": name, "value": v}}: writes "health" (0..100), "grenades" or
  /// "c4s"
  /// (-1 unlimited .. 99), "blade_slot" or "no_respawn" (bool), "spawn_point" ([x, y, z]) or
  /// "ammo" (n for the gun in hand, or {gun name or index: n}).
  struct SetPlayer {
    /// "player" (the local player), or in a hosted match "peer:" and a remote's seated name.
    std::string who = "player";
    std::string field;
    nlohmann::json value;
    int gun = -1;  ///< "ammo" for this gun; -1 the gun in hand
    template <class Context>
    static std::string read(const nlohmann::json& v, Context&, SetPlayer& out) {
      return parse(v, out);
    }
    static std::string parse(const nlohmann::json& v, SetPlayer& out);
    void run(ProbeSession& s) const;
  };
  /// {"zones": {}}: prints {"t", "zones": [{type, pos, radius, intensity, life}]}, the live
  /// danger zones.
  struct Zones {
    template <class Context>
    static std::string read(const nlohmann::json& v, Context&, Zones& out) {
      return parse(v, out);
    }
    static std::string parse(const nlohmann::json& v, Zones& out);
    void run(ProbeSession& s) const;
  };
};
