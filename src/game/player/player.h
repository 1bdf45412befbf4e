#pragma once
#include <array>
#include <cstdint>
#include <glm/glm.hpp>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "game/body/walk_target.h"
#include "game/core/gun_build.h"
#include "game/core/layers.h"
#include "game/core/weapon_record.h"
#include "game/player/hidden_look.h"
#include "game/player/player_controls.h"
#include "game/player/player_embodiment.h"
#include "game/player/player_loadout.h"
#include "game/player/player_remote.h"
#include "game/player/player_view.h"
#include "game/player/player_vitals.h"
#include "game/player/remote_input.h"
#include "game/weapons/blade_target.h"
#include "game/weapons/bullet_target.h"
#include "game/weapons/katana_hold.h"
#include "game/weapons/melee_wielder.h"
#include "game/weapons/shake_target.h"
#include "platform/math/math_util.h"
#include "platform/physics/character_body.h"
#include "platform/physics/physics_query.h"
#include "platform/random/rng.h"
#include "platform/scene/handle.h"
#include "platform/scene/signal.h"

class ActiveRagdoll;
class Camera3D;
class CapsuleShape;
class CollisionShape;
class InputEvent;
class Joint;
class Melee;
class MeshInstance3D;
class PhysicsBody;
class PlayerArms;
class PlayerBody;
class RigidBody;
class SpatialNode;
class WeaponPickup;

