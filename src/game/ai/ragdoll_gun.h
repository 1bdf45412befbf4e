#pragma once
#include <array>
#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "game/ai/ragdoll_cover.h"
#include "game/core/gun_build.h"
#include "game/weapons/weapon_pickup.h"

class Joint6DOF;
class Node;
class PhysicsWorld;
class Shape;
struct RayHit;

/// Carrying a world gun in one hand: taking it, the weld to the hand, the arm's hold pose, the
/// hand force and gun torque that carry it along an aim line, pointing it at an aim point and
/// swinging it clear of a wall, and letting it go.
class RagdollGun : public RagdollCover {
 public:
  RagdollGun();

  /// Hold points of the gun hand per gun name (right hand, chest frame: x right, y up, -z ahead).
  struct GunHoldPoint {
    std::string_view name;
    glm::vec3 at;
  };
  static constexpr std::array<GunHoldPoint, 6> GUN_HOLD{{{"Pistol", {0.06f, 0.1f, -0.48f}},
                                                         {"Rifle", {0.04f, 0.05f, -0.4f}},
                                                         {"Shotgun", {0.04f, 0.05f, -0.36f}},
                                                         {"Sniper", {0.04f, 0.05f, -0.36f}},
                                                         {"AK-74", {0.04f, 0.05f, -0.4f}},
                                                         {"M4A1", {0.04f, 0.05f, -0.4f}}}};
  /// The right shoulder joint relative to the chest centre, chest frame (m).
  static constexpr glm::vec3 SHOULDER{0.245f, 0.11f, 0.0f};
  static constexpr float ARM_UPPER = 0.265f;  ///< m, shoulder to elbow
  static constexpr float ARM_LOWER = 0.345f;  ///< m, elbow to hand centre
  /// A straight arm is left 5 mm short of full reach, so the elbow never locks.
  static constexpr float ARM_REACH = ARM_UPPER + ARM_LOWER - 0.005f;
  /// Hand offsets shorter than this (m) give no direction: the arm hangs.
  static constexpr float ARM_IK_MIN = 1e-4f;
  /// rad each way on every axis of the gun wrist: the hand gives a little under the gun.
  static constexpr float WRIST_GIVE = 0.3f;
  /// The elbow and wrist muscles gain the gun's weight moment times this much headroom.
  static constexpr float GUN_TORQUE_MARGIN = 3.0f;
  static constexpr float GRAVITY = 9.8f;      ///< m/s^2, for the gun's weight moment
  static constexpr float HOLD_K = 120.0f;     ///< 1/s^2, hand spring
  static constexpr float HOLD_D = 30.0f;      ///< 1/s, hand damping
  static constexpr float HOLD_F = 220.0f;     ///< N, largest hand force
  static constexpr float HOLD_RK = 200.0f;    ///< 1/s^2, gun turning spring
  static constexpr float HOLD_RD = 28.0f;     ///< 1/s, gun turning damping
  static constexpr float HOLD_I_ARM = 0.05f;  ///< kg m^2 of the arm, added for swinging the gun
  static constexpr float HOLD_T = 40.0f;      ///< N m, largest hold torque
  static constexpr float HOLD_GETUP = 0.5f;   ///< hold strength while getting up
  static constexpr float HOLD_SEATED = 0.8f;  ///< hold strength while firing seated
  /// A hand with chest-local z above this is not ahead of the chest (m).
  static constexpr float BEHIND_Z = -0.04f;
  static constexpr float ROUND_SIDE_X = 0.36f;  ///< m out to which a hand counts as beside the torso
  static constexpr float ROUND_BACK_X = 0.2f;   ///< m at which a hand led round is let forward
  static constexpr float ROUND_DEPTH = 0.15f;   ///< deepest chest-local z of a goal while led out
  static constexpr float ROUND_PULL = 2.0f;     ///< force factor while the hand is led out
  /// The hand led round aims this far (m) beyond the side line, and this high, and ends this
  /// far ahead of the chest.
  static constexpr float ROUND_OUT = 0.12f, ROUND_UP = 0.05f, ROUND_FRONT = -0.08f;

  // Reaching a hand to a point.
  static constexpr float REACH_NEAR = 0.03f;     ///< m across within which the hand may go down
  static constexpr float REACH_FAR = 0.10f;      ///< m across beyond which it keeps off the floor
  static constexpr float HAND_ON_FLOOR = 0.08f;  ///< m, lowest height of a hand not yet above its goal
  static constexpr float REACH_K = 400.0f;       ///< 1/s^2, reaching hand spring
  static constexpr float REACH_D = 30.0f;        ///< 1/s, reaching hand damping
  static constexpr float REACH_MASS = 2.0f;      ///< kg the reaching pull is scaled by
  static constexpr float REACH_F = 250.0f;       ///< N, largest reaching force

