#pragma once
#include "platform/physics/physics_body.h"

/// A body that never moves by itself (floors, walls, props fixed in place). Code may still
/// place it; its collision box follows at once.
class StaticBody : public PhysicsBody {
 public:
  explicit StaticBody(std::string name = "StaticBody");

  Kind body_kind() const override { return STATIC; }
};
