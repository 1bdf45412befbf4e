#pragma once
#include <array>
#include <functional>
#include <map>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <vector>

#include "game/player/arm_pose.h"

/// The user's own hand holds: per gun up to `PRESET_MAX` named poses, one of which may be
/// active and then replaces the gun's built-in pose wherever the game lays the first-person
/// hands. Kept in "arm_poses.cfg" in the user data folder, read once per run and written whole
/// on every change. Class-level only; shared by the menu, every play, the "ARM POSES" screen and
/// the first-person arms.
class ArmPresets {
 public:
  /// One named pose of a gun.
  struct Preset {
    std::string name;
    ArmPose pose;
  };
  using PresetMap = std::map<std::string, std::vector<Preset>, std::less<>>;
  using ActiveMap = std::map<std::string, std::string, std::less<>>;

  static constexpr int PRESET_MAX = 8;  ///< presets per gun
  /// The keys every stored pose carries; all but the first two are the hand keys that an aim
  /// record carries as well.
  static constexpr std::array<std::string_view, 14> KEYS{
      "hip",        "hip_rot",     "right_pos",        "right_rot",      "right_pole",
      "right_curl", "right_thumb", "right_thumb_bend", "left_pos",       "left_rot",
      "left_pole",  "left_curl",   "left_thumb",       "left_thumb_bend"};
  /// The message of a change that stands for this run but could not be written.
  static constexpr const char* WRITE_FAILED = "COULD NOT WRITE ARM_POSES.CFG";

  /// Read at the first `load_saved` of the run, whether or not the file could be read.
  static bool _loaded;
  /// Each gun's presets by gun name, in the user's order. Presets under a name outside the
  /// catalogue are carried along and written back, never shown.
  static PresetMap presets;
  /// Each gun's active preset by gun name; a gun without a key holds its built-in pose.
  static ActiveMap active;

  /// "arm_poses.cfg" in the user data folder.
  static std::string path();
  /// Reads the file once per run: every later call does nothing. A damaged file is kept aside
  /// and reported by the config file, and what could be read of it loads.
  static void load_saved();
  /// Writes both maps; false when the file could not be written.
  static bool save();
  /// Whether a stored pose carries what the game needs, of the right kinds (`ArmPose::from_json`).
  static bool valid(const nlohmann::ordered_json& pose);
  /// The gun's presets, empty when it has none; the stored list, for reading.
  static const std::vector<Preset>& presets_for(std::string_view gun);
  /// Whether the gun has a preset of exactly this name.
  static bool has_preset(std::string_view gun, std::string_view name);
  /// The pose of the gun's first preset of this name, null when there is none; the stored one.
  static const ArmPose* pose(std::string_view gun, std::string_view name);
  /// The pose of the gun's active preset, null when it has none: a lookup, asked every frame
  /// by the first-person arms.
  static const ArmPose* pose_for(std::string_view gun);
  /// Saves a copy of `p` under the cleaned name (over a preset of that name, in its place) and
  /// makes it active. "" on success; "NAME IT FIRST" for a name that cleans to nothing, "8
  /// PRESETS IS THE MOST" for a new name past the limit (nothing changes then), and
  /// `WRITE_FAILED` when the change stands but the file could not be written.
  static std::string save_preset(std::string_view gun, std::string_view name, const ArmPose& p);
  /// Removes every preset of that name (the gun's list stays, perhaps empty) and, if it was
  /// active, the gun's active choice; writes the file. "" or `WRITE_FAILED`.
  static std::string delete_preset(std::string_view gun, std::string_view name);
  /// Makes the named preset active; the empty name or one the gun lacks gives back the
  /// built-in pose. Writes the file; "" or `WRITE_FAILED`.
  static std::string use(std::string_view gun, std::string_view name);

 private:
  /// One stored list entry as a preset, when it is a record with a non-empty text "name" and a
  /// valid "pose".
  static std::optional<Preset> _whole(const nlohmann::ordered_json& entry);
  static std::string _written();
};
