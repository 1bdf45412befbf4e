/*
 * Marks the Bullet body static, keeping the collision flags it already has.
 */
#include "platform/physics/static_body.h"

#include <btBulletDynamicsCommon.h>

StaticBody::StaticBody(std::string name) : PhysicsBody(std::move(name)) {
  bt_body()->setCollisionFlags(bt_body()->getCollisionFlags() | btCollisionObject::CF_STATIC_OBJECT);
}
