#pragma once
#include <memory>
#include <span>
#include <vector>

#include "platform/physics/physics_query.h"
#include "platform/scene/world3d.h"

class btBroadphaseInterface;
class btCollisionDispatcher;
class btCollisionObject;
class btDefaultCollisionConfiguration;
class btDiscreteDynamicsWorld;
class btSequentialImpulseConstraintSolver;
class CollisionFilter;
class Joint;
class PhysicsBody;
class RigidBody;

/// The rigid-body simulation of one 3D world, on a Bullet discrete dynamics world.
///
/// A tick: every node's tick (where game code sets forces, motors and velocities), then
/// `after_tick`: joints waiting for their bodies are built, one `stepSimulation(1/120, 0)`,
/// simulated bodies write their transforms back to their nodes (parents first), every body
/// records its tick transform for drawing, and the contact reports are raised. The scene frees
/// deferred nodes after that.
///
/// Contact materials: a touching pair uses the smaller of the two frictions (a foot of 1.2 on a
/// floor of 1.0 grips with 1.0, two limbs of 0.7 with 0.7, where Bullet's product would give
/// 0.49) and the sum of the two bounces clamped to 1.
class PhysicsWorld : public WorldService {
 public:
  static constexpr float GRAVITY = 9.8f;  // m/s^2, down -Y
  static constexpr double STEP = 1.0 / 120.0;
  /// Fixed solver order and 10 iterations: a randomised order makes standing bodies jitter.
  static constexpr int SOLVER_ITERATIONS = 10;

  /// Threads a step keeps busy while its islands are solved, the caller's included.
  static int solver_threads();

  PhysicsWorld();
  ~PhysicsWorld() override;

  void after_tick(double dt) override;
  /// While paused nothing moves: no step, no contact reports; the tick transforms are recorded
  /// again so a drawn frame does not blend between two ticks that no longer run.
  void after_paused_tick(double dt) override;

  /// The first surface along the ray; false (and an empty hit) when none.
  bool intersect_ray(const RayQuery& query, RayHit& hit);
  /// Many rays at once; `hits` has one entry per query.
  void intersect_rays(std::span<const RayQuery> queries, std::span<RayHit> hits);
  /// The bodies overlapping the query shape (each once, at most `max_results`); returns the count.
  int intersect_shape(const ShapeQuery& query, std::vector<ShapeHit>& hits);
  /// How far the query shape can move along `motion` (world space).
  CastResult cast_motion(const ShapeQuery& query, const glm::vec3& motion);

  /// Adds to the layers of the many bodies that move as a crowd (a ragdoll's parts). A ray whose
  /// mask holds none of them searches a tree of the other bodies alone (the arena, props and
  /// players), which the crowd's hundreds of parts do not crowd; it finds what a search of the
  /// whole world finds.
  void add_crowd_layers(uint32_t layers);
  uint32_t crowd_layers() const { return crowd_layers_; }

  /// Appends every collider of every static body in this world (for navigation baking).
  void static_colliders(std::vector<StaticCollider>& out) const;
  size_t body_count() const { return bodies_.size(); }
  /// Constraints in the Bullet world (two per 6-DOF joint: limits and motor).
  int constraint_count() const;
  /// True while after_tick writes simulated transforms back to the nodes.
  bool is_syncing() const { return syncing_; }

  btDiscreteDynamicsWorld& bt_world() { return *world_; }
  /// Swaps the places of two active joints of this world in the order the solver takes them. A
  /// solver run a few iterations short of convergence favours the joints it takes last; a
  /// mirrored body swaps its two sides' joints so neither side keeps that favour.
  void swap_solve_order(Joint* a, Joint* b);

 private:
  friend class PhysicsBody;
  friend class RigidBody;
  friend class CharacterBody;
  friend class Joint;

  /// The sweep behind cast_motion and the character body, without the start overlap test.
  CastResult sweep(const ShapeQuery& query, const glm::vec3& motion);
  /// The push that moves the query shape out of everything it overlaps deeper than `margin`,
  /// one pass (m, world space).
  glm::vec3 penetration_push(const ShapeQuery& query, float margin);

  // Membership and changes, called by bodies and joints.
  void add_body(PhysicsBody* body);
  void remove_body(PhysicsBody* body);
  void shape_changed(PhysicsBody* body);
  void moved(PhysicsBody* body);
  void refresh_body(PhysicsBody* body);
  void drop_pair(PhysicsBody* a, PhysicsBody* b);
  void restore_pair(PhysicsBody* a, PhysicsBody* b);
  void add_joint(Joint* joint);
  void remove_joint(Joint* joint);
  void joint_changed(Joint* joint);
  void set_contact_monitor(RigidBody* body, bool on);

  /// Puts the body in the arena tree, or takes it out, as its layer asks, with the bounds
  /// Bullet's broadphase keeps for it.
  void index_body(PhysicsBody* body);
  void unindex_body(PhysicsBody* body);
  /// Brings an indexed body's bounds, or every indexed body's after a step, in line with the
  /// broadphase's.
  void follow_bounds(PhysicsBody* body);
  void follow_broadphase();
  bool ray_through_arena(const RayQuery& query, RayHit& hit);

  void build_waiting_joints();
  void try_build(Joint* joint);
  void take_down(Joint* joint);
  void sort_bodies();
  void report_contacts();

  std::unique_ptr<btDefaultCollisionConfiguration> config_;
  std::unique_ptr<btCollisionDispatcher> dispatcher_;
  std::unique_ptr<btBroadphaseInterface> broadphase_;
  std::unique_ptr<btSequentialImpulseConstraintSolver> solver_;
  std::unique_ptr<CollisionFilter> filter_;
  std::unique_ptr<btDiscreteDynamicsWorld> world_;
  std::unique_ptr<btCollisionObject> query_object_;  // reused by the overlap queries
  struct ArenaIndex;
  std::unique_ptr<ArenaIndex> arena_;  // the bodies outside the crowd layers, for rays
  uint32_t crowd_layers_ = 0;

  std::vector<PhysicsBody*> bodies_;
  std::vector<PhysicsBody*> sync_order_;  // dynamic-first write-back order: by tree depth
  std::vector<Joint*> joints_;
  std::vector<RigidBody*> monitored_;
  struct ContactEvent {
    ObjectId body;
    ObjectId other;
    bool began;
  };
  std::vector<ContactEvent> events_;  // reused every tick
  uint64_t next_join_ = 1;
  bool order_dirty_ = false;
  bool joints_waiting_ = false;
  bool syncing_ = false;
};
