#pragma once
#include <cstdint>

#include "platform/render/mesh_instance_3d.h"
#include "platform/scene/handle.h"

/// A visual hidden from the player's own camera, with the render layers and shadow setting it
/// had, so that it can be given them back.
struct HiddenLook {
  Handle<MeshInstance3D> look;
  uint32_t layers = 0;
  bool shadow = true;
};
