#include "platform/physics/physics_world.h"

#include <BulletCollision/BroadphaseCollision/btDbvt.h>
#include <BulletCollision/BroadphaseCollision/btDbvtBroadphase.h>
#include <BulletCollision/NarrowPhaseCollision/btRaycastCallback.h>
#include <btBulletDynamicsCommon.h>

#include <algorithm>

#include "platform/physics/bullet_convert.h"
#include "platform/physics/collision_filter.h"
#include "platform/physics/collision_shape.h"
#include "platform/physics/joint.h"
#include "platform/physics/near_phase.h"
#include "platform/physics/pair_dispatcher.h"
#include "platform/physics/rigid_body.h"
#include "platform/physics/swept_dynamics_world.h"

namespace {
// Bodies or joints ahead of the current one in the passes before and after the step whose nodes,
// and half as far ahead whose Bullet objects, are asked for from memory while the current one is
// handled: a crowd's thousands outgrow the caches, and fetched ahead their reads overlap.
constexpr size_t kAheadNodes = 8;
constexpr size_t kAheadParts = kAheadNodes / 2;
// A manifold point closer than this counts as touching for the contact reports (m). Bullet keeps
// points a little apart as well, to start contacts early.
constexpr float kTouchDistance = 0.005f;
// How far short of the first contact a cast's safe fraction stops (m).
constexpr float kCastBackoff = 0.001f;
// Overlaps shallower than this do not stop a cast at its start (m).
constexpr float kStartOverlap = 0.001f;

btScalar combined_friction(const btCollisionObject* a, const btCollisionObject* b) {
  return std::min(a->getFriction(), b->getFriction());
}

btScalar combined_restitution(const btCollisionObject* a, const btCollisionObject* b) {
  return std::min(a->getRestitution() + b->getRestitution(), btScalar(1));
}

bool listed(std::span<const PhysicsBody* const> list, const PhysicsBody* body) {
  return std::find(list.begin(), list.end(), body) != list.end();
}

// Whether a query with this mask, kinds and exclusions sees the object behind `proxy`.
bool query_sees(const btBroadphaseProxy* proxy, uint32_t mask, uint32_t kinds,
                std::span<const PhysicsBody* const> exclude) {
  const PhysicsBody* body =
      PhysicsBody::body_of(static_cast<const btCollisionObject*>(proxy->m_clientObject));
  if (!body || !(body->collision_layer() & mask) || !(body->body_kind() & kinds)) return false;
  return !listed(exclude, body);
}

// Index in the body's colliders of the part of its shape that `child` names.
int shape_index(const btCollisionObject* object, int child) {
  if (!object->getCollisionShape()->isCompound()) return 0;
  return std::max(child, 0);
}

// Index in the body's colliders of the part a ray or cast hit.
int hit_shape(const btCollisionObject* object, const btCollisionWorld::LocalShapeInfo* info) {
  return shape_index(object, info ? info->m_triangleIndex : 0);
}

// A ray or cast hit's normal in world space (Bullet may give it in the object's frame).
btVector3 world_normal(const btCollisionObject* object, const btVector3& normal, bool in_world) {
  return in_world ? normal : object->getWorldTransform().getBasis() * normal;
}

class RayCallback : public btCollisionWorld::RayResultCallback {
 public:
  RayCallback(const RayQuery& q, RayHit& hit) : query_(q), hit_(hit), dir_(to_bt(q.to - q.from)) {
    // The default ray-versus-convex test misses short rays that start within a collision margin
    // of a box (a falling drop's step of a centimetre above the floor); GJK finds them.
    m_flags |= btTriangleRaycastCallback::kF_UseGjkConvexCastRaytest;
  }

  bool needsCollision(btBroadphaseProxy* proxy) const override {
    return query_sees(proxy, query_.mask, query_.kinds, query_.exclude);
  }

  btScalar addSingleResult(btCollisionWorld::LocalRayResult& r, bool normal_in_world) override {
    const btVector3 n = world_normal(r.m_collisionObject, r.m_hitNormalLocal, normal_in_world);
    // A surface the ray leaves (it starts on or inside the shape) is no hit.
    if (n.dot(dir_) >= 0 || r.m_hitFraction >= m_closestHitFraction) return m_closestHitFraction;
    m_closestHitFraction = r.m_hitFraction;
    m_collisionObject = r.m_collisionObject;
    hit_.body = PhysicsBody::body_of(r.m_collisionObject);
    hit_.normal = from_bt(n.normalized());
    hit_.fraction = float(r.m_hitFraction);
    hit_.shape = hit_shape(r.m_collisionObject, r.m_localShapeInfo);
    return m_closestHitFraction;
  }

