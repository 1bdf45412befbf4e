#pragma once
#include <array>
#include <glm/glm.hpp>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "game/body/by_side.h"
#include "game/core/layers.h"
#include "game/core/weapon_record.h"
#include "game/player/hidden_look.h"
#include "game/ragdoll/active_ragdoll.h"
#include "platform/physics/joint_6dof.h"
#include "platform/scene/signal.h"

class PhysicsBody;
class RigidBody;
class WeaponPickup;
struct RayHit;

/// The ragdoll a player drives: the same simulated person as every other, whose controls its
/// driver (the player's controller, or a katana fighter's own mind) writes every physics tick
/// instead of a mind. Driven, it walks, runs and crouches the way the view looks, jumps, lies on
/// the side the look asks for, rolls over, crawls, gets up only when asked, turns its head with
/// the view, holds its gun in its hands at what the eye looks at (at the sight while aiming, the
/// support hand on the fore-end), reaches, pulls, grabs and carries with its free hand, pulls its
/// hands to the katana's hilt points and hides its own head from the own camera. Not driven (a
/// battle fighter nobody has taken over), every hook falls back to the ragdoll's own.
class PlayerBody : public ActiveRagdoll {
 public:
  /// The render layer a body hides from its own eye (bit 12).
  static constexpr uint32_t HIDE_LAYER = Layers::R_OWN_EYE_HIDDEN;
  /// Off its feet (knocked flat, falling, getting up) the eye rests 13 to 14 cm from the own
  /// chest, which then fills half the view as a few flat faces: nearer than this (m) a part is
  /// hidden from the own eye. On its feet the chest comes no nearer than 9 cm, looking down.
  static constexpr float DOWN_CLEARANCE = 0.16f;
  /// m of the eye's aim ray.
  static constexpr float AIM_FAR = 150.0f;
  /// The eye in the head part's frame.
  static constexpr glm::vec3 EYE{0.0f, 0.035f, -0.075f};
  static constexpr float WALK_V = 1.3f;      ///< m/s
  static constexpr float RUN_V = RUN_SPEED;  ///< m/s, running forward
  static constexpr float CROUCH_V = 0.6f;    ///< m/s
  static constexpr float BACK_V = 0.9f;      ///< m/s at most of the backward part
  /// The crouch weight moves this much a second toward its goal.
  static constexpr float CROUCH_RATE = 4.0f;
  /// A limp slows the walk by this share of the limp amount.
  static constexpr float LIMP_SLOW = 0.45f;
  /// The jump: upward speed added to every attached part (m/s), the longest air phase, the
  /// cooldown (s); above this crouch weight the legs are too bent to spring.
  static constexpr float JUMP_V = 3.2f;
  static constexpr float JUMP_AIR = 0.9f;
  static constexpr float JUMP_CD = 0.6f;
  static constexpr float JUMP_CROUCH_MAX = 0.5f;
  /// The landing is looked for only this long (s) after the take-off, once the pelvis rises no
  /// faster than LAND_RISE_V (m/s) and is lower than LAND_HEIGHT (m) above the ground: the pelvis
  /// stands at 0.95 m, so only a body that came down again ends its jump.
  static constexpr float LAND_AFTER = 0.15f;
  static constexpr float LAND_RISE_V = 0.5f;
  static constexpr float LAND_HEIGHT = 1.0f;
  /// The legs swinging free in the air and the landing jolt the pelvis: for this long (s) past
  /// every tick of the air phase its speed is no push that staggers the body.
  static constexpr float AIR_SETTLE = 0.25f;
  /// The air-phase upright hold: natural frequency (rad/s), its damping (2 x frequency), the cap
  /// of its angular acceleration (rad/s^2) and the shares of the total mass its torques are
  /// reckoned for on the pelvis and on the chest.
  static constexpr float AIR_UPRIGHT = 6.0f;
  static constexpr float AIR_DAMP = 2.0f * AIR_UPRIGHT;
  static constexpr float AIR_ACC_MAX = 300.0f;
  static constexpr float AIR_PELVIS_SHARE = 0.09f;
  static constexpr float AIR_CHEST_SHARE = 0.05f;
  /// Looking higher than this (rad) asks to lie on the back, lower than the other on the front.
  static constexpr float LIE_BACK_PITCH = 0.3f;
  static constexpr float LIE_FRONT_PITCH = -0.3f;
  /// Movement input longer than this crawls.
  static constexpr float CRAWL_INPUT = 0.1f;
  /// Roll torque per kg of body (N m/kg); a roll starts while the face points less than UNROLLED
  /// along the wanted side and ends once it points ROLLED along it. Below ROLL_PICK the roll's
  /// sense is ill-defined (the face points nearly away from the goal): the look chooses it.
  static constexpr float ROLL_T = 1.6f;
  static constexpr float UNROLLED = 0.3f;
  static constexpr float ROLLED = 0.6f;
  static constexpr float ROLL_PICK = 0.25f;
  /// Muscle tone on the ground: crawling or rolling, and lying still (each times 1 - 0.6 x shock);
  /// the tone moves 1 a second toward it.
  static constexpr float DOWN_WORK_TONE = 0.85f;
  static constexpr float DOWN_REST_TONE = 0.45f;
  static constexpr float DOWN_SHOCK_SAP = 0.6f;
  static constexpr float DOWN_TONE_RATE = 1.0f;
  /// The lying swivel: gain, yaw-rate damping and clamp (per kg of body); the pelvis takes this
  /// share of the chest's torque; a spine shorter than SWIVEL_MIN (m) across the floor gives no
  /// heading to turn.
  static constexpr float SWIVEL_K = 12.0f;
  static constexpr float SWIVEL_D = 4.0f;
  static constexpr float SWIVEL_MAX = 6.0f;
  static constexpr float SWIVEL_PELVIS = 0.6f;
  static constexpr float SWIVEL_MIN = 0.1f;
  /// s a request to get up stays pending.
  static constexpr float UP_ASK_T = 1.5f;
  /// Adrenaline lets a shocked body up: the shock that keeps it down rises by this per unit.
  static constexpr float UP_SHOCK_ADRENALINE = 0.15f;
  /// The head's look: most yaw against the chest and most pitch (rad).
  static constexpr float LOOK_YAW_MAX = 1.1f;
  static constexpr float LOOK_PITCH_MAX = 0.6f;
  /// The abdomen and chest bend forward by this share of `_bend` each.
  static constexpr float WAIST_BEND_SHARE = 0.5f;
  /// The AI's idle timer a body handed back starts with (s): it looks about soon, not at once.
  static constexpr float HANDED_BACK_IDLE = 0.5f;

