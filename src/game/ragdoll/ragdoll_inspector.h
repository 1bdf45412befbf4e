#pragma once
#include "game/ragdoll/active_ragdoll.h"

/// The one door through which tests and the probe set up and read what no player can reach in a
/// ragdoll: the state its layers keep to themselves. Game code never uses it; it goes through the
/// layers' own calls. Each accessor is named for the field it opens (without its underscore).
class RagdollInspector {
 public:
  // ---------------------------------------------------------------- the body
  /// The walk asked of a body, to write as it stands (a script may drop the goal and keep the
  /// waypoints, which no intent call does).
  static Steering& steering(RagdollBody& body) { return body._steering; }
  /// The hand on a wound, to press one without the body choosing it.
  static WoundClutch& clutch(RagdollBody& body) { return body._clutch; }
  static Rng& rng(RagdollBody& body) { return body._rng; }

  // Motor control as the scripts and tests set it: the tone, the heading and the stun.
  static float& strength(RagdollBody& body) { return body.strength; }
  static float& balance(RagdollBody& body) { return body.balance; }
  static float& stun(RagdollBody& body) { return body.stun; }
  static float& facing(RagdollBody& body) { return body.facing; }
  static float& fear(RagdollBody& body) { return body.fear; }
  // What the physiology leaves on the body.
  static float& vital(RagdollBody& body) { return body.vital; }
  static float& shock(RagdollBody& body) { return body.shock; }
  static BySide<float>& leg_hp(RagdollBody& body) { return body.leg_hp; }
  static bool& paralyzed(RagdollBody& body) { return body.paralyzed; }
  static bool& conscious(RagdollBody& body) { return body.conscious; }
  static BySide<float>& bloody_hand(RagdollBody& body) { return body._bloody_hand; }

  // The pose weights, the alarm and the clocks.
  static float& crouch_w(RagdollBody& body) { return body._crouch_w; }
  static float& hands_w(RagdollBody& body) { return body._hands_w; }
  static float& lean(RagdollBody& body) { return body._lean; }
  static float& drag_w(RagdollBody& body) { return body._drag_w; }
  static float& alert(RagdollBody& body) { return body._alert; }
  static float& settle_t(RagdollBody& body) { return body._settle_t; }
  static float& noise_t(RagdollBody& body) { return body._noise_t; }
  static bool& peeking(RagdollBody& body) { return body._peeking; }
  static float& idle_w(RagdollBody& body) { return body._idle_w; }
  // Where the head looks.
  static float& glance_t(RagdollBody& body) { return body._glance_t; }
  static glm::vec3& glance_at(RagdollBody& body) { return body._glance_at; }
  static glm::vec3& last_threat_pos(RagdollBody& body) { return body._last_threat_pos; }
  static float& threat_memory_t(RagdollBody& body) { return body._threat_memory_t; }
  // Falls, the ground, the get-up and the crawl.
  static const PoseTable*& base_pose(RagdollBody& body) { return body._base_pose; }
  static bool& instant_death(RagdollBody& body) { return body._instant_death; }
  static glm::vec3& fall_dir(RagdollBody& body) { return body._fall_dir; }
  static float& tumble_t(RagdollBody& body) { return body._tumble_t; }
  static glm::vec3& ground_normal(RagdollBody& body) { return body._ground_normal; }
  static RagdollBody::GetupPhase& getup_phase(RagdollBody& body) { return body._rise._getup_phase; }
  static float& getup_t(RagdollBody& body) { return body._rise._getup_t; }
  static float& roll_dir(RagdollBody& body) { return body._rise._roll_dir; }
  // Balance, stepping and steering.
  static bool& running(RagdollBody& body) { return body._running; }
  static float& hip_yaw(RagdollBody& body) { return body._hip_yaw; }
  static float& hip_turn(RagdollBody& body) { return body._hip_turn; }
  static float& twist(RagdollBody& body) { return body._twist; }
  static float& twist_max(RagdollBody& body) { return body._twist_max; }
  static std::optional<Side>& limp_side(RagdollBody& body) { return body._limp_side; }
  static float& limp_amt(RagdollBody& body) { return body._limp_amt; }
  static float& bump_cooldown(RagdollBody& body) { return body._bump_cooldown; }
  static BySide<bool>& wall_touch(RagdollBody& body) { return body._wall_touch; }
  static float& stuck_t(RagdollBody& body) { return body._stuck_t; }
  // The muscles and the arms a gun or a drag lets hang.
  static std::array<glm::quat, RagdollBody::PART_COUNT>& targets(RagdollBody& body) { return body.targets; }
  static std::array<Joint6DOF*, RagdollBody::PART_COUNT>& joints(RagdollBody& body) { return body.joints; }
  static int mj_count(const RagdollBody& body) { return body._mj_count; }
  static float last_limit(const RagdollBody& body, int part) {
    return body._last_limit[RagdollBody::checked(part)];
  }
  static std::optional<Side>& soft_shoulder(RagdollBody& body) { return body._soft_shoulder; }
  static std::optional<Side>& soft_arm(RagdollBody& body) { return body._soft_arm; }
  // The looks.
  static const std::shared_ptr<Material>& shirt_mat(const RagdollBody& body) { return body._shirt_mat; }
};
