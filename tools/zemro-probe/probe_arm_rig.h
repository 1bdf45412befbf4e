#pragma once
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "game/player/arm_pose.h"
#include "probe_output.h"

class ProbeSession;
class ViewArms;

/// The first-person arm rig in the probe: how each hand of a rig lies, and a rig of its own
/// laying its hands on one model.
class ProbeArmRig {
 public:
  /// The frames a step may lay: a minute at 60 frames a second.
  static constexpr int MAX_FRAMES = 3600;

  /// Hand i of a rig: {shoulder, elbow, wrist} in the rig's frame, "joints" (index to little,
  /// root to tip, rad of bend toward the held object), "folds" (upper, lower half, rad),
  /// "thumb" (the thumb's turn in the hand, degrees), "tip" (the thumb tip's turn about the
  /// hand's Y, rad) and "spreads" (rad).
  static ProbeOutput::Record hand(const ViewArms& rig, int i);

  /// {"arm_rig": {"model": gun index or name, or "katana", "pose": "table" | "none" | a record
  /// as the file stores it, "aim": 0, "mag_k": 0, "delta": 1, "frames": 1, "seed": false}}: a
  /// rig of its own at the origin with the model at its hip place (the gun record's hip or the
  /// default, turned by its hip turn), laid once a frame for `frames` frames; prints {"t",
  /// "arm_rig": {"r", "l": {"shown", "at", "rot"} (the hand in the model's frame) and the
  /// fields of `hand`, "seed": the entry text of the hands read back, or null}}.
  struct ArmRigStep {
    int gun = -1;               ///< -1: the katana
    std::string pose = "none";  ///< "table", "none", or "record" for `record`
    std::optional<ArmPose> record;
    float aim = 0.0f;
    float mag_k = 0.0f;
    float delta = 1.0f;
    int frames = 1;
    bool seed = false;
    template <class Context>
    static std::string read(const nlohmann::json& v, Context&, ArmRigStep& out) {
      return parse(v, out);
    }
    static std::string parse(const nlohmann::json& v, ArmRigStep& out);
    void run(ProbeSession& s) const;
  };
};
