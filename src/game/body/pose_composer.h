#pragma once
#include <array>
#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>

#include "game/body/by_side.h"
#include "game/body/get_up.h"

class Balance;
class Stepping;

/// The pose composer's own state and numbers: the frame every part's layers read in one
/// composition (the trunk's speed lean, the tremor, the breath, the limp's lurch, the ready arms,
/// the shove, the gait's swing, the get-up motion, the writhe and the slope under the feet),
/// settled once per composition from what the body reports. The body's layers stack the angles
/// part by part on top of it; the shove's timing, which the balance shares, is worked out here.
class PoseComposer {
 public:
  /// How the composer times and weighs what every part shares (rad, 1/s, m/s).
  struct Tuning {
    /// Decay and blend rates (1/s) of the weights the layers read: the cover flinch, the drag,
    /// the hit flinch, the head's look and the lean out of cover.
    float flinch_decay, drag_rate, hit_flinch_decay, look_rate, lean_rate;
    float flinch_full;  ///< the flinch at which the cover flinch is complete
    float free_w;       ///< below this weight a body counts as unhurried and hands free
    /// The trunk pitches into the speed (full at `lean_full_v` m/s) and banks against sideways
    /// motion (rad per m/s, capped).
    float lean_pitch, lean_full_v, lean_bank_k, lean_bank_max;
    /// The lean out of cover: the belly's, chest's and head's roll (rad) at full weight.
    float lean_abdomen, lean_chest, lean_head;
    /// Shock shakes the arms hardest; an alarmed coward and a frightened body tremble too.
    float shock_from, shock_tremor, shock_tremor_max;
    float coward_alert, coward_tremor, coward_tremor_max;
    float fear_from, fear_tremor;
    /// The breath quickens from `breath_calm` to `breath_alarmed` rad/s of the clock as the
    /// alert nears `breath_alert`.
    float breath_calm, breath_alarmed, breath_alert;
    /// A limp shows above `limp_from`; its lurch (rad at a full limp) grows from `lurch_off_leg`
    /// to full as the weight comes onto the bad leg.
    float limp_from, limp_lurch, lurch_off_leg, lurch_on_leg;
    /// The arms come ready above an alert of `alert_from`, fully `alert_span` above it.
    float alert_from, alert_span;
    /// A runner's arms held back and their swing (rad).
    float run_arm_back, run_arm_swing;
    /// Writhing amplitude (rad) of a body lying on its back or front, and on a side.
    float writhe, writhe_side;
    /// The shove's stages by progress (0..1): the wind-up ends at `shove_wind_end`, the push
    /// lasts `shove_push_len` and ends at `shove_push_end`, the recovery takes the last
    /// `shove_recover_len`.
    float shove_wind_end, shove_push_len, shove_push_end, shove_recover_len;
    /// The six shove values (trunk lean, trunk twist, upper-arm x, upper-arm z, forearm x, hand x)
    /// at the end of the wind-up and at the end of the push.
    std::array<float, 6> shove_wind, shove_push;
  };
  static constexpr Tuning TUNING{
      .flinch_decay = 0.9f,
      .drag_rate = 2.5f,
      .hit_flinch_decay = 4.5f,
      .look_rate = 5.0f,
      .lean_rate = 3.0f,
      .flinch_full = 0.5f,
      .free_w = 0.1f,
      .lean_pitch = 0.07f,
      .lean_full_v = 2.5f,
      .lean_bank_k = 0.045f,
      .lean_bank_max = 0.06f,
      .lean_abdomen = 0.38f,
      .lean_chest = 0.32f,
      .lean_head = 0.2f,
      .shock_from = 0.1f,
      .shock_tremor = 0.06f,
      .shock_tremor_max = 0.06f,
      .coward_alert = 2.5f,
      .coward_tremor = 0.008f,
      .coward_tremor_max = 0.04f,
      .fear_from = 0.4f,
      .fear_tremor = 0.07f,
      .breath_calm = 1.9f,
      .breath_alarmed = 4.2f,
      .breath_alert = 10.0f,
      .limp_from = 0.05f,
      .limp_lurch = 0.26f,
      .lurch_off_leg = 0.35f,
      .lurch_on_leg = 0.65f,
      .alert_from = 0.5f,
      .alert_span = 3.5f,
      .run_arm_back = 0.45f,
      .run_arm_swing = 0.75f,
      .writhe = 0.12f,
      .writhe_side = 0.35f,
      .shove_wind_end = 0.35f,
      .shove_push_len = 0.25f,
      .shove_push_end = 0.6f,
      .shove_recover_len = 0.4f,
      .shove_wind = {-0.15f, 0.3f, -0.35f, 0.22f, 1.35f, -0.3f},
      .shove_push = {0.3f, -0.25f, 1.55f, 0.08f, 0.25f, -0.45f},
  };

