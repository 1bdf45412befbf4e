#pragma once
#include <array>
#include <memory>

#include "game/ai/ragdoll_tactics.h"

/// First aid: a calm, unhurt ragdoll goes to a friend it saw fall or get hurt, drags it by the
/// shoulders to cover when it lies in the open toward a known threat, then kneels beside it and
/// presses both hands on its worst bleeding wound (which slows that wound), or checks on a dead
/// friend. Everything is done with the bodies: the helper walks, crouches and kneels through the
/// body's get-up machine, and moves its hands and the casualty by forces.
///
/// Distances are horizontal unless said otherwise; the casualty is the ragdoll in `_aid`.
class RagdollAid : public RagdollTactics {
 public:
  // Distances in metres, times in seconds.
  /// The farthest a casualty may be (straight); its path may be AID_PATH_K times that.
  static constexpr float AID_RANGE = 16.0f;
  static constexpr float AID_PATH_K = 1.5f;
  /// Quiet time (s since the last shot heard) and the most fear at which aid starts, by
  /// personality (COWARD, AGGRESSIVE, CURIOUS).
  static constexpr std::array<float, 3> AID_QUIET = {10.0f, 2.0f, 4.0f};
  static constexpr std::array<float, 3> AID_FEAR = {0.3f, 0.9f, 0.65f};
  /// No aid while aimed at beyond this, hit within AID_HURT, or with blood under AID_BLOOD of
  /// the full store.
  static constexpr float AID_AIMED = 0.05f, AID_HURT = 4.0f, AID_BLOOD = 0.8f;
  /// A dead friend is checked only by a helper this calm, this long after a shot, and while it
  /// has been dead no longer than DEAD_LIMIT; its distance counts DEAD_EXTRA more, so a living
  /// casualty up to that much farther is still preferred.
  static constexpr float DEAD_FEAR = 0.5f, DEAD_QUIET = 8.0f, DEAD_LIMIT = 90.0f, DEAD_EXTRA = 6.0f;
  /// A conscious casualty on fit legs bleeding under LEAVE_BLEED ml/s needs no help; a checked
  /// one is taken again from RECHECK_BLEED ml/s.
  static constexpr float LEAVE_BLEED = 1.0f, RECHECK_BLEED = 1.5f;
  /// A helper that is not aggressive and more afraid than this leaves an exposed casualty.
  static constexpr float EXPOSED_FEAR = 0.45f;
  /// Breaking off: hit within BREAK_HIT, aimed at beyond BREAK_AIMED, or a shot heard within
  /// BREAK_SHOT while more afraid than BREAK_FEAR (BREAK_FEAR_AGGRESSIVE).
  static constexpr float BREAK_HIT = 0.5f, BREAK_AIMED = 0.8f, BREAK_SHOT = 0.05f;
  static constexpr float BREAK_FEAR = 0.8f, BREAK_FEAR_AGGRESSIVE = 0.95f;

  // The walk to the casualty.
  static constexpr float GO_LIMIT = 15.0f;  ///< s before the walk gives up
  /// By the shoulders: the casualty's chest this near; slow: the pelvis under SLOW_SPEED m/s;
  /// the wound near: the press point this near.
  static constexpr float BY_SHOULDERS = 1.1f, SLOW_SPEED = 0.6f, WOUND_NEAR = 0.7f;
  /// At the spot: within AT_SPOT; close and stuck: within CLOSE_SPOT and stuck for STUCK_T s,
  /// or without a goal after GOAL_GRACE s.
  static constexpr float AT_SPOT = 0.35f, CLOSE_SPOT = 0.6f, STUCK_T = 1.0f, GOAL_GRACE = 0.5f;
  /// The cover spot a casualty is dragged to: the search limit, the least distance worth a drag,
  /// and how far past it the helper walks (it walks backwards, the casualty in front).
  static constexpr float DRAG_COVER = 9.0f, DRAG_MIN = 1.0f, DRAG_PAST = 1.0f;
  /// Re-planning: every REPLAN s, or when the spot moved REPLAN_MOVE.
  static constexpr float REPLAN = 0.4f, REPLAN_MOVE = 0.3f;
  /// Paces (m/s): hurried (afraid beyond HURRY_FEAR, or the casualty bleeding beyond
  /// HURRY_BLEED ml/s), walking, and the last APPROACH m; the stop radius.
  static constexpr float HURRY_SPEED = 2.0f, WALK_SPEED = 1.3f, NEAR_SPEED = 0.9f;
  static constexpr float HURRY_FEAR = 0.3f, HURRY_BLEED = 8.0f, APPROACH = 1.5f, AID_STOP = 0.2f;
  /// The kneeling spot's distance from the press point.
  static constexpr float KNEEL_DIST = 0.45f;

