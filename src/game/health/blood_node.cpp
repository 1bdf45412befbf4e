#include "game/health/blood_node.h"

#include "game/health/blood.h"

BloodNode::BloodNode() : SpatialNode("Blood") {
  set_ticking(true);
}

void BloodNode::tick(double dt) {
  Blood& blood = Blood::get();
  // A node left behind in an older scene no longer speaks for the service.
  if (blood._node.get() != this) return;
  blood.step(float(dt));
}