 private:
  const RayQuery& query_;
  RayHit& hit_;
  btVector3 dir_;
};

class OverlapCallback : public btCollisionWorld::ContactResultCallback {
 public:
  OverlapCallback(const ShapeQuery& q, const btCollisionObject* self, std::vector<ShapeHit>& hits)
      : query_(q), self_(self), hits_(hits) {}

  bool needsCollision(btBroadphaseProxy* proxy) const override {
    if (int(hits_.size()) >= query_.max_results) return false;
    return query_sees(proxy, query_.mask, query_.kinds, query_.exclude);
  }

  btScalar addSingleResult(btManifoldPoint& cp, const btCollisionObjectWrapper* w0, int, int index0,
                           const btCollisionObjectWrapper* w1, int, int index1) override {
    if (cp.getDistance() >= 0 || int(hits_.size()) >= query_.max_results) return 0;
    const bool self_first = w0->getCollisionObject() == self_;
    const btCollisionObject* other = self_first ? w1->getCollisionObject() : w0->getCollisionObject();
    PhysicsBody* body = PhysicsBody::body_of(other);
    for (const ShapeHit& h : hits_)
      if (h.body == body) return 0;
    ShapeHit hit;
    hit.body = body;
    hit.shape = shape_index(other, self_first ? index1 : index0);
    hit.position = from_bt(self_first ? cp.getPositionWorldOnB() : cp.getPositionWorldOnA());
    hits_.push_back(hit);
    return 0;
  }

 private:
  const ShapeQuery& query_;
  const btCollisionObject* self_;
  std::vector<ShapeHit>& hits_;
};

// Sums, per contact, how far the query shape must move to clear what it overlaps.
class PushCallback : public btCollisionWorld::ContactResultCallback {
 public:
  PushCallback(const ShapeQuery& q, const btCollisionObject* self, float margin)
      : query_(q), self_(self), margin_(margin) {}

  bool needsCollision(btBroadphaseProxy* proxy) const override {
    return query_sees(proxy, query_.mask, query_.kinds, query_.exclude);
  }

  btScalar addSingleResult(btManifoldPoint& cp, const btCollisionObjectWrapper* w0, int, int,
                           const btCollisionObjectWrapper*, int, int) override {
    const float depth = -float(cp.getDistance());
    if (depth <= margin_) return 0;
    // The normal on B points from B toward A.
    const glm::vec3 n = from_bt(cp.m_normalWorldOnB) * (w0->getCollisionObject() == self_ ? 1.0f : -1.0f);
    // Several contacts along one normal push once, by the deepest.
    const float along = glm::dot(push, n);
    if (along < depth - margin_) push += n * (depth - margin_ - along);
    return 0;
  }

  glm::vec3 push{0.0f};

 private:
  const ShapeQuery& query_;
  const btCollisionObject* self_;
  float margin_;
};

class CastCallback : public btCollisionWorld::ConvexResultCallback {
 public:
  CastCallback(const ShapeQuery& q, const btVector3& motion, CastResult& result)
      : query_(q), motion_(motion), result_(result) {}

  bool needsCollision(btBroadphaseProxy* proxy) const override {
    return query_sees(proxy, query_.mask, query_.kinds, query_.exclude);
  }

  btScalar addSingleResult(btCollisionWorld::LocalConvexResult& r, bool normal_in_world) override {
    const btVector3 n = world_normal(r.m_hitCollisionObject, r.m_hitNormalLocal, normal_in_world);
    // Touching something the motion leaves or grazes is no obstacle.
    if (n.dot(motion_) >= 0 || r.m_hitFraction >= m_closestHitFraction) return m_closestHitFraction;
    m_closestHitFraction = r.m_hitFraction;
    result_.unsafe = float(r.m_hitFraction);
    result_.body = PhysicsBody::body_of(r.m_hitCollisionObject);
    result_.normal = from_bt(n.normalized());
    result_.position = from_bt(r.m_hitPointLocal);
    result_.shape = hit_shape(r.m_hitCollisionObject, r.m_localShapeInfo);
    return m_closestHitFraction;
  }

