#pragma once
#include <glm/glm.hpp>
#include <nlohmann/json.hpp>
#include <string>

#include "probe_output.h"

class ActiveRagdoll;
class Main;
class Player;
class PlayerBody;
class ProbeSession;

/// The player's driven body in the probe: the name "player_body" for it in every step that
/// takes a body, a spawnable body of the player's kind, the take-over and release steps, the
/// switch of embodiment, and the body's part of the player's and the bodies' samples.
class ProbePlayerBody {
 public:
  /// The name the driven body goes by in the steps.
  static constexpr const char* NAME = "player_body";

  /// The body the session's player drives now, or none.
  static PlayerBody* driven(ProbeSession& s);
  /// A body of the player's kind (mind on) spawned as the session spawns its ragdolls.
  static ActiveRagdoll* spawn(Main& main, const glm::vec3& pos, float yaw, bool geared,
                              const nlohmann::json& kit);
  /// Adds "body" {state, pelvis, facing, eye, gun, rounds, katana, ...} to a player sample
  /// (null without a body).
  static void add_player_sample(const Player& p, ProbeOutput::Record& r);
  /// Prints the player's line "katana" {state} whenever the physical katana changes between
  /// "none", "frozen" and "gripped", and the body lines "hold" {side, with} and "let_go" {side}
  /// when a hand of the driven body takes hold or lets go (checked every tick from now on).
  static void watch(ProbeSession& s, Player& p);
  /// Adds "head_hidden", "driven" and "ai_enabled" to the sample of a body of the player's kind.
  static void add_body_sample(const ActiveRagdoll& b, ProbeOutput::Record& r);
  /// Adds the body's locomotion state to the player's "body" record: air_t, jump_cd, lie,
  /// lie_want, roll_sgn, up_asked, crouch_w, look [yaw, pitch] and twist_max.
  static void add_motion(const PlayerBody& b, ProbeOutput::Record& o);
  /// Adds the body's hands to the player's "body" record: fore, lead, lead_w, bend, squat,
  /// ads_turn, ads_shift and hands {l, r: {reach, pull, hold}}.
  static void add_hands(const PlayerBody& b, ProbeOutput::Record& o);
  /// Adds the body's aim from the ground to the player's "body" record: chest_h, sit_fire,
  /// sit_yaw, raised, raised_t, raise_t, prepped, up_t, lie_off, aims_lying, lying_aimed and
  /// lie_stuck_t.
  static void add_ground_aim(const PlayerBody& b, ProbeOutput::Record& o);

  /// {"possess": {"who": name}}: the player takes that body over.
  struct Possess {
    std::string who;
    template <class Context>
    static std::string read(const nlohmann::json& v, Context& cx, Possess& out) {
      std::string problem = parse(v, out);
      if (problem.empty() && !cx.names.count(out.who))
        problem = "no earlier step spawned \"" + out.who + "\"";
      return problem;
    }
    static std::string parse(const nlohmann::json& v, Possess& out);
    void run(ProbeSession& s) const;
  };
  /// {"release_body": {}}: the player hands the body back to its mind.
  struct ReleaseBody {
    template <class Context>
    static std::string read(const nlohmann::json& v, Context&, ReleaseBody&) {
      return v.is_object() && v.empty() ? "" : "must be an empty object";
    }
    void run(ProbeSession& s) const;
  };
  /// {"arms_view": {"on": bool}}: the pause menu's "PLAY AS" switch.
  struct ArmsView {
    bool on = true;
    template <class Context>
    static std::string read(const nlohmann::json& v, Context&, ArmsView& out) {
      return parse(v, out);
    }
    static std::string parse(const nlohmann::json& v, ArmsView& out);
    void run(ProbeSession& s) const;
  };
};
