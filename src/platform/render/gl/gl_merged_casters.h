#pragma once
#include <cstdint>
#include <glm/glm.hpp>
#include <vector>

struct GpuSurface;

/// Small shadow casters drawn together: the corners of each (see GpuSurface::caster_corners)
/// placed in the world on the CPU, every caster of a batch streamed into one buffer and drawn as
/// one draw of one identity instance with the shadow program. A software rasteriser runs its
/// vertex stage once for every instance of an instanced draw, with a buffer of its own each
/// time: the sun cascades of thirty standing bodies (about a thousand parts) cost its calling
/// thread about an eighth less drawn this way, and the driver some eight hundred allocations a
/// frame fewer.
class GlMergedCasters {
 public:
  /// Makes its buffers on the current OpenGL context.
  GlMergedCasters();
  ~GlMergedCasters();
  GlMergedCasters(const GlMergedCasters&) = delete;
  GlMergedCasters& operator=(const GlMergedCasters&) = delete;

  /// Forgets what was added for the last draw.
  void clear();
  /// Adds one copy of `surface` (which keeps its caster corners) placed by the 3x4 world matrix
  /// `rows`, row by row as the instance rows are.
  void add(const GpuSurface& surface, const glm::vec4 rows[3]);
  /// Draws what was added with the program in use (positions at attribute 0, the instance rows
  /// at 6 to 8 as the shadow program reads them); the draws it made (0 when nothing was added).
  int draw();

 private:
  unsigned vao_ = 0;
  unsigned positions_ = 0;
  unsigned indices_ = 0;
  unsigned identity_ = 0;
  std::vector<glm::vec3> corners_;
  std::vector<uint32_t> triangles_;
};
