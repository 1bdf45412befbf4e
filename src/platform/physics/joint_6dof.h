#pragma once
#include <glm/glm.hpp>
#include <memory>

#include "platform/physics/block_pool.h"
#include "platform/physics/joint.h"

class VelocityServoConstraint;

/// A six-degree-of-freedom joint with its linear axes locked: a ball joint with per-axis angular
/// limits and a velocity-servo motor.
///
/// Conventions (the body code depends on both senses; see the joint tests):
/// - A is the first body (the parent), B the second (the child). Both frames sit at the anchor
///   with the joint node's rotation; Euler order XYZ, so Y is the axis that must stay within
///   +-pi/2.
/// - Angular limits bound the rotation of A relative to B, per axis, in rad. To let the child
///   turn over (lo, hi) relative to its parent, pass lower = -hi and upper = -lo.
/// - The motor drives the angular velocity of A relative to B, (w_A - w_B), expressed in A's
///   axes, toward its target (rad/s), with a torque limit per axis (N m). To make the child
///   turn at w relative to its parent, pass -w.
/// Limits, targets and torque limits may change every tick.
///
/// Bullet's 6-DOF constraint spends two solver rows on every limited axis at all times. Here an
/// axis's limit is handed to Bullet only while the joint is within reach of it (a window of
/// 0.15 rad plus two ticks of the joint's turning speed); a limb moving freely in mid-range then
/// costs the solver only the three linear rows and the motor's three. The choice is made when the
/// solver first asks the joint for its rows, from the frames and angles Bullet works out there;
/// only the turning speed is read before the step.
class Joint6DOF : public Joint {
 public:
  explicit Joint6DOF(std::string name = "Joint6DOF");
  ~Joint6DOF() override;

  /// Limits of A relative to B per axis, rad; lower > upper leaves that axis free.
  void set_angular_limits(const glm::vec3& lower, const glm::vec3& upper);
  void set_angular_limit(int axis, float lower, float upper);
  const glm::vec3& angular_lower_limit() const { return lower_; }
  const glm::vec3& angular_upper_limit() const { return upper_; }

  /// Motors are off until enabled; an enabled axis with torque 0 is free.
  void set_motor_enabled(int axis, bool on);
  bool is_motor_enabled(int axis) const { return motor_on_[axis]; }
  /// Target of (w_A - w_B) in A's axes, rad/s.
  void set_motor_target_velocity(const glm::vec3& target);
  void set_motor_target_velocity(int axis, float target);
  const glm::vec3& motor_target_velocity() const { return target_; }
  /// N m per axis.
  void set_motor_max_torque(const glm::vec3& torque);
  void set_motor_max_torque(int axis, float torque);
  const glm::vec3& motor_max_torque() const { return max_torque_; }

  /// The current Euler angles (XYZ) of A relative to B, rad (zero while not built).
  glm::vec3 angles() const;

 protected:
  void before_step() override;
  void fetch_ahead() const override;
  void build(btRigidBody& a, btRigidBody* b, const btTransform& frame_a, const btTransform& frame_b) override;
  void destroy() override;
  int constraint_count() const override;
  btTypedConstraint* constraint(int index) const override;

 private:
  class LimitConstraint;

  void push_limits();
  void push_motor();

  BlockPool::Ptr<LimitConstraint> limits_;
  BlockPool::Ptr<VelocityServoConstraint> motor_;
  glm::vec3 lower_{0.0f};
  glm::vec3 upper_{0.0f};
  glm::vec3 target_{0.0f};
  glm::vec3 max_torque_{0.0f};
  bool motor_on_[3] = {false, false, false};
};