 private:
  const ShapeQuery& query_;
  btVector3 motion_;
  CastResult& result_;
};
// The bounds the broadphase keeps for a body: what Bullet's own ray search tests it by.
const btDbvtVolume& broadphase_bounds(const btCollisionObject* object) {
  return static_cast<const btDbvtProxy*>(object->getBroadphaseHandle())->leaf->volume;
}

// Tests a ray against each body whose bounds it crosses, as Bullet's world ray does.
class ArenaRay : public btDbvt::ICollide {
 public:
  ArenaRay(const btVector3& from, const btVector3& to, btCollisionWorld::RayResultCallback& cb)
      : from_(btMatrix3x3::getIdentity(), from), to_(btMatrix3x3::getIdentity(), to), cb_(cb) {}

  void Process(const btDbvtNode* leaf) override {
    if (cb_.m_closestHitFraction == btScalar(0)) return;
    auto* object = static_cast<btCollisionObject*>(leaf->data);
    if (!cb_.needsCollision(object->getBroadphaseHandle())) return;
    btCollisionWorld::rayTestSingle(from_, to_, object, object->getCollisionShape(),
                                    object->getWorldTransform(), cb_);
  }

 private:
  btTransform from_;
  btTransform to_;
  btCollisionWorld::RayResultCallback& cb_;
};
}  // namespace

/// The bodies outside the crowd layers in a tree of their own, and the ray search's stack.
struct PhysicsWorld::ArenaIndex {
  btDbvt tree;
  btAlignedObjectArray<const btDbvtNode*> stack;
  std::vector<PhysicsBody*> bodies;
};

int PhysicsWorld::solver_threads() {
  return SweptDynamicsWorld::default_solver_lanes();
}

PhysicsWorld::PhysicsWorld() {
  gCalculateCombinedFrictionCallback = &combined_friction;
  gCalculateCombinedRestitutionCallback = &combined_restitution;
  config_ = std::make_unique<btDefaultCollisionConfiguration>();
  dispatcher_ = std::make_unique<PairDispatcher>(config_.get());
  dispatcher_->setNearCallback(&NearPhase::callback);
  broadphase_ = std::make_unique<btDbvtBroadphase>();
  solver_ = std::make_unique<btSequentialImpulseConstraintSolver>();
  world_ = std::make_unique<SweptDynamicsWorld>(dispatcher_.get(), broadphase_.get(), solver_.get(),
                                                config_.get());
  world_->setGravity(btVector3(0, -GRAVITY, 0));
  filter_ = std::make_unique<CollisionFilter>();
  world_->getPairCache()->setOverlapFilterCallback(filter_.get());
  world_->getSolverInfo().m_numIterations = SOLVER_ITERATIONS;
  // Static bodies refresh their bounds when code moves them; no need to redo them every step.
  world_->setForceUpdateAllAabbs(false);
  query_object_ = std::make_unique<btCollisionObject>();
  arena_ = std::make_unique<ArenaIndex>();
}

PhysicsWorld::~PhysicsWorld() {
  for (PhysicsBody* b : arena_->bodies) b->arena_leaf_ = nullptr;
  for (Joint* j : joints_) {
    take_down(j);
    j->world_ = nullptr;
  }
  for (PhysicsBody* b : bodies_) {
    world_->removeRigidBody(b->body_.get());
    b->world_ = nullptr;
  }
}

// ---- the tick ---------------------------------------------------------------------------

void PhysicsWorld::after_tick(double) {
  build_waiting_joints();
  const size_t joints = joints_.size();
  for (size_t i = 0; i < joints; ++i) {
    if (i + kAheadNodes < joints) __builtin_prefetch(joints_[i + kAheadNodes]);
    if (i + kAheadParts < joints) joints_[i + kAheadParts]->fetch_ahead();
    if (joints_[i]->active_) joints_[i]->before_step();
  }
  world_->stepSimulation(btScalar(STEP), 0, btScalar(STEP));
  follow_broadphase();
  if (order_dirty_) sort_bodies();
  // One pass, parents first: a body's ancestors have written back before it records its tick
  // transform, and nothing later in the pass moves it, so each body's node is visited once while
  // it is in the cache.
  syncing_ = true;
  const size_t bodies = sync_order_.size();
  for (size_t i = 0; i < bodies; ++i) {
    if (i + kAheadNodes < bodies) sync_order_[i + kAheadNodes]->fetch_node();
    if (i + kAheadParts < bodies) __builtin_prefetch(sync_order_[i + kAheadParts]->body_.get());
    PhysicsBody* b = sync_order_[i];
    if (b->is_dynamic() && b->body_->isActive()) b->write_back();
    b->record_tick();
  }
  syncing_ = false;
  report_contacts();
}

