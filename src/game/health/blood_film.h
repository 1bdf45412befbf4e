#pragma once
#include "platform/scene/spatial_node.h"

/// Stand-in for the blood film on an arena's floor: it does nothing.
class BloodFilm : public SpatialNode {
 public:
  BloodFilm() : SpatialNode("BloodFilm") {}
};