  // Pointing the gun (angles in rad).
  static constexpr float AIM_YAW_MAX = 0.6f;    ///< largest bearing at which the gun is raised
  static constexpr float AIM_KEEP = 0.35f;      ///< extra bearing once the aim weight is above half
  static constexpr float AIM_RATE = 4.0f;       ///< 1/s, rate of the aim weight
  static constexpr float AIM_LEAD = 0.2f;       ///< s the target's motion is led
  static constexpr float LEAD_V = 8.0f;         ///< m/s, largest target speed led
  static constexpr float LEAD_SMOOTH = 10.0f;   ///< 1/s, how fast the led velocity follows
  static constexpr float GUN_STUCK_ERR = 0.5f;  ///< aim error that counts as stuck
  static constexpr float GUN_STUCK_T = 0.7f;    ///< s stuck before the hand lets the gun settle
  static constexpr float STUCK_SIGHT_T = 1.5f;  ///< s in sight before an aim can count as stuck
  static constexpr float STUCK_AIM_W = 0.9f;    ///< aim weight above which an aim can be stuck
  static constexpr float REGRIP_T = 0.6f;       ///< s the hold force pauses after being stuck
  static constexpr float LOW_READY = -0.7f;     ///< pitch of the low-ready line standing
  static constexpr float SIT_READY = -0.25f;    ///< pitch of the low-ready line seated
  static constexpr float TORSO_TWIST = 0.5f;    ///< torso twist allowed standing with a gun
  static constexpr float SUPPORT_AIM_W = 0.3f;  ///< aim weight above which the other hand helps
  static constexpr float FIRST_SHOT_T = 0.5f;   ///< s after a take before the first shot

  // Aiming where a threat is expected.
  static constexpr float EXPECT_RANGE = 20.0f;  ///< m; a threat farther off is not aimed at
  static constexpr float EXPECT_DROP = 0.4f;    ///< m below the threat point, at its chest
  static constexpr float EXPECT_CLEAR = 2.0f;   ///< m, reach of the corner search
  static constexpr float EXPECT_OFF = 0.45f;    ///< rad, largest yaw offset of the corner search
  static constexpr int EXPECT_LOOK = 12;        ///< physics frames between corner searches
  static constexpr float EXPECT_BETTER = 0.05f; ///< m farther a later ray's hit must lie to win

  // Keeping the gun clear of walls.
  static constexpr float CLEAR_MIN = 0.25f;     ///< smallest swing tried
  static constexpr float CLEAR_MAX = 1.25f;     ///< largest swing
  static constexpr float CLEAR_STEP = 0.25f;    ///< between swings tried
  static constexpr float CLEAR_RATE = 4.0f;     ///< rad/s the swing follows its goal
  static constexpr float CLEAR_AIM = 0.1f;      ///< a line swung farther than this does not aim
  static constexpr float CLEAR_MARGIN = 0.1f;   ///< m the sweep reaches beyond the muzzle
  static constexpr float CLEAR_BACK = 0.4f;     ///< the sweep starts at this share of the shoulder's x
  static constexpr float CLEAR_PITCH = 1.45f;   ///< steepest pitch of a swung line
  static constexpr float CLEAR_RADIUS = 0.07f;  ///< m, radius of the swept probe

  /// The arm's hold pose for one gun: upper-arm target, elbow bend, the gun's turn in the hand.
  struct HoldRecord {
    glm::vec3 upper{0.0f};
    float bend = 0.0f;
    glm::quat grip{1, 0, 0, 0};
  };
  /// A two-segment arm solution: the upper arm's target and the elbow's bend (rad).
  struct ArmSolution {
    glm::vec3 upper{0.0f};
    float bend = 0.0f;
  };
  /// s after a drop before the gun collides with the body that held it again.
  static constexpr float COLLIDE_AGAIN_T = 0.6f;
  /// A look direction steeper than this (its normalised vertical part) gives no heading: the eye
  /// looks along the facing instead.
  static constexpr float EYE_STEEP = 0.98f;

