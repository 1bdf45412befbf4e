#pragma once
#include <cstdint>
#include <vector>

#include <glm/glm.hpp>

class Image;

/// One vertex of 2D drawing, in interface pixels (origin top-left, +y down).
struct Vertex2D {
  glm::vec2 pos;
  glm::vec2 uv;
  glm::vec4 color;  ///< 0..1 as shown on screen (sRGB), not premultiplied; blended as displayed
};

/// A run of triangles that share a texture and a clip rectangle.
struct DrawCommand2D {
  const Image* texture = nullptr;  ///< null: plain colour
  /// How the texture is read: RGBA colour, or an R8 coverage mask (glyphs) that scales alpha.
  bool coverage_mask = false;
  glm::vec4 clip{0, 0, 1e9f, 1e9f};  ///< x, y, width, height in interface pixels
  uint32_t first_index = 0;
  uint32_t index_count = 0;
};

/// Everything the interface draws in one frame, in drawing order (later on top). The interface
/// fills it; the renderer draws it in one pass over the 3D image, at full window resolution.
struct DrawList2D {
  std::vector<Vertex2D> vertices;
  std::vector<uint32_t> indices;
  std::vector<DrawCommand2D> commands;
  /// Interface pixels to window pixels (the interface scale).
  float scale = 1.0f;

  void clear() {
    vertices.clear();
    indices.clear();
    commands.clear();
  }
};
