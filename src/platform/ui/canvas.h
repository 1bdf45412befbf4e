#pragma once
#include <glm/glm.hpp>
#include <span>
#include <string_view>
#include <vector>

#include "platform/render/draw_list_2d.h"
#include "platform/ui/rect2.h"

class Font;
class Image;

/// Fills a DrawList2D with 2D shapes, images and text in interface pixels. Coordinates are
/// local to an origin (controls draw from their own top-left corner); clip rectangles and
/// colour modulation stack. Edges that are not axis-aligned (lines, circles, polygons) get a
/// one-window-pixel fringe that fades to transparent, which antialiases them without
/// multisampling. Consecutive shapes with the same texture and clip share one draw command.
class Canvas {
 public:
  /// A colour at a position along a gradient (0 at the start, 1 at the end).
  struct ColorStop {
    float offset;
    glm::vec4 color;
  };

  /// Draws into `list`; `scale` is window pixels per interface pixel, at which text is
  /// rasterised and edges are feathered.
  explicit Canvas(DrawList2D& list, float scale = 1.0f);
  /// A canvas that draws nowhere until `begin`.
  Canvas() = default;
  /// Starts over on `list` (for a canvas kept between frames, so its scratch space is reused).
  void begin(DrawList2D& list, float scale);

  float scale() const { return scale_; }
  /// Where local (0, 0) lies, in interface pixels.
  void set_origin(glm::vec2 origin) { origin_ = origin; }
  glm::vec2 origin() const { return origin_; }
  /// Restricts drawing to `local_rect`, intersected with the current clip.
  void push_clip(const Rect2& local_rect);
  void pop_clip();
  /// The current clip in interface pixels (all of space when none is set).
  Rect2 clip() const;
  /// Multiplies every colour drawn until the matching pop.
  void push_modulate(glm::vec4 color);
  void pop_modulate();

  void rect(const Rect2& r, glm::vec4 color);
  /// A frame of `width` px drawn inside `r`.
  void rect_outline(const Rect2& r, glm::vec4 color, float width = 1.0f);
  /// A rectangle with one colour per corner, blended across.
  void rect_gradient(const Rect2& r, glm::vec4 top_left, glm::vec4 top_right, glm::vec4 bottom_right,
                     glm::vec4 bottom_left);
  /// A gradient through colour stops, left to right (or top to bottom when `vertical`).
  void gradient(const Rect2& r, std::span<const ColorStop> stops, bool vertical = false);
  void circle(glm::vec2 center, float radius, glm::vec4 color);
  void circle_outline(glm::vec2 center, float radius, glm::vec4 color, float width = 1.0f);
  /// A stroked arc from `from_rad` to `to_rad` (clockwise on screen for increasing angles).
  void arc(glm::vec2 center, float radius, float from_rad, float to_rad, glm::vec4 color, float width = 1.0f);
  void line(glm::vec2 a, glm::vec2 b, glm::vec4 color, float width = 1.0f);
  void polyline(std::span<const glm::vec2> points, glm::vec4 color, float width = 1.0f, bool closed = false);
  /// A line of `dash` px strokes separated by `gap` px.
  void dashed_line(glm::vec2 a, glm::vec2 b, glm::vec4 color, float width, float dash, float gap);
  /// A filled simple polygon, convex or not, in either winding.
  void polygon(std::span<const glm::vec2> points, glm::vec4 color);
  /// An RGBA image stretched over `r`; `uv` picks the part of the image (0..1).
  void texture(const Image& image, const Rect2& r, glm::vec4 tint = glm::vec4(1),
               const Rect2& uv = Rect2(0, 0, 1, 1));
  /// Text with the top of its first line at `pos`, lines separated by '\n', optionally with an
  /// outline of `outline` px under it. Returns the width of the widest line.
  float text(Font& font, glm::vec2 pos, std::string_view text, float size, glm::vec4 color, float outline = 0,
             glm::vec4 outline_color = glm::vec4(0, 0, 0, 1));

  // Text measurement at an interface scale, for layout (no canvas needed).
  /// The pixel size text of `size` interface px is rasterised at.
  static int pixel_size(float size, float scale);
  static float text_width(Font& font, std::string_view line, float size, float scale = 1.0f);
  static float line_height(const Font& font, float size, float scale = 1.0f);
  static float ascent(const Font& font, float size, float scale = 1.0f);

 private:
  void use_batch(const Image* texture, bool mask);
  /// Starts or continues a batch for untextured shapes. After glyphs the glyph page stays
  /// bound and its solid block stands in for "no texture", so text and boxes share batches.
  void use_solid_batch();
  uint32_t vertex(glm::vec2 global_pos, glm::vec2 uv, glm::vec4 color);
  void triangle(uint32_t a, uint32_t b, uint32_t c);
  void quad(uint32_t a, uint32_t b, uint32_t c, uint32_t d);
  glm::vec4 tinted(glm::vec4 color) const { return color * modulate_; }
  /// Stroke of already de-duplicated global points in `points_`.
  void stroke_points(glm::vec4 color, float width, bool closed);
  void fill_points(glm::vec4 color);
  /// Draws (or, with `draw` false, only measures) a run of lines; returns the widest line in
  /// device pixels.
  float glyph_run(Font& font, glm::vec2 start_dev, std::string_view text, int px, int outline_px,
                  glm::vec4 color, bool draw);
  int circle_segments(float radius) const;

  DrawList2D* list_ = nullptr;
  float scale_ = 1;
  float feather_ = 1;  ///< one window pixel, in interface pixels
  glm::vec2 origin_{0};
  std::vector<Rect2> clips_;
  std::vector<glm::vec4> modulates_;
  glm::vec4 modulate_{1};
  glm::vec2 solid_uv_{0};  ///< texture coordinate of untextured vertices in the current batch
  // Scratch kept between calls so steady-state drawing does not allocate.
  std::vector<glm::vec2> points_;
  std::vector<glm::vec2> normals_;
  std::vector<uint32_t> ring_;
};