  /// The lying side the player asks for with the look.
  enum class LieWish { NONE, BACK, FRONT };
  /// "", "back" or "front".
  static const char* lie_wish_name(LieWish w);

  /// Holding a spot: nearer than HOLD_SLACK (m) the body just stands; farther it walks back at
  /// HOLD_RATE times its offset per second, at most HOLD_V (m/s). A katana swing throws the
  /// standing body 3 to 15 cm off its feet's place (the blade's and arms' swing pushes back on it).
  static constexpr float HOLD_SLACK = 0.02f;
  static constexpr float HOLD_RATE = 3.0f;
  static constexpr float HOLD_V = 0.6f;
  /// The sight hold's tuning: the learning rate of its two integrals (1/s) and their limits
  /// (rad, m), the roll control's gain, the share of hand and gun weight the support carries,
  /// the hand-pull and gun-turn multipliers at full aim, and the eye's distance behind the
  /// sight as a share of "aim_z".
  struct AdsTune {
    float learn, turn_max, shift_max, wrist_i, lift, pull, turn, reach;
  };
  static constexpr AdsTune ADS_TUNE{.learn = 3.4f,
                                    .turn_max = 0.8f,
                                    .shift_max = 0.04f,
                                    .wrist_i = 0.046f,
                                    .lift = 0.96f,
                                    .pull = 1.67f,
                                    .turn = 1.55f,
                                    .reach = 0.79f};
  /// Off the sights the integrals fade at these rates (rad/s, m/s), so a new aim keeps the
  /// remembered error only when it follows shortly.
  static constexpr float ADS_TURN_DECAY = 1.0f;
  static constexpr float ADS_SHIFT_DECAY = 0.2f;
  /// The integrals learn only above this much aim: a half-raised gun is still swinging up.
  static constexpr float ADS_LEARN_FROM = 0.5f;
  static constexpr float GRAVITY = 9.8f;  ///< m/s^2

