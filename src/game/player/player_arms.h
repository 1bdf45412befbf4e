#pragma once
#include <array>
#include <glm/glm.hpp>
#include <memory>
#include <optional>

#include "game/core/layers.h"
#include "game/core/weapon_record.h"
#include "platform/math/transform3d.h"
#include "platform/scene/handle.h"

class MeshInstance3D;
class OmniLight3D;
class Player;
class RigidBody;
class SpatialNode;
class SphereShape;
struct ArmPose;
class ViewArms;
class WeaponPickup;

/// The "ARMS" embodiment: the controller's own capsule walks by move-and-slide (walk, sprint,
/// crouch, jump, pushing props) and the player sees first-person arms holding a model of the
/// gun in hand, pulls it back from walls, and grabs, carries and throws props and limbs. A plain
/// object owned by the controller and called only by it; it owns the nodes it makes.
class PlayerArms {
 public:
  static constexpr float WALK = 4.5f;    ///< m/s
  static constexpr float SPRINT = 7.5f;  ///< m/s
  static constexpr float CROUCH = 2.4f;  ///< m/s
  static constexpr float JUMP = 4.8f;    ///< m/s up
  /// Eye height standing and crouched (m).
  static constexpr std::array<float, 2> EYE{1.62f, 1.0f};
  /// Wall weight above which the gun cannot fire.
  static constexpr float WALL_FIRE = 0.6f;
  static constexpr float GRAB_REACH = 3.0f;  ///< m
  static constexpr float GUN_DROP = 0.6f;    ///< m ahead of the eye
  /// Horizontal acceleration toward the wanted velocity, per m/s of speed (1/s), on the floor
  /// and in the air.
  static constexpr float ACCEL_FLOOR = 12.0f;
  static constexpr float ACCEL_AIR = 2.5f;
  /// Crouch weight per second.
  static constexpr float CROUCH_RATE = 6.0f;
  /// Pushes on props count the speed up to this (m/s).
  static constexpr float PUSH_SPEED_MAX = 8.0f;
  static constexpr int GUNS = 6;
  /// Draw order of the first-person models' and the arms' surfaces: before the scene's.
  static constexpr int DRAW_FIRST = -1;
  /// Muzzle flash: sphere radius (m), colours and emission energy; the light's colour, range
  /// (m), energy after a shot and fall per second.
  static constexpr float FLASH_RADIUS = 0.02f;
  static constexpr glm::vec3 FLASH_COLOR{1.0f, 0.8f, 0.4f};
  static constexpr glm::vec3 FLASH_EMISSION{1.0f, 0.7f, 0.3f};
  static constexpr float FLASH_EMISSION_ENERGY = 8.0f;
  static constexpr glm::vec3 LIGHT_COLOR{1.0f, 0.75f, 0.4f};
  static constexpr float LIGHT_RANGE = 6.0f;
  static constexpr float LIGHT_ENERGY = 3.0f;
  static constexpr float LIGHT_FALL = 60.0f;
  /// Share of the light's energy that the first frame after a shot keeps at least: the flash
  /// lives 0.05 s, less than a frame at 20 frames a second, and must still be seen once.
  static constexpr float FLASH_FIRST_FRAME = 0.5f;
  /// The wall cast: sphere radius (m), layers, reach beyond the muzzle (m), depth of a full
  /// block (m).
  static constexpr float WALL_RADIUS = 0.05f;
  static constexpr uint32_t WALL_MASK = Layers::WORLD | Layers::PROPS;
  static constexpr float WALL_BEYOND = 0.3f;
  static constexpr float WALL_DEPTH = 0.6f;
  /// The grab ray meets walls too, so nothing is grabbed through them; only ragdoll parts and
  /// props are taken.
  static constexpr uint32_t GRAB_MASK = Layers::WORLD | Layers::RAGDOLL | Layers::PROPS;
  static constexpr uint32_t GRAB_TAKES = 4 | 8;
  /// Carrying: spring (1/s^2), damping (1/s), the mass that counts at most (kg), the force at
  /// most (N), the share of the weight the hands bear, the hold distance (m) and the tear
  /// distance (m).
  static constexpr float CARRY_SPRING = 180.0f;
  static constexpr float CARRY_DAMP = 22.0f;
  static constexpr float CARRY_MASS = 15.0f;
  static constexpr float CARRY_FORCE = 1600.0f;
  static constexpr float CARRY_LIFT = 0.6f;
  static constexpr float HOLD_MIN = 1.2f;
  static constexpr float HOLD_MAX = 2.5f;
  static constexpr float TEAR = 2.5f;
  /// A throw: speed per counted kg (m/s) and the gun's cooldown after it (s).
  static constexpr float THROW = 9.0f;
  static constexpr float THROW_COOLDOWN = 0.3f;