  /// Handles a held gun; `_hold_ran` tells whether it held the gun this time.
  virtual void _gun_tick(float step);
  /// Takes a world gun into the hand of `_gun_side` (or the other arm when that one cannot
  /// hold; nothing when neither can). `quiet`: no sound and no log line.
  void _take_gun(WeaponPickup* g, bool quiet = false);
  /// Creates the world gun `gun_index` beside the body and puts it in the gun hand (the right
  /// arm first); null for an index outside the catalogue or a body outside the tree. A build
  /// that does not suit the gun (`Guns::check`) gives the gun as it comes.
  WeaponPickup* arm(int gun_index, bool quiet, const GunBuild& build = GunBuild());
  /// Lets the held gun go: loose again, colliding with this body after `COLLIDE_AGAIN_T`.
  void _drop_gun();
  /// The arm of that side can hold a gun: its hand is on the body and the arm strong enough.
  bool _arm_holds(Side side) const;
  /// "r" when the right arm can hold, else the left when it can, else none.
  std::optional<Side> _gun_hand_side() const;
  /// Carries the gun along an aim line (unit vector): the hand pulled to its hold point swung
  /// about the shoulder, the gun turned into the aim frame, the chest taking both back.
  void _hold_gun(RigidBody* chest, const glm::vec3& line);
  /// The hold pose of a gun index, worked out once per run.
  static const HoldRecord& _hold(int kind);
  /// The arm solution for a hand point relative to the right shoulder (chest frame); the hanging
  /// arm for a point too near to give a direction.
  static ArmSolution _arm_ik(const glm::vec3& v);
  /// The gun relative to the hand so that its grip sits on the hand's centre in the hold pose.
  static Transform3D _grip_xf(int kind, bool left);
  /// Welds the gun into the hand of `_gun_side` (placed there only, when `_welds_gun` says no).
  void _grasp(WeaponPickup* g);
  /// Whether a grasp welds the gun to the hand; a body whose gun is held elsewhere says no.
  virtual bool _welds_gun() const { return true; }
  /// Whether the gun is welded to the hand now.
  bool gun_welded() const;
  /// Lets go of the weld, the gun's extra muscle torque and the wrist's stiffness.
  virtual void _ungrasp();
  /// Stiffens the gun wrist to `WRIST_GIVE` (on) or gives it its own limits back (off).
  void _stiff_wrist(bool on);
  /// Reaches a hand to a point: that side's muscles relaxed this tick and the hand pulled to
  /// the point (kept off the floor until it is nearly above it), the chest taking the pull back.
  void _reach_for(RigidBody* hand, const glm::vec3& at, Side side);
  void _reach_for(RigidBody* hand, const glm::vec3& at) { _reach_for(hand, at, _gun_side); }
  /// The gun hand is behind or beside the torso.
  virtual bool _gun_behind(const RigidBody* chest) const;
  /// Where the gun points with no target in view: the remembered (or hunted) threat, turned past
  /// a near corner; none when the mind is not fighting or nothing is expected.
  std::optional<glm::vec3> _expect_at();
  /// The yaw (rad, positive to the left) that turns the line from the chest to `at` past a near
  /// corner: the first of the offsets tried whose short ray meets no wall, else the one that
  /// reaches farthest.
  float _corner_off(const glm::vec3& at);
  /// The aim point a moving target is led to.
  virtual glm::vec3 _lead(const glm::vec3& tgt, float delta);
  virtual bool _aims_lying() { return false; }
  /// The hold goal when aiming lying down.
  virtual glm::vec3 _lying_hold(const RigidBody* chest, const RigidBody* hand, const glm::vec3& goal) {
    (void)chest;
    (void)hand;
    return goal;
  }
  /// The aim frame and hold goal as a sight picture wants them.
  virtual std::pair<glm::quat, glm::vec3> _sight_hold(const RigidBody* hand,
                                                      const std::pair<glm::quat, glm::vec3>& hold) {
    (void)hand;
    return hold;
  }
  /// The gun's hold line turned from `line` so the gun stays clear of a wall.
  glm::vec3 _clear_line(const RigidBody* chest, const glm::vec3& line, float delta);
  /// The gun held along `line` swung by `swing` rad (up or down) meets no wall.
  bool _gun_fits(const RigidBody* chest, const glm::vec3& line, float swing, bool up);
  /// The gun as it lies now meets no wall.
  bool _gun_fits_now();
  /// `line` swung by `swing` rad, up or down, about the horizontal axis across it.
  static glm::vec3 _swung(const glm::vec3& line, float swing, bool up);
  /// Points the gun at a point (none: the mind's own target again).
  void point_at(std::optional<glm::vec3> at) { _aim_override = at; }
  std::optional<glm::vec3> aim_override() const { return _aim_override; }
  glm::vec3 _arm_pose(int part, const glm::vec3& euler) override;
  bool _hand_busy(int hand) const override;
  void _on_severed(int part, const std::vector<int>& piece_parts) override;
  /// The point the gun aims at, or none.
  virtual std::optional<glm::vec3> _gun_target();
  /// A team fighter chooses its enemy anew (points its walk target at it).
  virtual void _pick_enemy();
  /// Switches the collisions of one arm's forearm and hand with the torso back on (or off).
  void _round_collide(Side side, bool on);
  /// The collisions of one arm's forearm and hand with chest, abdomen and pelvis, on or off.
  void _torso_collide(Side side, bool on);
  /// The sitting-to-fire posture of a lying body.
  virtual void _sit_up(float delta);
  /// Fills the team eye: on the floor under the pelvis, its camera at the head looking along
  /// the chest (or the facing when the chest looks nearly straight up or down), and the owner's
  /// velocity, death and aim.
  void _update_eye();
  virtual bool _wants_sit_fire();
  /// Makes the team eye that offers this body as a walk target (once).
  void _make_eye();
  /// The held gun's muzzle, or none.
  std::optional<glm::vec3> _muzzle() const override;
  /// Whether the watched target is a team ragdoll's eye rather than a player.
  bool _walk_target_is_eye() const;

