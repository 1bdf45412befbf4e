/*
 * Keeps a broadphase pair only if its two objects could collide, judged from the objects behind
 * the proxies.
 */
#include "platform/physics/collision_filter.h"

#include "platform/physics/physics_body.h"

bool CollisionFilter::needBroadphaseCollision(btBroadphaseProxy* proxy0, btBroadphaseProxy* proxy1) const {
  const auto* o0 = static_cast<const btCollisionObject*>(proxy0->m_clientObject);
  const auto* o1 = static_cast<const btCollisionObject*>(proxy1->m_clientObject);
  if (o0->isStaticOrKinematicObject() && o1->isStaticOrKinematicObject()) return false;
  const PhysicsBody* b0 = PhysicsBody::body_of(o0);
  const PhysicsBody* b1 = PhysicsBody::body_of(o1);
  if (b0 && b1) return b0->collides_with(*b1);
  // Reached when either object has no PhysicsBody: Bullet's groups and masks then decide, and one
  // side's match is enough.
  return (proxy0->m_collisionFilterGroup & proxy1->m_collisionFilterMask) ||
         (proxy1->m_collisionFilterGroup & proxy0->m_collisionFilterMask);
}
