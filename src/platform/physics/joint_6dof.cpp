#include "platform/physics/joint_6dof.h"

#include <BulletDynamics/ConstraintSolver/btGeneric6DofSpring2Constraint.h>

#include <cassert>
#include <cmath>

#include "platform/math/math_util.h"
#include "platform/physics/bullet_convert.h"
#include "platform/physics/velocity_servo_constraint.h"

namespace {
constexpr float kLimitWindow = 0.15f;          // rad
constexpr float kLimitLookahead = 2.0f / 120;  // s: two ticks of turning
constexpr size_t kCacheLine = 64;              // bytes fetched from memory at a time
}  // namespace

/// Bullet's 6-DOF constraint, which chooses its live angular limits itself when the solver first
/// asks it for its rows in a step.
///
/// Bullet works out the frames and angles afresh at that ask; the choice of live limits needs the
/// same angles, so it is made there, from the same transforms (nothing moves the bodies between
/// the joints' pass before the step and the solver). Made before the step instead, it cost a
/// whole pass over a crowd's constraints that the collision passes then pushed out of the caches
/// before the solver read them again. Only the window, which needs the bodies' turning speed
/// before the step damps it, is set before the step.
class Joint6DOF::LimitConstraint : public btGeneric6DofSpring2Constraint {
 public:
  using btGeneric6DofSpring2Constraint::btGeneric6DofSpring2Constraint;

  /// The limits of A relative to B per axis (lower > upper: free), all handed to Bullet until the
  /// next choice.
  void set_limits(const glm::vec3& lower, const glm::vec3& upper) {
    lower_ = lower;
    upper_ = upper;
    setAngularLowerLimit(to_bt(lower));
    setAngularUpperLimit(to_bt(upper));
    for (bool& live : live_) live = true;
  }

  /// How close to a limit, rad, an axis must come for the next choice to hand its limit to Bullet.
  void set_window(float window_rad) { window_ = window_rad; }

  /// Fetches ahead what the pass before the step reads and writes here: the bodies' references
  /// and the window.
  void fetch() const {
    __builtin_prefetch(this);
    __builtin_prefetch(reinterpret_cast<const char*>(this) + kCacheLine);
    __builtin_prefetch(&window_, 1);
  }

  void getInfo1(btConstraintInfo1* info) override {
    calculateTransforms();
    choose_limits();
    count_rows(info);
  }

 private:
  // Hands Bullet the limit of each axis within the window of it, and frees the others.
  void choose_limits() {
    for (int i = 0; i < 3; ++i) {
      bool near = false;
      if (lower_[i] <= upper_[i]) {
        const float angle = getAngle(i);
        near = angle < lower_[i] + window_ || angle > upper_[i] - window_;
      }
      if (near == live_[i]) continue;
      live_[i] = near;
      // Bullet reads lower > upper as a free axis.
      setLimit(3 + i, near ? lower_[i] : 1.0f, near ? upper_[i] : -1.0f);
    }
  }

  // The rows Bullet's getInfo1 counts once its frames and angles are known: two for an axis held
  // at both ends, one for an axis at one limit, and one for each motor or spring.
  void count_rows(btConstraintInfo1* info) {
    info->m_numConstraintRows = 0;
    info->nub = 0;
    for (int i = 0; i < 3; ++i) {
      const int limit = m_linearLimits.m_currentLimit[i];
      info->m_numConstraintRows += limit == 4 ? 2 : limit != 0 ? 1 : 0;
      info->m_numConstraintRows +=
          int(m_linearLimits.m_enableMotor[i]) + int(m_linearLimits.m_enableSpring[i]);
    }
    for (int i = 0; i < 3; ++i) {
      testAngularLimitMotor(i);
      const btRotationalLimitMotor2& m = m_angularLimits[i];
      info->m_numConstraintRows += m.m_currentLimit == 4 ? 2 : m.m_currentLimit != 0 ? 1 : 0;
      info->m_numConstraintRows += int(m.m_enableMotor) + int(m.m_enableSpring);
    }
  }

