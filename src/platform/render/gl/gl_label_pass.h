#pragma once
#include <cstdint>
#include <glm/glm.hpp>
#include <string>
#include <vector>

#include "platform/render/gl/gl_program.h"
#include "platform/render/label_3d.h"

class Camera3D;
class GlTextureCache;
class Image;
class RenderWorld;

/// Draws the text labels of a render world into the scene's image, after its surfaces: every
/// visible label's glyph quads go into one vertex stream per frame, depth-tested labels first,
/// then those drawn over everything, each group by render priority, then back to front, each label's outline
/// rings before its fills. One draw covers each run of labels that share an atlas page, lighting and depth
/// testing, so a wall of signs in one font is one draw call.
///
/// A label drawn as one picture is one quad of its own texture, fill laid over outline by its
/// program; a fixed-size one is rasterised at its size in the image and placed on whole pixels,
/// one texel a pixel.
///
/// Labels are lit by the scene's own fragment program (sun, shadows, local lights, sky
/// ambient) with the glyph coverage as alpha; one-sided labels drop the fragments of their
/// back faces, so one-sided and two-sided labels share draws too.
class GlLabelPass {
 public:
  /// Texture unit of the glyph page: the scene's albedo unit, free once the surfaces are drawn.
  static constexpr int PAGE_UNIT = 0;
  /// Roughness of lit labels: matte ink.
  static constexpr float ROUGHNESS = 1.0f;
  /// px: the smallest font a fixed-size picture is rasterised at, however small it shows.
  static constexpr int MIN_RASTER = 4;

  GlLabelPass();
  ~GlLabelPass();
  GlLabelPass(const GlLabelPass&) = delete;
  GlLabelPass& operator=(const GlLabelPass&) = delete;

  /// Builds the programs. `header` is the version line; the frame block is read from
  /// `frame_binding` and the sun's shadow map, its depth map and the local shadow maps from the
  /// units in `shadow_units`, the screen effects and the light clusters' data, clusters and
  /// index lists from those in `light_units`. "" on success.
  std::string init(const std::string& header, unsigned frame_binding, glm::ivec3 shadow_units,
                   glm::ivec4 light_units);
  /// Draws the labels of `world` that `camera` sees into the bound target, `fraction` of a tick
  /// past the last tick. The frame block and the shadow maps must be bound as for the scene's
  /// surfaces. `viewport` is the bound viewport's size in pixels (passed in rather than asked
  /// of the GL, which would wait for a driver thread to catch up). `render_scale` is the bound
  /// image's pixels per pixel of the picture shown (the least on-screen sizes of labels are in
  /// pixels shown). Returns the draw calls made.
  int draw(const RenderWorld& world, const Camera3D& camera, double fraction, GlTextureCache& textures,
           glm::ivec2 viewport, float render_scale = 1.0f);

 private:
  struct Vertex {
    glm::vec3 position;  // world
    glm::vec3 normal;
    glm::vec4 color;  // linear with alpha
    glm::vec2 uv;
    glm::vec2 flags;  // x: 1 when the back face shows nothing
    glm::vec4 ring;   // a picture's outline colour, linear with alpha
  };
  struct Item {
    Label3D* label;
    glm::vec3 origin;
    glm::vec3 axis_x, axis_y;  // plane axes in world space (scaled)
    glm::vec3 normal;          // the side the text is read from
    float depth;               // distance from the camera
    int raster_px;             // a fixed-size picture's font size on screen; 0: its own
  };
  /// What a run of quads is: glyphs and rings, or whole pictures, drawn at one texel per pixel
  /// (a fixed-size picture rasterised for the view) or at any size.
  enum class Kind { GLYPHS, PICTURE, SHARP_PICTURE };
  struct Run {
    const Image* page;
    bool shaded;
    bool on_top;
    Kind kind;
    uint32_t first_quad;
    uint32_t quad_count;
  };

  /// `px_per_m`: pixels shown that one metre spans at the fixed-size depth; `render_scale` as
  /// for `draw`.
  void gather(const RenderWorld& world, const Camera3D& camera, double fraction, float px_per_m,
              float render_scale);
  void build_vertices();
  /// `item` moved within a pixel so that its picture's texels fall on the view's pixels.
  Item snapped(const Item& item, const Label3D::Picture& pic) const;
  void add_quad(const Item& item, const Image* page, glm::vec2 min, glm::vec2 max, glm::vec2 uv_min,
                glm::vec2 uv_max, const glm::vec4& color, const glm::vec4& ring, Kind kind);
  void upload();
  void ensure_indices(size_t quads);

  GlProgram lit_;
  GlProgram unshaded_;
  GlProgram picture_;
  GlProgram sharp_picture_;
  unsigned vao_ = 0;
  unsigned vbo_ = 0;
  unsigned ibo_ = 0;
  size_t vertex_capacity_ = 0;       // bytes
  size_t index_quads_ = 0;           // quads the index buffer covers
  glm::mat4 view_projection_{1.0f};  // of this frame's view
  glm::vec2 viewport_{0.0f};         // px
  std::vector<Item> items_;
  std::vector<Vertex> vertices_;
  std::vector<Run> runs_;
  std::vector<uint32_t> indices_;
};