void PhysicsWorld::after_paused_tick(double) {
  for (PhysicsBody* b : bodies_) b->record_tick();
}

void PhysicsWorld::sort_bodies() {
  sync_order_ = bodies_;
  std::sort(sync_order_.begin(), sync_order_.end(), [](const PhysicsBody* a, const PhysicsBody* b) {
    return a->tree_depth_ != b->tree_depth_ ? a->tree_depth_ < b->tree_depth_
                                            : a->join_order_ < b->join_order_;
  });
  order_dirty_ = false;
}

void PhysicsWorld::report_contacts() {
  if (monitored_.empty()) return;
  for (RigidBody* rb : monitored_) {
    std::swap(rb->contacts_, rb->contacts_previous_);
    rb->contacts_.clear();
    rb->contact_points_.clear();
  }
  // `normal` points from `other` toward `self`.
  auto note = [](PhysicsBody* self, PhysicsBody* other, const btVector3& on_other, const btVector3& normal) {
    if (!self->reports_contacts_) return;
    auto* rb = static_cast<RigidBody*>(self);  // only rigid bodies report contacts
    if (int(rb->contacts_.size()) >= rb->max_contacts_) return;
    const ObjectId id = other->id();
    if (std::find(rb->contacts_.begin(), rb->contacts_.end(), id) != rb->contacts_.end()) return;
    rb->contacts_.push_back(id);
    rb->contact_points_.push_back({id, from_bt(on_other), from_bt(normal)});
  };
  const int manifolds = dispatcher_->getNumManifolds();
  for (int i = 0; i < manifolds; ++i) {
    const btPersistentManifold* m = dispatcher_->getManifoldByIndexInternal(i);
    PhysicsBody* b0 = PhysicsBody::body_of(m->getBody0());
    PhysicsBody* b1 = PhysicsBody::body_of(m->getBody1());
    if (!b0 || !b1 || !(b0->reports_contacts_ || b1->reports_contacts_)) continue;
    int first = -1;
    for (int p = 0; p < m->getNumContacts() && first < 0; ++p)
      if (m->getContactPoint(p).getDistance() <= kTouchDistance) first = p;
    if (first < 0) continue;
    // Bullet's normal points from body 1 toward body 0.
    const btManifoldPoint& cp = m->getContactPoint(first);
    note(b0, b1, cp.getPositionWorldOnB(), cp.m_normalWorldOnB);
    note(b1, b0, cp.getPositionWorldOnA(), -cp.m_normalWorldOnB);
  }
  events_.clear();
  for (RigidBody* rb : monitored_) {
    for (ObjectId id : rb->contacts_)
      if (std::find(rb->contacts_previous_.begin(), rb->contacts_previous_.end(), id) ==
          rb->contacts_previous_.end())
        events_.push_back({rb->id(), id, true});
    for (ObjectId id : rb->contacts_previous_)
      if (std::find(rb->contacts_.begin(), rb->contacts_.end(), id) == rb->contacts_.end())
        events_.push_back({rb->id(), id, false});
  }
  // Raised after the pass: a handler may free bodies or take them out of the world.
  for (size_t i = 0; i < events_.size(); ++i) {
    const ContactEvent e = events_[i];
    auto* rb = dynamic_cast<RigidBody*>(Object::from_id(e.body));
    if (!rb) continue;
    auto* other = dynamic_cast<PhysicsBody*>(Object::from_id(e.other));
    if (e.began) {
      rb->body_entered.emit(other);
    } else {
      rb->body_exited.emit(other);
    }
  }
}

// ---- bodies -----------------------------------------------------------------------------

