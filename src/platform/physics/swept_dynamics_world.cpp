#include "platform/physics/swept_dynamics_world.h"

#include <BulletCollision/BroadphaseCollision/btDbvtBroadphase.h>
#include <BulletCollision/CollisionDispatch/btSimulationIslandManager.h>

#include <algorithm>
#include <new>
#include <thread>
#include <typeinfo>

#include "platform/physics/batch_solver.h"
#include "platform/physics/island_finder.h"

namespace {
// Bodies ahead of the one being updated whose bodies, and half as far ahead whose shapes and
// broadphase entries, are asked for: far enough for a read from memory to arrive in time.
constexpr int kAheadBodies = 8;
constexpr int kAheadEntries = kAheadBodies / 2;

// Threads solving a step's islands at once, the caller's included (see default_solver_lanes).
constexpr int kSolverLanes = 4;

// Asks for the parts of a body the motion passes read and write: its transforms and velocities.
void fetch_motion(btRigidBody* body) {
  __builtin_prefetch(&body->getWorldTransform(), 1);
  __builtin_prefetch(&body->getInterpolationWorldTransform(), 1);
  __builtin_prefetch(&body->getLinearVelocity(), 1);
  __builtin_prefetch(&body->getAngularVelocity(), 1);
}

// Asks for the body `kAheadBodies` places on in `bodies`, and the motion of the one half as far.
void fetch_ahead(btRigidBody* const* bodies, int i, int count) {
  if (i + kAheadBodies < count) __builtin_prefetch(bodies[i + kAheadBodies]);
  if (i + kAheadEntries < count) fetch_motion(bodies[i + kAheadEntries]);
}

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

// The island a constraint is solved with: body A's, or B's when A belongs to none (static or
// kinematic), as Bullet's world decides it.
int island_of(const btTypedConstraint* c) {
  const int a = c->getRigidBodyA().getIslandTag();
  return a >= 0 ? a : c->getRigidBodyB().getIslandTag();
}

}  // namespace

/// A constraint beside its island, read once before the sort: the sort's comparisons and the
/// islands' searches then read these pairs side by side instead of each constraint's two bodies,
/// scattered through memory.
struct SweptDynamicsWorld::Keyed {
  int island;
  btTypedConstraint* constraint;
};

namespace {
struct ByIsland {
  bool operator()(const SweptDynamicsWorld::Keyed& l, const SweptDynamicsWorld::Keyed& r) const {
    return l.island < r.island;
  }
};

}  // namespace

/// Hands each island to the batch solver with its contacts and constraints, gathering small
/// islands into batches of at least the solver's minimum batch size, as Bullet's world does.
class SweptDynamicsWorld::IslandSolve : public btSimulationIslandManager::IslandCallback {
 public:
  explicit IslandSolve(int lanes) : batches_(lanes) {}

  void setup(btConstraintSolver* solver, btDispatcher* dispatcher, btContactSolverInfo* info,
             btTypedConstraint** sorted, const Keyed* keys, int count, btIDebugDraw* draw) {
    info_ = info;
    sorted_ = sorted;
    keys_ = keys;
    count_ = count;
    batches_.begin(solver, dispatcher, info, draw);
  }

  void processIsland(btCollisionObject** bodies, int body_count, btPersistentManifold** manifolds,
                     int manifold_count, int island) override {
    if (island < 0) {  // islands not split: everything in one batch
      batches_.add(bodies, body_count, manifolds, manifold_count, sorted_, count_);
      batches_.close();
      return;
    }
    // The constraints are sorted by island: this island's run starts at the first not below it.
    int lo = 0, hi = count_;
    while (lo < hi) {
      const int mid = lo + (hi - lo) / 2;
      if (keys_[mid].island < island)
        lo = mid + 1;
      else
        hi = mid;
    }
    int end = lo;
    while (end < count_ && keys_[end].island == island) ++end;
    btTypedConstraint** first = end > lo ? sorted_ + lo : nullptr;
    batches_.add(bodies, body_count, manifolds, manifold_count, first, end - lo);
    if (info_->m_minimumSolverBatchSize <= 1 || batches_.open_size() > info_->m_minimumSolverBatchSize)
      batches_.close();
  }

