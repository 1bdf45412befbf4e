#pragma once
#include <glm/glm.hpp>
#include <string>
#include <utility>
#include <vector>

#include "platform/scene/handle.h"
#include "probe_output.h"

class ActiveRagdoll;
class LanHost;
class Node;
class Player;
class ProbeSession;

/// The probe's view of a hosted match: the names of its remote players ("peer:" and the
/// seated name; their bodies with ":body" after it) and of its bots ("bot:" and their number
/// in the order they came, from 1), the match's additions to the samples and the status, and
/// the lines "lan_bot" and "lan_spot" as bots come and go and players get their next spot.
class ProbeLanHost {
 public:
  static constexpr const char* PEER = "peer:";
  static constexpr const char* BODY = ":body";
  static constexpr const char* BOT = "bot:";

  /// A name of the match's own ("peer:..." or "bot:..."), which no step makes beforehand.
  static bool is_match_name(const std::string& name);
  /// The session's `LanHost`, or null.
  static LanHost* match(const ProbeSession& s);
  /// "player" or "host": the host's own player; "peer:NAME": the remote seated as NAME; else null.
  static Player* player(const ProbeSession& s, const std::string& who);
  /// "peer:NAME:body": that remote's body (its corpse while dead); "bot:N": the N-th bot; else null.
  static ActiveRagdoll* body(const ProbeSession& s, const std::string& name);
  /// How a target is named: "player", "peer:NAME", a step's name, or "".
  static std::string name_of(const ProbeSession& s, const Node* target);
  /// A bot as "bot:N", a remote's body as "peer:NAME:body", else "".
  static std::string match_name_of(const ProbeSession& s, const ActiveRagdoll* body);
  /// Adds "lan" {peer, colour, life, wait, grenades, c4s, dead, spawn} to a seated player's sample.
  static void add_player_sample(const ProbeSession& s, const Player& p, ProbeOutput::Record& r);
  /// Adds "target" (the bot's walk target by name) to a bot's sample.
  static void add_body_sample(const ProbeSession& s, const ActiveRagdoll& b, ProbeOutput::Record& r);
  /// {"players": the players text, "bots", "corpses", "loose_guns"} of a running match.
  static ProbeOutput::Record status(const ProbeSession& s);

  /// Starts watching the match of the session just built.
  void watch(ProbeSession& s);
  /// Before every tick: a seated player whose spawn point moved prints a "lan_spot" line.
  void before_tick(ProbeSession& s);
  /// The N-th bot (from 1), or null once gone.
  ActiveRagdoll* bot(int n) const;

 private:
  /// The least distance from `at` to a living seated player other than `self` (m), or -1.
  static double clearance(const ProbeSession& s, const glm::vec3& at, const Player* self);
  int _number_of(const ActiveRagdoll* b) const;

  std::vector<Handle<ActiveRagdoll>> bots_;
  std::vector<std::pair<Handle<Player>, glm::vec3>> spots_;
};