  /// Hunts its walk target (the session's "Zemros hunt you").
  bool hunting = false;
  /// The held world gun, or none.
  Handle<WeaponPickup> gun;

  // What the hold shows (the probe, the overlay and the eye read these).
  Side gun_side() const { return _gun_side; }
  float aim_w() const { return _aim_w; }
  /// rad between the barrel and the line to the target (pi with no target).
  float aim_err() const { return _aim_err; }
  /// rad the hold line is swung from a wall, and whether upward.
  float gun_clear() const { return _gun_clear; }
  bool gun_clear_up() const { return _gun_clear_up; }
  bool reloading() const { return _gun_reload_t > 0.0f; }
  bool hold_ran() const { return _hold_ran; }
  /// Times the hand let a stuck gun settle again (a count for tuning).
  int regrips() const { return _regrips; }
  /// Whether that loose gun is not to be tried before life time `age` (s).
  bool gun_barred(const WeaponPickup* g, float age) const;

 protected:
  static constexpr float PI_F = 3.14159265f;
  static bool _is_inf(const glm::vec3& p) { return std::isinf(p.x); }

  /// The side of the hand that holds (or will hold) the gun.
  Side _gun_side = Side::R;
  /// kg the held gun added to `total_mass`.
  float _gun_mass = 0.0f;
  std::optional<Side> _round_free;  ///< the side whose arm is let through the torso
  bool _hold_ran = false;
  glm::vec3 _hold_line{0.0f};  ///< the aim line of the last hold
  float _sit_t = 0.0f;         ///< s
  float _enemy_t = 0.0f;       ///< s to a team fighter's next choice of enemy

  /// This tick's arm targets (part, angles), emptied at every gun step.
  std::vector<std::pair<int, glm::vec3>> _gun_pose;
  float _hold_turn = 1.0f;     ///< scale of the hold torque
  float _hold_pull = 1.0f;     ///< scale of the hold force gain
  float _aim_w = 0.0f;         ///< 0 low ready .. 1 aimed
  glm::vec2 _aim_fix{0.0f};    ///< learned (yaw, pitch) correction, rad
  float _aim_err = PI_F;       ///< rad between the barrel and the line to the target
  float _fire_cd = 0.0f;       ///< s
  float _gun_reload_t = 0.0f;  ///< s
  float _gun_clear = 0.0f;     ///< rad the hold line is swung from a wall
  float _sight_t = 0.0f;       ///< s
  glm::vec3 _tgt_prev{UNSET};
  bool _expecting = false;  ///< the last step aimed at an expected threat, not a seen target
  /// Life time before which that loose gun is not tried again (infinity: dropped empty).
  std::vector<std::pair<Handle<WeaponPickup>, float>> _gun_tried;

 private:
  /// The parts the last dropped gun meets again after `COLLIDE_AGAIN_T`, kept for their room.
  std::vector<Handle<PhysicsBody>> _dropped_by;

