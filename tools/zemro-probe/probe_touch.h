#pragma once
#include <glm/glm.hpp>
#include <nlohmann/json.hpp>
#include <string>

class ProbeSession;

/// Touches and the touch layout in the probe: fingers through the session's whole input
/// handling, the touch layout editor, and the store's placed spots, in a 1600 x 900 interface.
class ProbeTouch {
 public:
  /// The interface size the touch steps work in (interface units = window pixels here).
  static constexpr glm::vec2 VIEW{1600.0f, 900.0f};

  /// {"touch": {"finger", "at": [x, y], "up": false}}: a finger goes down (or up) there.
  struct Touch {
    int finger = 0;
    glm::vec2 at{0.0f};
    bool up = false;
    static std::string parse(const nlohmann::json& v, Touch& out);
    template <class Context>
    static std::string read(const nlohmann::json& v, Context&, Touch& out) {
      return parse(v, out);
    }
    void run(ProbeSession& s) const;
  };
  /// {"touch_drag": {"finger", "to": [x, y], "steps": 1}}: the finger moves there in equal steps.
  struct TouchDrag {
    int finger = 0;
    glm::vec2 to{0.0f};
    int steps = 1;
    static std::string parse(const nlohmann::json& v, TouchDrag& out);
    template <class Context>
    static std::string read(const nlohmann::json& v, Context&, TouchDrag& out) {
      return parse(v, out);
    }
    void run(ProbeSession& s) const;
  };
  /// {"touch_editor": {"screen": key}} opens the editor; {"touch_editor": {"do": "read"}}
  /// prints it: {"screen", "selected", "panel", "items": {id: spot}, "texts"}.
  struct TouchEditor {
    std::string screen;
    bool read_only = false;
    static std::string parse(const nlohmann::json& v, TouchEditor& out);
    template <class Context>
    static std::string read(const nlohmann::json& v, Context&, TouchEditor& out) {
      return parse(v, out);
    }
    void run(ProbeSession& s) const;
  };
  /// {"touch_layout": {"screen": key}}: prints the globals, the overrides, the version and
  /// every item's placed spot in the probe's area.
  struct TouchLayoutStep {
    std::string screen;
    static std::string parse(const nlohmann::json& v, TouchLayoutStep& out);
    template <class Context>
    static std::string read(const nlohmann::json& v, Context&, TouchLayoutStep& out) {
      return parse(v, out);
    }
    void run(ProbeSession& s) const;
  };
  /// {"battle_touch": {}}: prints the battle's touch controls from a fresh placement: the phase,
  /// the placed buttons with their rectangles and lit states, the stick, `fly_stick`, `fly_rise`
  /// and the spectator camera's position.
  struct BattleTouchStep {
    static std::string parse(const nlohmann::json& v, BattleTouchStep& out);
    template <class Context>
    static std::string read(const nlohmann::json& v, Context&, BattleTouchStep& out) {
      return parse(v, out);
    }
    void run(ProbeSession& s) const;
  };
  /// {"actions": {"every": 0}}: prints every pressed action with its strength, now and then
  /// every `every` seconds (0: once) for the rest of the run; "every": "tick" prints from inside
  /// every physics update, before the session's nodes run, so as the player reads them.
  struct Actions {
    double every = 0.0;  ///< below 0: every physics update
    static std::string parse(const nlohmann::json& v, Actions& out);
    template <class Context>
    static std::string read(const nlohmann::json& v, Context&, Actions& out) {
      return parse(v, out);
    }
    void run(ProbeSession& s) const;
  };
};
