#pragma once
#include <nlohmann/json.hpp>
#include <string>

#include "game/player/arm_pose.h"
#include "probe_output.h"

class Player;
class ProbeSession;

/// The hand poses in the probe: the built-in or active pose of a gun as its entry text, the
/// store of the user's presets (the `arm_poses.cfg` of the user data folder), and the pose part
/// of the player's "arms" sample.
class ProbeArmPoses {
 public:
  /// Adds "pose" {source ("preset", "table", "none"), name (the preset's, the gun's, or null)},
  /// "rig" {pos, rot} (the arms' transform in camera space) and "hands" {r, l: {shown, at,
  /// rot}} (each hand block in the frame of the model in hand) to the player's "arms" record.
  static void add_arms_sample(const Player& p, ProbeOutput::Record& arms);

  /// {"arm_pose": {"gun": gun, "source": "table" | "active" = "table"}}: prints {"t",
  /// "arm_pose": {"gun", "source", "entry"}}, the entry text of the gun's built-in pose or of its
  /// active preset, null when there is none.
  struct ArmPoseStep {
    std::string gun;
    bool active = false;
    template <class Context>
    static std::string read(const nlohmann::json& v, Context&, ArmPoseStep& out) {
      return parse(v, out);
    }
    static std::string parse(const nlohmann::json& v, ArmPoseStep& out);
    void run(ProbeSession& s) const;
  };

  /// {"arm_presets": "read" | "load" | {"save_preset": {"gun", "name", "pose": "table" or a
  /// record as the file stores it, "with": {key: value or null to remove, "aim.KEY" inside the
  /// aim record}}} | {"delete_preset": {"gun", "name"}} | {"use": {"gun", "name"}}}: acts on
  /// the store and prints {"t", "arm_presets": {"result", "presets": {gun: [names]}, "active":
  /// {gun: name}}}.
  struct ArmPresetsStep {
    enum class Op { READ, LOAD, SAVE_PRESET, DELETE_PRESET, USE };
    Op op = Op::READ;
    std::string gun;
    std::string name;
    ArmPose pose;
    template <class Context>
    static std::string read(const nlohmann::json& v, Context&, ArmPresetsStep& out) {
      return parse(v, out);
    }
    static std::string parse(const nlohmann::json& v, ArmPresetsStep& out);
    void run(ProbeSession& s) const;
  };
};
