/*
 * Builds a static body with one box shape, lowered by half its thickness, and moves it into the
 * parent, which then owns it.
 */
#include "support/floor_slab.h"

#include <memory>

#include "platform/physics/box_shape.h"
#include "platform/physics/collision_shape.h"
#include "platform/physics/static_body.h"

StaticBody* add_floor_slab(Node& parent, const glm::vec2& size) {
  auto floor = std::make_unique<StaticBody>("Floor");
  floor->set_position({0, -0.5f, 0});
  floor->make_child<CollisionShape>(std::make_shared<BoxShape>(glm::vec3(size.x, 1, size.y)));
  return parent.add_child(std::move(floor));
}