  // The free hands (m, N; gains per s^2 and per s).
  static constexpr float REACH_D = 0.62f;     ///< reach of a free hand from its shoulder
  static constexpr float BODY_REACH = 0.08f;  ///< extra reach toward a ragdoll part being pulled
  static constexpr float HAND_K = 260.0f;     ///< free-hand pull gain
  static constexpr float HAND_D = 28.0f;      ///< free-hand pull damping
  static constexpr float HAND_F = 320.0f;     ///< free-hand force limit
  /// The hand's pull acts on about this many kg (hand and forearm).
  static constexpr float PULL_KG = 2.0f;
  static constexpr float HAND_SPREAD = 0.09f;  ///< each hand's sideways offset from the view line
  static constexpr float REACH_RAY = 0.97f;    ///< the view ray that finds the point to reach for
  /// A reached point stops this short of the surface, so the hand lands on it, not inside.
  static constexpr float REACH_BACK = 0.02f;
  /// The hands' pull to the katana's hilt points.
  static constexpr float GRIP_K = 900.0f;
  static constexpr float GRIP_D = 50.0f;
  static constexpr float GRIP_F = 700.0f;
  /// The arms' strength while the hands hold the katana's hilt: the blade's swing leads them.
  static constexpr float GRIP_ARM = 0.05f;
  static constexpr float GRAB_R = 0.07f;   ///< radius of the touch test at the hand
  static constexpr int GRAB_CONTACTS = 8;  ///< contacts the touch test reads at most
  /// What the hands touch, see and pull: the world, ragdoll parts and props.
  static constexpr uint32_t GRAB_MASK = L_WORLD | L_RAGDOLL | L_PROPS;
  static constexpr float HOLD_NEAR = 0.3f;  ///< nearest hold distance from the eye
  static constexpr float HOLD_FAR = 0.87f;  ///< farthest hold distance from the eye
  static constexpr float LET_GO_D = 0.35f;  ///< a hold breaks with the hand this far off
  static constexpr float MAGNET_D = 2.2f;   ///< magnet range along the view
  /// A pulled point this much farther from the eye than the magnet's range is let go.
  static constexpr float MAGNET_SLIP = 0.5f;
  static constexpr float MAGNET_K = 90.0f;
  static constexpr float MAGNET_DAMP = 14.0f;
  static constexpr float MAGNET_A = 40.0f;  ///< m/s^2
  static constexpr float MAGNET_F = 900.0f;
  static constexpr float MAGNET_SNAP = 0.14f;  ///< the pulled point is taken this near the hand
  /// A pulled ragdoll part is lifted by at least this share of its whole ragdoll's weight: the
  /// rest of the body hangs on it.
  static constexpr float MAGNET_BODY_LIFT = 0.3f;
  static constexpr float CARRY_K = 120.0f;
  static constexpr float CARRY_DAMP = 16.0f;
  static constexpr float CARRY_F = 1500.0f;
  /// A carried ragdoll is held up by this (m/s^2) rather than its whole weight: its legs and
  /// the floor take the rest. The held part takes CARRY_PART of the force, its chest and pelvis
  /// CARRY_TORSO each, so the body comes along rather than its arm alone.
  static constexpr float CARRY_BODY_LIFT = 4.0f;
  static constexpr float CARRY_PART = 0.4f;
  static constexpr float CARRY_TORSO = 0.3f;
  /// Two hands on one body carry half each.
  static constexpr float CARRY_SHARED = 0.5f;
  static constexpr float BEND_MAX = 0.7f;  ///< rad, most waist bend
  /// rad of downward look the bend ignores: reaching ahead does not bow the body.
  static constexpr float BEND_FROM = 0.25f;
  static constexpr float BEND_RATE = 2.0f;  ///< rad/s
  static constexpr float LOW_SQUAT = 3.0f;  ///< 1/s squat rate
  static constexpr float HOLD_RISE = 1.0f;  ///< 1/s rising from a squat while holding
  /// m a target must lie below the arm's reach to ask for a squat.
  static constexpr float LOW_NEED_MIN = 0.01f;
  static constexpr float BEND_SETTLE = 0.4f;  ///< s of settle time while bend or squat change
  // The torso lead toward the support hand (rad, m, 1/s).
  static constexpr float LEAD_REACH = 0.53f;  ///< support-arm reach the lead is worked out for
  static constexpr float LEAD_MAX = 0.7f;
  static constexpr float LEAD_STEP = 0.01f;  ///< the lead search's step
  static constexpr float LEAD_SPAN = 0.49f;  ///< m between the shoulders
  static constexpr float LEAD_RATE = 2.0f;
  static constexpr float FORE_SNAP = 0.025f;  ///< the fore-end joint forms this near
  static constexpr float FORE_LET_GO = 0.1f;  ///< the fore-end joint breaks at this drift
  /// Aim weight of the gun layer above which the support hand takes the fore-end.
  static constexpr float FORE_AIM_W = 0.5f;
  // Aiming from the ground (s, rad, m).
  /// The gun stays raised this long after "aim" and "fire" are let go.
  static constexpr float RAISED_T = 2.5f;
  /// The lying aim needs the body within this angle of the heading the raised gun wants.
  static constexpr float LIE_AIM_OFF = 0.7f;
  /// Above this aim weight of the gun layer the lying aim counts as full.
  static constexpr float LIE_FULL_AIM = 0.9f;
  /// Lying on the front, the gun arm is first brought out from under the body: it is free at the
  /// latest after LIE_PREP_T, at once with the gun hand below the chest centre along the spine
  /// (chest frame y below LIE_PREP_Y) and more than LIE_UNDER_X out to the gun side.
  static constexpr float LIE_PREP_T = 1.5f;
  static constexpr float LIE_PREP_Y = 0.0f;
  /// A hand nearer than this sideways to the body's midline lies under the body.
  static constexpr float LIE_UNDER_X = 0.2f;
  /// Roll torque per kg that rolls the body off its gun arm; the pelvis takes this share of the
  /// chest's.
  static constexpr float LIE_UNDER_ROLL = 0.8f;
  static constexpr float LIE_UNDER_PELVIS = 0.5f;
  /// A prone aim whose barrel stays more than LIE_STUCK_OFF off the aim point for LIE_STUCK_T
  /// prepares the arm again instead of holding a hopeless pose.
  static constexpr float LIE_STUCK_OFF = 1.2f;
  static constexpr float LIE_STUCK_T = 1.0f;
  /// The trigger gate: a lying shot goes with the barrel within LIE_FIRE_TOL of the aim point,
  /// or anyway once the aim has been full for LIE_FIRE_T.
  static constexpr float LIE_FIRE_TOL = 0.35f;
  static constexpr float LIE_FIRE_T = 1.0f;
  /// The prone sweep of the gun hand round its shoulder: the circle's radius, how far ahead on
  /// it the hand is led (rad), and how far off the chest's back it stays.
  static constexpr float LIE_SWEEP_R = 0.5f;
  static constexpr float LIE_SWEEP_STEP = 1.0f;
  static constexpr float LIE_HAND_UP = 0.15f;
  /// The sweep goes on while the hand is not LIE_SWEEP_AHEAD ahead of the shoulder (toward the
  /// head), or while its angle round the shoulder is below LIE_SWEEP_DONE with the hand still
  /// farther out sideways than LIE_SWEEP_OUT.
  static constexpr float LIE_SWEEP_AHEAD = 0.1f;
  static constexpr float LIE_SWEEP_DONE = 0.45f;
  static constexpr float LIE_SWEEP_OUT = 0.4f;
  /// The hold's gun-turn and hand-pull multipliers during the sweep: the gun trails, the hand
  /// leads.
  static constexpr float LIE_SWEEP_TURN = 0.1f;
  static constexpr float LIE_SWEEP_PULL = 3.0f;
  /// Sitting up to fire: the turn toward the view (rad/s), the chest's pitch, and the chest
  /// orientation's gain, damping and clamp (per kg of body).
  static constexpr float SIT_AIM_TURN = 3.0f;
  static constexpr float SIT_AIM_PITCH = 0.0f;
  static constexpr float SIT_AIM_K = 5.0f;
  static constexpr float SIT_AIM_D = 0.15f;
  static constexpr float SIT_AIM_MAX = 3.0f;
  /// Joint targets of the gun arm lying on the front while it is brought out from under the
  /// body (authored for the right arm; the pose composer mirrors them for the left).
  struct ArmTarget {
    Tissue kind;
    glm::vec3 target;
  };
  static constexpr std::array<ArmTarget, 3> LIE_ARM_DOWN{{{Tissue::UPPERARM, {0.1f, 0.0f, 0.4f}},
                                                          {Tissue::FOREARM, {0.2f, 0.0f, 0.0f}},
                                                          {Tissue::HAND, {0.0f, 0.0f, 0.0f}}}};
  /// Rounds a driven body's gun holds, so that only the player's magazine counts.
  static constexpr int DRIVEN_ROUNDS = 999;