void PhysicsWorld::add_body(PhysicsBody* body) {
  if (body->world_ == this) return;
  if (body->world_) body->world_->remove_body(body);
  body->world_ = this;
  body->join_order_ = next_join_++;
  bodies_.push_back(body);
  order_dirty_ = true;
  btRigidBody* b = body->body_.get();
  const btTransform t = body->node_to_bt();
  b->setWorldTransform(t);
  b->setInterpolationWorldTransform(t);
  world_->addRigidBody(b, int(body->layer_), int(body->mask_));
  index_body(body);
  body->reset_interpolation();
  if (body->reports_contacts_) set_contact_monitor(static_cast<RigidBody*>(body), true);
  joints_waiting_ = true;
  build_waiting_joints();
}

void PhysicsWorld::remove_body(PhysicsBody* body) {
  if (body->world_ != this) return;
  for (Joint* j : joints_)
    if (j->active_ && (j->a_ == body || j->b_ == body)) take_down(j);
  unindex_body(body);
  world_->removeRigidBody(body->body_.get());
  std::erase(bodies_, body);
  std::erase(sync_order_, body);
  std::erase(monitored_, body);
  body->world_ = nullptr;
}

void PhysicsWorld::shape_changed(PhysicsBody* body) {
  btRigidBody* b = body->body_.get();
  if (!b->getBroadphaseHandle()) return;
  // Pair algorithms are made for particular shapes: they go, and come back for the new ones.
  world_->getPairCache()->cleanProxyFromPairs(b->getBroadphaseHandle(), dispatcher_.get());
  world_->updateSingleAabb(b);
  index_body(body);
  if (body->is_dynamic()) b->activate(true);
}

void PhysicsWorld::moved(PhysicsBody* body) {
  if (!body->body_->getBroadphaseHandle()) return;
  world_->updateSingleAabb(body->body_.get());
  index_body(body);
}

void PhysicsWorld::refresh_body(PhysicsBody* body) {
  btRigidBody* b = body->body_.get();
  btBroadphaseProxy* proxy = b->getBroadphaseHandle();
  if (!proxy) return;
  proxy->m_collisionFilterGroup = int(body->layer_);
  proxy->m_collisionFilterMask = int(body->mask_);
  world_->refreshBroadphaseProxy(b);
  index_body(body);
  if (body->is_dynamic()) b->activate(true);
}

void PhysicsWorld::drop_pair(PhysicsBody* a, PhysicsBody* b) {
  btBroadphaseProxy* pa = a->body_->getBroadphaseHandle();
  btBroadphaseProxy* pb = b->body_->getBroadphaseHandle();
  if (pa && pb) world_->getPairCache()->removeOverlappingPair(pa, pb, dispatcher_.get());
}

void PhysicsWorld::restore_pair(PhysicsBody* a, PhysicsBody* b) {
  btBroadphaseProxy* pa = a->body_->getBroadphaseHandle();
  btBroadphaseProxy* pb = b->body_->getBroadphaseHandle();
  if (!pa || !pb) return;
  // The broadphase only looks for pairs as bounds begin to overlap: one that overlaps already
  // is put back by hand (the filter still decides).
  if (TestAabbAgainstAabb2(pa->m_aabbMin, pa->m_aabbMax, pb->m_aabbMin, pb->m_aabbMax))
    world_->getPairCache()->addOverlappingPair(pa, pb);
  if (a->is_dynamic()) a->body_->activate(true);
  if (b->is_dynamic()) b->body_->activate(true);
}

void PhysicsWorld::set_contact_monitor(RigidBody* body, bool on) {
  std::erase(monitored_, body);
  if (on) monitored_.push_back(body);
}

// ---- the arena tree ----------------------------------------------------------------------

void PhysicsWorld::add_crowd_layers(uint32_t layers) {
  if ((crowd_layers_ | layers) == crowd_layers_) return;
  crowd_layers_ |= layers;
  for (PhysicsBody* b : bodies_) index_body(b);
}

void PhysicsWorld::index_body(PhysicsBody* body) {
  const btCollisionObject* object = body->body_.get();
  // A ray that looks for no crowd layer can see a body only through its other layers.
  const bool wanted = crowd_layers_ != 0 && (body->layer_ & ~crowd_layers_) != 0 && body->world_ == this &&
                      object->getBroadphaseHandle();
  if (!wanted) {
    unindex_body(body);
    return;
  }
  if (body->arena_leaf_) {
    follow_bounds(body);
    return;
  }
  body->arena_leaf_ = arena_->tree.insert(broadphase_bounds(object), body->body_.get());
  arena_->bodies.push_back(body);
}

