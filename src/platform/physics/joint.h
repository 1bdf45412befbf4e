#pragma once
#include "platform/scene/spatial_node.h"

class btRigidBody;
class btTransform;
class btTypedConstraint;
class PhysicsBody;
class PhysicsWorld;

/// A joint between a first body A and a second body B, anchored at this node's global transform
/// as it stands when the joint is built. The joint is built once it and both bodies are in the
/// same physics world, whatever order they entered in, and taken down when any of them leaves.
class Joint : public SpatialNode {
 public:
  ~Joint() override;

  /// A is the first body, B the second (null where the kind allows a joint to the world).
  void set_bodies(PhysicsBody* a, PhysicsBody* b);
  PhysicsBody* body_a() const { return a_; }
  PhysicsBody* body_b() const { return b_; }
  /// Whether the two bodies stop colliding with each other while joined (the default).
  void set_exclude_bodies_from_collision(bool exclude);
  bool excludes_bodies_from_collision() const { return exclude_; }
  /// Whether the Bullet constraints exist now.
  bool is_active() const { return active_; }
  /// Swaps this joint's place with another's in the order the solver takes them (both active in
  /// one world; otherwise nothing).
  void swap_solve_order(Joint& other);

 protected:
  explicit Joint(std::string name);
  /// Takes the joint out of its world; a kind's destructor calls it while its constraints exist.
  void release();

  void on_enter_tree() override;
  void on_exit_tree() override;

  /// Whether this kind may join A to the world alone.
  virtual bool allows_single_body() const { return false; }
  /// Makes the Bullet constraints; frames are the joint's frame in each body's Bullet frame
  /// (in world space when there is no B).
  virtual void build(btRigidBody& a, btRigidBody* b, const btTransform& frame_a,
                     const btTransform& frame_b) = 0;
  /// Frees the constraints (the world has removed them).
  virtual void destroy() = 0;
  virtual int constraint_count() const = 0;
  /// Called before every step while built.
  virtual void before_step() {}
  /// Asks for the memory before_step reads, a little ahead of the call.
  virtual void fetch_ahead() const {}
  virtual btTypedConstraint* constraint(int index) const = 0;

 private:
  friend class PhysicsWorld;
  friend class PhysicsBody;
  void body_gone(PhysicsBody* body);
  void link(PhysicsBody* body);
  void unlink(PhysicsBody* body);

  PhysicsBody* a_ = nullptr;  // borrowed: a body tells its joints when it goes
  PhysicsBody* b_ = nullptr;
  PhysicsWorld* world_ = nullptr;
  bool active_ = false;
  bool exclude_ = true;
};
