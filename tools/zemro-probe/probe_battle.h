#pragma once
#include <glm/glm.hpp>
#include <nlohmann/json.hpp>
#include <string>

class ProbeSession;

/// The battle in the probe: a script with "battle" true opens the two-team battle ("deathmatch"
/// true for its kill mode), and the step {"battle": ...} drives and reads it.
class ProbeBattle {
 public:
  /// {"battle": {"team": 0 | 1} | {"place": {"at": [x, y, z]}} | {"point": [x, y, z]} |
  /// "toggle_point" | {"remove": slot} | "clear" | "repeat" | "start" | "read"}: picks the team,
  /// places at a floor point (or moves the point in point-moving mode), moves the point as a
  /// floor pick would, removes the fighter of a slot, clears, repeats the last setup, starts the
  /// fight or only reads; then prints {"t", "battle": {phase, control, on_point, fit, fight_t,
  /// out_t, labels, point, records, camera, help, setup, marker, ghost, log}}.
  struct Step {
    std::string what;  ///< "team", "place", "point", "toggle_point", "remove", "clear", "repeat", "start", "read"
    int team = 0;
    glm::vec3 at{0.0f};
    int slot = -1;
    static std::string parse(const nlohmann::json& v, Step& out);
    template <class Context>
    static std::string read(const nlohmann::json& v, Context&, Step& out) {
      return parse(v, out);
    }
    void run(ProbeSession& s) const;
  };
};