  // Kept together in one line after Bullet's fields: all the choice reads besides the angles.
  glm::vec3 lower_{0.0f};
  glm::vec3 upper_{0.0f};
  float window_ = 0.0f;                // rad
  bool live_[3] = {true, true, true};  // handed to Bullet now
};

Joint6DOF::Joint6DOF(std::string name) : Joint(std::move(name)) {}

Joint6DOF::~Joint6DOF() {
  release();
}

void Joint6DOF::set_angular_limits(const glm::vec3& lower, const glm::vec3& upper) {
  lower_ = lower;
  upper_ = upper;
  push_limits();
}

void Joint6DOF::set_angular_limit(int axis, float lower, float upper) {
  lower_[axis] = lower;
  upper_[axis] = upper;
  push_limits();
}

void Joint6DOF::set_motor_enabled(int axis, bool on) {
  motor_on_[axis] = on;
  if (motor_) motor_->set_axis_enabled(axis, on);
}

void Joint6DOF::set_motor_target_velocity(const glm::vec3& target) {
  assert(is_finite(target) && "a non-finite motor target would drive both bodies to non-finite velocities");
  target_ = target;
  if (motor_) motor_->set_target(to_bt(target_));
}

void Joint6DOF::set_motor_target_velocity(int axis, float target) {
  assert(axis >= 0 && axis < 3 && std::isfinite(target));
  target_[axis] = target;
  if (motor_) motor_->set_target(to_bt(target_));
}

void Joint6DOF::set_motor_max_torque(const glm::vec3& torque) {
  max_torque_ = glm::max(torque, glm::vec3(0.0f));
  if (motor_) motor_->set_max_torque(to_bt(max_torque_));
}

void Joint6DOF::set_motor_max_torque(int axis, float torque) {
  max_torque_[axis] = std::max(torque, 0.0f);
  if (motor_) motor_->set_max_torque(to_bt(max_torque_));
}

glm::vec3 Joint6DOF::angles() const {
  if (!limits_) return glm::vec3(0.0f);
  limits_->calculateTransforms();
  return {limits_->getAngle(0), limits_->getAngle(1), limits_->getAngle(2)};
}

void Joint6DOF::build(btRigidBody& a, btRigidBody* b, const btTransform& frame_a,
                      const btTransform& frame_b) {
  limits_ = BlockPool::make<LimitConstraint>(a, *b, frame_a, frame_b, RO_XYZ);
  limits_->setLinearLowerLimit(btVector3(0, 0, 0));
  limits_->setLinearUpperLimit(btVector3(0, 0, 0));
  motor_ = BlockPool::make<VelocityServoConstraint>(a, *b);
  push_limits();
  push_motor();
}

void Joint6DOF::destroy() {
  limits_.reset();
  motor_.reset();
}

int Joint6DOF::constraint_count() const {
  return limits_ ? 2 : 0;
}

btTypedConstraint* Joint6DOF::constraint(int index) const {
  if (index == 0) return limits_.get();
  return motor_.get();
}

void Joint6DOF::push_limits() {
  if (limits_) limits_->set_limits(lower_, upper_);
}

void Joint6DOF::before_step() {
  if (!limits_) return;
  // The turning speed before the step damps it: the limits themselves are chosen in the solver.
  const btVector3 relative =
      limits_->getRigidBodyA().getAngularVelocity() - limits_->getRigidBodyB().getAngularVelocity();
  limits_->set_window(kLimitWindow + float(relative.length()) * kLimitLookahead);
}

void Joint6DOF::fetch_ahead() const {
  if (!limits_) return;
  limits_->fetch();
}

void Joint6DOF::push_motor() {
  if (!motor_) return;
  for (int i = 0; i < 3; ++i) motor_->set_axis_enabled(i, motor_on_[i]);
  motor_->set_target(to_bt(target_));
  motor_->set_max_torque(to_bt(max_torque_));
}
