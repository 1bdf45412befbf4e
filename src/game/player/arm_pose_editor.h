#pragma once
#include <array>
#include <glm/glm.hpp>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "game/player/arm_pose.h"
#include "platform/scene/spatial_node.h"

class Camera3D;
class ViewArms;
struct WeaponRecord;

/// The pose rig: one gun model with both first-person arms on it and the handle nodes that
/// make a hand pose, laid every frame exactly as the handles and the finger settings say. It
/// reads them into an `ArmPose`, or lays a given pose onto them, and keeps both stances of a
/// pose (at the hip and aimed), showing one at a time. Its own frame is the first-person view
/// frame (origin at the eye, +X right, +Y up, -Z ahead). The stage of the pose screen.
///
/// Handles: "Gun" (the gun's place, rotation in degrees), "Gun/RightHand" and "Gun/LeftHand"
/// (each hand in gun space) with their thumb markers "RightThumb" and "LeftThumb" (hand space),
/// "RightElbow" and "LeftElbow" (the pole is the direction from the side's shoulder to them)
/// and the camera "Eye" (the hip stance's eye).
class ArmPoseEditor : public SpatialNode {
 public:
  /// What the rig shows of one stance: both hands, the gun's place (m, view space) and turn
  /// (degrees); a hip stance may carry an eye.
  struct Stance {
    glm::dvec3 gun{0.0};
    glm::dvec3 gun_rot{0.0};
    std::optional<glm::dvec3> eye;
    std::optional<glm::dvec3> eye_rot;
    std::array<ArmPose::Hand, 2> hands{};
  };
  /// A finger setting: its name, range, step and start value.
  struct Setting {
    std::string_view name;
    double lo, hi, step, start;
  };

  /// The path by which the rig's scene is known.
  static constexpr std::string_view SCENE = "scenes/arm_pose_editor";
  /// Metres between a shoulder and its elbow handle when a pose is laid.
  static constexpr float POLE_SHOWN = 0.25f;
  /// Frames of laying by contact before the laid hands are read back.
  static constexpr int LAY_FRAMES = 60;
  /// The node name prefixes, by side (0 right, 1 left).
  static constexpr std::array<std::string_view, 2> SIDES{"Right", "Left"};
  /// A pole shorter than this has no direction: the last one read is kept (m).
  static constexpr double POLE_MIN = 1e-4;
  /// An eye within this of the identity (m, and per basis entry) is not recorded.
  static constexpr float EYE_STILL = 1e-5f;
  /// The gun shown first: the AK-74.
  static constexpr int START_GUN = 4;
  /// The twelve finger settings, right hand then left, with their ranges and start values.
  static constexpr std::array<Setting, 12> SETTINGS{{
      {"right_index", 0.0, 1.0, 0.01, 0.3},
      {"right_middle", 0.0, 1.0, 0.01, 0.7},
      {"right_ring", 0.0, 1.0, 0.01, 0.7},
      {"right_little", 0.0, 1.0, 0.01, 0.7},
      {"right_thumb_bend", -1.0, 1.0, 0.01, 0.4},
      {"right_palm", 0.0, 1.0, 0.01, 0.3},
      {"left_index", 0.0, 1.0, 0.01, 0.6},
      {"left_middle", 0.0, 1.0, 0.01, 0.6},
      {"left_ring", 0.0, 1.0, 0.01, 0.6},
      {"left_little", 0.0, 1.0, 0.01, 0.6},
      {"left_thumb_bend", -1.0, 1.0, 0.01, 0.4},
      {"left_palm", 0.0, 1.0, 0.01, 0.3},
  }};
  /// Per side, the index into `SETTINGS` of its first curl, its thumb bend and its palm.
  static constexpr int PER_SIDE = 6;
  static constexpr int THUMB_BEND_AT = 4;
  static constexpr int PALM_AT = 5;

  /// Builds the rig's scene: the root with its handles and its eye.
  static std::unique_ptr<ArmPoseEditor> scene();
  ArmPoseEditor();

