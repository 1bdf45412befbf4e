#pragma once
#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>
#include <optional>

#include "game/body/by_side.h"
#include "game/body/side.h"

class Stepping;

/// The standing controller's own state: the limp read from the legs, the hips' and chest's yaw
/// against the feet's stance, where the legs put the feet on a slope, the running gait and the
/// pause after a player's check. The body's balance update measures the pelvis and hands the
/// parts their forces and torques; this object works out what lasts between ticks and the numbers
/// those forces are tuned by. The pose composer, the stepping and the wound clutch read it.
class Balance {
 public:
  /// How the balance holds a standing body (m, s, rad, 1/s, 1/s^2, N).
  struct Tuning {
    float leg_reach;  ///< m from the pelvis to the feet of a standing body
    float acc_cap;    ///< rad/s^2 an attitude spring may ask: a far-off goal is not snapped to
    /// A leg must be `clearly_worse` than the other to limp; the weight shifts at `on_bad_rate` 1/s.
    float clearly_worse, on_bad_rate;
    /// A body below the still speed must not drift (above `drift_v` m/s) off a ledge `look_ahead`
    /// m ahead; it is braked by `brake` 1/s of that drift.
    float drift_v, look_ahead, brake;
    /// A lead of the shoulder never twists the torso past `twist_max` rad; feet closer than the
    /// root of `square_gap2` m give no stance, and the facing's right stands in.
    float twist_max, square_gap2;
    /// The hips pitch into a downhill slope and roll with the ground (per unit of the normal's lean).
    float slope_pitch, slope_roll;
    /// A limping body drops its hips toward the bad leg (rad), more with the weight on it.
    float limp_roll, limp_roll_on_leg;
    /// A rising body starts bent forward and straightens as the get-up ends (s of the get-up).
    float getup_lean, getup_straight_from, getup_straight_by;
    /// The body leans back into a shove's wind-up and throws its weight forward into the push.
    float wind_lean, push_lean;
    /// The attitude springs (1/s; torque per kg of the body); the pelvis takes `pelvis_lean` of
    /// the lean, the chest the rest.
    float pelvis_w, pelvis_k, chest_w, chest_k, pelvis_lean;
    /// A flinch or a crouch lowers the pelvis by up to `duck` m (a crouch counts `crouch_share`);
    /// a rising body reaches standing height `getup_rise_by` s into its get-up.
    float duck, crouch_share, getup_rise_by;
    /// The hold over the feet: gains (1/s^2 of the offset, 1/s of the velocity miss), a
    /// staggering body's looser ones, the velocity gain growing above `fast_from` m/s; it moves
    /// `mass_share` of the body's mass and is capped at `cap_g` m/s^2.
    float centre_k, stagger_centre_k, vel_k, fast_vel_k, stagger_vel_k, fast_from, mass_share, cap_g;
    /// Bodies closer than `crowd_reach` m (and farther than `crowd_min_d`) push apart with
    /// `crowd_push` N per metre inside it.
    float crowd_min_d, crowd_reach, crowd_push;
    /// The player's capsule pushes within `player_reach` m (`player_push` N per metre inside it).
    float player_min_d, player_reach, player_push;
    /// A sprint into the body within `check_d` m at more than `check_v` m/s, aimed at it
    /// (`check_aim` of the cosine), checks it at most every `check_cooldown` s; above `stagger_v`
    /// m/s it staggers a standing body. The check's impulses per m/s of the player and kg.
    float check_d, check_v, check_aim, check_cooldown, stagger_v, pelvis_impulse, chest_impulse;
  };
  static constexpr Tuning TUNING{
      .leg_reach = 0.9f,
      .acc_cap = 300.0f,
      .clearly_worse = 0.05f,
      .on_bad_rate = 14.0f,
      .drift_v = 0.05f,
      .look_ahead = 0.45f,
      .brake = 6.0f,
      .twist_max = 0.95f,
      .square_gap2 = 0.001f,
      .slope_pitch = 0.4f,
      .slope_roll = 0.35f,
      .limp_roll = 0.06f,
      .limp_roll_on_leg = 0.1f,
      .getup_lean = 0.35f,
      .getup_straight_from = 0.2f,
      .getup_straight_by = 0.9f,
      .wind_lean = 0.12f,
      .push_lean = 0.32f,
      .pelvis_w = 9.0f,
      .pelvis_k = 0.09f,
      .chest_w = 8.0f,
      .chest_k = 0.05f,
      .pelvis_lean = 0.5f,
      .duck = 0.3f,
      .crouch_share = 0.85f,
      .getup_rise_by = 0.9f,
      .centre_k = 10.0f,
      .stagger_centre_k = 2.5f,
      .vel_k = 4.0f,
      .fast_vel_k = 7.0f,
      .stagger_vel_k = 1.5f,
      .fast_from = 1.0f,
      .mass_share = 0.45f,
      .cap_g = 9.0f,
      .crowd_min_d = 0.05f,
      .crowd_reach = 1.15f,
      .crowd_push = 110.0f,
      .player_min_d = 0.05f,
      .player_reach = 1.25f,
      .player_push = 140.0f,
      .check_d = 0.85f,
      .check_v = 2.5f,
      .check_aim = 0.35f,
      .check_cooldown = 0.8f,
      .stagger_v = 4.5f,
      .pelvis_impulse = 0.12f,
      .chest_impulse = 0.08f,
  };

