#pragma once
#include "platform/scene/spatial_node.h"

/// The node of the blood service in a scene: it sits under the scene root at the origin, holds
/// the drop mesh, the decal root and the bursts, and moves the drops every physics tick.
class BloodNode : public SpatialNode {
 public:
  BloodNode();

 protected:
  void tick(double dt) override;
};
