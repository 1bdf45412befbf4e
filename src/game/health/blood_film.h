#pragma once
#include "platform/scene/spatial_node.h"

/// The blood film on an arena's floor. For now it does nothing.
class BloodFilm : public SpatialNode {
 public:
  BloodFilm() : SpatialNode("BloodFilm") {}
};