  /// Solves the step's batches.
  void flush() { batches_.solve(); }
  int shared() const { return batches_.shared(); }

 private:
  btContactSolverInfo* info_ = nullptr;
  btTypedConstraint** sorted_ = nullptr;
  const Keyed* keys_ = nullptr;  // the islands of `sorted_`, place by place
  int count_ = 0;
  BatchSolver batches_;
};

SweptDynamicsWorld::SweptDynamicsWorld(btDispatcher* dispatcher, btBroadphaseInterface* broadphase,
                                       btConstraintSolver* solver, btCollisionConfiguration* config,
                                       int solver_lanes)
    : btDiscreteDynamicsWorld(dispatcher, broadphase, solver, config),
      // Other solvers may keep state between batches: they take every batch in order themselves.
      island_solve_(std::make_unique<IslandSolve>(
          solver && typeid(*solver) == typeid(btSequentialImpulseConstraintSolver) ? solver_lanes : 1)),
      keyed_(std::make_unique<btAlignedObjectArray<Keyed>>()),
      dbvt_(dynamic_cast<btDbvtBroadphase*>(broadphase) != nullptr) {
  // The world owns its island manager and frees it as Bullet made it: in aligned memory.
  m_islandManager->~btSimulationIslandManager();
  btAlignedFree(m_islandManager);
  m_islandManager = new (btAlignedAlloc(sizeof(IslandFinder), 16)) IslandFinder();
}

SweptDynamicsWorld::~SweptDynamicsWorld() = default;

int SweptDynamicsWorld::shared_batches() const {
  return island_solve_->shared();
}

int SweptDynamicsWorld::default_solver_lanes() {
  return int(std::clamp(std::thread::hardware_concurrency(), 1u, unsigned(kSolverLanes)));
}

void SweptDynamicsWorld::solveConstraints(btContactSolverInfo& info) {
  sort_constraints();
  btTypedConstraint** sorted = m_sortedConstraints.size() ? &m_sortedConstraints[0] : nullptr;
  const Keyed* keys = keyed_->size() ? &(*keyed_)[0] : nullptr;
  island_solve_->setup(m_constraintSolver, getDispatcher(), &info, sorted, keys, m_sortedConstraints.size(),
                       getDebugDrawer());
  m_constraintSolver->prepareSolve(getNumCollisionObjects(), getDispatcher()->getNumManifolds());
  static_cast<IslandFinder*>(m_islandManager)->build_and_process(getDispatcher(), this, island_solve_.get());
  island_solve_->flush();
  m_constraintSolver->allSolved(info, m_debugDrawer);
}

// Asks for the constraint a few places after `i`, and for the bodies of one further on, while
// constraint `i` is handled: a walk over a crowd's constraints otherwise waits on each in turn.
void SweptDynamicsWorld::fetch_constraint_ahead(int i) const {
  const int count = m_constraints.size();
  if (i + kAheadBodies < count) __builtin_prefetch(m_constraints[i + kAheadBodies]);
  if (i + kAheadEntries < count) {
    const btTypedConstraint* ahead = m_constraints[i + kAheadEntries];
    __builtin_prefetch(&ahead->getRigidBodyA());
    __builtin_prefetch(&ahead->getRigidBodyB());
  }
}