  /// The get-up phases whose arms and legs the composer replaces outright.
  enum class GetupMotion { NONE, LUNGE, RISE, ROLL };
  /// What every part's layers share in one composition.
  struct Frame {
    float lean_pitch = 0.0f, lean_bank = 0.0f;  ///< speed lean of the trunk (rad)
    float tremor = 0.0f;                        ///< amplitude of the arms' shake (rad)
    bool breathing = false;
    float breath = 0.0f;  ///< the breath's phase, -1..1
    bool limp = false;
    float lurch = 0.0f;  ///< the limp's sideways lurch (rad, signed by the bad leg's side)
    bool alert_arms = false;
    float alert_w = 0.0f;  ///< weight of the ready arms
    bool shoving = false;
    std::array<float, 6> shove{};  ///< the shove values now (see `shove_curve`)
    bool gait = false;
    BySide<float> swing;        ///< each leg's step swing, sin(pi * step phase), 0 when planted
    float pelvic_twist = 0.0f;  ///< the swing of the leg that steps, signed by its side
    // Read by every part, so settled once per composition.
    bool upright = false;
    GetupMotion getup = GetupMotion::NONE;
    float writhe_a = TUNING.writhe;  ///< writhing amplitude
    BySide<bool> shove_arm;          ///< the arms that shove
    glm::vec2 foot_slope{0.0f};      ///< the slope's normal along the facing and to its right
  };
  /// What the body reports for one composition.
  struct Ask {
    bool walking = false;   ///< standing or staggering
    bool upright = false;   ///< standing, staggering or rising
    bool standing = false;  ///< standing
    glm::vec3 v_des{0.0f};  ///< the wanted walk (m/s)
    glm::vec3 chest_right{0.0f};
    float shock = 0.0f, alert = 0.0f, fear = 0.0f;
    bool coward = false;
    float hands_w = 0.0f, flinch_w = 0.0f;  ///< the hands-up and cover-flinch weights
    float clock = 0.0f;                     ///< the body's oscillation clock (s)
    float still_v = 0.0f;                   ///< m/s below which the body counts as still
    bool shoving = false;
    float shove_progress = 0.0f;              ///< 0..1 through the running shove
    bool shoulder_shove = false;              ///< a shoulder barge, which twists the trunk
    BySide<bool> shove_arm;                   ///< the arms that shove
    GetUp::Phase getup = GetUp::Phase::NONE;  ///< the get-up's phase while rising
    bool lies_on_side = false;
    float facing = 0.0f;  ///< yaw (rad)
    glm::vec3 slope_normal{0, 1, 0};
  };
  /// Where a shove is: its stage and the eased progress w (0..1) through that stage.
  struct ShoveStage {
    enum Stage { WIND_UP, PUSH, RECOVER } stage;
    float w;
  };

  /// The frame of the composition now running (or last run).
  const Frame& frame() const { return _frame; }
  /// Settles the frame for one composition.
  void prepare(const Ask& ask, const Balance& balance, const Stepping& steps);

  /// The stage of a shove at progress sp (0..1); the composer and the balance both time by it.
  static ShoveStage shove_stage(float sp);
  /// The six shove values at progress sp (0..1): trunk lean, trunk twist, upper-arm x,
  /// upper-arm z, forearm x, hand x (the twist only counts in a shoulder barge).
  static std::array<float, 6> shove_curve(float sp);
  /// The target rotation of angles e: Ry(y) * Rx(x) * Rz(z), after mirroring a left part.
  static glm::quat pose_quat(const glm::vec3& e, bool left);

 private:
  Frame _frame;
};
