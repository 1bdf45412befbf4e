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

/// The slots of the instanced meshes of one frame: each mesh's visible slots are interpolated and
/// placed in the world with their own bounds; each view (the camera, every shadow map) then
/// selects the slots it sees into a run of colour rows, the runs go to the GPU in one buffer
/// streamed every frame, and each surface of the mesh is one instanced draw of a run, at either
/// feature level. A mesh spread over the whole level (grass, a fence round it) so costs a view
/// only the slots in it: the vertex work of the rest is what the software rasterisers spend
/// their calling thread on. Choosing programs and materials is left to the renderer.
class GlInstancedPass {
 public:
  /// One instanced mesh with slots to draw this frame.
  struct Entry {
    const InstancedMesh* node;
    const GpuMesh* gpu;
    uint32_t first_slot;  ///< index of its first slot in the frame's slot list
    uint32_t count;       ///< slots laid out
    bool own_bounds;      ///< each slot has its bounds (not under a custom box, which holds them all)
    Aabb aabb;            ///< world space: the custom box, else the bounds of the slots
    /// The mesh's lighter stand-in with the same surfaces, or null; it leaves out details of
    /// `detail` metres and below.
    const GpuMesh* coarse = nullptr;
    float detail = 0.0f;
  };
  /// Rows of the streamed buffer that one view draws of one entry.
  struct Run {
    uint32_t first_row = 0;  ///< index of its first slot's row in the frame's buffer
    uint32_t count = 0;
  };

  GlInstancedPass();
  ~GlInstancedPass();
  GlInstancedPass(const GlInstancedPass&) = delete;
  GlInstancedPass& operator=(const GlInstancedPass&) = delete;

  /// Lays out the rows of every visible instanced mesh of `world`, `fraction` of a tick past
  /// the last tick, uploading meshes to `meshes` as needed.
  void gather(const RenderWorld& world, double fraction, GlMeshStore& meshes);
  /// Adds the slots of `entry` whose world bounds `sees` accepts to this frame's rows, in slot
  /// order (every slot under a custom box), and returns their run.
  template <class Sees>
  Run select(const Entry& entry, Sees&& sees) {
    Run run{uint32_t(rows_.size() / 4), 0};
    for (uint32_t i = entry.first_slot; i < entry.first_slot + entry.count; ++i) {
      const Slot& slot = slots_[i];
      if (!slot.drawn || (entry.own_bounds && !sees(slot.box))) continue;
      rows_.insert(rows_.end(), slot.rows, slot.rows + 4);
      ++run.count;
    }
    return run;
  }
  /// Sends this frame's selected rows to the GPU.
  void upload();
  const std::vector<Entry>& entries() const { return entries_; }
  /// Draws `surface` once for every slot of `run` with the program in use.
  void draw(const Run& run, const GpuSurface& surface, GlMeshStore& meshes) const;

 private:
  struct Slot {
    glm::vec4 rows[4];  ///< the 3x4 world matrix by rows, the linear colour
    Aabb box;           ///< world bounds (with `Entry::own_bounds`)
    bool drawn;         ///< false: collapsed to a point, nothing to draw
  };
  std::vector<Entry> entries_;
  std::vector<Slot> slots_;
  std::vector<glm::vec4> rows_;  // the runs selected this frame, four rows per slot
  unsigned buffer_ = 0;
  size_t capacity_ = 0;
};
