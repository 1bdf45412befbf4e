#pragma once
#include <array>
#include <glm/glm.hpp>
#include <nlohmann/json.hpp>
#include <set>
#include <string>
#include <vector>

#include "platform/input/key.h"

class ProbeSession;

/// The battle in the probe: a script with "battle" true opens the two-team battle ("deathmatch"
/// true for its kill mode), and the step {"battle": ...} drives and reads it.
class ProbeBattle {
 public:
  /// The longest key hold of one step (s).
  static constexpr double MAX_HOLD_S = 600.0;

  /// {"battle": {"team": 0 | 1} | {"kit": [chip texts]} | {"adv": {key: value}} |
  /// {"place": {"at": [x, y, z], "as": name}} | {"point": [x, y, z]} | "toggle_point" |
  /// {"remove": slot | name} | "clear" | "repeat" | "start" | {"key": name, "hold": s} |
  /// {"click": {"at": [x, y, z], "button": 1 | 3}} | {"follow": name} | "unfollow" |
  /// {"next": 1 | -1} | {"take": name} | "let_go" | "keep_watching" | "end_battle" |
  /// {"results": button text} | {"score": [red, blue]} | {"kill": {"who": name | slot, "cause"}} |
  /// "read"}: one action, then the battle's state on one line {"t", "battle": {...}}.
  struct Step {
    std::string what;
    int team = 0;
    glm::vec3 at{0.0f};
    int slot = -1;
    /// A fighter's script name ("place" names one with "as").
    std::string who;
    std::vector<std::string> picks;
    nlohmann::json adv;
    Key key = Key::UNKNOWN;
    bool shift = false;
    double hold = 0.0;
    int button = 1;
    int step = 1;
    /// The scores a "score" step sets: [red, blue].
    std::array<int, 2> score{0, 0};
    std::string text;
    static std::string parse(const nlohmann::json& v, const std::set<std::string>& names, Step& out);
    template <class Context>
    static std::string read(const nlohmann::json& v, Context& cx, Step& out) {
      std::string problem = parse(v, cx.names, out);
      if (problem.empty() && out.what == "place" && !out.who.empty()) cx.names.insert(out.who);
      return problem;
    }
    void run(ProbeSession& s) const;
  };
  /// The key of a name: "A".."Z", "F1".."F12", "Tab", "Enter", "KP_Enter", "Escape", each with an
  /// optional "Shift+" in front; UNKNOWN for any other.
  static Key key_named(const std::string& name, bool& shift);
};