void PhysicsWorld::follow_bounds(PhysicsBody* body) {
  btDbvtVolume bounds = broadphase_bounds(body->body_.get());
  const btDbvtVolume& mine = body->arena_leaf_->volume;
  if (mine.Mins() == bounds.Mins() && mine.Maxs() == bounds.Maxs()) return;
  arena_->tree.update(body->arena_leaf_, bounds);
}

void PhysicsWorld::unindex_body(PhysicsBody* body) {
  if (!body->arena_leaf_) return;
  arena_->tree.remove(body->arena_leaf_);
  body->arena_leaf_ = nullptr;
  std::erase(arena_->bodies, body);
}

void PhysicsWorld::follow_broadphase() {
  for (PhysicsBody* b : arena_->bodies) follow_bounds(b);
}

bool PhysicsWorld::ray_through_arena(const RayQuery& query, RayHit& hit) {
  // The ray set up as Bullet's world ray sets it up for its broadphase search.
  const btVector3 from = to_bt(query.from);
  const btVector3 to = to_bt(query.to);
  const btVector3 dir = (to - from).normalized();
  btVector3 inverse;
  unsigned int signs[3];
  for (int i = 0; i < 3; ++i) {
    inverse[i] = dir[i] == btScalar(0) ? btScalar(BT_LARGE_FLOAT) : btScalar(1) / dir[i];
    signs[i] = inverse[i] < btScalar(0);
  }
  RayCallback cb(query, hit);
  ArenaRay visit(from, to, cb);
  arena_->tree.rayTestInternal(arena_->tree.m_root, from, to, inverse, signs, dir.dot(to - from),
                               btVector3(0, 0, 0), btVector3(0, 0, 0), arena_->stack, visit);
  return hit.body != nullptr;
}

// ---- joints -----------------------------------------------------------------------------

void PhysicsWorld::add_joint(Joint* joint) {
  if (joint->world_ == this) return;
  if (joint->world_) joint->world_->remove_joint(joint);
  joint->world_ = this;
  joints_.push_back(joint);
  joints_waiting_ = true;
  build_waiting_joints();
}

void PhysicsWorld::remove_joint(Joint* joint) {
  if (joint->world_ != this) return;
  take_down(joint);
  std::erase(joints_, joint);
  joint->world_ = nullptr;
}

void PhysicsWorld::joint_changed(Joint* joint) {
  take_down(joint);
  joints_waiting_ = true;
  build_waiting_joints();
}

void PhysicsWorld::build_waiting_joints() {
  if (!joints_waiting_) return;
  joints_waiting_ = false;
  // A joint that still lacks a body is tried again when a body joins.
  for (size_t i = 0; i < joints_.size(); ++i) try_build(joints_[i]);
}

void PhysicsWorld::try_build(Joint* joint) {
  PhysicsBody* a = joint->a_;
  PhysicsBody* b = joint->b_;
  if (joint->active_ || !a || a->world_ != this) return;
  if (b ? b->world_ != this : !joint->allows_single_body()) return;
  const btTransform anchor = to_bt(joint->global_transform());
  const btTransform frame_a = a->body_->getWorldTransform().inverse() * anchor;
  const btTransform frame_b = b ? b->body_->getWorldTransform().inverse() * anchor : anchor;
  joint->build(*a->body_, b ? b->body_.get() : nullptr, frame_a, frame_b);
  // Joined bodies are kept apart by the overlap filter, not by Bullet's per-pair check (which
  // every contact pair would pay for).
  for (int i = 0; i < joint->constraint_count(); ++i) world_->addConstraint(joint->constraint(i), false);
  joint->active_ = true;
  if (b && joint->exclude_) drop_pair(a, b);
}

void PhysicsWorld::swap_solve_order(Joint* a, Joint* b) {
  if (!a || !b || !a->active_ || !b->active_ || a->world_ != this || b->world_ != this) return;
  if (a->constraint_count() != b->constraint_count()) return;
  auto* world = static_cast<SweptDynamicsWorld*>(world_.get());
  for (int i = 0; i < a->constraint_count(); ++i) world->swap_constraints(a->constraint(i), b->constraint(i));
}