  PlayerBody();

  /// A body that runs as an ordinary ragdoll of the mind until a player takes it over.
  static std::unique_ptr<PlayerBody> as_zemro();

  /// The magnet brought a free world gun to a reaching hand.
  Signal<WeaponPickup*> picked_gun;

  // ---- set before entering the scene
  /// Shows the own view: the head is hidden from the own camera on entering (false for a LAN
  /// remote).
  bool own_view = true;

  // ---- the drive record, read every tick while driven
  /// A player (or a katana fighter's own mind) drives the body through the fields below; off, it
  /// is an ordinary ragdoll of the mind.
  bool driven = true;
  /// Walking input: x right, y back, length at most 1.
  glm::vec2 move{0.0f};
  bool sprint = false;
  bool crouch = false;
  float view_yaw = 0.0f;    ///< rad
  float view_pitch = 0.0f;  ///< rad
  /// The hands that reach for and hold what the eye looks at.
  struct Hands {
    bool l = false;
    bool r = false;
  };
  Hands want_hand;
  /// World points the hands are pulled to: right, then left (empty: none).
  std::vector<glm::vec3> melee_grip;
  /// While set and no walking is asked, the body steps back toward this spot (world; x and z
  /// count): what its own swing throws it off by, it takes back.
  std::optional<glm::vec3> hold_at;
  /// Aim while lying; raise the gun while lying.
  bool aim_down = false;
  bool raise_lying = false;
  /// The gun is lowered for a reload: it aims at nothing.
  bool lowered = false;
  /// Aim-down-sights weight 0..1.
  float ads = 0.0f;
  /// Rounds in the player's magazine, given to the gun when the body drops it.
  int gun_rounds = 0;

