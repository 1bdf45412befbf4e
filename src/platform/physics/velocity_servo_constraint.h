#pragma once
#include <btBulletDynamicsCommon.h>

/// A Bullet constraint that drives the angular velocity of body A relative to body B,
/// (w_A - w_B), toward a target given in A's own axes, each axis with a torque limit.
///
/// One solver row per enabled axis, along A's world axis i: J = (0, a_i, 0, -a_i), right-hand
/// side the target, impulse bounded by +-torque / step rate. Unlike Bullet's 6-DOF motors it acts
/// on plain body axes (not Euler-angle rates) and keeps its full strength near the limits.
class VelocityServoConstraint : public btTypedConstraint {
 public:
  VelocityServoConstraint(btRigidBody& a, btRigidBody& b);

  /// rad/s, in A's axes.
  void set_target(const btVector3& target) { target_ = target; }
  /// N m per axis; 0 leaves the axis free.
  void set_max_torque(const btVector3& torque) { max_torque_ = torque; }
  void set_axis_enabled(int axis, bool on) { enabled_[axis] = on; }

  void getInfo1(btConstraintInfo1* info) override;
  void getInfo2(btConstraintInfo2* info) override;
  void setParam(int, btScalar, int) override {}
  btScalar getParam(int, int) const override { return 0; }

 private:
  btVector3 target_{0, 0, 0};
  btVector3 max_torque_{0, 0, 0};
  bool enabled_[3] = {true, true, true};
};
