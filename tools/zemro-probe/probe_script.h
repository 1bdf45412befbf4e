#pragma once
#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "probe_lan.h"
#include "probe_steps.h"

/// A probe script as read: the seed, the arena, how the session spawns, and the steps in order.
///
///   {"seed": 5, "arena": "hall" | "flat" (or "map": an id or a record), "specimens": 0, "max_bodies": 40,
///   "blood": "LOW" | "MEDIUM" | "HIGH",
///    "gore": "LIMBS" | "FULL", "net_fx": false, "gpu": false, "view": "session" | "menu",
///    "steps": [ {"kind": {...}}, ... ]}
class ProbeScript {
 public:
  static constexpr int64_t DEFAULT_SEED = 1;

  /// The seed of the run (TEST_SEED of the session).
  int64_t seed = DEFAULT_SEED;
  /// "hall" (the default hall) or "flat" (a plain floor with nothing on it).
  std::string arena = "hall";
  /// In place of "arena": a map id or an inline map record, built as a sandbox start builds it.
  std::optional<nlohmann::json> map;
  /// Absent: the session spawns as a sandbox session does; 0: only the steps spawn; n: the
  /// session's default spawning places up to n on its spawn points (and the arena's high spots).
  std::optional<int> specimens;
  /// The most bodies the spawn steps may make (and "specimens" may ask for): the sandbox's own
  /// cap unless the script sets "max_bodies", up to `ProbeSteps::MAX_BODIES_LIMIT`.
  int max_bodies = ProbeSteps::DEFAULT_MAX_BODIES;
  /// The blood and gore levels (indices of the settings' names) set before the session builds;
  /// absent: as the settings stand.
  std::optional<int> blood;
  std::optional<int> gore;
  /// Prints every effect announcement for LAN peers as {"t", "fx": kind, "args"}.
  bool net_fx = false;
  /// The main menu with its backdrop instead of a play session: its crawler is known to the
  /// steps as "crawler" (whichever crawler is current), and every backdrop event is printed.
  bool menu_view = false;
  /// The map editor headless at 1600 x 900 instead of a play session.
  bool editor_view = false;
  /// Runs the session with an off-screen GL context, so that GPU compute (the blood film) runs.
  bool gpu = false;
  /// Builds as on a phone (`GameSettings::phone` set before the session builds).
  bool phone = false;
  /// Opens the two-team battle (`Main::battle_mode`), in its kill mode with `deathmatch`.
  bool battle = false;
  bool deathmatch = false;
  /// The player's keys: "play_as", "fov", "mouse_sens", "fps".
  ProbePlayer::Settings player;
  /// A LAN game hosted or joined on 127.0.0.1 ("lan"); the run keeps to wall-clock time.
  std::optional<ProbeLan::Script> lan;
  /// A solo night session on the cemetery, with "pumpkins" up at once (1..20, default 6).
  bool night = false;
  int pumpkins = 6;
  std::vector<ProbeSteps::Step> steps;

  /// Reads a whole script; "" when it is sound, else one line naming the problem (and the
  /// step's index when the problem is in a step). Nothing is clamped or guessed.
  static std::string read(const std::string& text, ProbeScript& out);
};