  /// Into (true) or out of the player's hands.
  virtual void take_over(bool on);
  /// The eye: the head part's transform applied to `EYE`.
  glm::vec3 eye_point() const;
  /// The eye behind the sight of a gun, in the gun's space.
  static glm::vec3 sight_eye(const WeaponRecord& w);
  /// A jump standing, a request to get up lying down: "" (nothing to report), or the reason why
  /// the body cannot get up.
  std::string jump();
  /// The forward direction of the view: turned by `view_pitch` about the right axis, then by
  /// `view_yaw` about +Y.
  glm::vec3 view_dir() const;
  /// Whether a player has the body: `driven` here; a katana fighter answers its possession.
  virtual bool in_players_hands() const { return driven; }
  /// "YOU (team)" for a team body in the player's hands, else the ragdoll's tag.
  void append_tag(std::string& out) const override;
  /// The head's look this tick (yaw against the chest, pitch; rad) while driven.
  glm::vec2 look_goal() const;

  // ---- the locomotion state, read
  /// s of the jump's air phase left; s to the next jump allowed.
  float air_time() const { return _air_t; }
  float jump_cooldown() const { return _jump_cd; }
  /// The lying side asked for, the roll under way (-1, 0, +1) and the s a get-up request waits.
  LieWish lie_want() const { return _lie_want; }
  int roll_sign() const { return _roll_sgn; }
  float up_asked() const { return _up_asked; }
  /// The free hands' forward bend at the waist (rad) and squat wish (0..1).
  float bend() const { return _bend; }
  float squat() const { return _squat; }
  /// rad between the lying body and the heading the raised gun wants (pi when not raised).
  float lie_off() const { return _lie_off; }

