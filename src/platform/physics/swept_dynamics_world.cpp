#include "platform/physics/swept_dynamics_world.h"

namespace {

// Sees what a body may collide with (the overlap filter holds the pair rule and the exceptions)
// among the static bodies, and keeps only surfaces the motion runs into.
class StaticSweep : public btCollisionWorld::ClosestConvexResultCallback {
 public:
  StaticSweep(btCollisionObject* me, const btVector3& from, const btVector3& to,
              btOverlappingPairCache* pairs, btDispatcher* dispatcher, btScalar allowed_penetration)
      : ClosestConvexResultCallback(from, to),
        me_(me),
        pairs_(pairs),
        dispatcher_(dispatcher),
        allowed_(allowed_penetration) {}

  bool needsCollision(btBroadphaseProxy* proxy) const override {
    auto* other = static_cast<btCollisionObject*>(proxy->m_clientObject);
    if (other == me_ || !other->isStaticObject() || !other->hasContactResponse()) return false;
    if (!pairs_->needsBroadphaseCollision(proxy, me_->getBroadphaseHandle())) return false;
    return dispatcher_->needsCollision(me_, other) && dispatcher_->needsResponse(me_, other);
  }

  btScalar addSingleResult(btCollisionWorld::LocalConvexResult& result, bool normal_in_world) override {
    const btVector3 n = normal_in_world ? result.m_hitNormalLocal
                                        : result.m_hitCollisionObject->getWorldTransform().getBasis() *
                                              result.m_hitNormalLocal;
    // A surface the sphere leaves, or only grazes, does not stop it.
    if (n.dot(m_convexToWorld - m_convexFromWorld) >= -allowed_) return btScalar(1);
    return ClosestConvexResultCallback::addSingleResult(result, normal_in_world);
  }

 private:
  btCollisionObject* me_;
  btOverlappingPairCache* pairs_;
  btDispatcher* dispatcher_;
  btScalar allowed_;
};

}  // namespace

SweptDynamicsWorld::SweptDynamicsWorld(btDispatcher* dispatcher, btBroadphaseInterface* broadphase,
                                       btConstraintSolver* solver, btCollisionConfiguration* config)
    : btDiscreteDynamicsWorld(dispatcher, broadphase, solver, config) {}

bool SweptDynamicsWorld::sweep(btRigidBody& body, const btTransform& to, btScalar& fraction,
                               btVector3& normal, const btCollisionObject*& hit) const {
  const btScalar threshold = body.getCcdSquareMotionThreshold();
  const btTransform& from = body.getWorldTransform();
  if (threshold <= 0 || (to.getOrigin() - from.getOrigin()).length2() <= threshold) return false;
  if (!body.getCollisionShape()->isConvex()) return false;
  StaticSweep cb(&body, from.getOrigin(), to.getOrigin(), m_broadphasePairCache->getOverlappingPairCache(),
                 m_dispatcher1, getDispatchInfo().m_allowedCcdPenetration);
  btSphereShape sphere(body.getCcdSweptSphereRadius());
  btTransform end = to;
  end.setBasis(from.getBasis());  // the sphere turns with nothing
  convexSweepTest(&sphere, from, end, cb);
  if (!cb.hasHit() || cb.m_closestHitFraction >= btScalar(1)) return false;
  fraction = cb.m_closestHitFraction;
  normal = cb.m_hitNormalWorld;
  hit = cb.m_hitCollisionObject;
  return true;
}

void SweptDynamicsWorld::createPredictiveContacts(btScalar step) {
  releasePredictiveContacts();
  if (!getDispatchInfo().m_useContinuous) return;
  for (int i = 0; i < m_nonStaticRigidBodies.size(); ++i) {
    btRigidBody* body = m_nonStaticRigidBodies[i];
    body->setHitFraction(1);
    if (!body->isActive() || body->isStaticOrKinematicObject()) continue;
    btTransform predicted;
    body->predictIntegratedTransform(step, predicted);
    btScalar fraction;
    btVector3 normal;
    const btCollisionObject* hit = nullptr;
    if (!sweep(*body, predicted, fraction, normal, hit)) continue;
    // A contact point where the sphere meets the surface, at its distance ahead: the solver lets
    // the body close that gap in this step and no more.
    const btVector3 travel = (predicted.getOrigin() - body->getWorldTransform().getOrigin()) * fraction;
    const btScalar distance = travel.dot(-normal);
    btPersistentManifold* manifold = m_dispatcher1->getNewManifold(body, hit);
    m_predictiveManifolds.push_back(manifold);
    // The point on the surface where the sphere will touch it (what a contact report names; the
    // solver does not move the static body, so its lever does not matter there).
    const btVector3 on_b =
        body->getWorldTransform().getOrigin() + travel - normal * body->getCcdSweptSphereRadius();
    btManifoldPoint point(btVector3(0, 0, 0), hit->getWorldTransform().inverse() * on_b, normal, distance);
    const int index = manifold->addManifoldPoint(point, true);
    btManifoldPoint& added = manifold->getContactPoint(index);
    added.m_combinedRestitution = 0;
    added.m_combinedFriction = gCalculateCombinedFrictionCallback(body, hit);
    added.m_positionWorldOnA = body->getWorldTransform().getOrigin();
    added.m_positionWorldOnB = on_b;
  }
}

void SweptDynamicsWorld::integrateTransforms(btScalar step) {
  for (int i = 0; i < m_nonStaticRigidBodies.size(); ++i) {
    btRigidBody* body = m_nonStaticRigidBodies[i];
    body->setHitFraction(1);
    if (!body->isActive() || body->isStaticOrKinematicObject()) continue;
    btTransform predicted;
    body->predictIntegratedTransform(step, predicted);
    btScalar fraction;
    btVector3 normal;
    const btCollisionObject* hit = nullptr;
    if (getDispatchInfo().m_useContinuous && sweep(*body, predicted, fraction, normal, hit)) {
      // Still bound through a surface after the solver: the step ends where the sphere meets it.
      body->setHitFraction(fraction);
      body->predictIntegratedTransform(step * fraction, predicted);
      body->setHitFraction(0);
    }
    body->proceedToTransform(predicted);
  }
}

int SweptDynamicsWorld::place_of(btTypedConstraint* c) const {
  const int hint = c->getUserConstraintId();
  if (hint >= 0 && hint < m_constraints.size() && m_constraints[hint] == c) return hint;
  const int i = m_constraints.findLinearSearch(c);
  if (i < m_constraints.size()) c->setUserConstraintId(i);
  return i;
}

void SweptDynamicsWorld::swap_constraints(btTypedConstraint* a, btTypedConstraint* b) {
  const int i = place_of(a);
  const int j = place_of(b);
  if (i >= m_constraints.size() || j >= m_constraints.size()) return;
  m_constraints.swap(i, j);
  a->setUserConstraintId(j);
  b->setUserConstraintId(i);
}