  /// The gun step's pointing: arm targets, hold line, stuck watch and hold. `seen`: the aim
  /// point is a target's (not only where a threat is expected).
  void _point_gun(RigidBody* chest, const std::optional<glm::vec3>& aim, bool seen, float delta);
  void _support_arm(RigidBody* chest);
  void _set_pose(int part, const glm::vec3& e);
  bool _must_drop();
  std::optional<glm::vec3> _aim_override;
  bool _twist_given = false;  ///< the last gun step allowed the torso its twist
  std::shared_ptr<Shape> _clear_q;  ///< the clearance probe, made on first use
  Handle<Joint6DOF> _gun_joint;  ///< the weld "J_gun"
  /// N m added to the gun side's elbow and wrist muscles while grasped, per part.
  std::vector<std::pair<int, float>> _gun_torque;
  struct WristLimit {
    int axis = 0;
    float lower = 0.0f, upper = 0.0f;
  };
  std::vector<WristLimit> _wrist_limits;  ///< the gun wrist's own limits while stiffened
  float _gun_stuck_t = 0.0f;  ///< s
  float _regrip_t = 0.0f;     ///< s
  bool _gun_clear_up = false;
  glm::vec3 _tgt_v{0.0f};  ///< m/s
  int _regrips = 0;
  float _expect_off = 0.0f;        ///< rad, yaw of the expected-threat aim past a near wall
  int64_t _expect_frame = -1000;   ///< physics frame of the last corner search

  friend class RagdollInspector;

  // ---------------------------------------------------------------- firing and enemies
 public:
  // Firing (angles in rad unless said otherwise).
  /// Degrees of aim error within which each gun fires.
  struct GunTolerance {
    std::string_view name;
    float deg;
  };
  static constexpr std::array<GunTolerance, 6> GUN_AIM_TOL{
      {{"Pistol", 3.0f}, {"Rifle", 2.5f}, {"Shotgun", 4.0f}, {"Sniper", 1.5f}, {"AK-74", 2.5f}, {"M4A1", 2.5f}}};
  static constexpr float AIM_TOL_OTHER = 3.0f;  ///< degrees, for a gun name not in the table
  static constexpr float AIM_LEARN = 1.0f;      ///< 1/s, rate of the learned aim correction
  static constexpr float AIM_FIX_MAX = 0.5f;    ///< rad, largest learned correction each way
  static constexpr float LEARN_AIM_W = 0.8f;    ///< aim weight above which the aim is learned
  static constexpr float BURST_TOL = 3.0f;      ///< tolerances within which a burst goes on
  static constexpr int BURST_LEN[2] = {3, 6};   ///< shots in a burst before its factors
  static constexpr float BURST_CLOSE = 1.5f;    ///< bursts this much longer close by
  static constexpr float BURST_FEAR = 6.0f;     ///< shots a burst gains at full fear
  static constexpr float BURST_PAUSE[2] = {0.4f, 0.8f};  ///< s after a burst
  static constexpr float PAUSE_CLOSE = 0.7f;    ///< pauses this much shorter close by
  static constexpr float FIGHT_CLOSE = 8.0f;    ///< m, a target this near counts as close
  static constexpr float AUTO_PACE = 1.1f;      ///< an automatic gun's shots come "rate" x this apart
  static constexpr float SEMI_PACE[2] = {0.35f, 0.65f};  ///< s between pistol shots
  static constexpr float CYCLE_PACE = 1.3f;     ///< a pump or bolt gun cycles in "rate" x this
  /// s of sight before the first shot, by personality (COWARD, AGGRESSIVE, CURIOUS).
  static constexpr float READY_T[3] = {0.55f, 0.3f, 0.45f};
  static constexpr float READY_EXPECT = 0.12f;  ///< s, when the gun already pointed there
  static constexpr float READY_AIM_W = 0.8f;    ///< aim weight above which a gun counts as pointed
  static constexpr float EXPECT_TOL = 0.5f;     ///< rad off the barrel a new target may appear at
  static constexpr float MOVE_TOL = 2.5f;       ///< the tolerance grows up to this with speed
  static constexpr float MOVE_SPREAD = 2.0f;    ///< the spread grows by up to this with speed
  static constexpr float FIRE_AIM_W = 0.95f;    ///< aim weight a first shot needs
  static constexpr float FIRE_SPIN = 2.0f;      ///< rad/s, fastest the gun may turn at a first shot
  static constexpr float BASE_SPREAD = 0.006f;  ///< rad a ragdoll's hand adds to the gun's spread
  static constexpr float SPREAD_K = 2.0f;       ///< a hand-held gun spreads this much more
  static constexpr float SHOULDER_TAKE = 0.7f;  ///< of the kick a shouldered long gun puts in the shoulder
  static constexpr float SHOULDER_CHEST = 0.3f; ///< of the shoulder's share that reaches the chest
  static constexpr float SHOULDER_AIM_W = 0.9f; ///< aim weight above which the gun is shouldered
  static constexpr float KICK_UP = 0.3f;        ///< of the kick that lifts the muzzle
  static constexpr float SIT_TOL = 3.0f;        ///< the tolerance seated
  static constexpr float SIT_SPREAD = 1.4f;     ///< the spread seated
  static constexpr float RELOAD_K = 1.5f;       ///< a ragdoll reloads slower than the record says
  static constexpr float RELOAD_DB = -6.0f;
  static constexpr float RELOAD_START_PITCH = 1.2f, RELOAD_END_PITCH = 0.8f;
  static constexpr float THREAT_KEEP = 8.0f;    ///< s a target is remembered after it is lost
  /// Adrenaline gain by personality (COWARD, AGGRESSIVE, CURIOUS).
  static constexpr float RUSH_GAIN[3] = {0.5f, 1.3f, 1.0f};
  static constexpr float WATCH_ALERT = 0.5f;    ///< alert above which an armed body watches