  // ---- aiming from the ground, read
  /// The trigger gate of a lying shot: the lying aim has been full for `LIE_FIRE_T`, or it is
  /// full and the barrel points within `LIE_FIRE_TOL` of the aim point.
  bool lying_aimed() const;
  /// The gun is raised on the ground: down, conscious, still, not sitting up, a gun in hand,
  /// "aim" or "fire" held within `RAISED_T`.
  bool gun_raised() const { return _gun_raised(); }
  /// The lying aim is on: raised, the body within `LIE_AIM_OFF` of the wanted heading and, on
  /// the front, the gun arm prepared.
  bool lying_aim_on() const;
  /// s the raise stays after the controls are let go; s it has lasted without a break.
  float raised_time() const { return _raised_t; }
  float raise_time() const { return _raise_t; }
  /// Lying on the front, the gun arm is out from under the body and free to sweep.
  bool prepped() const { return _prepped; }
  /// s the lying aim has been full; s the prone aim has been stuck far off its target.
  float up_time() const { return _up_t; }
  float lie_stuck_time() const { return _lie_stuck_t; }
  /// rad, the heading of the body sitting up to fire.
  float sit_yaw() const { return _sit_yaw; }
  /// The point the eye looks at while driven (none while `lowered`), or the aim ray's end.
  std::optional<glm::vec3> _gun_target() override;
  /// Every part of the body and its held gun: a list the body keeps, refilled on each call.
  const std::vector<const PhysicsBody*>& _own_rids() const;

  // ---- the hands, read
  /// One hand's hold: the point joint, the held body (a static body: the hand holds the
  /// world), the hold distance from the eye (m) and the hold point in the body's frame.
  struct HandHold {
    Handle<Joint6DOF> joint;
    Handle<PhysicsBody> body;
    float dist = 0.0f;
    glm::vec3 at{0.0f};
    bool on = false;
  };
  /// One hand's magnet pull: the pulled body and the pulled point in its frame.
  struct HandPull {
    Handle<RigidBody> body;
    glm::vec3 at{0.0f};
    bool on = false;
  };
  const HandHold& held_by_hand(Side side) const { return _held[side]; }
  const HandPull& pull(Side side) const { return _pull[side]; }
  /// Whether the hand of that side reached this tick.
  bool reaching(Side side) const { return _reaching[side]; }
  /// The held body of a hold, when it is a rigid body (props, guns, ragdoll parts).
  static RigidBody* held_rigid(const HandHold& h);
  /// The fore-end joint "J_fore" (none while the support hand is off the gun) and its side.
  Joint6DOF* fore_joint() const { return _fore_joint.get(); }
  std::optional<Side> fore_side() const { return _fore_side; }
  /// 0..1 weight of the torso lead, and the lead angle of a gun kind (rad, stock values).
  float lead_weight() const { return _lead_w; }
  static float lead_of(int kind);
  /// The sight hold's integrals: orientation (rotation vector, rad) and position (m).
  const glm::vec3& ads_turn() const { return _ads_turn; }
  const glm::vec3& ads_shift() const { return _ads_shift; }
  /// m below the arm's reach the lowest hand target lay this tick.
  float low_need() const { return _low_need; }

  /// Hides every visual under `root` from the own camera, remembering what it had in `kept`;
  /// visuals already in `kept` are left alone.
  static void hide_looks(Node* root, std::vector<HiddenLook>& kept);
  /// Gives every remembered visual that still exists back what it had, and empties `kept`.
  static void show_looks(std::vector<HiddenLook>& kept);
  /// Makes the own head visible to the own camera again.
  void show_head();
  /// Hides from the own eye each part but the head (hidden already) that holds the eye at `eye`
  /// or has a look nearer to it than `near_reach` (m: where the camera's near plane would cut
  /// the look open and show its inside), or than `DOWN_CLEARANCE` while the body is off its
  /// feet; shows again what it hid once the eye is clear. Called every frame with the camera as
  /// it is drawn, `fraction` of a tick on.
  void hide_parts_at_eye(const glm::vec3& eye, float near_reach, double fraction);
  /// The part is hidden from the own eye for being at it.
  bool part_at_eye(int part) const { return !_eye_looks[size_t(part)].empty(); }
  /// The own head is hidden from the own camera.
  bool head_hidden() const { return !_head_looks.empty(); }

