#pragma once
#include <algorithm>
#include <array>
#include <glm/glm.hpp>
#include <vector>

#include "game/weapons/bullet_target.h"
#include "game/weapons/gun_build.h"
#include "game/weapons/weapon_record.h"
#include "platform/physics/character_body.h"
#include "platform/scene/handle.h"
#include "platform/scene/signal.h"

class ActiveRagdoll;
class Camera3D;
class InputEvent;
class Melee;
class Node;
class PhysicsBody;

/// The player: a kinematic capsule on layer 2 in the group "player" with a first-person
/// camera, mouse look and WASD walking, health and the loadout the HUD shows. Everything it
/// does is driven by input actions, never by keys. It has no body of its own yet: the capsule
/// stands in for the ragdoll embodiment.
class Player : public CharacterBody, public BulletTarget {
 public:
  static constexpr float MAX_HEALTH = 100.0f;
  static constexpr uint32_t LAYER = 2;
  static constexpr uint32_t MASK = 1 | 4 | 8;
  static constexpr float RADIUS = 0.35f;
  static constexpr float HEIGHT = 1.75f;  ///< capsule height, caps included (m)
  static constexpr float EYE_HEIGHT = 1.62f;
  static constexpr float WALK_SPEED = 4.0f;    ///< m/s
  static constexpr float SPRINT_SPEED = 7.0f;  ///< m/s
  static constexpr float CROUCH_SPEED = 2.0f;  ///< m/s
  static constexpr float JUMP_SPEED = 4.6f;    ///< m/s
  static constexpr float ACCEL = 40.0f;        ///< m/s^2 toward the wished velocity
  static constexpr float PITCH_LIMIT = 1.55f;  ///< rad up or down
  /// Radians of turn per pixel of mouse motion at sensitivity 1.
  static constexpr float LOOK_PER_PIXEL = 0.0025f;
  static constexpr float RESPAWN_TIME = 4.0f;  ///< s
  static constexpr float ADS_RATE = 6.0f;      ///< aim weight per second
  static constexpr float RELOAD_TIME = 1.5f;   ///< s
  /// Scope breath spent per second while held (sprint while scoped) and regained otherwise.
  static constexpr float BREATH_USE = 0.25f;
  static constexpr float BREATH_REGAIN = 0.5f;
  static constexpr int GUN_COUNT = 6;

  /// The player's six gun builds by gun index, one array for the whole run: the store loads
  /// them in place, the workbench applies to them, every session's player fires them.
  static std::array<GunBuild, GUN_COUNT> builds;

  Player();
  ~Player() override;

  // Set by the session root before the player enters the tree.
  /// Play as "ARMS" (ignored for an observer or a network view).
  bool arms_view = false;
  /// The LAN client's view of the host-driven player.
  bool net_view = false;
  // Set after it entered.
  glm::vec3 spawn_point{0.0f};
  /// The katana is its second slot.
  bool blade_slot = false;
  /// While true the player ignores play inputs (menus are open).
  bool inputs_blocked = false;

  // What the HUD reads.
  float health = MAX_HEALTH;
  bool dead = false;
  /// The player will not respawn after death.
  bool no_respawn = false;
  /// s until the respawn.
  float _respawn_t = 0.0f;
  /// The first-person camera (a child of the capsule).
  Camera3D* cam = nullptr;
  /// Aim-down-sights weight 0..1.
  float ads = 0.0f;
  /// Scope breath left 0..1.
  float breath = 1.0f;
  /// The melee weapon is in hand.
  bool melee_on = false;
  /// The katana handler (its `index` names the melee weapon).
  Melee* melee = nullptr;
  /// Gun index in hand.
  int current = 0;
  /// Rounds in each gun's magazine, by gun index.
  std::array<int, GUN_COUNT> ammo{};
  /// s of reload left, above 0 while reloading.
  float reloading = 0.0f;
  /// Throwables left, -1 for unlimited.
  int grenades = 3;
  int c4s = 1;
  /// The ragdoll last hit, or none.
  Handle<ActiveRagdoll> last_target;
  /// s since that hit.
  float last_target_t = 99.0f;
  /// The "ARMS" embodiment, or null in the ragdoll body.
  Node* view = nullptr;
  /// Yaw and pitch of the view (rad); the capsule turns by the yaw, the camera by the pitch.
  float yaw = 0.0f;
  float pitch = 0.0f;
  /// View shake 0..1.5 (explosions).
  float shake = 0.0f;
  /// Shakes the view at least this much.
  void add_shake(float amount) { shake = std::clamp(std::max(shake, amount), 0.0f, 1.5f); }

  /// A shot or cut of the player hit a ragdoll (whether it killed).
  Signal<bool> hit_confirmed;
  /// The player took damage (the amount).
  Signal<float> damaged;

  /// Frees the mouse pointer for an interface (not on phones).
  void release_mouse();
  /// Captures the pointer again for mouse look.
  void capture_mouse();
  /// The current gun has a scope and the aim weight is above 0.85.
  bool is_scoped() const;
  /// The player's own physics bodies, which its own rays skip.
  std::vector<const PhysicsBody*> own_rids() const;
  /// Switches between the body and "ARMS"; nothing when already so or for a network view.
  void set_arms_view(bool on);
  /// The body the body chart shows: none while the player has no ragdoll body.
  ActiveRagdoll* shown_body() const;
  /// Puts a copy of `build` into `builds` for gun `index` and refills that gun's magazine; the
  /// gun in hand, when it is that gun, is refitted (a reload under way ends). Nothing for an
  /// index outside the catalogue.
  void set_build(int index, const GunBuild& build);
  /// The current gun as built (its entry of `builds`).
  const WeaponRecord& weapon() const;
  /// Takes damage: health falls, `damaged` is raised, at 0 the player dies.
  void take_damage(float amount);
  /// A round that stopped in the capsule: takes its working damage.
  void bullet_hit_player(const glm::vec3& point, const glm::vec3& dir, const CaliberRecord& cal) override;
  /// Back at the spawn point with full health.
  void respawn();
  /// Turns the view to this yaw and pitch (rad).
  void set_look(float yaw, float pitch);
  /// Horizontal forward direction of the view (unit, -Z turned by the yaw).
  glm::vec3 flat_forward() const;
  /// Camera forward (unit).
  glm::vec3 view_forward() const;

  void input(InputEvent& event) override;

 protected:
  void on_enter_tree() override;
  void tick(double dt) override;

 private:
  void _build();
  void _apply_look();
  void _move(float dt);
  void _weapon_inputs(float dt);
  /// Magazine size of the gun in hand (read every tick; no record is built for it).
  int _mag() const;

  bool _built = false;
  float _vy = 0.0f;
};
