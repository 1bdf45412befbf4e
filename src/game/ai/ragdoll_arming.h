#pragma once
#include <array>
#include <memory>
#include <optional>
#include <vector>

#include "game/ai/ragdoll_aid.h"
#include "platform/physics/physics_query.h"

class BoxShape;

/// Picking up a loose gun: an unarmed ragdoll under threat chooses the nearest free gun it can
/// reach on foot, claims it so that no other ragdoll goes for the same gun, walks to a spot
/// beside it, kneels, reaches for the grip while shuffling its kneeling body toward it, takes
/// the gun when the hand touches it, stands up and chooses what to do next.
class RagdollArming : public RagdollAid {
 public:
  // Distances in metres, times in seconds.
  /// How far a ragdoll outside battle goes for a gun, by personality (COWARD, AGGRESSIVE,
  /// CURIOUS); a coward outside battle never goes.
  static constexpr std::array<float, 3> ARM_RANGE = {0.0f, 20.0f, 8.0f};
  /// The same in battle (hunting or on a team), for every personality.
  static constexpr float HUNT_ARM_RANGE = 32.0f;
  /// From the reach point to the kneeling spot.
  static constexpr float ARM_KNEEL_DIST = 0.7f;
  /// The hand's box grows by this on every side for the touch test.
  static constexpr float GUN_TOUCH = 0.02f;
  /// A hand this near the grip (horizontally) needs no shuffle of the knees.
  static constexpr float SHUFFLE_OK = 0.04f;
  /// s before a gun given up on is tried again.
  static constexpr float GUN_RETRY = 20.0f;
  /// Outside battle a ragdoll arms only when alert to ARM_ALERT or afraid beyond ARM_FEAR.
  static constexpr float ARM_ALERT = 2.0f, ARM_FEAR = 0.1f;
  /// The walk's time limit outside and in battle.
  static constexpr float ARM_GO_LIMIT = 15.0f, ARM_GO_LIMIT_BATTLE = 25.0f;
  /// Kneeling: slower than ARM_SLOW_SPEED, and within KNEEL_BAND of the kneeling distance, or
  /// within KNEEL_NEAR and stuck for ARM_STUCK s or without a goal.
  static constexpr float ARM_SLOW_SPEED = 0.6f, KNEEL_BAND = 0.15f, KNEEL_NEAR = 1.2f, ARM_STUCK = 1.0f;
  /// With the reach point within this of the pelvis, the kneeling spot lies along +z.
  static constexpr float ARM_SAME_SPOT = 0.05f;
  /// Re-planning every ARM_REPLAN s; paces (m/s) beyond and within ARM_FAR; the stop radius.
  static constexpr float ARM_REPLAN = 0.5f, ARM_FAST = 2.0f, ARM_SLOW = 0.9f, ARM_FAR = 2.5f, ARM_STOP = 0.2f;
  /// s from the start of the kneel before the reach gives up.
  static constexpr float REACH_LIMIT = 4.0f;
  /// The head's glance at the grip, s at a time.
  static constexpr float ARM_GLANCE_T = 0.2f;
  /// The knee shuffle: the offset's cap (m), spring (1/s^2) and damper (1/s), and the share of
  /// the body's mass that each of pelvis and chest is pushed with.
  static constexpr float SHUFFLE_CAP = 0.3f, SHUFFLE_K = 6.0f, SHUFFLE_D = 3.0f, SHUFFLE_MASS = 0.5f;
  /// The most bodies the touch test reports.
  static constexpr int TOUCH_RESULTS = 8;
  /// s of idle after arming ends or comes to nothing.
  static constexpr float ARM_IDLE = 1.0f;

  /// While false no ragdoll considers arming.
  static inline bool arming_enabled = true;

  /// On a scan, whether to go for a free gun within `max_reach` m (none: the arming's own reach).
  virtual void _consider_arming(std::optional<float> max_reach = std::nullopt);
  /// The gun's claim is another living ragdoll's that is fetching this very gun now.
  bool _gun_claimed(const WeaponPickup& g) const;
  /// One think step of fetching the gun.
  virtual void _update_arm(float delta);
  /// The hand's box, grown by GUN_TOUCH, overlaps `body`.
  bool _hand_touches(const RigidBody& hand, const PhysicsBody& body);
  /// Where the pelvis should be for the gun shoulder to line up with the grip.
  glm::vec3 _arm_reach_point(const WeaponPickup& g) const;
  /// The kneeling body shuffles toward `at` when the hand is off it.
  void _knee_shuffle(const RigidBody& hand, const glm::vec3& at);
  /// Stands up from the kneel.
  void _arm_rise();
  /// Ends the fetching: the kneel let go, the claim cleared, back to wandering.
  void _end_arm();

  /// The gun being fetched, or null.
  WeaponPickup* want_gun() const { return _want_gun.get(); }
  /// s in the current arming phase.
  float arm_time() const { return _arm_t; }
  /// Hunting or on a team.
  bool _in_battle() const { return hunting || team() >= 0; }
  /// This ragdoll does not try that gun now (given up on lately, or dropped empty).
  bool _gun_barred(const WeaponPickup& g) const;

 private:
  void _arm_go(WeaponPickup& g, float delta);
  void _arm_kneel(WeaponPickup& g, float delta);
  void _arm_up();
  /// Bars the gun for GUN_RETRY s of this ragdoll's life.
  void _bar_gun(const WeaponPickup& g);
  /// The reach outside and in battle, at most `max_reach`.
  float _arm_reach(std::optional<float> max_reach) const;
  /// The best free gun within `reach`, or null.
  WeaponPickup* _pick_gun(float reach);
  /// What to do once standing again after a pick-up (or without the gun).
  void _after_arming();
  /// The gun's claim is cleared when it still names this ragdoll.
  void _drop_claim(WeaponPickup* g);

  Handle<WeaponPickup> _want_gun;
  float _arm_t = 0.0f;
  float _arm_plan_t = 0.0f;
  /// The touch test's box and results, kept between ticks.
  std::shared_ptr<BoxShape> _touch_box;
  std::vector<ShapeHit> _touch_hits;

  friend class RagdollInspector;
};