  int gun() const { return _gun; }
  /// Changes the gun: the current one's pose goes into the memory, the sight is cleared and
  /// the new gun is built. An index outside the catalogue is ignored.
  void set_gun(int g);
  const std::string& sight() const { return _sight; }
  void set_sight(const std::string& s);
  bool aimed() const { return _aimed; }
  /// Switches the shown stance, keeping the other one.
  void set_aimed(bool on);
  /// A finger setting by name; none for an unknown name.
  std::optional<double> setting(std::string_view name) const;
  /// Sets a finger setting, brought into its range; "" on success, else why not.
  std::string set_setting(std::string_view name, double v);

  SpatialNode* gun_node() const;
  /// The sight choices of the gun: the stock text of its sight slot ("-" without one), then the
  /// ids of that slot's parts.
  std::vector<std::string> _sights() const;
  /// The gun's record, with the sight fitted when it is one of the gun's sight parts.
  const WeaponRecord& _weapon() const;
  /// The pose the rig holds now.
  ArmPose _values() const;
  /// Lays a pose onto the handles and settings.
  void _apply(const ArmPose& p);
  /// Forgets the gun's memory and lays its table entry, or lays by contact without one.
  void _load();
  /// Lays the hands by contact for `LAY_FRAMES` frames, then reads them back.
  void _lay();
  /// One frame: the aimed gun back on the sight line, then the arms laid from the handles (or
  /// one frame of laying by contact).
  void frame_update(double dt) override;
  /// The table of poses the rig starts from.
  static const ArmPose* _entries(int gun);

  /// The arms and the model shown (null until the rig enters the scene).
  ViewArms* _arms = nullptr;
  SpatialNode* _model = nullptr;
  /// The pose of each gun the rig left (by gun name), and the entry text of each gun's pose
  /// when it was last laid or loaded.
  std::map<std::string, ArmPose> _kept;
  std::map<std::string, std::string> _start;
  /// The stance not shown.
  std::optional<Stance> _other;
  /// The gun whose pose the handles hold, -1 for none.
  int _posed = -1;
  /// Frames of laying by contact still to run.
  int _laying = 0;

 protected:
  void on_enter_tree() override;

 private:
  /// The shown stance as the handles and settings hold it.
  Stance _stance() const;
  /// Shows a stance on the handles and settings.
  void _show(const Stance& s);
  /// The aimed stance derived from a hip stance.
  Stance _aim_from(const Stance& hip) const;
  /// The hip stance derived from an aimed one: at the gun's own hip place.
  Stance _hip_from(const Stance& aimed) const;
  /// A stance as a pose with no aimed stance, as the arms lay it.
  static ArmPose _as_pose(const Stance& s);
  void _build();
  void _remodel();
  std::string _gun_name() const;
  /// The gun's hip place (m) and turn (degrees about Y).
  glm::vec3 _hip_place() const;
  glm::vec3 _hip_turn_deg() const;
  /// The shoulder of a side in the rig frame.
  static glm::vec3 _shoulder(int side);
  /// The pole of a side from its elbow handle; a handle on its shoulder keeps the last one.
  glm::dvec3 _pole(int side) const;
  SpatialNode* _hand(int side) const;
  SpatialNode* _thumb(int side) const;
  SpatialNode* _elbow(int side) const;
  Camera3D* _eye() const;

  /// A handle's turn in degrees as last laid, kept while its rotation is untouched: a turn
  /// read back through the float rotation would drift in its last places.
  struct Turn {
    Basis basis;
    glm::dvec3 deg{0.0};
  };
  glm::dvec3 _degrees_of(const SpatialNode& n) const;
  void _place(SpatialNode& n, const glm::dvec3& pos, const glm::dvec3& rot_deg);
  std::map<uint64_t, Turn> _turns;  // by packed node id

  int _gun = START_GUN;
  std::string _sight;
  bool _aimed = false;
  std::array<double, 12> _settings{};
  /// The last pole read per side, for a handle dragged onto its shoulder.
  mutable std::array<glm::dvec3, 2> _last_pole{};
};
