#pragma once
#include <glm/glm.hpp>
#include <optional>

#include "game/body/by_side.h"
#include "game/body/foot_step.h"
#include "game/body/side.h"

/// The feet's procedural steps: where each foot is held and the step it takes, whether the body
/// turns on the spot and which foot took the last turning step. The body's stepping update
/// measures the pelvis, asks for the ground under a step and pulls the feet with forces; this
/// object plans the steps, moves the held points along them and keeps what lasts between ticks.
/// The balance, the pose composer and the get-up read it.
class Stepping {
 public:
  /// How the feet step (m, s, m/s).
  struct Tuning {
    float half_gap;        ///< m from the body's midline to a foot's home
    float step_lift;       ///< m a walking step lifts the foot
    float turn_lift;       ///< m a turning step lifts it
    float limp_lift;       ///< m the bad leg of a full limp lifts it: it shuffles
    float at_standing;     ///< m a standing foot may lie from its home before it steps
    float at_moving;       ///< m a staggering or walking foot may lie from its home
    float wants_to_move;   ///< m/s of wanted speed from which a body steps at `at_moving`
    float stagger_lead_t;  ///< s a staggering body's feet look ahead
    float settled_v;       ///< m/s of drift below which a body may turn on the spot
    float crouched;        ///< crouch weight above which a still body keeps its feet
    float crouch_drift_v;  ///< m/s of drift below which a crouching body keeps them
    /// m ahead of the hips a full crouch's bent legs set the feet: planned under the pelvis they
    /// would push it back off its way, and a crouched body could hardly walk forward.
    float crouch_reach;
    float run_along_from;  ///< a running foot is already this far on its way at touch-off
    /// s of the pelvis's drift a step's end leads by, walking and staggering.
    float walk_drift_t, stagger_drift_t;
    /// s a step lasts: walking, staggering, turning; a limper's bad and good leg once the limp
    /// passes `limp_from` (it hurries the good leg and drags the bad one).
    float walk_dur, stagger_dur, turn_dur;
    float limp_from, limp_bad_dur, limp_good_dur;
    float min_way;  ///< m below which a step is not checked for a drop
    /// The share of the feet's horizontal pull the pelvis takes back: standing, more per m/s above
    /// `give_back_walk`, and more per m/s it is pushed past its wanted speed.
    float give_back, give_back_per_v, give_back_walk, give_back_pushed;
    /// The pull of a foot: a spring toward the held point `sole` m above it (1/s^2, 1/s) per kg
    /// of a `leg_mass` kg leg, a hurt leg keeping at least `hurt_min` of it, capped at `force` N.
    float sole, pull_k, pull_d, leg_mass, hurt_min, force;
  };
  static constexpr Tuning TUNING{
      .half_gap = 0.11f,
      .step_lift = 0.12f,
      .turn_lift = 0.06f,
      .limp_lift = 0.05f,
      .at_standing = 0.15f,
      .at_moving = 0.07f,
      .wants_to_move = 0.1f,
      .stagger_lead_t = 0.42f,
      .settled_v = 0.45f,
      .crouched = 0.15f,
      .crouch_drift_v = 0.6f,
      .crouch_reach = 0.1f,
      .run_along_from = -0.2f,
      .walk_drift_t = 0.12f,
      .stagger_drift_t = 0.2f,
      .walk_dur = 0.24f,
      .stagger_dur = 0.17f,
      .turn_dur = 0.18f,
      .limp_from = 0.15f,
      .limp_bad_dur = 0.34f,
      .limp_good_dur = 0.17f,
      .min_way = 0.05f,
      .give_back = 0.4f,
      .give_back_per_v = 0.55f,
      .give_back_walk = 0.9f,
      .give_back_pushed = 2.0f,
      .sole = 0.03f,
      .pull_k = 260.0f,
      .pull_d = 26.0f,
      .leg_mass = 5.0f,
      .hurt_min = 0.2f,
      .force = 450.0f,
  };

  /// What the steps of one stepping update share: the pelvis and the walk as measured, then the
  /// plan.
  struct Frame {
    glm::vec3 p{0.0f};   ///< pelvis position
    glm::vec3 vh{0.0f};  ///< horizontal pelvis velocity
    glm::vec3 r{0.0f};   ///< the facing's right axis
    bool staggering = false;
    float speed = 0.0f, vh_len = 0.0f;  ///< wanted and actual horizontal speed (m/s)
    float crouch_w = 0.0f;              ///< the crouch weight 0..1
    glm::vec3 pred{0.0f};               ///< where the pelvis will soon be over the feet
    std::optional<Side> pick;           ///< the foot to step
    bool turn_step = false;
    bool none_stepping = false;
  };
  /// What a turn on the spot reads of the body: the facing's lead over the stance (rad), the
  /// torso twist allowed beyond the hips, the crouch weight, and the body's turn limits.
  struct TurnAsk {
    float hip_turn = 0.0f, twist_max = 0.0f, crouch_w = 0.0f;
    float turn_v = 0.0f, still_v = 0.0f, turn_step = 0.0f, turn_square = 0.0f;
  };
  /// The kind of a step, for its lift and its timing.
  enum class Kind { WALK, RUN, TURN };

  const BySide<FootStep>& feet() const { return _feet; }
  const FootStep& foot(Side side) const { return _feet[side]; }
  /// Whether either foot is in a step.
  bool stepping() const { return _feet.r.stepping || _feet.l.stepping; }
  /// Whether the body turns on the spot.
  bool turning() const { return _turning; }
  /// The home of a foot about the predicted pelvis, along an axis.
  glm::vec3 home(const Frame& f, Side side, const glm::vec3& axis) const {
    return f.pred + axis * (side_sign(side) * TUNING.half_gap);
  }

  /// Both feet stand where they are, no step begun (after the build).
  void stand_at(Side side, const glm::vec3& at) {
    _feet[side] = FootStep{};
    _feet[side].target = _feet[side].from = _feet[side].to = at;
  }
  /// A foot ends its step and is held at a point (its step's timing kept).
  void plant(Side side, const glm::vec3& at);
  /// Moves the feet with the body (the whole body was carried by `offset`).
  void carry(const glm::vec3& offset);
  /// A foot starts a step from where it is held to `to`, lasting `dur` s.
  void take(Side side, const glm::vec3& to, float dur, Kind kind);
  /// Predicts where the pelvis will be over the feet (`lead_t` s ahead at the wanted velocity
  /// `v_des`, shifted by the slope's stance) and picks the foot that lies farthest from its home.
  void pick(Frame& f, const glm::vec3& v_des, const glm::vec3& slope_stance, float lead_t) const;
  /// Turning on the spot: a slow body whose facing leads its stance too far steps the feet in
  /// turn; a still crouching body keeps them.
  void pick_turn(Frame& f, const TurnAsk& ask);
  /// Moves a stepping foot's held point along its step; `walk_lift` is a walking step's lift (m),
  /// `run_lift` a running stride's.
  void advance(Side side, float dt, float walk_lift, float run_lift);

 private:
  BySide<FootStep> _feet;
  bool _turning = false;
  std::optional<Side> _turn_step_side;  ///< the foot of the last turning step (they alternate)
};
