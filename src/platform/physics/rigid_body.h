#pragma once
#include <vector>

#include "platform/physics/physics_body.h"
#include "platform/scene/signal.h"

/// A body that Bullet moves: mass and inertia from its colliders, damping, gravity scale,
/// continuous collision, freezing to kinematic (then its node leads and Bullet follows), sleeping,
/// contact reports, and impulses, forces and torques. Every impulse, force or velocity change
/// wakes it.
class RigidBody : public PhysicsBody {
 public:
  /// Below these speeds for two seconds a body may fall asleep (m/s, rad/s).
  static constexpr float SLEEP_LINEAR_SPEED = 0.1f;
  static constexpr float SLEEP_ANGULAR_SPEED = 0.14f;
  static constexpr float MIN_MASS = 0.001f;  // kg

  explicit RigidBody(std::string name = "RigidBody");
  ~RigidBody() override;

  Kind body_kind() const override { return RIGID; }
  bool is_dynamic() const override { return !frozen_; }

  float mass() const { return mass_; }
  /// Changes the mass at once (inertia scales with it), also while simulating.
  void set_mass(float mass_kg);
  /// The centre of mass in the body's own frame (its origin unless set).
  const glm::vec3& center_of_mass() const { return center_offset(); }
  void set_center_of_mass(const glm::vec3& local_point);
  /// Where the colliders put the mass (each its share by volume, at its centre), in the body's
  /// own frame; the origin without colliders. A body built of many parts sets its centre of
  /// mass here, or it turns about a point its shape does not have.
  glm::vec3 collider_centroid() const;
  /// Principal moments of inertia about the centre of mass (kg m^2), from the colliders.
  glm::vec3 inertia() const { return inertia_; }

  /// Damping k in 1/s: with no other force a velocity shrinks like e^(-k t).
  float linear_damping() const { return linear_damping_; }
  void set_linear_damping(float k);
  float angular_damping() const { return angular_damping_; }
  void set_angular_damping(float k);
  float gravity_scale() const { return gravity_scale_; }
  void set_gravity_scale(float scale);
  /// Sweeps a sphere inside the body (of about its half thickness) over fast steps against
  /// static geometry, so it cannot pass through a floor or a wall. A step is fast when it moves
  /// the body farther than that half thickness, or than `above_speed` (m/s) would in a step when
  /// that is farther: below it the body costs what it would without.
  bool continuous_collision() const { return ccd_; }
  void set_continuous_collision(bool on, float above_speed = 0.0f);

  /// A frozen body is kinematic: its node's transform drives it and it pushes others.
  bool is_frozen() const { return frozen_; }
  void set_frozen(bool frozen);
  bool can_sleep() const { return can_sleep_; }
  void set_can_sleep(bool can);
  bool is_sleeping() const;
  /// Puts the body to sleep (when it may sleep) or wakes it.
  void set_sleeping(bool sleeping);

  /// Contact reports: after each step `body_entered` is raised for every body that began
  /// touching this one and `body_exited` for every one that stopped (null when it was freed).
  void set_contact_monitor(bool on);
  bool contact_monitor() const { return reports_contacts_; }
  /// At most this many touching bodies are tracked and reported.
  void set_max_contacts_reported(int count);
  int max_contacts_reported() const { return max_contacts_; }
  /// The bodies touching this one at the last step.
  const std::vector<ObjectId>& colliding_bodies() const { return contacts_; }
  /// Where a touching body met this one: the first touching point of their contact, on the
  /// other body, and the contact normal there, pointing from the other body toward this one
  /// (world space).
  struct Contact {
    ObjectId body;
    glm::vec3 position{0.0f};
    glm::vec3 normal{0.0f};
  };
  /// The touching bodies of the last step with their first contact, in the order of
  /// `colliding_bodies`.
  const std::vector<Contact>& contacts() const { return contact_points_; }
  /// The last step's contact with `other`, or null when they do not touch.
  const Contact* contact_with(const PhysicsBody* other) const;
  Signal<PhysicsBody*> body_entered;
  Signal<PhysicsBody*> body_exited;

  /// World-space velocity of the body's origin, m/s.
  glm::vec3 linear_velocity() const;
  void set_linear_velocity(const glm::vec3& v);
  /// rad/s about world axes.
  glm::vec3 angular_velocity() const;
  void set_angular_velocity(const glm::vec3& w);

  /// `at` is the point of application as an offset from the body's origin, in world axes.
  void apply_impulse(const glm::vec3& impulse, const glm::vec3& at = glm::vec3(0.0f));
  void apply_central_impulse(const glm::vec3& impulse);
  void apply_torque_impulse(const glm::vec3& impulse);
  /// Forces and torques add up over one tick and act through its step.
  void apply_force(const glm::vec3& force, const glm::vec3& at = glm::vec3(0.0f));
  void apply_central_force(const glm::vec3& force);
  void apply_torque(const glm::vec3& torque);

 protected:
  void shapes_rebuilt() override;

 private:
  friend class PhysicsWorld;

  void update_mass();
  void update_activation();
  void update_ccd();
  glm::vec3 offset_from_com(const glm::vec3& at) const;
  void wake();

  float mass_ = 1.0f;
  glm::vec3 inertia_{1.0f};
  float linear_damping_ = 0.0f;
  float angular_damping_ = 0.0f;
  float gravity_scale_ = 1.0f;
  bool ccd_ = false;
  float ccd_speed_ = 0.0f;  // m/s
  bool frozen_ = false;
  bool can_sleep_ = true;
  int max_contacts_ = 4;
  std::vector<ObjectId> contacts_;           // this step's touching bodies
  std::vector<ObjectId> contacts_previous_;  // the step before
  std::vector<Contact> contact_points_;      // this step's, one per entry of contacts_
};
