#pragma once
#include <btBulletDynamicsCommon.h>

/// Bullet's overlap filter for the game's pair rule: two bodies collide when either one's mask
/// holds the other's layer, unless an exception joins them. (Bullet's own rule wants both sides
/// to agree, which would drop props through a floor whose mask is 0.) Pairs of two bodies that
/// Bullet never moves are dropped as well: nothing can come of them.
class CollisionFilter : public btOverlapFilterCallback {
 public:
  bool needBroadphaseCollision(btBroadphaseProxy* proxy0, btBroadphaseProxy* proxy1) const override;
};
