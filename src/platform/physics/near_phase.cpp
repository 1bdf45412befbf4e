#include "platform/physics/near_phase.h"

namespace {
// m beyond a manifold's breaking distance that a skipped pair's gap must also clear: room for
// rounding in the distance searches, which never report a point this far out.
constexpr btScalar kSpareGap = 0.02f;

bool plain_convex(const btCollisionShape* shape) {
  const int type = shape->getShapeType();
  return type == BOX_SHAPE_PROXYTYPE || type == CAPSULE_SHAPE_PROXYTYPE || type == SPHERE_SHAPE_PROXYTYPE;
}

// The pair's own manifold, when its algorithm keeps exactly one.
const btPersistentManifold* own_manifold(btCollisionAlgorithm& algorithm) {
  static btManifoldArray manifolds;  // scratch, reused by every call
  manifolds.resize(0);
  algorithm.getAllContactManifolds(manifolds);
  return manifolds.size() == 1 ? manifolds[0] : nullptr;
}

// Whether the pair can be left out of this step's narrow phase: see the class comment.
bool skippable(const btBroadphasePair& pair, const btCollisionObject& a, const btCollisionObject& b,
               const btDispatcherInfo& info) {
  if (info.m_dispatchFunc != btDispatcherInfo::DISPATCH_DISCRETE) return false;
  if (!plain_convex(a.getCollisionShape()) || !plain_convex(b.getCollisionShape())) return false;
  const btPersistentManifold* manifold = own_manifold(*pair.m_algorithm);
  if (!manifold || manifold->getNumContacts() != 0) return false;
  return NearPhase::apart(a, b, manifold->getContactBreakingThreshold() + kSpareGap);
}
}  // namespace

bool NearPhase::apart(const btCollisionObject& a, const btCollisionObject& b, btScalar reach) {
  if (!plain_convex(a.getCollisionShape()) || !plain_convex(b.getCollisionShape())) return false;
  const btTransform& ta = a.getWorldTransform();
  const btTransform& tb = b.getWorldTransform();
  btVector3 n = tb.getOrigin() - ta.getOrigin();
  const btScalar length = n.length();
  if (!(length > SIMD_EPSILON)) return false;
  n /= length;
  const auto* sa = static_cast<const btConvexShape*>(a.getCollisionShape());
  const auto* sb = static_cast<const btConvexShape*>(b.getCollisionShape());
  // `v * basis` turns a world direction into the body's own frame.
  const btVector3 a_far = ta * sa->localGetSupportingVertex(n * ta.getBasis());
  const btVector3 b_near = tb * sb->localGetSupportingVertex(-n * tb.getBasis());
  return n.dot(b_near - a_far) > reach;
}

void NearPhase::callback(btBroadphasePair& pair, btCollisionDispatcher& dispatcher,
                         const btDispatcherInfo& info) {
  auto* a = static_cast<btCollisionObject*>(pair.m_pProxy0->m_clientObject);
  auto* b = static_cast<btCollisionObject*>(pair.m_pProxy1->m_clientObject);
  // A pair that needs no collision would come to nothing in Bullet's callback either.
  if (pair.m_algorithm && skippable(pair, *a, *b, info)) return;
  btCollisionDispatcher::defaultNearCallback(pair, dispatcher, info);
}