 protected:
  void on_enter_tree() override;
  void tick(double dt) override;
  void _drive(float dt) override;
  void _gun_tick(float step) override;
  glm::vec3 _lead(const glm::vec3& tgt, float delta) override;
  glm::vec3 _lying_hold(const RigidBody* chest, const RigidBody* hand, const glm::vec3& goal) override;
  std::pair<glm::quat, glm::vec3> _sight_hold(const RigidBody* hand,
                                              const std::pair<glm::quat, glm::vec3>& hold) override;
  void _ungrasp() override;
  float _lead_shoulder() const override;
  bool _wants_up(bool waited) override;
  glm::vec2 _look_target() override;
  bool _hand_busy(int hand) const override;
  glm::vec3 _player_eye() const override;
  const GetupTune& _getup_set() const override;
  glm::vec3 _crawl_dir(const glm::vec3& spine) override;
  void _update_idle(float dt) override;
  glm::vec3 _arm_pose(int part, const glm::vec3& euler) override;
  float _bend_at_waist() const override;
  bool _airborne() const override;
  bool _down_by_hand(float dt, float height) override;
  bool _wants_sit_fire() override;
  void _sit_up(float delta) override;
  bool _aims_lying() override;
  bool _gun_behind(const RigidBody* chest) const override;

 private:
  void _hide_head();
  // The driven tick's steps around the ragdoll's own tick.
  void _count_down(float dt);
  void _after_tick(float dt);
  /// The jump's early end: the body came down again.
  bool _landed() const;
  /// The air phase's upright hold on the pelvis and the chest.
  void _keep_upright();
  void _upright_part(int part, float share, const glm::quat& goal);
  /// The control fields are numbers (a remote's record may carry anything).
  bool _controls_finite() const;
  /// `move` clamped to length 1 (zero when not a number).
  glm::vec2 _move_in() const;
  /// A view-frame vector (x right, y back) turned into the world by `view_yaw`.
  glm::vec3 _turned(const glm::vec2& v) const;
  // The lying controls.
  void _want_side_from_view();
  void _crawl_by_hand(float dt, float height);
  /// One tick of the roll toward `goal`; false when no roll is needed.
  bool _roll_toward(const glm::vec3& goal, float dt);
  void _lie_still(float dt, float height);
  // Aiming from the ground.
  bool _gun_raised() const;
  /// The ground aim's timers, before the ragdoll's own tick.
  void _ground_aim_clock(float dt);
  /// The gun arm lying on the front is prepared: out from under the body, or long enough tried.
  void _prepare_prone_arm();
  /// A prepared prone aim stuck far off its target starts its preparation again.
  void _watch_prone_stuck(float dt);
  /// Ends the raise (its timers, the preparation, the lying aim) when the gun is not raised.
  void _end_raise_unless_raised();
  /// Clears every timer of the ground aim.
  void _reset_ground_aim();
  /// The held gun, when the gun layer still holds it (not dropped, freed or going).
  const WeaponPickup* _held_gun() const;
  /// rad between the barrel and the line from the muzzle to the aim point; none without a gun
  /// or an aim point.
  std::optional<float> _barrel_error() const;
  /// The gun hand in the chest's orthonormalised frame (none without chest or hand).
  std::optional<glm::vec3> _gun_hand_in_chest() const;
  /// The prone rule of the arm pose: the gun arm's joint targets while it is brought out.
  bool _arm_down(int part, glm::vec3& e) const;
  /// Rolls the lying body about the chest's spine axis by `sign` (the arm under it comes free).
  void _roll_off_arm(const glm::vec3& spine_axis, float sign);
  /// The prone sweep's hand goal round the gun shoulder, or none once the sweep is done.
  std::optional<glm::vec3> _sweep_goal(const RigidBody* chest, const RigidBody* hand);
  /// The sitting body's chest turned toward the facing at pitch `SIT_AIM_PITCH`, by weight `k`.
  void _turn_sitting_chest(float k);
  /// Turns the lying body's spine toward the horizontal heading `want`.
  void _swivel(const glm::vec3& want);
  /// The walk back to `hold_at` (m/s, horizontal), zero within HOLD_SLACK or without a spot.
  glm::vec3 _hold_velocity() const;

 public:
  /// Moves every part (and the held gun) by the same offset, keeping the pose.
  void shift_by(const glm::vec3& offset);