  // Enemies.
  static constexpr float GUN_RANGE = 40.0f;     ///< m, no aim point and no sight beyond
  static constexpr float ENEMY_KEEP = 4.0f;     ///< m of score the current enemy keeps
  static constexpr float UNARMED_LATER = 8.0f;  ///< m of score an enemy without gun or katana loses
  static constexpr float UNSEEN = 1000.0f;      ///< m of score an enemy out of sight loses
  static constexpr float NO_SHOT = 8.0f;        ///< s with a target and no shot before giving up
  static constexpr float SHUN = 12.0f;          ///< s that enemy is then left alone
  static constexpr float TARGET_DROP = 0.4f;    ///< m below the eye a player is aimed at
  static constexpr float AIM_PART_T = 0.25f;    ///< s of calls between choices of the aimed part
  static constexpr float SHAKE_NEAR = 1.0f;     ///< m from the eye at which a pellet shakes the view
  static constexpr float SHAKE = 0.15f;
  static constexpr float NEAR_MISS = 1.0f;      ///< m from a chest at which a pellet is felt
  // Calm gate of a ragdoll outside teams.
  static constexpr float CALM_ALERT = 0.5f, CALM_FEAR = 0.05f, CALM_SUSPICION = 0.3f;

  // Firing seated.
  static constexpr float SIT_SHOCK = 0.75f;     ///< above this shock no ragdoll sits up to fire
  static constexpr float SIT_DOWN_T = 0.6f;     ///< s down before sitting up
  static constexpr float SIT_ALERT = 0.5f;      ///< alert that makes a downed body sit up
  static constexpr float SIT_PELVIS_H = 0.12f, SIT_PELVIS_PITCH = -0.25f;
  static constexpr float SIT_CHEST_LOW = 0.2f;  ///< m the chest starts from
  static constexpr float SIT_CHEST_H = 0.5f, SIT_CHEST_PITCH = -0.3f;
  static constexpr float SIT_PELVIS_LIFT = 0.25f, SIT_CHEST_LIFT = 0.4f;  ///< shares of the mass lifted
  static constexpr float SIT_BUILD = 0.6f;      ///< s the posture takes to build up
  static constexpr float SIT_TURN = 0.9f;       ///< rad/s a seated body turns toward the threat
  static constexpr float FACE_DOWN = 0.3f;      ///< the chest's forward axis this far down: roll over
  static constexpr float ROLL_K = 1.6f;         ///< roll torque per kg of the body

  // Side-steps for a clear line.
  static constexpr float FIRE_H = 1.45f;        ///< m, the shoulder of a standing body above the floor
  static constexpr float STEP_OUT = 0.45f;      ///< m, the side-step tried (and twice it)
  static constexpr float STEP_ROOM = 0.3f;      ///< m that must be free beyond a side-step

