#pragma once
#include <array>
#include <glm/glm.hpp>
#include <optional>

#include "platform/scene/handle.h"

class Player;
class RigidBody;

/// The "ARMS" embodiment: the controller's own capsule walks by move-and-slide (walk, sprint,
/// crouch, jump, pushing props) and the player sees first-person arms holding a model of the
/// gun in hand. A plain object owned by the controller and called only by it. The arms, the
/// gun models, the wall check and carrying are not built yet: those operations do nothing.
class PlayerArms {
 public:
  /// Gun position at the hip in camera space when the record has no "hip" (m).
  static constexpr glm::vec3 HIP{0.18f, -0.17f, -0.285f};
  /// Sight distance before the eye when the record has no "aim_z" (m).
  static constexpr float AIM_Z = -0.25f;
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

  explicit PlayerArms(Player& owner);

  /// Lets go of a carried prop and frees the models, the arms, the flash and the light.
  void remove() {}
  /// A build of gun i changed, or gun i was swapped: its model is rebuilt.
  void rebuild(int i) { (void)i; }
  /// Every selection: only the current gun's model shows.
  void shown() {}
  /// Every look of the controller: the model sways with the turn.
  void look(const glm::vec2& rel) { (void)rel; }
  /// The capsule's movement, every physics tick.
  void move(float delta);
  /// The wall check, every physics tick.
  void check_wall() {}
  /// The gun is pushed against a wall and nothing is carried.
  bool blocks_fire() const { return false; }
  /// Each shot; each grenade or C4.
  void fired() {}
  void threw() {}
  /// The first-person model's muzzle (world), where its tracers start; none without a model.
  std::optional<glm::vec3> muzzle() const { return std::nullopt; }
  /// The first-person view, every frame.
  void view(float delta, float rdelta) {
    (void)delta;
    (void)rdelta;
  }
  /// Grabbing and carrying.
  void grab() {}
  void drop() {}
  void carry(float delta) { (void)delta; }
  void throw_grabbed() {}

  Player& p;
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
  /// The hip position the view used last.
  glm::vec3 _hip = HIP;
  /// What is carried, or none.
  Handle<RigidBody> grabbed;
  /// The grab point in the carried body's own space.
  glm::vec3 grab_local{0.0f};
  /// m from the eye to the grab point.
  float grab_dist = 2.0f;
  /// The platform's default gravity (m/s^2).
  float _gravity;
};