 private:
  // The gun's upkeep and the sight hold.
  void _gun_upkeep(WeaponPickup& g);
  void _decay_sight(float dt);
  /// The weight support and roll control of the sight hold, on hand, gun and chest.
  void _support_sight(const RigidBody* hand, WeaponPickup& g, const glm::quat& view, float k);
  // The fore-end grip.
  void _fore_tick(float dt);
  bool _fore_wanted(Side support) const;
  void _fore_take_side(Side support);
  void _fore_remove();
  void _support_collide(Side side, bool on);
  // The free hands and the katana grip.
  void _hands_tick(float dt);
  void _katana_grip();
  /// The katana grip's two hands and forearms pass through each other (off) or meet (on).
  void _grip_collide(bool on);
  void _reach(Side side);
  bool _may_reach(Side side) const;
  /// The hand target of a side (world), limited to the arm's reach.
  glm::vec3 _hand_target(Side side);
  /// Arm joint targets toward a world point, for the pose composer.
  void _arm_toward(Side side, const glm::vec3& at);
  /// The hand pulled toward a point, the chest taking the pull back.
  void _pull_hand(Side side, const glm::vec3& at, float gain, float damping, float most);
  void _set_hand_pose(int part, const glm::vec3& e);
  void _bend_and_squat(bool any_reach, bool any_hold, float dt);
  // Pulling, holding and carrying.
  void _magnet(Side side);
  void _end_pull(Side side) { _pull[side] = HandPull{}; }
  bool _try_hold(Side side, const RagdollBody* only = nullptr);
  void _take_hold(Side side, PhysicsBody& body, const glm::vec3& at);
  bool _hold_ok(Side side) const;
  void _let_go(Side side);
  void _carry_held(Side side, const glm::vec3& target);
  /// The first thing a ray from the eye along the view meets within `reach` on `GRAB_MASK`, the
  /// body's own parts left out: whether it met one, and where (`hit`); or only the thing met.
  bool _view_ray(float reach, RayHit& hit) const;
  PhysicsBody* _looked_at(float reach) const;
  /// The point the eye looks at (none while `lowered`), or the aim ray's end.
  std::optional<glm::vec3> _look_point() const;
  /// The eye's frame: at the eye, turned by the view's yaw and pitch.
  Transform3D _eye_frame() const;
  /// The first thing a ray from the eye along the view meets within `reach`, against `mask`.
  std::optional<glm::vec3> _eye_ray(float reach, uint32_t mask, PhysicsBody** met = nullptr) const;

  std::vector<HiddenLook> _head_looks;
  /// Per part, its looks hidden for being at the eye.
  std::array<std::vector<HiddenLook>, PART_COUNT> _eye_looks;
  float _air_t = 0.0f;    ///< s
  float _jump_cd = 0.0f;  ///< s
  LieWish _lie_want = LieWish::NONE;
  int _roll_sgn = 0;
  float _up_asked = 0.0f;  ///< s
  float _bend = 0.0f;      ///< rad
  float _squat = 0.0f;
  float _lie_off = kPi;    ///< rad
  float _raised_t = 0.0f;  ///< s
  float _raise_t = 0.0f;   ///< s
  bool _prepped = false;
  float _lie_stuck_t = 0.0f;  ///< s
  float _up_t = 0.0f;         ///< s
  float _sit_yaw = 0.0f;      ///< rad
  BySide<HandHold> _held;
  BySide<HandPull> _pull;
  BySide<bool> _reaching;
  /// The gun last reported through `picked_gun` by a side's magnet: not pulled again while
  /// the side keeps reaching, so a gun nobody takes is not reported every tick.
  BySide<Handle<WeaponPickup>> _reported;
  bool _gripping = false;
  float _low_need = 0.0f;      ///< m
  glm::vec3 _ads_turn{0.0f};   ///< rad, rotation vector
  glm::vec3 _ads_shift{0.0f};  ///< m
  Handle<Joint6DOF> _fore_joint;
  std::optional<Side> _fore_side;
  glm::vec3 _fore_at{0.0f};  ///< the fore-end anchor in the gun's frame
  float _lead_w = 0.0f;
  /// This tick's arm targets of the reaching and gripping hands (part, angles).
  std::vector<std::pair<int, glm::vec3>> _hand_pose;
  /// The lead angle per gun kind, worked out on first use and kept for the run.
  static std::map<int, float> _lead_cache;
  mutable std::vector<const PhysicsBody*> _exclude;
  // What `_own_rids` last returned, kept to reuse its storage.
  mutable std::vector<const PhysicsBody*> _own_list;
};
