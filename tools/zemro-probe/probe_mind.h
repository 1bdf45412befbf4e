#pragma once
#include <glm/glm.hpp>
#include <nlohmann/json.hpp>
#include <set>
#include <string>
#include <vector>

#include "probe_output.h"

class ActiveRagdoll;
class ProbeSession;

/// The ragdoll's mind in the probe: its sample key "mind", an exact shot of the player's gun
/// from the eye, and the steps that make ragdolls hear a shot or feel a bullet pass.
class ProbeMind {
 public:
  /// Prints a "fired" line for every ragdoll shot of the tick just run: {"who", "gun", "shot"
  /// (the shot's number in the body's life), "muzzle", "barrel", "burst" (its place in the
  /// burst, 0 outside one), "target", "pellets": [{"dir", "pos", "ragdoll", "player",
  /// "killed"}]}.
  static void report_shots(ProbeSession& s);
  /// The watched eye's owner by script name, else by tag; null for none.
  static ProbeOutput::Record enemy_name(const ActiveRagdoll& body);
  /// The mind's values of a body sample: {"mode", "fear", "suspicion", "alert", "aimed_t",
  /// "sees", "hearing", "threat" (the remembered threat while its memory lasts, or null),
  /// "memory", "flinch", "glance", "neighbors" (their specimen numbers), "enemy" (the watched
  /// eye's owner: its script name, else its tag; null for none), "aim_part", "no_shot_t"}.
  static void add_sample(ActiveRagdoll& body, ProbeOutput::Record& r);
  /// The held gun: null, or its name, cartridges, hand, aim, wall swing and weld, and the
  /// firing's "burst", "reload", "sight_t", "muzzle_blocked" and "sit_fire".
  static ProbeOutput::Record gun_sample(const ActiveRagdoll& body);
  /// The aid under way: null, or its phase, casualty, pressed wound's part, whether a hand is on
  /// it, and the drag's cover spot.
  static ProbeOutput::Record aid_sample(const ActiveRagdoll& body);
  /// The fetching of a loose gun: null, or its phase and the gun's name.
  static ProbeOutput::Record arm_sample(const ActiveRagdoll& body);
  /// The tactics' part of the "mind" sample: firing position, lean, fight, hunt, shoulder
  /// change, and the battle's "order", "order_goal", "order_done", "objective", "obj_spot" and
  /// "adv_spot" (points, or null for none).
  static void add_tactics(const ActiveRagdoll& body, ProbeOutput::Record& mind);
  /// The mode's name as the game shows it.
  static const char* mode_name(int mode);

  /// {"player_fire": {"gun": index = 0, "at": [x, y, z], "spread": k = 0}}: one shot of the
  /// player's gun from the camera toward `at`, with `spread` times the gun's spread; no ammo,
  /// cooldown, sound, kick or flash. Prints the player's "shot" line.
  struct PlayerFire {
    int gun = 0;
    glm::vec3 at{0.0f};
    float spread = 0.0f;
    template <class Context>
    static std::string read(const nlohmann::json& v, Context&, PlayerFire& out) {
      return parse(v, out);
    }
    static std::string parse(const nlohmann::json& v, PlayerFire& out);
    void run(ProbeSession& s) const;
  };
  /// {"heard_shot": {"who": name, [names] or "all", "at": [x, y, z], "loud": 1, "threat":
  /// [x, y, z] (absent: none), "ally": false}}
  struct HeardShot {
    std::vector<std::string> who;  ///< empty: every ragdoll of the group "npc"
    glm::vec3 at{0.0f};
    float loud = 1.0f;
    bool has_threat = false;
    glm::vec3 threat{0.0f};
    bool ally = false;
    template <class Context>
    static std::string read(const nlohmann::json& v, Context& cx, HeardShot& out) {
      return parse(v, cx.names, out);
    }
    static std::string parse(const nlohmann::json& v, const std::set<std::string>& names, HeardShot& out);
    void run(ProbeSession& s) const;
  };
  /// {"point": {"who": name, "at": [x, y, z], {"who": name, "part": part} or null, "fire":
  /// false}}: the gun step aims at that point (a part's centre as it is when the step runs) in
  /// place of the mind's target; the mind is off and the body keeps full physics detail while
  /// it is set; null gives both back. No shot goes unless "fire"; a shot whose line first meets
  /// a ragdoll goes only when that is the body named by "at".
  struct Point {
    std::string who;
    bool has_at = false;
    glm::vec3 at{0.0f};
    std::string at_who;  ///< a ragdoll whose part is aimed at
    int at_part = -1;
    bool fire = false;
    template <class Context>
    static std::string read(const nlohmann::json& v, Context& cx, Point& out) {
      return parse(v, cx.names, out);
    }
    static std::string parse(const nlohmann::json& v, const std::set<std::string>& names, Point& out);
    void run(ProbeSession& s) const;
  };
  /// {"drop": {"who": name}}: the body lets its gun go.
  struct Drop {
    std::string who;
    template <class Context>
    static std::string read(const nlohmann::json& v, Context& cx, Drop& out) {
      return parse(v, cx.names, out);
    }
    static std::string parse(const nlohmann::json& v, const std::set<std::string>& names, Drop& out);
    void run(ProbeSession& s) const;
  };
  /// {"order": {"who": name, [names] or "all", "order": "NONE" | "HOLD" | "ADVANCE" |
  /// "CAPTURE", "goal": [x, y, z] or null = null, "fresh": false}}: the battle's order to each
  /// (a null goal is the objective).
  struct OrderStep {
    std::vector<std::string> who;  ///< empty: every ragdoll of the group "npc"
    int order = 0;
    bool has_goal = false;
    glm::vec3 goal{0.0f};
    bool fresh = false;
    template <class Context>
    static std::string read(const nlohmann::json& v, Context& cx, OrderStep& out) {
      return parse(v, cx.names, out);
    }
    static std::string parse(const nlohmann::json& v, const std::set<std::string>& names, OrderStep& out);
    void run(ProbeSession& s) const;
  };
  /// {"objective": {"who": name, [names] or "all", "pos": [x, y, z] or null, "name": "the
  /// point"}}: the point each makes for (null: none) under that name; the spot chosen on the old
  /// one is forgotten.
  struct ObjectiveStep {
    std::vector<std::string> who;  ///< empty: every ragdoll of the group "npc"
    bool has_pos = false;
    glm::vec3 pos{0.0f};
    std::string name = "the point";
    template <class Context>
    static std::string read(const nlohmann::json& v, Context& cx, ObjectiveStep& out) {
      return parse(v, cx.names, out);
    }
    static std::string parse(const nlohmann::json& v, const std::set<std::string>& names, ObjectiveStep& out);
    void run(ProbeSession& s) const;
  };
  /// {"near_miss": {"who": name, [names] or "all", "from": [x, y, z]}}
  struct NearMiss {
    std::vector<std::string> who;  ///< empty: every ragdoll of the group "npc"
    glm::vec3 from{0.0f};
    template <class Context>
    static std::string read(const nlohmann::json& v, Context& cx, NearMiss& out) {
      return parse(v, cx.names, out);
    }
    static std::string parse(const nlohmann::json& v, const std::set<std::string>& names, NearMiss& out);
    void run(ProbeSession& s) const;
  };
};