  /// What the steps of one balance update share.
  struct Frame {
    float b = 0.0f;                    ///< authority
    glm::vec3 p{0.0f};                 ///< pelvis position
    glm::vec3 vh{0.0f};                ///< horizontal pelvis velocity
    float speed = 0.0f;                ///< wanted speed after steering
    glm::vec3 fwd{0.0f}, right{0.0f};  ///< of the facing, after steering
    float hip_yaw = 0.0f, chest_yaw = 0.0f;
    glm::quat hip_base{1, 0, 0, 0};  ///< the hips' goal before lean and roll
    float roll = 0.0f, lean = 0.0f;  ///< rad
  };
  /// What the stance and turn read of the body: the facing (rad), the shoulder's lead, and the
  /// turn limits (below `turn_v` m/s the hips lead the feet by up to `hip_lead` rad).
  struct StanceAsk {
    float facing = 0.0f, lead = 0.0f, turn_v = 0.0f, hip_lead = 0.0f;
  };

  /// The leg that limps, none for an even gait.
  std::optional<Side> limp_side() const { return _limp_side; }
  /// The bad leg's harm (1 - its health), the limp amount 0..1, and how much the weight rests on
  /// the bad leg now 0..1.
  float limp_weight() const { return _limp_w; }
  float limp_amount() const { return _limp_amt; }
  float on_bad_leg() const { return _on_bad_leg; }
  /// Whether the body runs (a running gait: the feet stride, the pelvis may lead them).
  bool running() const { return _running; }
  /// The torso twist allowed beyond the hips' lead, and the twist now (rad).
  float twist_max() const { return _twist_max; }
  float twist() const { return _twist; }
  /// Yaw the hips are held at this tick; the facing minus the stance's yaw (rad).
  float hip_yaw() const { return _hip_yaw; }
  float hip_turn() const { return _hip_turn; }
  /// Where the legs put the feet relative to the pelvis on a slope (horizontal, m; 0 on the flat).
  const glm::vec3& slope_stance() const { return _slope_stance; }
  /// Whether a player's sprint may check the body now (the last check's pause is over).
  bool may_be_checked() const { return _bump_cooldown <= 0.0f; }
  /// The hips' roll toward a limping leg (rad, signed by the bad leg's side; 0 without a limp).
  float limp_roll() const;

  /// Reads the limp from the legs' health (0..1 each) and the feet's steps; `limp_full` is the
  /// harm at which the limp is complete.
  void read_limp(const BySide<float>& leg_hp, const Stepping& steps, float limp_full, float dt);
  /// The hips' and chest's yaw against the feet's stance, and the torso's twist.
  void stance_and_turn(Frame& f, const Stepping& steps, const StanceAsk& ask);
  /// The feet stand downhill of the pelvis along the hips' down axis.
  void lean_stance(const glm::quat& hip_base);
  /// The gait the balance settles on this tick; a body out of the standing state stops running.
  void set_running(bool on) { _running = on; }
  /// A player's sprint checked the body: no other check before the pause is over.
  void start_check_pause() { _bump_cooldown = TUNING.check_cooldown; }
  /// Counts the check's pause down by `dt` s.
  void run_clock(float dt);

 private:
  bool _running = false;
  std::optional<Side> _limp_side;
  float _limp_w = 0.0f, _limp_amt = 0.0f, _on_bad_leg = 0.0f;
  float _twist_max = 0.0f, _twist = 0.0f;
  float _bump_cooldown = 0.0f;
  float _hip_yaw = 0.0f;
  float _hip_turn = 0.0f;
  glm::vec3 _slope_stance{0.0f};

  friend class RagdollInspector;
};