  /// s of sight needed before the first shot.
  float _ready_t() const;
  /// Every part of this body and its gun (a reused list, good until the next call).
  const std::vector<const PhysicsBody*>& _mine() const;
  /// Whether a shot at `tgt` would go; sets whether the muzzle is blocked by the world.
  bool _shot_clear(const glm::vec3& tgt);
  /// s of pause after a burst.
  float _burst_pause(const glm::vec3& tgt);
  /// One shot of the held gun at `tgt`.
  void _gun_fire(PhysicsWorld& space, const std::vector<const PhysicsBody*>& mine, const glm::vec3& tgt);
  float _rush_gain() const override;
  bool _watching() const override;
  /// The enemy body's point aimed at: the first part of chest, head and pelvis in sight.
  glm::vec3 _enemy_part();
  /// Gives up an enemy that has stayed in the sights too long without a shot.
  void _check_no_shot(float delta, const std::optional<glm::vec3>& tgt);
  /// A pellet from `a` to `b` shakes the watched target's view when it passed its eye.
  void _shot_by(const glm::vec3& a, const glm::vec3& b);
  /// Enemies whose chest a pellet from `a` to `b` passed feel the near miss.
  void _enemy_near_miss(const glm::vec3& a, const glm::vec3& b, const RagdollPhysiology* struck);
  /// A bullet passed close, from `from` (the mind reacts; nothing here).
  virtual void near_miss(const glm::vec3& from) { (void)from; }
  /// Whether `r` is the body the watched target is (an eye's owner; a player's driven body).
  virtual bool _is_target_body(const RagdollPhysiology* r) const;
  /// Whether the gun shoulder, standing at `at` (INF: the pelvis), has a clear line to `tgt`.
  bool _gun_line(const glm::vec3& tgt, const glm::vec3& at = glm::vec3(UNSET));
  /// A side-step that gives the gun a clear line to `tgt`, or INF.
  glm::vec3 _clear_step(const glm::vec3& tgt);
  /// No shot in the coming gun step (the mind wants none yet).
  void withhold_fire() { _hold_fire = true; }
  /// While pointed at a point, whether the gun fires at it, and the body there that may be hit.
  void point_fire(bool fire, const RagdollPhysiology* at_body = nullptr);
  /// Whether the enemy is left alone now.
  bool shuns(const RagdollBody* enemy) const;

  /// What every gun of the run has cost so far (for the benchmarks): gun steps with a gun in
  /// hand, clear-shot rays and corner searches.
  struct Costs {
    uint64_t steps = 0, shot_checks = 0, corner_searches = 0;
    uint32_t most_checks_in_step = 0;
  };
  static Costs& costs() {
    static Costs c;
    return c;
  }
  /// Shots in this life.
  int shots_fired() const { return _shots_fired; }
  int burst() const { return _burst; }
  /// Shots in the burst under way (drawn at its first shot).
  int burst_len() const { return _burst_len; }
  bool muzzle_blocked() const { return _muzzle_blocked; }
  float no_shot_time() const { return _no_shot_t; }
  const std::string& aim_part() const { return _aim_part; }
  /// s of the reload left, and s the target has been in sight.
  float reload_time() const { return _gun_reload_t; }
  float sight_time() const { return _sight_t; }
  /// What the last shot did: where it left, the target, and where each pellet went and whom it
  /// struck (for the probe and tests).
  struct Pellet {
    glm::vec3 dir{0.0f};
    glm::vec3 pos{0.0f};
    Handle<RagdollPhysiology> ragdoll;
    Handle<Node> player;
    bool killed = false;
  };
  struct ShotRecord {
    glm::vec3 muzzle{0.0f};
    glm::vec3 barrel{0.0f};
    glm::vec3 target{0.0f};
    int burst = 0;  ///< the shot's place in its burst (1 first; 0 outside bursts)
    std::vector<Pellet> pellets;
  };
  const ShotRecord& last_shot() const { return _shot; }

 private:
  /// The gun step's reload under way (its end fills the magazine).
  void _reload_tick(float delta);
  /// What a gun step does with a newly seen target before leading it.
  void _acquire(const std::optional<glm::vec3>& tgt, float delta);
  /// The gun step's reload start, aim learning and fire decision.
  void _fire_steps(const std::optional<glm::vec3>& tgt, const std::optional<glm::vec3>& aim, float delta);
  void _learn_aim(const glm::vec3& aim, float delta);
  void _pace_shot(const WeaponRecord& w, const glm::vec3& tgt);
  void _fire_pellet(PhysicsWorld& space, const WeaponRecord& w, const std::vector<const PhysicsBody*>& mine,
                    const glm::vec3& from, const glm::vec3& dir);
  void _tell_shot(const WeaponRecord& w, const glm::vec3& from, const glm::vec3& tgt);
  float _speed_share() const;
  float _aim_tol() const;
  bool _aims_in_front(const glm::vec3& aim) const;
  bool _shot_through(const RayHit& hit) const;
  /// A team fighter's friend has a part near the shot from `from` at `tgt`: within the spread's
  /// cone about the line to the target or the line the barrel points along, up to the target.
  bool _friend_near_shot(const glm::vec3& from, const glm::vec3& tgt) const;
  /// rad, the standard deviation of a round's direction off the barrel as the gun fires now.
  float _spread() const;
  void _roll_over(RigidBody* chest, RigidBody* pelvis);
  void _sit_turn(float delta);