/// The one object through which a human acts in play: a kinematic capsule named "Player" in the
/// group "player" that owns the view (yaw, pitch, the camera between ticks, field of view,
/// aiming down the sights, recoil, sway, breath and shake), reads the input of the local player
/// or of a LAN remote's record, holds the weapon state, the health and the respawn, and carries
/// an embodiment: the driven ragdoll body (`PlayerBody`, the default), the "ARMS" capsule, or
/// none for a LAN client's own view. Each of these is a part the player owns; what other
/// subsystems read of them is reached through the player by the part's field names, and what
/// they change goes through the player's calls. Tests and the probe set up the rest through
/// `PlayerInspector`.
class Player : public CharacterBody,
               public BulletTarget,
               public WalkTarget,
               public MeleeWielder,
               public BladeTarget,
               public ShakeTarget {
 public:
  static constexpr float MAX_HEALTH = PlayerVitals::MAX_HEALTH;
  static constexpr float HEAD_MULT = 2.5f;
  static constexpr float REGEN_DELAY = PlayerVitals::REGEN_DELAY;
  static constexpr float REGEN_RATE = PlayerVitals::REGEN_RATE;
  static constexpr float RESPAWN_T = PlayerVitals::RESPAWN_T;
  static constexpr float TIME_EPS = PlayerVitals::TIME_EPS;
  /// Arena, ragdoll parts and props.
  static constexpr uint32_t MASK_SHOOT = Layers::WORLD | Layers::RAGDOLL | Layers::PROPS;
  /// rad per pixel of pointer motion at the setting 1.
  static constexpr float MOUSE_SENS = 0.0022f;
  static constexpr float AIM_SNAP = glm::radians(10.0f);  ///< rad
  static constexpr std::array<const char*, 6> SCOPE_HIDDEN{"l_upperarm", "l_forearm", "l_hand",
                                                           "r_upperarm", "r_forearm", "r_hand"};
  static constexpr float SHOVE_TAKE = 0.6f;
  static constexpr float KICK_ZEMRO = 140.0f;
  static constexpr float KICK_PART = 28.0f;
  /// The kick: s between kicks; the foot's sphere (radius, m ahead and up of the feet), the
  /// lift of its push, its layers (ragdoll parts, props) and most bodies met; a prop's impulse
  /// per kg up to `KICK_PROP_KG`; the view's dip (rad).
  static constexpr float KICK_CD = PlayerLoadout::KICK_CD;
  static constexpr float KICK_RADIUS = 0.45f;
  static constexpr float KICK_AHEAD = 0.8f;
  static constexpr float KICK_UP = 0.6f;
  static constexpr float KICK_LIFT = 0.25f;
  static constexpr uint32_t KICK_MASK = Layers::RAGDOLL | Layers::PROPS;
  static constexpr int KICK_MOST = 16;
  static constexpr float KICK_PROP = 5.0f;
  static constexpr float KICK_PROP_KG = 30.0f;
  static constexpr float KICK_DIP = 0.03f;
  static constexpr float C4_PLANT = 2.5f;  ///< m
  /// A pellet passing a head closer than this (m) is a near miss for that ragdoll.
  static constexpr float NEAR_MISS = 1.3f;
  static constexpr float THROW_CD = PlayerLoadout::THROW_CD;
  static constexpr float SWING_SPOT_LOST = PlayerEmbodiment::SWING_SPOT_LOST;

  // The capsule (the player's collision layer `L_PLAYER`; it meets the arena, parts and props).
  static constexpr uint32_t LAYER = Layers::PLAYER;
  static constexpr uint32_t MASK = Layers::WORLD | Layers::RAGDOLL | Layers::PROPS;
  static constexpr float RADIUS = 0.32f;  ///< m
  static constexpr float HEIGHT = 1.8f;   ///< m, caps included, standing
  /// The capsule reaches this far above the eye (1.8 m standing, 1.18 m crouched), so a
  /// crouched player behind cover is not hit over it.
  static constexpr float HEAD_ROOM = 0.18f;
  static constexpr float HEAD_Y = 1.62f;    ///< m, the eye pivot above the feet, standing
  static constexpr float CAM_NEAR = 0.03f;  ///< m
  /// The widest window the near plane's reach is reckoned for (width / height): its corners lie
  /// farthest from the eye, and what of the own body comes nearer than they may be cut open.
  static constexpr float WIDEST_ASPECT = 21.0f / 9.0f;
  /// The render layer a body hides from its own eye (bit 12).
  static constexpr uint32_t HIDE_LAYER = Layers::R_OWN_EYE_HIDDEN;
  static constexpr float PITCH_LIMIT = PlayerView::PITCH_LIMIT;
  static constexpr float PITCH_MAX = PlayerView::PITCH_MAX;
  static constexpr int GUN_COUNT = PlayerLoadout::GUN_COUNT;

  /// The player's six gun builds by gun index, one array for the whole run: the store loads
  /// them in place, the workbench applies to them, every session's player fires them.
  static std::array<GunBuild, GUN_COUNT> builds;

  Player();
  ~Player() override;

  /// A shot or strike of the player hit a ragdoll (whether any pellet killed it).
  Signal<bool> hit_confirmed;
  /// The player lost this much health (the 100 scale).
  Signal<float> damaged;
  /// A gun of the player fired.
  Signal<const WeaponRecord&> fired;
  /// The gun or katana in hand, ammunition, reload, throwables, health, respawn or embodiment
  /// changed.
  Signal<> hud_changed;

  /// Where one pellet of a shot went.
  struct Pellet {
    glm::vec3 end{0.0f};
    /// The ragdoll it hit last, or none.
    Handle<ActiveRagdoll> ragdoll;
    bool killed = false;
    /// The ragdolls it passed within `NEAR_MISS` m of the head.
    std::vector<Handle<ActiveRagdoll>> near;
  };
  /// One shot of the player, for those who watch it (the probe).
  struct ShotReport {
    int gun = 0;
    glm::vec3 origin{0.0f};
    std::vector<Pellet> pellets;
  };
  /// One grenade or C4 of the player: planted at once or thrown from `pos` with `vel`.
  struct ThrowReport {
    std::string kind;
    bool planted = false;
    glm::vec3 pos{0.0f};
    glm::vec3 vel{0.0f};
  };
  /// After every shot, with where its pellets went.
  Signal<const ShotReport&> shot;
  /// After every grenade thrown or C4 thrown or planted.
  Signal<const ThrowReport&> thrown;
  /// Each of the player's own sounds: name, dB, pitch.
  Signal<const std::string&, float, float> sounded;
  /// What the hands or the foot did, for those who watch it (the probe).
  struct HandReport {
    enum class Kind { GRAB, LET_GO, THROW, SWAP, KICK };
    Kind kind = Kind::GRAB;
    /// The body grabbed (with the grab distance, m), let go or thrown (the impulse, N s), or
    /// each body a kick met with its impulse.
    std::vector<std::pair<const PhysicsBody*, float>> bodies;
    /// A swap: the gun given up (-1: the katana was in hand), the gun taken, the gun dropped.
    int from = -1;
    int to = -1;
    const SpatialNode* dropped = nullptr;
  };
  Signal<const HandReport&> handled;

  // ---- offered to other parts
  /// Play input is live: the remote's record is not in a menu, or the own flag (and, with a
  /// window on a desktop, the system really holds the pointer).
  bool is_mouse_captured() const;
  /// Captures the pointer (desktops, not a LAN remote) and marks play input live.
  void capture_mouse();
  /// Frees the pointer (desktops, not a LAN remote) and marks play input not live.
  void release_mouse();
  /// Turns the view by a pointer motion in pixels (a non-finite motion turns nothing).
  void look(const glm::vec2& rel);
  /// The gun in hand has a scope and the aim weight is above 0.85.
  bool is_scoped() const;
  void add_shake(float amount) override;
  /// The view kick of one shot of `w`: a returning recoil and a lasting climb of the pitch.
  void kick_view(const WeaponRecord& w);
  /// What one shot of `w` does once it leaves `origin` looking along -Z of `aim`: the danger
  /// zones, every ragdoll hearing it, one bullet ray and tracer per pellet with a Gaussian
  /// spread of `spread` rad, the near misses, the hit marker and the `shot` report. It takes no
  /// ammunition and makes no sound, kick or flash (the trigger does those).
  void shoot_line(const WeaponRecord& w, const glm::vec3& origin, const Basis& aim, float spread);

  // ---- read by the controller and its embodiment
  /// The action is held now (LAN remote: its record says so), and play input is not blocked.
  bool _held(const std::string& action) const;
  /// The action went down in this physics tick (LAN remote: tapped in this tick).
  bool _tapped(const std::string& action) const;
  /// Walking input: x right, y back, length at most 1.
  glm::vec2 _move_input() const;
  /// A LAN remote (on the host).
  bool is_remote() const { return _remote.is_remote(); }
  /// Resizes the capsule to an eye at `head_y` (m above the feet), a taller one only where it
  /// fits. Returns the eye height the capsule now allows.
  float _fit_capsule(float head_y);

  // ---- the rest of the player's interface
  /// The player's own physics bodies, which its own rays skip: the capsule, the driven body's
  /// parts and gun, and the physical katana (a LAN client's view: the capsule and its puppet's
  /// parts). A list the player keeps, refilled on each call.
  const std::vector<const PhysicsBody*>& own_rids() const override;
  // The katana's wielder.
  Fields melee_fields() override;
  /// Plays the sound at the player's ears and announces it to LAN peers.
  void _sound(const std::string& name, float volume_db = 0.0f, float pitch_k = 1.0f) override;
  /// A blade fighter's cut hit the player (the damage of a katana strike).
  void blade_hit_player(const glm::vec3& point, const glm::vec3& dir) override;
  /// Switches between the body and "ARMS"; nothing when already so or for a LAN view.
  void set_arms_view(bool on);
  /// Creates (true) or removes the physical katana held by the body.
  void _arm_katana(bool on);
  /// Takes over a battle fighter's body; a dead, freed or non-player body is refused (with a
  /// line on stderr).
  void possess(ActiveRagdoll* fighter);
  /// Hands the driven body back to its mind, its gun holding the player's magazine.
  void release_body();
  /// The ragdoll that shows the player: the driven body, else the corpse while dead (a LAN
  /// client's view: its puppet); none in "ARMS".
  ActiveRagdoll* shown_body() const;
  /// Puts a copy of `build` into `used_builds` for gun `index` and refills that gun's magazine; the
  /// gun in hand, when it is that gun, is refitted (a reload under way ends). An index outside
  /// the catalogue is refused with a line on stderr.
  void set_build(int index, const GunBuild& build);
  /// The current gun as built (its entry of `used_builds`).
  const WeaponRecord& weapon() const;
  /// Gun `index` as built; the Pistol as built for an index outside the catalogue (refused
  /// with a line on stderr).
  const WeaponRecord& weapon_at(int index) const;
  /// The build of gun `index`; an empty build for an index outside the catalogue.
  GunBuild weapon_build(int index) const;
  /// Takes gun `index` with a full magazine (the weapon chooser); refused outside the catalogue.
  void equip(int index);
  /// The "ARMS" gun swap: the katana put away, gun `kind` with a copy of `build` in hand,
  /// holding `bullets` (none: a full magazine).
  void take_gun(int kind, const GunBuild& build, int bullets);
  /// Takes melee weapon `index`; only 0, the katana, exists (others are refused).
  void equip_melee(int index);
  /// "weapon_1" (false, the gun) and "weapon_2" (true, the katana), only with `blade_slot`.
  void take_slot(bool blade);
  /// The actions "grenade" and "c4".
  void throw_grenade();
  void throw_c4();
  /// The name in log lines: `net_name` without control characters, or "Player".
  std::string _who() const;
  /// A round that stopped in the capsule: its damage, a head hit above the eye band counting
  /// `HEAD_MULT` times.
  void bullet_hit_player(const glm::vec3& point, const glm::vec3& dir, const CaliberRecord& cal) override;
  /// Comes back at once at `spawn_point` (the LAN host, after its wait).
  void respawn_now();
  /// Turns the view to this yaw and pitch (rad; the pitch clamped as by looking).
  void set_look(float yaw, float pitch);
  /// Places the feet at `pos` without a blend: the camera and the eye track start there.
  void place_at(const glm::vec3& pos);
  // ---- set by a LAN host (player_net.cpp)
  /// Makes this the host-side player of LAN peer `peer`: from now on it reads `net_in`.
  void set_net_peer(int peer);
  /// The remote's latest input record; it replaces the previous one whole.
  void set_net_in(const RemoteInput& in);
  /// The name in log lines, and the shirt colour of the bodies spawned from now on.
  void set_identity(const std::string& name, const glm::vec4& shirt_color);
  void set_blade_slot(bool on);
  /// Six empty builds of this player's own: the class-level `builds` (the user's saved
  /// builds) stay untouched.
  void use_own_builds();
  /// Frag grenades and C4 charges left (-1 unlimited).
  void set_throwables(int frags, int charges);
  void set_spawn_point(const glm::vec3& p);
  // ---- set by a LAN client (player_net.cpp)
  /// Clears the skip-fire flag once "fire" is no longer held; whether fire is still skipped.
  bool skips_fire(bool fire_held);
  /// A client's view: the capsule at `pos` and the camera's eye at `eye`, as the host shows them.
  void set_net_pose(const glm::vec3& pos, const glm::vec3& eye);
  /// Makes this a LAN client's own view (set by the creator before entering the scene).
  void set_net_view(bool on);
  /// What the host reports of a LAN client's own player.
  struct NetState {
    float health = MAX_HEALTH;
    bool dead = false;
    float respawn_t = 0.0f;
    int current = 0;
    bool melee_on = false;
    /// The current gun's build; none keeps the one the view has.
    std::optional<GunBuild> build;
    int ammo = 0;
    float reloading = 0.0f;
    float cycle = 0.0f;
    int grenades = 0;
    int c4s = 0;
    float shake = 0.0f;
  };
  /// A client's view takes the host's word for its health, weapon, ammunition and throwables:
  /// the aim weight starts over when the weapon in hand changes, the shake keeps the larger of
  /// its own (which decays here) and the host's. A gun kind outside the catalogue is refused.
  void apply_net_state(const NetState& s);
  /// A client's view: the puppet that shows it (none), and the bodies its own traces skip.
  void set_net_body(ActiveRagdoll* shown, std::vector<Handle<PhysicsBody>> rids);
  /// Horizontal forward direction of the view (unit, -Z turned by the yaw).
  glm::vec3 flat_forward() const;
  /// Forward of the view by yaw and pitch (unit).
  glm::vec3 view_forward() const;
  /// The capsule's height now (m): the eye height plus `HEAD_ROOM` where it fits.
  float capsule_height() const;

  // ---- the parts' fields, read through the player
  // The view.
  float yaw() const { return _look.yaw(); }
  float pitch() const { return _look.pitch(); }
  const glm::vec2& recoil() const { return _look.recoil(); }
  float ads() const { return _look.ads(); }
  float shake() const { return _look.shake(); }
  float breath() const { return _look.breath(); }
  /// The eye of the previous and of the last physics tick (world), which the camera blends along.
  const glm::vec3& eye_prev() const { return _look.eye_prev(); }
  const glm::vec3& eye_now() const { return _look.eye_now(); }
  // The weapons.
  int current() const { return _loadout.current(); }
  /// The builds this player fires: the class-level `builds` unless it was given its own.
  const std::array<GunBuild, GUN_COUNT>& used_builds() const { return _loadout.builds(); }
  bool melee_on() const { return _loadout.melee_on(); }
  const std::array<int, GUN_COUNT>& ammo() const { return _loadout.ammo(); }
  float cooldown() const { return _loadout.cooldown(); }
  float reloading() const { return _loadout.reloading(); }
  float cycle() const { return _loadout.cycle(); }
  float kick_cd() const { return _loadout.kick_cd(); }
  float grenade_cd() const { return _loadout.grenade_cd(); }
  int grenades() const { return _loadout.grenades(); }
  int c4s() const { return _loadout.c4s(); }
  bool blade_slot() const { return _loadout.blade_slot(); }
  const Handle<RagdollPhysiology>& last_target() const { return _loadout.last_target(); }
  float last_target_t() const { return _loadout.last_target_t(); }
  /// No shot starts for `seconds` (the "ARMS" throw of what the hands carry).
  void hold_fire(float seconds) { _loadout.hold_fire(seconds); }
  // The embodiment.
  /// The body driven now, or none.
  PlayerBody* body() const { return _embodiment.body(); }
  /// The id of the body driven now, kept after that body was freed until the player notices.
  ObjectId body_id() const { return _embodiment.body_id(); }
  /// The player's last dead body, or none.
  PlayerBody* corpse() const { return _embodiment.corpse(); }
  /// The "ARMS" embodiment while active, or none.
  PlayerArms* view() const { return _embodiment.arms(); }
  /// Plays (or is to start) as "ARMS".
  bool arms_view() const { return _embodiment.arms_view(); }
  /// Starts in the "ARMS" embodiment (set by the creator before entering the scene).
  void start_as_arms(bool on) { _embodiment.ask_arms(on); }
  const KatanaHold& katana() const { return _embodiment.katana(); }
  int team() const { return _embodiment.team(); }
  bool bare() const { return _embodiment.bare(); }
  const glm::vec4& shirt() const { return _embodiment.shirt(); }
  /// The body comes at the next physics tick.
  bool body_due() const { return _embodiment.body_due(); }
  /// What the scope view hid from the own eye.
  const std::vector<HiddenLook>& scoped_looks() const { return _embodiment.scoped_looks(); }
  // The input.
  /// Play input is ignored (a menu or the battle camera has it).
  bool inputs_blocked() const { return _controls.blocked(); }
  /// The click that captured the pointer is still held: fire is ignored until it is let go.
  bool skipping_fire() const { return _controls.skipping_fire(); }
  /// A menu or the battle camera takes play input (true) or gives it back.
  void block_inputs(bool on) { _controls.block(on); }
  /// A click that must not fire (one that closed a screen): fire waits for its release.
  void skip_fire_until_released() { _controls.skip_fire(); }
  // The health.
  float health() const { return _vitals.health(); }
  bool dead() const { return _vitals.dead(); }
  const glm::vec3& spawn_point() const { return _vitals.spawn_point(); }
  /// The player stays dead (a taken-over body died).
  bool no_respawn() const { return _vitals.no_respawn(); }
  /// s until the respawn.
  float respawn_t() const { return _vitals.respawn_t(); }
  // The LAN remote.
  int net_peer() const { return _remote.peer(); }
  bool net_view() const { return _remote.is_view(); }
  const RemoteInput& net_in() const { return _remote.in(); }
  const glm::vec3& net_eye() const { return _remote.eye(); }
  /// A client's view: the puppet that shows its body (none), and the bodies its traces skip.
  ActiveRagdoll* net_body() const { return _remote.puppet(); }
  const std::vector<Handle<PhysicsBody>>& net_rids() const { return _remote.puppet_rids(); }
  const std::string& net_name() const { return _remote.name(); }

  // ---- WalkTarget
  SpatialNode* target_cam() const override;
  bool target_dead() const override { return dead(); }
  float target_ads() const override { return ads(); }
  glm::vec3 target_velocity() const override { return velocity(); }
  void add_target_velocity(const glm::vec3& dv) override { set_velocity(velocity() + dv); }
  float target_reloading() const override { return reloading(); }
  ActiveRagdoll* target_body() const override;

  void input(InputEvent& event) override;
  void unhandled_input(InputEvent& event) override;

  // ---- the nodes of the view
  /// The eye pivot, (0, 1.62, 0) on the capsule standing.
  SpatialNode* head() const { return _head; }
  /// The view: its global position is the eye, its -Z the view direction.
  Camera3D* cam() const { return _cam; }
  /// Pivot of first-person models, under the camera.
  SpatialNode* holder() const { return _holder; }
  /// The katana swing model, owned by the player as its wielder.
  Melee* melee() const { return _melee.get(); }

 protected:
  void on_enter_tree() override;
  void tick(double dt) override;
  void frame_update(double dt) override;

 private:
  friend class PlayerInspector;
  // The "ARMS" embodiment draws its muzzle flash from the player's own generator.
  friend class PlayerArms;

  // Entering (player.cpp).
  void _build();
  // Input (player_input.cpp).
  void _remote_tick();
  void _act_on_press(const std::string& action);
  // View (player_look.cpp).
  void _view_update(float delta, float rdelta);
  void _place_camera();
  /// Brings the camera onto the held gun's sight by the aim weight, and hides the gun and the
  /// arms from the own eye while scoped (player_sight.cpp).
  void _sight_camera();
  /// The own body's parts that the eye is in or too near for the near plane are hidden from it.
  void _clear_eye();
  // The driven body (player_body_drive.cpp).
  void _spawn_body();
  void _arm_body();
  void _drive_body(float delta);
  void _mirror_health();
  /// The body's held gun when it is valid, else none.
  WeaponPickup* _body_gun() const;
  // The physical katana (player_body_katana.cpp).
  void _katana_tick(float delta);
  /// The spot the body holds while it stands swinging the katana (see `hold_at`), or none.
  std::optional<glm::vec3> _swing_spot(const PlayerBody& b);
  // Picking up a world gun with the body (player_pickup.cpp).
  void _take_pickup(WeaponPickup* g);
  // Movement and the eye (player_move.cpp).
  void _track_eye();
  // The weapon and health steps (player_weapon.cpp).
  void _health_step(float delta);
  void _weapon_step(float delta);
  void _start_reload();
  void _select(int index);
  // The shot (player_shot.cpp).
  void _fire(const WeaponRecord& w);
  // The katana in hand (player_katana.cpp).
  void _katana_step(float delta);
  void _katana_view(float delta);
  // Death and coming back (player_health.cpp).
  void _die();
  void _come_back();
  /// The velocity the player's throws inherit.
  glm::vec3 _own_velocity() const;
  // The kick (player_kick.cpp).
  void _kick();
  /// Magazine size of the gun in hand.
  int _mag() const;

  // The nodes of the view, children of the capsule, and the katana's swing model.
  SpatialNode* _head = nullptr;
  Camera3D* _cam = nullptr;
  SpatialNode* _holder = nullptr;
  std::unique_ptr<Melee> _melee;
  /// The player's own draws: the shake, the recoil's sideways kick, the knocks and the spread.
  Rng _rng;
  PlayerView _look;
  PlayerLoadout _loadout{builds};
  PlayerControls _controls;
  PlayerVitals _vitals;
  PlayerRemote _remote;
  PlayerEmbodiment _embodiment;

  bool _built = false;
  CollisionShape* _capsule = nullptr;
  std::shared_ptr<CapsuleShape> _capsule_shape;
  std::vector<const PhysicsBody*> _fit_exclude;
  // What `own_rids` last returned, kept to reuse its storage.
  mutable std::vector<const PhysicsBody*> _own_list;
  std::vector<ShapeHit> _fit_hits;
};
