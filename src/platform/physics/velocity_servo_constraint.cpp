/*
 * Feeds Bullet's solver one angular row per enabled axis of body A: the row count is announced
 * first, then exactly that many rows are filled.
 */
#include "platform/physics/velocity_servo_constraint.h"

VelocityServoConstraint::VelocityServoConstraint(btRigidBody& a, btRigidBody& b)
    : btTypedConstraint(MAX_CONSTRAINT_TYPE, a, b) {}

void VelocityServoConstraint::getInfo1(btConstraintInfo1* info) {
  info->m_numConstraintRows = int(enabled_[0]) + int(enabled_[1]) + int(enabled_[2]);
  info->nub = 0;
}

void VelocityServoConstraint::getInfo2(btConstraintInfo2* info) {
  const btMatrix3x3& basis = m_rbA.getCenterOfMassTransform().getBasis();
  const int skip = info->rowskip;
  int row = 0;
  for (int i = 0; i < 3; ++i) {
    // Enabled axes are packed without gaps: with axis 1 off, axis 2 fills row 1, which matches the
    // count from getInfo1.
    if (!enabled_[i]) continue;
    const btVector3 axis = basis.getColumn(i);
    btScalar* j1 = info->m_J1angularAxis + row * skip;
    btScalar* j2 = info->m_J2angularAxis + row * skip;
    for (int k = 0; k < 3; ++k) {
      j1[k] = axis[k];
      j2[k] = -axis[k];
    }
    info->m_constraintError[row * skip] = target_[i];
    // At 120 steps per second, a limit of 60 N m becomes 0.5.
    const btScalar bound = max_torque_[i] / info->fps;  // an impulse per step
    info->m_lowerLimit[row * skip] = -bound;
    info->m_upperLimit[row * skip] = bound;
    ++row;
  }
}
