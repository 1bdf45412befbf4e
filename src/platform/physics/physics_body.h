#pragma once
#include <cstdint>
#include <memory>
#include <vector>

#include "platform/physics/block_pool.h"
#include "platform/scene/spatial_node.h"

class btCollisionObject;
class btCompoundShape;
struct btDbvtNode;
class btEmptyShape;
class btRigidBody;
class btTransform;
class CollisionShape;
class Joint;
class PhysicsWorld;

/// What the static, rigid and character bodies share: a Bullet body that carries this node (so a
/// hit gives back the node and its metadata), colliders from the child `CollisionShape`s,
/// collision layer and mask, per-pair exceptions, friction and bounce, and the last two tick
/// transforms for drawing. A body joins the physics world of its 3D world on entering the tree
/// and leaves it on exit. Setting its transform from code (or moving an ancestor) teleports it.
class PhysicsBody : public SpatialNode {
 public:
  /// Body kinds, as bits, so queries can pick some of them.
  enum Kind : uint32_t { STATIC = 1, RIGID = 2, CHARACTER = 4 };
  static constexpr uint32_t ALL_KINDS = STATIC | RIGID | CHARACTER;

  ~PhysicsBody() override;

  virtual Kind body_kind() const = 0;
  /// Whether Bullet moves this body (an unfrozen rigid body): its node follows the simulation.
  virtual bool is_dynamic() const { return false; }

  uint32_t collision_layer() const { return layer_; }
  void set_collision_layer(uint32_t layer);
  uint32_t collision_mask() const { return mask_; }
  void set_collision_mask(uint32_t mask);
  /// The pair rule: either side's mask holds the other's layer, and no exception (or joint that
  /// excludes its bodies) joins them.
  bool collides_with(const PhysicsBody& other) const;
  /// The two bodies never collide while the exception stands (it binds both ways).
  void add_collision_exception_with(PhysicsBody* other);
  void remove_collision_exception_with(PhysicsBody* other);
  bool has_collision_exception_with(const PhysicsBody* other) const;
  const std::vector<PhysicsBody*>& collision_exceptions() const { return exceptions_; }

  /// Friction coefficient; a pair uses the smaller of its two values.
  float friction() const { return friction_; }
  void set_friction(float friction);
  /// Rolling resistance (m, the lever of the contact force against rolling): a sphere or
  /// capsule rolling on a surface slows down; 0 rolls on for ever.
  float rolling_friction() const { return rolling_friction_; }
  void set_rolling_friction(float lever_m);
  /// Restitution 0..1; a pair uses the sum of its two, at most 1.
  float bounce() const { return bounce_; }
  void set_bounce(float bounce);

  /// The enabled colliders in child order; a hit's shape index counts in this list.
  const std::vector<CollisionShape*>& colliders() const { return colliders_; }
  CollisionShape* collider(int shape_index) const;

  /// The physics world this body is in, or null outside the tree.
  PhysicsWorld* physics_world() const { return world_; }
  /// The last two tick transforms blended by `fraction`; with interpolation off, the current
  /// transform.
  Transform3D interpolated_transform(double fraction) const override;
  /// Whether the body and everything under it are drawn blended between the last two ticks
  /// (the default) or at the current transform: a body that places its own camera between
  /// ticks turns it off, so the models under it move with that camera.
  void set_physics_interpolation(bool on) { interpolate_ = on; }
  bool is_physics_interpolated() const { return interpolate_; }
  /// Forgets the previous tick's transform (after a jump that should not be blended).
  void reset_interpolation();

  btRigidBody* bt_body() const { return body_.get(); }
  /// The body a Bullet object belongs to, or null.
  static PhysicsBody* body_of(const btCollisionObject* object);

 protected:
  explicit PhysicsBody(std::string name);

  void on_enter_tree() override;
  void on_exit_tree() override;
  void global_transform_changed() override;

  /// The colliders were rebuilt: mass, inertia and swept radius follow here.
  virtual void shapes_rebuilt() {}
  /// Sets Bullet's state for this kind of body (flags, mass, gravity) before it joins a world.
  virtual void configure_for_world() {}
  /// The body's centre of mass in its own frame: Bullet's origin for it.
  const glm::vec3& center_offset() const { return com_; }
  void set_center_offset(const glm::vec3& com);
  /// Puts the Bullet body where the node is, dropping what the body was doing in between.
  void teleport();
  /// The layer, mask or kind changed: the world forgets this body's pairs and finds them again.
  void refresh_pairs();
  btTransform node_to_bt() const;

  // Read by the world's contact pass without a cast.
  bool reports_contacts_ = false;

 private:
  friend class PhysicsWorld;
  friend class CollisionShape;
  friend class Joint;

  void colliders_changed();
  /// Writes the simulated transform back to the node without teleporting the body.
  void write_back();
  /// Moves the current tick transform to the previous one and records the new one.
  void record_tick();
  /// Asks for the memory of this node that write_back and record_tick read, a little ahead.
  void fetch_node() const;

  // Pooled: the world's bodies lie side by side for the step's passes over them.
  BlockPool::Ptr<btRigidBody> body_;
  std::unique_ptr<btEmptyShape> empty_;        // stands in while there are no colliders
  std::unique_ptr<btCompoundShape> compound_;  // only for several colliders or an offset one
  std::vector<CollisionShape*> colliders_;
  std::vector<PhysicsBody*> exceptions_;  // kept on both sides; a freed body leaves its partners
  std::vector<Joint*> joints_;            // joints naming this body; they unregister when done
  PhysicsWorld* world_ = nullptr;
  btDbvtNode* arena_leaf_ = nullptr;  // its leaf in the world's tree for rays past the crowd
  uint64_t join_order_ = 0;           // when it joined the world: ties in the write-back order
  int tree_depth_ = 0;                // bodies write back parents first, so nesting gives the same result
  glm::vec3 com_{0.0f};
  Transform3D previous_;
  Transform3D current_;
  // What drawing asks of the two tick transforms, kept until the next tick: every model under
  // the body, and every pass that places them, blends the same pair at the same fraction.
  struct Blend {
    glm::quat previous_q{1, 0, 0, 0};
    glm::quat current_q{1, 0, 0, 0};
    Transform3D at;  // the blend at `fraction`
    double fraction = 0.0;
    bool previous_known = false;  // previous_q is previous_'s rotation
    bool current_known = false;   // current_q is current_'s rotation
    bool at_known = false;        // `at` is the blend at `fraction`
  };
  mutable Blend blend_;
  uint32_t layer_ = 1;
  uint32_t mask_ = 1;
  float friction_ = 1.0f;
  float bounce_ = 0.0f;
  bool interpolate_ = true;
  float rolling_friction_ = 0.0f;
};
