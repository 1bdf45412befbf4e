#pragma once
#include <glm/glm.hpp>

#include "platform/scene/object.h"
#include "platform/scene/spatial_node.h"

/// Stand-in for the blood film on an arena's floor: it registers itself with the blood service
/// while in the scene and refuses every pour and smear.
class BloodFilm : public SpatialNode {
 public:
  /// Side of a film cell (m).
  static constexpr float CELL = 0.05f;

  BloodFilm() : SpatialNode("BloodFilm") {}

  /// Spreads `ml` over the floor cells around `pos`; false when the point is not on the film.
  virtual bool pour(const glm::vec3& pos, float ml, float radius = CELL);
  /// A sliding body part carrying blood along the segment a-b; false when refused.
  virtual bool smear(ObjectId body, const glm::vec3& a, const glm::vec3& b, float r, const glm::vec3& vel,
                     float feed_ml, float dt);
  /// Drops everything queued and empties the film.
  virtual void clear() {}
  /// Whether the film can run (a GPU compute device is offered).
  virtual bool available() const;

 protected:
  void on_enter_tree() override;
  void on_exit_tree() override;
};
