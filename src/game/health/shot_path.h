#pragma once
#include <memory>
#include <utility>

#include "platform/render/mesh_instance_3d.h"

class Mesh;

/// The x-ray trace of one round's channel through a part: a shared unit box stretched along the
/// channel by its transform. An anatomy keeps a body's newest few; past that the oldest is laid
/// along the next channel instead of a new one being built.
class ShotPath : public MeshInstance3D {
 public:
  explicit ShotPath(std::shared_ptr<Mesh> unit_path) : MeshInstance3D("ShotPath", std::move(unit_path)) {}
  /// Done with as the channel it showed: every handle to it reads as gone, as if it had been freed.
  void retire() { renew_id(); }
};