  /// `walker_only`: only the capsule movement, no nodes (the stand-in walker of the body).
  explicit PlayerArms(Player& owner, bool walker_only = false);
  ~PlayerArms();

  /// Lets go of a carried prop and frees the models, the arms, the flash and the light.
  void remove();
  /// A build of gun i changed, or gun i was swapped: its model is rebuilt in the same place
  /// among the holder's children. An index outside the guns is refused.
  void rebuild(int i);
  /// Every selection: only the current gun's model shows, none with the katana in hand.
  void shown();
  /// Every look of the controller: the model sways with the turn.
  void look(const glm::vec2& rel);
  /// The capsule's movement, every physics tick.
  void move(float delta);
  /// The wall check, every physics tick: how deep the gun would reach into a wall.
  void check_wall();
  /// The gun is pushed against a wall and nothing is carried.
  bool blocks_fire() const;
  /// Each shot; each grenade or C4.
  void fired();
  void threw();
  /// The first-person model's muzzle (world), where its tracers start; none without a model.
  std::optional<glm::vec3> muzzle() const;
  /// The first-person view, every frame.
  void view(float delta, float rdelta);
  /// The hand pose for the gun in hand: its active preset unless the arms calibrate, else its
  /// built-in pose; null for neither. Sets `pose_from`.
  const ArmPose* _hand_pose(const WeaponRecord& w, const glm::vec3& hip, const glm::vec3& hip_turn);
  /// The eye offset of a pose at the hip, faded out by the aim: identity without one.
  static Transform3D eye_offset(const ArmPose* pose, float ads);
  /// The view with the katana in hand: the swing model's pose, swayed and bobbed, with the
  /// hands on its hilt.
  void _katana_view(float delta, float rdelta);
  /// The real time (s) the flash's light falls for in this frame of `rdelta` s.
  float _flash_fall_time(float rdelta);
  /// The grab input: lets go of what is carried, or takes what the ray meets.
  void grab();
  void drop();
  /// The carry step, every physics tick.
  void carry(float delta);
  /// The trigger while carrying.
  void throw_grabbed();
  /// Swaps the gun in hand for the free world gun `g`: the old one is dropped ahead of the eye
  /// where it fits, never beyond the first surface; returns the dropped gun or null.
  WeaponPickup* swap(WeaponPickup& g);

  /// The reload's curves at `done` 0..1: the left hand's weight on the magazine, the
  /// magazine's travel and the dip.
  static glm::vec3 reload_curves(float done);
  /// The swing angle against a wall for a muzzle `d` m ahead of the model's origin (rad).
  static float swing_angle(float d);

  Player& p;
  ViewArms* arms = nullptr;
  std::array<SpatialNode*, GUNS> weapon_models{};
  std::array<SpatialNode*, GUNS> muzzles{};
  MeshInstance3D* flash = nullptr;
  OmniLight3D* flash_light = nullptr;
  /// Game time of the last shot whose flash no frame has shown yet (s), or -1.
  double _flash_at = -1.0;
  /// Model kick 0..1 after a shot, a throw or a draw.
  float kick = 0.0f;
  /// Model sway from view turning.
  glm::vec2 sway{0.0f};
  /// Walking phase of the bob (rad).
  float bob_t = 0.0f;
  /// Crouch weight 0..1.
  float crouch = 0.0f;
  /// Wall weight shown: how far the gun is pulled back, 0..1.
  float wall = 0.0f;
  float _wall_want = 0.0f;
  bool _wall_up = false;
  std::shared_ptr<SphereShape> _wall_q;
  /// The hip position the view used last.
  glm::vec3 _hip = WeaponRecord::DEFAULT_HIP;
  /// Where the hand pose of the last view came from: the gun's active preset, its built-in
  /// pose, or none (the hands on the model's markers, or the katana).
  enum class PoseSource { NONE, TABLE, PRESET };
  PoseSource pose_from = PoseSource::NONE;
  /// What is carried, or none.
  Handle<RigidBody> grabbed;
  /// The grab point in the carried body's own space.
  glm::vec3 grab_local{0.0f};
  /// m from the eye to the grab point.
  float grab_dist = 2.0f;
  /// The platform's default gravity (m/s^2).
  float _gravity;
};
