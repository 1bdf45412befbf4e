#pragma once
#include <cstdint>
#include <glm/glm.hpp>
#include <memory>
#include <string>
#include <vector>

#include "platform/scene/spatial_node.h"

class Font;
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
  /// The scale a label is drawn at `depth` m in front of the camera (along its view).
  float screen_scale(float depth) const { return fixed_size ? depth / FIXED_SIZE_DEPTH : 1.0f; }
  uint32_t layers = 1;         ///< render layer bits, matched against a camera's cull mask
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
  /// Half the size of the box the text takes in its plane (m): the line boxes grown by the
  /// outline, and any glyph that reaches past them. The box is centred on the origin.
  glm::vec2 half_extent();

 protected:
  void on_enter_tree() override;
  void on_exit_tree() override;

 private:
  void lay_out(Font& f);
  bool layout_is_current() const;
  /// Adds the quads of one line whose pen starts at `pen` (px, +y down, block top-left = 0).
  void add_line(Font& f, std::string_view line, glm::vec2 pen, glm::vec2 block_half, int outline);

  std::vector<Quad> quads_;
  glm::vec2 half_extent_{0};
  // What the cached quads were laid out from.
  std::string laid_text_;
  std::shared_ptr<Font> laid_font_;
  int laid_size_ = -1;
  float laid_pixel_size_ = -1.0f;
  int laid_outline_ = -1;
  RenderWorld* world_ = nullptr;
};
