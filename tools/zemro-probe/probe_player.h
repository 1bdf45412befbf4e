#pragma once
#include <glm/glm.hpp>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "probe_output.h"

class Player;
class ProbeScript;
class ProbeSession;
class Scene;
class StepReader;

/// The player's side of the probe: the script keys that set up the player and the loop
/// ("play_as", "fov", "mouse_sens", "fps"), the steps that act as the player's hands on the
/// input (their events are routed before the next tick, as the window's loop does), and the
/// player's sample record.
class ProbePlayer {
 public:
  /// The player's script keys: "play_as" "body" | "arms", "fov" 60..110, "mouse_sens"
  /// 0.2..3.0, "fps" 1..1000 (absent: one frame per tick).
  struct Settings {
    std::optional<int> play_as;
    std::optional<float> fov;
    std::optional<float> mouse_sens;
    std::optional<double> fps;
  };
  static void read_settings(StepReader& r, Settings& out);
  /// Puts the settings in place before the session builds.
  static void apply(const Settings& s);

  /// Starts one loop iteration as the window's poll does: the input's new frame, then the
  /// events the steps queued and the holds that ran out.
  static void before_frame(ProbeSession& s);
  /// The player's sample: {pos, vel, on_floor, yaw, pitch, eye, cam, view, fov, ads, recoil,
  /// shake, breath, scoped, captured, skip_fire, height, layer} and the weapon and health keys of
  /// `ProbePlayerCombat::add_sample`.
  static ProbeOutput::Record sample_of(const Player& p);

  // ---- the steps
  /// {"place_player": {"pos": feet [x, y, z], "yaw": 0, "pitch": 0, "gun": 0, "melee": false}}:
  /// puts the player there without a blend (the eye track starts again) with that view and gun
  /// (or the katana) in hand; from then on the player's fight lines are printed.
  struct PlacePlayer {
    glm::vec3 pos{0.0f};
    float yaw = 0.0f;
    float pitch = 0.0f;
    int gun = 0;
    /// The katana in hand instead (the gun index stays for the way back).
    bool melee = false;
    /// The player is known to later steps as "player" once placed.
    template <class Context>
    static std::string read(const nlohmann::json& v, Context& cx, PlacePlayer& out) {
      std::string problem = parse(v, out);
      if (problem.empty()) cx.objects.insert("player");
      return problem;
    }
    static std::string parse(const nlohmann::json& v, PlacePlayer& out);
    void run(ProbeSession& s) const;
  };
  /// {"look": {"dx": px, "dy": px}}: a pointer motion routed through the input; or
  /// {"look": {"at": [x, y, z] | {"who": name, "part": part name}}}: the view turned there.
  struct Look {
    glm::vec2 rel{0.0f};
    bool aim_at = false;
    glm::vec3 at{0.0f};
    std::string who;
    int part = -1;
    template <class Context>
    static std::string read(const nlohmann::json& v, Context& cx, Look& out) {
      std::string problem = parse(v, out);
      if (problem.empty() && !out.who.empty() && !cx.names.count(out.who))
        problem = "no earlier step spawned \"" + out.who + "\"";
      return problem;
    }
    static std::string parse(const nlohmann::json& v, Look& out);
    void run(ProbeSession& s) const;
  };
  /// {"hold": {"action": name, "for": s}}: the action's first key or button goes down (and up
  /// again after `for`; absent: until released). {"release": {"action": name}}: it goes up.
  /// {"tap": {"action": name}}: down and up before the next tick.
  struct Press {
    enum class Op { HOLD, RELEASE, TAP };
    Op op = Op::HOLD;
    std::string action;
    double hold_for = -1.0;
    static std::string parse(const nlohmann::json& v, Op op, Press& out);
    void run(ProbeSession& s) const;
  };
  struct Hold : Press {
    template <class Context>
    static std::string read(const nlohmann::json& v, Context&, Hold& out) {
      return parse(v, Op::HOLD, out);
    }
  };
  struct Release : Press {
    template <class Context>
    static std::string read(const nlohmann::json& v, Context&, Release& out) {
      return parse(v, Op::RELEASE, out);
    }
  };
  struct Tap : Press {
    template <class Context>
    static std::string read(const nlohmann::json& v, Context&, Tap& out) {
      return parse(v, Op::TAP, out);
    }
  };
  /// {"click": {"button": 1 | 2 | 3}}: a mouse button down and up before the next tick.
  struct Click {
    int button = 1;
    template <class Context>
    static std::string read(const nlohmann::json& v, Context&, Click& out) {
      return parse(v, out);
    }
    static std::string parse(const nlohmann::json& v, Click& out);
    void run(ProbeSession& s) const;
  };
  /// {"pointer": {"captured": bool}}: the player captures or frees the pointer.
  struct Pointer {
    bool captured = true;
    template <class Context>
    static std::string read(const nlohmann::json& v, Context&, Pointer& out) {
      return parse(v, out);
    }
    static std::string parse(const nlohmann::json& v, Pointer& out);
    void run(ProbeSession& s) const;
  };
};