  // The drag.
  static constexpr float TURN_RATE = 3.0f;  ///< share of the facing's gap closed per second
  static constexpr float TURN_MIN = 0.05f;  ///< m: nearer than this gives no heading
  static constexpr float DRAG_CROUCH = 0.85f, DRAG_CROUCH_RATE = 2.0f;
  static constexpr float DRAG_SPEED = 1.0f, DRAG_STOP = 0.2f;
  /// The drag ends with the chest within DRAG_ARRIVE of the spot, after DRAG_LIMIT s, after the
  /// casualty has been hidden DRAG_HIDDEN s, or with the grip lost beyond DRAG_GRIP.
  static constexpr float DRAG_ARRIVE = 0.4f, DRAG_LIMIT = 18.0f, DRAG_HIDDEN = 2.0f, DRAG_GRIP = 1.6f;
  /// The kneeling side after a drag: the point this far across the spine, and the cost of a
  /// side the arena blocks, tested this high.
  static constexpr float SIDE_REACH = 1.1f, SIDE_BLOCKED = 100.0f, SIDE_RAY_H = 0.3f;
  /// The pull on the casualty: its grip up the chest, the point it is pulled to (ahead of the
  /// pelvis, above the ground), the springs and dampers (N/m, N s/m) and the caps (N); the
  /// pelvis gets a share of the horizontal pull.
  static constexpr float GRIP_UP = 0.13f, PULL_AHEAD = 0.45f, PULL_H = 0.6f;
  static constexpr float PULL_K = 1600.0f, PULL_D = 160.0f, PULL_MAX = 1100.0f;
  static constexpr float LIFT_K = 2500.0f, LIFT_D = 150.0f, LIFT_MAX = 750.0f;
  static constexpr float PELVIS_SHARE = 0.35f;
  /// The casualty's shoulders in its chest's frame (right side; the left mirrors it), and the
  /// helper's own.
  static constexpr glm::vec3 CASUALTY_SHOULDER{0.15f, 0.12f, 0.0f};

  // The kneel.
  /// The head glances at the wound for GLANCE_ON s of every GLANCE_CYCLE s, GLANCE_T at a time.
  static constexpr float GLANCE_ON = 3.0f, GLANCE_CYCLE = 4.0f, GLANCE_T = 0.2f;
  /// A hand within REACH_OK of the press point reaches it; REACH_FAIL s without, and the helper
  /// stands to approach again, at most MAX_RETRIES times an aid.
  static constexpr float REACH_OK = 0.22f, REACH_FAIL = 2.5f;
  static constexpr int MAX_RETRIES = 2;
  /// s of kneeling by a dead friend before the helper is sure, and the fright it takes.
  static constexpr float DEAD_CHECK = 3.2f, DEAD_FRIGHT = 0.2f;
  /// A living casualty is left after KNEEL_LIMIT s, or bleeding under DONE_BLEED ml/s after
  /// DONE_AFTER s.
  static constexpr float KNEEL_LIMIT = 30.0f, DONE_BLEED = 0.8f, DONE_AFTER = 6.0f;
  /// The hands: a hand this near a wound's press point presses it (and gets bloody); the minimum
  /// upper-arm strength cap of a working arm.
  static constexpr float PRESS_REACH = 0.16f, HAND_ARM_CAP = 0.5f;
  /// The two hands lie side by side on the wound: up a little, apart by twice HAND_APART.
  static constexpr float HAND_UP = 0.04f, HAND_APART = 0.035f;
  /// No wound: the right hand shakes the chest (up, the swing's rate and reach, eased out
  /// between SHAKE_FADE s), the left rests on the head (up, back).
  static constexpr float SHAKE_UP = 0.12f, SHAKE_RATE = 8.0f, SHAKE_REACH = 0.05f;
  static constexpr float SHAKE_FADE[2] = {1.5f, 2.5f};
  static constexpr float HEAD_UP = 0.08f, HEAD_BACK = 0.06f;
  /// The arm force: spring (1/s^2), damper (1/s), mass factor and cap (N).
  static constexpr float ARM_K = 110.0f, ARM_D = 16.0f, ARM_MASS = 2.0f, ARM_MAX = 250.0f;
  /// A wound whose normal points this far down lies underneath: it is pressed from above, at the
  /// part's height plus its contact radius (PART_R_DEFAULT without one).
  static constexpr float UNDERSIDE = -0.2f, PART_R_DEFAULT = 0.08f;

  // Rising and the end.
  /// The two turns tried as the helper rises (rad either way), judged at a point this far ahead.
  static constexpr float RISE_TURN = 1.9f, RISE_AHEAD = 0.45f;
  /// The step back from a dead friend: distance, pace, stop radius.
  static constexpr float STEP_BACK = 2.5f, STEP_BACK_SPEED = 0.9f, STEP_BACK_STOP = 0.4f;
  static constexpr float AID_COOLDOWN = 5.0f;  ///< s before another aid
  static constexpr float END_IDLE = 2.0f;      ///< s of idle after an aid

  /// The pull on a dragged casualty: `h` the horizontal force, `v` the lift.
  struct DragForce {
    glm::vec3 h{0.0f};
    float v = 0.0f;
  };
  /// The pull of a grip at `grip` toward `wanted`, with `dv` the grip's velocity relative to the
  /// helper: horizontal spring and damper capped at PULL_MAX, a lift within 0..LIFT_MAX.
  static DragForce drag_force(const glm::vec3& wanted, const glm::vec3& grip, const glm::vec3& dv);

