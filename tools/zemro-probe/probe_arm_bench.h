#pragma once
#include <glm/glm.hpp>
#include <nlohmann/json.hpp>
#include <string>

#include "platform/input/key.h"

class ProbeSession;

/// The "ARM POSES" screen in the probe: the session's own screen, made as the pause menu makes
/// it (a child of the session root named "ArmPoses", kept for the run), driven by one action
/// per step and printed after it.
class ProbeArmBench {
 public:
  /// {"arm_bench": "read" | "close" | {"open": gun} | {"select": i} | {"mode": "MOVE" | "TURN"}
  /// | {"step": "FINE" | "COARSE"} | {"view": "ORBIT" | "EYE"} | {"nudge": [axis, sign]}
  /// | {"pad": {"axis", "sign", "down"}} | {"mouse": {"button", "at", "down"}}
  /// | {"motion": {"at", "rel"}} | {"wheel": notches} | {"touch": {"finger", "at", "down"}}
  /// | {"finger": {"finger", "at"}} | {"key": name} | {"size": [w, h]}
  /// | "undo" | "redo" | "reset_joint" | "reset_pose" | {"press": widget} | {"release": widget}
  /// | {"slider": {name, value, drag}} | {"type": text} | {"enter": {}} | {"save_as": text}
  /// | {"use": name} | {"delete": name} | {"stance": "HIP" | "AIMED"} | {"sight": item}};
  /// prints {"t", "arm_bench": {open, paused, tab, sel, mode, step, drag, hover, eye_view, cam,
  /// handles, gizmo, scale, entry, save, note, title, presets, undo, redo, joint_title, side,
  /// section, sliders, name_field, focus, help, disabled}}.
  struct Step {
    enum class Op {
      READ,
      CLOSE,
      OPEN,
      SELECT,
      MODE,
      STEP,
      VIEW,
      NUDGE,
      PAD,
      MOUSE,
      MOTION,
      WHEEL,
      TOUCH,
      FINGER,
      KEY,
      SIZE,
      UNDO,
      REDO,
      RESET_JOINT,
      RESET_POSE,
      PRESS,
      RELEASE,
      SLIDER,
      TYPE,
      ENTER,
      SAVE_AS,
      USE,
      DELETE,
      STANCE,
      SIGHT
    };
    Op op = Op::READ;
    int index = 0;  ///< gun, handle, axis, button or finger
    int sign = 1;
    bool down = false;
    bool on = false;  ///< a mode of MOVE, a step of FINE, the eye view
    glm::vec2 at{0.0f}, rel{0.0f};
    float notches = 0.0f;
    Key key = Key::UNKNOWN;
    bool ctrl = false, shift = false;
    std::string text;  ///< a widget, a slider's setting, typed text, a preset or a sight item
    double value = 0.0;
    template <class Context>
    static std::string read(const nlohmann::json& v, Context&, Step& out) {
      return parse(v, out);
    }
    static std::string parse(const nlohmann::json& v, Step& out);
    void run(ProbeSession& s) const;
  };
};
