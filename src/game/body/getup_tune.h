#pragma once

/// One tuning set of the get-up: how the holds lift and pitch the pelvis and chest in each phase
/// and how the arms push. Heights in m above the ground, pitches in rad (positive leans the part
/// forward), times in s.
struct GetupTune {
  /// The lift of a hold: a fraction of gravity, a gain per metre below the goal (1/s^2) and a cap (m/s^2).
  struct Lift {
    float lift_g, lift_k, lift_max;
  };
  /// A tuned phase's goals.
  struct PhaseRow {
    float pelvis_h;      ///< pelvis height (m)
    float chest_h;       ///< chest height (m)
    float pelvis_pitch;  ///< rad
    float chest_pitch;   ///< rad
    float min_t;         ///< s the phase lasts at least
  };

  float route;         ///< above 0.5 the holds push against the body's supports, else plain holds
  float free;          ///< share of the pelvis lift applied with no leg support planted
  float ramp;          ///< s over which the height goals move from the phase's start heights
  float lift_g;        ///< lift as a fraction of gravity
  float lift_k;        ///< lift per metre below the goal height (1/s^2)
  float lift_max;      ///< lift acceleration cap (m/s^2)
  PhaseRow all_fours;  ///< the "af" row
  PhaseRow kneel;      ///< the "kn" row
  PhaseRow lunge;      ///< the "lu" row
  float arm_up;        ///< upper-arm x angle of the push-up (rad)
  float arm_fore;      ///< forearm x angle
  float arm_hand;      ///< hand x angle
  float hand_fwd;      ///< m the planted hands go ahead of the shoulders
  float arm_tone;      ///< tone of the pushing arms' hands and forearms
  float kn_hands;      ///< rad of chest bend above which the kneeling body still pushes with its hands

  constexpr Lift lift() const { return {lift_g, lift_k, lift_max}; }
};
