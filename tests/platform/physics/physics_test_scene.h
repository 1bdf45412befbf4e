#pragma once
#include <memory>

#include "platform/physics/box_shape.h"
#include "platform/physics/capsule_shape.h"
#include "platform/physics/collision_shape.h"
#include "platform/physics/physics_world.h"
#include "platform/physics/rigid_body.h"
#include "platform/physics/sphere_shape.h"
#include "platform/physics/static_body.h"
#include "platform/scene/scene.h"

// A scene with helpers that build the bodies the physics tests need.
struct PhysicsTestScene {
  Scene scene;

  PhysicsWorld& world() { return scene.world().service<PhysicsWorld>(); }

  template <class B>
  B* add_body(std::shared_ptr<Shape> shape, const Transform3D& at, Node* parent = nullptr) {
    auto body = std::make_unique<B>();
    body->set_transform(at);
    body->template make_child<CollisionShape>(std::move(shape));
    return (parent ? parent : scene.root())->add_child(std::move(body));
  }

  /// A 20 x 1 x 20 m floor slab whose top is at y = 0, turned by `tilt` about Z.
  StaticBody* floor(float tilt_rad = 0.0f) {
    const Basis b = Basis::from_axis_angle({0, 0, 1}, tilt_rad);
    return add_body<StaticBody>(std::make_shared<BoxShape>(glm::vec3(20, 1, 20)),
                                Transform3D(b, b.xform(glm::vec3(0, -0.5f, 0))));
  }

  RigidBody* box(const glm::vec3& at, const glm::vec3& size = glm::vec3(0.5f), float mass = 1.0f) {
    RigidBody* b = add_body<RigidBody>(std::make_shared<BoxShape>(size), Transform3D(at));
    b->set_mass(mass);
    return b;
  }

  void run(double seconds) { scene.step_many(int(seconds * Scene::TICKS_PER_SECOND + 0.5)); }
};