void SweptDynamicsWorld::calculateSimulationIslands() {
  btSimulationIslandManager& islands = *getSimulationIslandManager();
  islands.updateActivationState(this, getDispatcher());
  btUnionFind& unions = islands.getUnionFind();
  auto join = [&unions](const btCollisionObject* a, const btCollisionObject* b) {
    if (a && !a->isStaticOrKinematicObject() && b && !b->isStaticOrKinematicObject())
      unions.unite(a->getIslandTag(), b->getIslandTag());
  };
  // Swept contacts join islands as Bullet's world joins them, then the enabled constraints.
  for (int i = 0; i < m_predictiveManifolds.size(); ++i)
    join(m_predictiveManifolds[i]->getBody0(), m_predictiveManifolds[i]->getBody1());
  const int count = m_constraints.size();
  for (int i = 0; i < count; ++i) {
    fetch_constraint_ahead(i);
    const btTypedConstraint* c = m_constraints[i];
    if (c->isEnabled()) join(&c->getRigidBodyA(), &c->getRigidBodyB());
  }
  islands.storeIslandActivationState(this);
}

void SweptDynamicsWorld::sort_constraints() {
  const int count = m_constraints.size();
  btAlignedObjectArray<Keyed>& keyed = *keyed_;
  keyed.resize(count);
  for (int i = 0; i < count; ++i) {
    fetch_constraint_ahead(i);
    keyed[i] = {island_of(m_constraints[i]), m_constraints[i]};
  }
  // Bullet's own sort on the same islands: its comparisons come out alike, so the order (which the
  // solver's results depend on) is the one Bullet's world gives.
  keyed.quickSort(ByIsland());
  m_sortedConstraints.resize(count);
  for (int i = 0; i < count; ++i) m_sortedConstraints[i] = keyed[i].constraint;
}

void SweptDynamicsWorld::updateAabbs() {
  const int count = m_collisionObjects.size();
  btCollisionObject* const* objects = count ? &m_collisionObjects[0] : nullptr;
  for (int i = 0; i < count; ++i) {
    if (i + kAheadBodies < count) __builtin_prefetch(objects[i + kAheadBodies]);
    if (i + kAheadEntries < count) {
      const btCollisionObject* ahead = objects[i + kAheadEntries];
      __builtin_prefetch(ahead->getCollisionShape());
      if (const auto* proxy = static_cast<const btDbvtProxy*>(ahead->getBroadphaseHandle()); proxy && dbvt_) {
        __builtin_prefetch(proxy->leaf);
        __builtin_prefetch(proxy->links[0]);
        __builtin_prefetch(proxy->links[1]);
      }
    }
    btCollisionObject* object = objects[i];
    if (m_forceUpdateAllAabbs || object->isActive()) updateSingleAabb(object);
  }
}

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

void SweptDynamicsWorld::createPredictiveContacts(btScalar) {
  releasePredictiveContacts();
  if (!getDispatchInfo().m_useContinuous) return;
  const int count = m_nonStaticRigidBodies.size();
  btRigidBody* const* bodies = count ? &m_nonStaticRigidBodies[0] : nullptr;
  for (int i = 0; i < count; ++i) {
    fetch_ahead(bodies, i, count);
    btRigidBody* body = bodies[i];
    body->setHitFraction(1);
    if (!body->isActive() || body->isStaticOrKinematicObject()) continue;
    // Where the motion pass just put it, from the same transform and velocities.
    const btTransform& predicted = body->getInterpolationWorldTransform();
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

void SweptDynamicsWorld::predictUnconstraintMotion(btScalar step) {
  const int count = m_nonStaticRigidBodies.size();
  btRigidBody* const* bodies = count ? &m_nonStaticRigidBodies[0] : nullptr;
  for (int i = 0; i < count; ++i) {
    fetch_ahead(bodies, i, count);
    btRigidBody* body = bodies[i];
    if (body->isStaticOrKinematicObject()) continue;
    // Velocities are integrated in the solver; here only their damping and the motion they predict.
    body->applyDamping(step);
    body->predictIntegratedTransform(step, body->getInterpolationWorldTransform());
  }
}

void SweptDynamicsWorld::integrateTransforms(btScalar step) {
  const int count = m_nonStaticRigidBodies.size();
  btRigidBody* const* bodies = count ? &m_nonStaticRigidBodies[0] : nullptr;
  for (int i = 0; i < count; ++i) {
    fetch_ahead(bodies, i, count);
    btRigidBody* body = bodies[i];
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