  bool _ready_aimed = false;
  bool _hold_fire = false;
  bool _point_fires = false;
  Handle<RagdollPhysiology> _point_body;
  bool _muzzle_blocked = false;
  int _burst = 0;
  int _burst_len = 0;
  std::string _aim_part = "chest";
  float _aim_part_t = 0.0f;  ///< s of calls to the next choice of part
  float _no_shot_t = 0.0f;   ///< s with a target and no shot
  std::vector<std::pair<Handle<RagdollBody>, double>> _shun;  ///< left alone until that `_age`
  ShotRecord _shot;
  int _shots_fired = 0;
  uint32_t _checks_this_step = 0;  ///< clear-shot rays of the gun step under way
  // Lists the shot reuses so that firing allocates nothing once they have grown: what `_mine`
  // gives, each pellet's exclusion list, and the bodies that hear or feel a shot.
  mutable std::vector<const PhysicsBody*> _mine_list;
  std::vector<const PhysicsBody*> _pellet_exclude;
  std::vector<Handle<RagdollCover>> _hearers;
  std::vector<Handle<RagdollGun>> _near_missed;

  // ---------------------------------------------------------------- the firing position and changing shoulders
 public:
  static constexpr float SWAP_TOUCH = 0.09f;    ///< m; the free hand this near the gun's grip takes it
  static constexpr float SETTLE_T = 0.15f;      ///< s of settling into the new hand for no rotation
  static constexpr float SETTLE_RAD = 0.15f;    ///< s of settling per radian of rotation
  static constexpr float SWAP_GIVE_UP = 1.5f;   ///< s of reaching before a change is given up (or forced through)
  static constexpr float SWAP_COLLIDE_AGAIN = 0.5f;  ///< s after the settling's end the arms collide again

  /// While the body holds (or heads for) a firing position: its spot, and a corner's lean-out
  /// point (unset behind low cover). Written by the tactics layer, read here for the shoulder.
  bool fire_pos() const { return _fire_pos; }
  const glm::vec3& fire_spot() const { return _fire_spot; }
  const glm::vec3& fire_out() const { return _fire_out; }
  /// s the free hand has been reaching for the gun (0: no change), and the settling's progress
  /// 0..1 (-1: not settling).
  float swap_time() const { return _swap_t; }
  float settle_k() const { return _settle_k; }
  /// The gun is going from one hand to the other: reaching or settling.
  bool changing_hands() const { return _swap_t > 0.0f || _settle_k >= 0.0f; }
  /// The side a corner firing position asks the gun to be on, or none.
  std::optional<Side> _swap_side() const;
  /// The shoulder change step after the hold: forced by a failing gun arm, or asked for by the
  /// corner. True while a change runs (the support arm then has no targets).
  bool _shoulder_change(RigidBody* chest, float delta);
  /// Lets go of the gun on its side and starts its settling into the hand of `side`.
  void _shift_gun(Side side);
  /// The settling of the gun into its new hand, run by the gun step instead of the rest.
  void _settle(float delta);
 protected:
  /// Lets the hands and forearms of the two arms collide with each other (on) or not.
  void _hands_collide(bool on = true);
  /// Holds a firing position at `spot` (with a corner's lean-out point `out`, or unset).
  void _hold_fire_position(const glm::vec3& spot, const glm::vec3& out);
  /// Merely hides, or fights: no firing position.
  void _leave_fire_position() { _fire_pos = false; }
  /// A drop ends any change at once: the arms collide again.
  void _end_swap();

 private:
  /// The timer that lets the arms collide again after a shift; it acts only when no change or
  /// settling runs by then (a running change restores the collisions at its own end).
  void _swap_clock(float delta);
  /// The gun hand lies ahead of the chest, where the other hand can take the grip without
  /// reaching round or through the body. A gun hand caught beside the hip (after a quick turn
  /// the hold may leave it there until the gun is raised) is out of the other arm's reach.
  bool _grip_ahead(const RigidBody* chest) const;
  /// Lets the reaching arm's forearm and hand pass the torso (none: they collide with it again).
  /// The grip of a gun held low sits just in front of the belly, so the forearm that reaches
  /// across for it meets the belly before the hand arrives.
  void _reach_through(std::optional<Side> side);

  bool _fire_pos = false;
  glm::vec3 _fire_spot = UNSET;
  glm::vec3 _fire_out = UNSET;
  float _swap_t = 0.0f;       ///< s
  Transform3D _settle_from;   ///< the gun relative to the new hand when settling began
  float _settle_k = -1.0f;
  float _settle_dur = 0.0f;   ///< s
  glm::vec3 _swap_no = UNSET; ///< the firing spot at which a change was given up
  float _arms_free_t = -1.0f; ///< s until the arms collide again after a shift; -1: no timer
  std::optional<Side> _through;  ///< the side whose reaching arm passes the torso
};
