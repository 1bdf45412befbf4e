#pragma once
#include <cstdint>
#include <glm/glm.hpp>
#include <vector>

#include "platform/math/aabb.h"

class GlMeshStore;
class InstancedMesh;
class RenderWorld;
struct GpuMesh;
struct GpuSurface;

/// The slots of the instanced meshes of one frame: each mesh's visible slots, interpolated and
/// placed in the world, become one run of colour rows in a buffer streamed every frame, and
/// each surface of the mesh is then one instanced draw for the whole run, at either feature
/// level. Choosing programs and materials is left to the renderer.
class GlInstancedPass {
 public:
  /// One instanced mesh with slots to draw this frame.
  struct Entry {
    const InstancedMesh* node;
    const GpuMesh* gpu;
    uint32_t first_row;  ///< index of its first slot's row in the frame's buffer
    uint32_t count;      ///< slots drawn
    Aabb aabb;           ///< world space: the custom box, else the bounds of the slots
  };

  GlInstancedPass();
  ~GlInstancedPass();
  GlInstancedPass(const GlInstancedPass&) = delete;
  GlInstancedPass& operator=(const GlInstancedPass&) = delete;

  /// Lays out the rows of every visible instanced mesh of `world`, `fraction` of a tick past
  /// the last tick, uploading meshes to `meshes` as needed.
  void gather(const RenderWorld& world, double fraction, GlMeshStore& meshes);
  /// Sends this frame's rows to the GPU.
  void upload();
  const std::vector<Entry>& entries() const { return entries_; }
  /// Draws `surface` of `entry` once for all its slots with the program in use.
  void draw(const Entry& entry, const GpuSurface& surface, GlMeshStore& meshes) const;

 private:
  std::vector<Entry> entries_;
  std::vector<glm::vec4> rows_;  // four per slot: the 3x4 world matrix by rows, the linear colour
  unsigned buffer_ = 0;
  size_t capacity_ = 0;
};
