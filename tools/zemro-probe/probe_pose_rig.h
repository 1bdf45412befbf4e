#pragma once
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "game/player/arm_pose.h"
#include "platform/input/key.h"
#include "probe_output.h"

class ProbeSession;
class ViewArms;

/// The pose rig and the arms' calibration mode in the probe: a pose rig of the probe's own
/// (made by the first `pose_rig` step, kept for the run), physical keys, the live calibration
/// fields of the player's arms, and the "calibrate" record of the "arms" sample. Console lines
/// print as {"t", "console": text}; F9's text also as {"t", "clipboard": text}.
class ProbePoseRig {
 public:
  static constexpr int MAX_FRAMES = 3600;

  /// {"pose_rig": {"gun", "sight", "aimed", "set": {setting: value}, "move": {node path: {"pos",
  /// "rot" (degrees)}}, "apply": "table" | "none" | a record, "load": true, "frames": 1}}, done in
  /// that order (gun, sight, apply, load, aimed, set, move), then `frames` frames; prints {"t",
  /// "pose_rig": {gun, aimed, laying, entry (of the pose held), start, handles {node: {pos, rot}}}}.
  struct PoseRigStep {
    std::optional<int> gun;
    std::optional<std::string> sight;
    std::optional<bool> aimed;
    std::vector<std::pair<std::string, double>> set;
    struct Move {
      std::string path;
      std::optional<glm::vec3> pos, rot;
    };
    std::vector<Move> move;
    std::string apply;  ///< "", "table", "none" or "record"
    std::optional<ArmPose> record;
    bool load = false;
    int frames = 1;
    template <class Context>
    static std::string read(const nlohmann::json& v, Context&, PoseRigStep& out) {
      return parse(v, out);
    }
    static std::string parse(const nlohmann::json& v, PoseRigStep& out);
    void run(ProbeSession& s) const;
  };
  /// {"key": {"name": "F7"}}: the physical key pressed and released through the scene (F1 to
  /// F12, A to Z, 0 to 9, ESCAPE, SPACE, RETURN, TAB).
  struct KeyStep {
    Key key = Key::UNKNOWN;
    template <class Context>
    static std::string read(const nlohmann::json& v, Context&, KeyStep& out) {
      return parse(v, out);
    }
    static std::string parse(const nlohmann::json& v, KeyStep& out);
    void run(ProbeSession& s) const;
  };
  /// {"calibrate": {"on": bool, "set": {field: number or [x, y, z]}}} on the player's arms;
  /// prints {"t", "calibrate": the sample record, "errors": [...]}.
  struct CalibrateStep {
    std::optional<bool> on;
    std::vector<std::pair<std::string, nlohmann::json>> set;
    template <class Context>
    static std::string read(const nlohmann::json& v, Context&, CalibrateStep& out) {
      return parse(v, out);
    }
    static std::string parse(const nlohmann::json& v, CalibrateStep& out);
    void run(ProbeSession& s) const;
  };

  /// {on, gun (under calibration, or null), orbit: null or {centre, yaw, tilt, dist, pos} in the
  /// rig's frame}.
  static ProbeOutput::Record calibrate_sample(const ViewArms& arms);
  /// Routes console lines into the report (once per run).
  static void hook_console(ProbeSession& s);
};