void PhysicsWorld::take_down(Joint* joint) {
  if (!joint->active_) return;
  for (int i = 0; i < joint->constraint_count(); ++i) world_->removeConstraint(joint->constraint(i));
  joint->destroy();
  joint->active_ = false;
  joints_waiting_ = true;
  PhysicsBody* a = joint->a_;
  PhysicsBody* b = joint->b_;
  if (joint->exclude_ && a && b && a->world_ == this && b->world_ == this) restore_pair(a, b);
}

int PhysicsWorld::constraint_count() const {
  return world_->getNumConstraints();
}

// ---- queries ----------------------------------------------------------------------------

bool PhysicsWorld::intersect_ray(const RayQuery& query, RayHit& hit) {
  hit = RayHit{};
  if (query.from == query.to) return false;
  if (crowd_layers_ && !(query.mask & crowd_layers_)) {
    ray_through_arena(query, hit);
  } else {
    RayCallback cb(query, hit);
    world_->rayTest(to_bt(query.from), to_bt(query.to), cb);
  }
  if (!hit.body) return false;
  hit.position = query.from + (query.to - query.from) * hit.fraction;
  return true;
}

void PhysicsWorld::intersect_rays(std::span<const RayQuery> queries, std::span<RayHit> hits) {
  const size_t n = std::min(queries.size(), hits.size());
  for (size_t i = 0; i < n; ++i) intersect_ray(queries[i], hits[i]);
}

int PhysicsWorld::intersect_shape(const ShapeQuery& query, std::vector<ShapeHit>& hits) {
  hits.clear();
  if (!query.shape || !query.shape->bt_shape() || query.max_results <= 0) return 0;
  query_object_->setCollisionShape(query.shape->bt_shape());
  query_object_->setWorldTransform(to_bt(query.transform));
  OverlapCallback cb(query, query_object_.get(), hits);
  world_->contactTest(query_object_.get(), cb);
  return int(hits.size());
}

glm::vec3 PhysicsWorld::penetration_push(const ShapeQuery& query, float margin) {
  if (!query.shape || !query.shape->bt_shape()) return glm::vec3(0.0f);
  query_object_->setCollisionShape(query.shape->bt_shape());
  query_object_->setWorldTransform(to_bt(query.transform));
  PushCallback cb(query, query_object_.get(), margin);
  world_->contactTest(query_object_.get(), cb);
  return cb.push;
}

CastResult PhysicsWorld::sweep(const ShapeQuery& query, const glm::vec3& motion) {
  CastResult result;
  const float length = glm::length(motion);
  if (!query.shape || !query.shape->bt_shape() || length <= 0.0f) return result;
  const btTransform from = to_bt(query.transform);
  btTransform to = from;
  to.setOrigin(from.getOrigin() + to_bt(motion));
  CastCallback cb(query, to_bt(motion), result);
  world_->convexSweepTest(query.shape->bt_shape(), from, to, cb);
  if (result.body) result.safe = std::max(0.0f, result.unsafe - kCastBackoff / length);
  return result;
}

CastResult PhysicsWorld::cast_motion(const ShapeQuery& query, const glm::vec3& motion) {
  if (penetration_push(query, kStartOverlap) != glm::vec3(0.0f)) {
    CastResult stuck;
    stuck.safe = stuck.unsafe = 0.0f;
    std::vector<ShapeHit> hits;
    ShapeQuery one = query;
    one.max_results = 1;
    if (intersect_shape(one, hits) > 0) {
      stuck.body = hits[0].body;
      stuck.shape = hits[0].shape;
      stuck.position = hits[0].position;
    }
    return stuck;
  }
  return sweep(query, motion);
}

void PhysicsWorld::static_colliders(std::vector<StaticCollider>& out) const {
  for (PhysicsBody* b : bodies_) {
    if (b->body_kind() != PhysicsBody::STATIC) continue;
    for (CollisionShape* c : b->colliders()) {
      StaticCollider s;
      s.body = b;
      s.shape = c->shape().get();
      s.kind = s.shape->kind();
      s.transform = c->global_transform();
      s.size = s.shape->size();
      s.points = s.shape->kind() == ShapeKind::CONVEX_HULL ? &s.shape->points() : nullptr;
      s.layer = b->collision_layer();
      out.push_back(s);
    }
  }
}
