#pragma once
#include <cstdint>
#include <glm/glm.hpp>
#include <vector>

#include "platform/math/aabb.h"

class GlMeshStore;
class InstancedMesh;
class Mesh;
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
  /// Most levels of detail an instanced mesh is drawn at: itself and three stand-ins.
  static constexpr int LEVELS = 4;
  /// One instanced mesh with slots to draw this frame.
  struct Entry {
    const InstancedMesh* node;
    const GpuMesh* gpu;
    uint32_t first_slot;  ///< index of its first slot in the frame's slot list
    uint32_t count;       ///< slots laid out
    bool own_bounds;      ///< each slot has its bounds (not under a custom box, which holds them all)
    Aabb aabb;            ///< world space: the custom box, else the bounds of the slots
    /// The mesh (level 0) and the chain of its lighter stand-ins with the same surfaces, finest
    /// first: level k leaves out details of `detail[k]` metres and below, which do not show
    /// where they cover less than `pixels[k]` of a pixel (0: the renderer's own share).
    const GpuMesh* level[LEVELS] = {};
    float detail[LEVELS] = {};
    float pixels[LEVELS] = {};
    int levels = 1;
    /// The coarsest level whose left-out detail is below `extent` metres (a texel of a shadow
    /// map); 0 when none is.
    int coarsest_below(float extent) const;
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
  /// the last tick, uploading meshes to `meshes` as needed; the slots a mesh's density fade
  /// leaves out at their distance from `eye` are drawn by no view.
  void gather(const RenderWorld& world, double fraction, GlMeshStore& meshes, const glm::vec3& eye);
  /// Adds the slots of `entry` whose world bounds `sees` accepts to this frame's rows, in slot
  /// order (every slot under a custom box), and returns their run.
  template <class Sees>
  Run select(const Entry& entry, Sees&& sees) {
    return select_slots(entry, [&](uint32_t, const Aabb& box) { return sees(box); });
  }
  /// As `select`, with `takes(slot, box)` given the slot's index within the entry too.
  template <class Takes>
  Run select_slots(const Entry& entry, Takes&& takes) {
    Run run{uint32_t(rows_.size() / 4), 0};
    for (uint32_t i = 0; i < entry.count; ++i) {
      const Slot& slot = slots_[entry.first_slot + i];
      if (!slot.drawn || (entry.own_bounds && !takes(i, slot.box))) continue;
      rows_.insert(rows_.end(), slot.rows, slot.rows + 4);
      ++run.count;
    }
    return run;
  }
  /// The world bounds of slot `i` of `entry` (meaningful with `Entry::own_bounds`).
  const Aabb& slot_box(const Entry& entry, uint32_t i) const { return slots_[entry.first_slot + i].box; }
  /// Whether slot `i` of `entry` is drawn at all this frame.
  bool slot_drawn(const Entry& entry, uint32_t i) const { return slots_[entry.first_slot + i].drawn; }
  /// The four rows of each slot of `run` (its 3x4 world matrix by rows, its linear colour).
  const glm::vec4* run_rows(const Run& run) const { return rows_.data() + size_t(run.first_row) * 4; }
  /// Sends this frame's selected rows to the GPU.
  void upload();
  const std::vector<Entry>& entries() const { return entries_; }
  /// Draws `surface` once for every slot of `run` with the program in use.
  void draw(const Run& run, const GpuSurface& surface, GlMeshStore& meshes) const;
  /// As `draw`, with the surface's indices read from `first_index` (one of its runs).
  void draw(const Run& run, const GpuSurface& surface, GlMeshStore& meshes, uint32_t first_index) const;

 private:
  struct Slot {
    glm::vec4 rows[4];  ///< the 3x4 world matrix by rows, the linear colour
    Aabb box;           ///< world bounds (with `Entry::own_bounds`)
    bool drawn;         ///< false: collapsed to a point, nothing to draw
  };
  static void add_stand_ins(Entry& e, const Mesh& mesh, GlMeshStore& meshes);
  static float fade_share(uint32_t slot);

  std::vector<Entry> entries_;
  std::vector<Slot> slots_;
  std::vector<glm::vec4> rows_;  // the runs selected this frame, four rows per slot
  unsigned buffer_ = 0;
  size_t capacity_ = 0;
};
