/*
 * Wraps one Bullet point-to-point constraint: build ties A to B, or to a fixed world point without
 * B.
 */
#include "platform/physics/pin_joint.h"

#include <btBulletDynamicsCommon.h>

PinJoint::PinJoint(std::string name) : Joint(std::move(name)) {}

PinJoint::~PinJoint() {
  // A virtual call from the base destructor would no longer reach this class.
  release();
}

void PinJoint::build(btRigidBody& a, btRigidBody* b, const btTransform& frame_a, const btTransform& frame_b) {
  if (b) {
    pin_ = std::make_unique<btPoint2PointConstraint>(a, *b, frame_a.getOrigin(), frame_b.getOrigin());
  } else {
    pin_ = std::make_unique<btPoint2PointConstraint>(a, frame_a.getOrigin());
  }
}

void PinJoint::destroy() {
  pin_.reset();
}

btTypedConstraint* PinJoint::constraint(int) const {
  return pin_.get();
}