  /// On a scan, whether to go and help a hurt or dead friend.
  virtual void _consider_aid();
  /// One think step of an aid under way.
  virtual void _update_aid(float delta);
  /// Stops tending the casualty: its collisions back, its link cleared, the cooldown started.
  virtual void _end_aid();
  /// This helper's hand is on that very wound now (matched by identity).
  bool pressing(const WoundRecord& w) const;
  /// The friend aiding this body presses the wound.
  bool _pressed_by_friend(const WoundRecord& w) const override;

  /// The press point of the worst wound that can be pressed (choosing it), else the casualty's
  /// centre.
  glm::vec3 _aid_point();
  /// Where to press a wound: its point in the world, or above the part when the wound faces
  /// down; unset when the wound's body is gone or its point is no number.
  glm::vec3 _press_point(const WoundRecord& w) const;
  /// Where to kneel to press at `at`: across the casualty's spine, on the side away from the
  /// threat (or toward the helper, or the side chosen after a drag), at the ground height.
  glm::vec3 _aid_spot(const glm::vec3& at, float dist = KNEEL_DIST);
  /// Kneels down to aid.
  void _aid_kneel_down();
  /// The pull on the dragged casualty and both arms on its shoulders.
  void _drag_pull(float delta);
  /// The hands on the wound, or on chest and head without one.
  void _aid_hands(const glm::vec3& at, float delta);
  /// Stands up from the aid, turning away from the casualty's body; ends the aid when not
  /// kneeling.
  void _aid_rise();
  /// The helper's legs pass through the casualty (on) or collide with it again (off).
  void _step_over(RagdollSenses* casualty, bool on);

  /// s in the current aid phase.
  float aid_time() const { return _aid_t; }
  /// The wound being pressed, or null.
  const WoundRecord* aid_wound() const { return _aid_wound.lock().get(); }
  /// The cover spot of the drag (unset outside one), the side chosen after it (0: by the threat).
  const glm::vec3& drag_spot() const { return _drag_spot; }
  float aid_side() const { return _aid_side; }
  int aid_retries() const { return _aid_retries; }
  /// s both hands have stayed away from the wound while kneeling.
  float reach_fail_time() const { return _reach_fail_t; }

  float _aid_cooldown = 0.0f;  ///< s before aid may be considered again

 protected:
  /// The casualty's side to kneel on after a drag: +1 or -1 across its spine, the nearer one
  /// unless the arena blocks it.
  float _kneel_side(RagdollSenses& cas);

 private:
  void _aid_go(RagdollSenses& cas, float delta);
  void _aid_drag(RagdollSenses& cas, float delta);
  void _aid_kneel(RagdollSenses& cas, float delta);
  void _aid_regoal(RagdollSenses& cas);
  void _aid_up(RagdollSenses* cas);
  /// Whether to break off (hit, aimed at, a shot while very afraid).
  bool _breaks_off() const;
  /// The quiet time and most fear of this personality.
  float _aid_quiet() const;
  float _aid_fear() const;
  /// The score of a candidate casualty, or a negative value to skip it.
  float _aid_score(RagdollSenses& o, const std::optional<glm::vec3>& threat);
  /// Starts aiding the chosen casualty.
  void _start_aid(RagdollSenses& cas);
  /// The drag starts when a cover spot more than DRAG_MIN away is found; false without one.
  bool _start_drag(RagdollSenses& cas, const glm::vec3& threat);
  /// Ends the drag: walking to the casualty again, on the side chosen.
  void _end_drag(RagdollSenses& cas);
  /// The walk to the kneeling spot at the pace the casualty's state asks.
  void _walk_to_aid(RagdollSenses& cas, const glm::vec3& spot, float dh, float delta);
  /// Turns the facing toward `at` by TURN_RATE x delta of the gap.
  void _turn_toward(const glm::vec3& at, float delta);
  /// The arm force of a hand toward `goal` on `on` (relative to its velocity), the reaction on
  /// the chest; nothing for a force that is no number.
  void _arm_pull(int hand, const RigidBody& on, const glm::vec3& goal);
  /// The arm of this side is fit to work: the hand usable, the upper arm strong enough.
  bool _aid_arm_ok(Side side) const;
  /// The yaw to rise to: the turn whose point ahead lies farther from the casualty's body.
  float _rise_yaw(const RagdollSenses* cas) const;
  /// Logs "<tag> <verb> Zemro #NN".
  void _aid_log(const char* fmt, const RagdollSenses& cas) const;

  float _aid_t = 0.0f;
  std::weak_ptr<WoundRecord> _aid_wound;  ///< the very record in the casualty's wound list
  bool _aid_dead_seen = false;
  glm::vec3 _drag_to = UNSET;
  glm::vec3 _drag_spot = UNSET;
  float _drag_hidden_t = 0.0f;
  bool _drag_tried = false;
  float _aid_side = 0.0f;
  float _reach_fail_t = 0.0f;  ///< carried from one aid to the next; reset by a reach or a retry
  int _aid_retries = 0;
  float _aid_plan_t = 0.0f;
  glm::vec3 _aid_planned = UNSET;

  friend class RagdollInspector;
};
