#pragma once
#include <memory>

#include "platform/physics/joint.h"

class btPoint2PointConstraint;

/// A point joint: A and B share the anchor point and turn freely about it. With no B, A hangs
/// from the anchor's place in the world.
class PinJoint : public Joint {
 public:
  explicit PinJoint(std::string name = "PinJoint");
  ~PinJoint() override;

 protected:
  bool allows_single_body() const override { return true; }
  void build(btRigidBody& a, btRigidBody* b, const btTransform& frame_a, const btTransform& frame_b) override;
  void destroy() override;
  int constraint_count() const override { return pin_ ? 1 : 0; }
  btTypedConstraint* constraint(int index) const override;

 private:
  std::unique_ptr<btPoint2PointConstraint> pin_;
};
