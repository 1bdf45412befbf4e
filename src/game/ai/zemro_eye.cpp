#include "game/ai/zemro_eye.h"

#include <memory>

#include "game/ai/ragdoll_senses.h"
#include "platform/render/camera_3d.h"

ZemroEye::ZemroEye(RagdollSenses* owner) : SpatialNode("Eye"), zemro(owner) {
  // The eye stands where its owner puts it, not where the owner's node is.
  set_top_level(true);
  cam = add_child(std::make_unique<Camera3D>("Cam"));
}

SpatialNode* ZemroEye::target_cam() const {
  return cam;
}
