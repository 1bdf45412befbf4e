#include "platform/render/label_3d.h"

#include <algorithm>
#include <cmath>

#include "platform/render/font.h"
#include "platform/render/font_utf8.h"
#include "platform/render/glyph_atlas.h"
#include "platform/render/render_world.h"
#include "platform/scene/world3d.h"

Label3D::Label3D(std::string text, std::string name) : SpatialNode(std::move(name)), text(std::move(text)) {}

const std::shared_ptr<Font>& Label3D::used_font() const {
  return font ? font : default_font();
}

const std::shared_ptr<Font>& Label3D::default_font() {
  // Never destroyed: its glyph pages are registered objects, and the object registry may be
  // gone by the time static destructors would reach them.
  static const std::shared_ptr<Font>* font = [] {
    auto f = std::make_shared<Font>();
    // A failed load still leaves a font that draws through fallback faces.
    f->load_system(std::vector<std::string>(std::begin(DEFAULT_FAMILIES), std::end(DEFAULT_FAMILIES)));
    return new std::shared_ptr<Font>(std::move(f));
  }();
  return *font;
}

void Label3D::on_enter_tree() {
  world_ = &world3d()->service<RenderWorld>();
  world_->add_label(this);
}

void Label3D::on_exit_tree() {
  if (world_) world_->remove_label(this);
  world_ = nullptr;
}

bool Label3D::layout_is_current() const {
  return laid_font_ == used_font() && laid_size_ == font_size && laid_pixel_size_ == pixel_size &&
         laid_outline_ == outline_size && laid_text_ == text;
}

const std::vector<Label3D::Quad>& Label3D::quads() {
  if (!layout_is_current()) {
    laid_font_ = used_font();
    laid_size_ = font_size;
    laid_pixel_size_ = pixel_size;
    laid_outline_ = outline_size;
    laid_text_ = text;
    lay_out(*laid_font_);
  }
  return quads_;
}

glm::vec2 Label3D::half_extent() {
  quads();
  return half_extent_;
}

void Label3D::lay_out(Font& f) {
  quads_.clear();
  const int size = std::max(font_size, 1);
  const int outline = std::max(outline_size, 0);
  const float line_height = f.line_height(size);
  const float ascent = f.ascent(size);
  // The block of lines in pixels: its half size, lines centred on the origin.
  size_t lines = 1;
  float widest = 0;
  for (size_t start = 0;;) {
    const size_t end = text.find('\n', start);
    widest = std::max(widest, f.line_width(std::string_view(text).substr(start, end - start), size));
    if (end == std::string::npos) break;
    ++lines;
    start = end + 1;
  }
  const glm::vec2 block_half(widest * 0.5f, float(lines) * line_height * 0.5f);
  // The stroke is centred on the glyph's edge, so the ring reaches half its width outside.
  glm::vec2 reach = block_half + float(outline) * 0.5f;

  // Outline rings of every line first, then the fills over them.
  for (int pass = outline > 0 ? 0 : 1; pass < 2; ++pass) {
    size_t start = 0;
    for (size_t i = 0; i < lines; ++i) {
      size_t end = text.find('\n', start);
      if (end == std::string::npos) end = text.size();
      const std::string_view line = std::string_view(text).substr(start, end - start);
      const glm::vec2 pen(-f.line_width(line, size) * 0.5f, ascent + float(i) * line_height);
      add_line(f, line, pen, block_half, pass == 0 ? outline : 0);
      start = end + 1;
    }
  }
  for (Quad& q : quads_) {
    reach = glm::max(reach, glm::max(glm::abs(q.min), glm::abs(q.max)));
    q.min *= pixel_size;
    q.max *= pixel_size;
  }
  half_extent_ = reach * pixel_size;
}

void Label3D::add_line(Font& f, std::string_view line, glm::vec2 pen, glm::vec2 block_half, int outline) {
  const int size = std::max(font_size, 1);
  const Glyph* prev = nullptr;
  for (size_t i = 0; i < line.size();) {
    const char32_t cp = FontUtf8::next(line, i);
    // Advances come from the fill, so rings and fills land on the same pens.
    const Glyph& fill = f.glyph(cp, size);
    if (prev) pen.x += f.kerning(*prev, fill, size);
    const Glyph& g = outline > 0 ? f.glyph(cp, size, outline) : fill;
    if (g.page >= 0 && g.size.x > 0 && g.size.y > 0) {
      // Pixels run +y down from the block's top; the plane runs +y up from its centre.
      const glm::vec2 top_left = pen + g.offset;
      Quad q;
      q.min = {top_left.x, block_half.y - (top_left.y + float(g.size.y))};
      q.max = {top_left.x + float(g.size.x), block_half.y - top_left.y};
      q.uv_min = GlyphAtlas::uv(g.atlas_pos);
      q.uv_max = GlyphAtlas::uv(g.atlas_pos + g.size);
      q.page = g.page;
      q.outline = outline > 0;
      quads_.push_back(q);
    }
    pen.x += fill.advance;
    prev = &fill;
  }
}
