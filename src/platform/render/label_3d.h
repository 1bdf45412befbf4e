#pragma once
#include <cstdint>
#include <glm/glm.hpp>
#include <memory>
#include <string>
#include <vector>

#include "platform/scene/spatial_node.h"

class Font;
class Image;
class RenderWorld;

/// Text placed in the 3D world: a sign on a wall or a name over a head. The text lies in the
/// node's local XY plane, centred on its origin, read from the +Z side (+X along the line, +Y
/// up); lines ('\n') are centred each. The font is rasterised at `font_size` pixels and each of
/// those pixels spans `pixel_size` metres. Registered with the render world while in the tree;
/// the GL renderer draws it after the scene's surfaces, outline under fill.
class Label3D : public SpatialNode {
 public:
  /// One glyph bitmap (fill or outline ring) as a rectangle in the label's plane.
  struct Quad {
    glm::vec2 min{0};     ///< lower-left corner (m)
    glm::vec2 max{0};     ///< upper-right corner (m)
    glm::vec2 uv_min{0};  ///< atlas coordinates of the bitmap's top-left corner
    glm::vec2 uv_max{0};  ///< and of its bottom-right corner
    int page = 0;         ///< atlas page of the font
    bool outline = false;
  };

  /// Families of the default face, the first installed one wins ("monospace": whatever
  /// fontconfig maps that alias to).
  static constexpr const char* DEFAULT_FAMILIES[] = {"DejaVu Sans Mono", "monospace"};

  explicit Label3D(std::string text = "", std::string name = "Label3D");

  std::string text;
  std::shared_ptr<Font> font;  ///< null: `default_font()`
  int font_size = 32;          ///< glyph size the text is rasterised at (px)
  float pixel_size = 0.005f;   ///< metres per rasterised pixel
  glm::vec4 modulate{1.0f};    ///< tint (sRGB with alpha)
  int outline_size = 12;       ///< outline width (px); 0 for none
  glm::vec4 outline_modulate{0.0f, 0.0f, 0.0f, 1.0f};
  bool billboard = false;      ///< turns to face the camera
  bool no_depth_test = false;  ///< drawn over everything
  bool shaded = false;         ///< lit by the scene
  bool double_sided = true;    ///< also seen from behind (mirrored)
  /// Keeps one size on screen however far the camera is: drawn as large as it would be at
  /// `FIXED_SIZE_DEPTH` in front of the camera.
  bool fixed_size = false;
  static constexpr float FIXED_SIZE_DEPTH = 1.0f;
  /// For a fixed-size label: the least height of its font on screen (px), so that small text
  /// still reads on a small view; 0 for none. A label whose `font_size` x `pixel_size` would come
  /// out smaller is drawn larger, whole, outline and all.
  float min_screen_font_px = 0.0f;
  /// The scale a label is drawn at `depth` m in front of the camera (along its view), in a view
  /// where one metre at FIXED_SIZE_DEPTH spans `px_per_m` pixels (0: the view is not known).
  float screen_scale(float depth, float px_per_m = 0.0f) const;
  /// Drawn as one picture of its whole text, fill and outline put together once per change of
  /// text, instead of a quad per glyph and per ring: a crowd of many-line labels then costs the
  /// renderer one quad each. Unshaded labels only (a shaded one keeps its glyph quads).
  bool one_picture = false;
  uint32_t layers = 1;  ///< render layer bits, matched against a camera's cull mask
  /// Draw order among labels of the same depth mode: a higher priority is drawn later (over
  /// the others), whatever their distance; equal priorities go back to front.
  int render_priority = 0;

  /// The font the text is drawn in: `font`, else the default.
  const std::shared_ptr<Font>& used_font() const;
  /// The platform's monospace face, for labels that name no font of their own.
  static const std::shared_ptr<Font>& default_font();

  /// The glyph quads of the text, every outline ring before the fills so that no ring covers a
  /// neighbouring letter. Laid out again when the text, font, sizes or outline changed;
  /// otherwise the cached list (no work, no allocation).
  const std::vector<Quad>& quads();
  /// Empty texels around a picture, the largest side one may have (texels) and the largest
  /// raster size.
  static constexpr int PICTURE_BORDER = 1;
  static constexpr int MAX_PICTURE = 2048;
  static constexpr int MAX_RASTER = 256;
  /// The text put together as one picture: its rectangle in the label's plane (m) and an RGBA8
  /// image whose red channel holds the fills' coverage and green the outline rings' (each the
  /// union of its glyphs, as drawing every ring and then every fill would lay them), top row
  /// first.
  struct Picture {
    glm::vec2 min{0}, max{0};
    std::shared_ptr<Image> image;
  };
  /// The picture with its glyphs rasterised at `raster_px` pixels (0: `font_size`), the outline
  /// scaled alike, so that a picture drawn at that size on screen shows one texel per pixel.
  /// Made again when the layout or the raster size changes; no image for a label that draws
  /// nothing or whose picture would be too large.
  const Picture& picture(int raster_px = 0);
  /// For a fixed-size label, the height of its font on screen (px) in a view where one metre
  /// at FIXED_SIZE_DEPTH spans `px_per_m` pixels.
  float screen_font_px(float px_per_m) const;
  /// Half the size of the box the text takes in its plane (m): the line boxes grown by the
  /// outline, and any glyph that reaches past them. The box is centred on the origin.
  glm::vec2 half_extent();

 protected:
  void on_enter_tree() override;
  void on_exit_tree() override;

 private:
  /// Lays the text out at `size` px with an `outline` px ring into `out`, in metres of
  /// `metres_per_px`, and the half size of its box into `half`.
  void lay_out(Font& f, int size, int outline, float metres_per_px, std::vector<Quad>& out, glm::vec2& half);
  bool layout_is_current() const;
  /// Adds the quads of one line whose pen starts at `pen` (px, +y down, block top-left = 0).
  void add_line(Font& f, std::string_view line, int size, glm::vec2 pen, glm::vec2 block_half, int outline,
                std::vector<Quad>& out);
  /// Puts quads laid out in metres of `metres_per_px` together into `picture_`.
  void compose_picture(const Font& f, const std::vector<Quad>& quads, float metres_per_px);

  std::vector<Quad> quads_;
  Picture picture_;
  std::vector<Quad> picture_quads_;  ///< the layout at another raster size
  int picture_raster_ = 0;
  bool picture_current_ = false;
  glm::vec2 half_extent_{0};
  // What the cached quads were laid out from.
  std::string laid_text_;
  std::shared_ptr<Font> laid_font_;
  int laid_size_ = -1;
  float laid_pixel_size_ = -1.0f;
  int laid_outline_ = -1;
  RenderWorld* world_ = nullptr;
};
