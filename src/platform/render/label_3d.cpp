#include "platform/render/label_3d.h"

#include <algorithm>
#include <cmath>

#include "platform/render/font.h"
#include "platform/render/font_utf8.h"
#include "platform/render/glyph_atlas.h"
#include "platform/render/image.h"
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

float Label3D::screen_font_px(float px_per_m) const {
  const float natural = float(std::max(font_size, 1)) * pixel_size * px_per_m;
  return min_screen_font_px > 0.0f && natural > 0.0f ? std::max(natural, min_screen_font_px) : natural;
}

float Label3D::screen_scale(float depth, float px_per_m) const {
  if (!fixed_size) return 1.0f;
  const float natural = float(std::max(font_size, 1)) * pixel_size * px_per_m;
  const float grown = natural > 0.0f ? screen_font_px(px_per_m) / natural : 1.0f;
  return depth / FIXED_SIZE_DEPTH * grown;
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
    lay_out(*laid_font_, font_size, outline_size, pixel_size, quads_, half_extent_);
    picture_current_ = false;
  }
  return quads_;
}

const Label3D::Picture& Label3D::picture(int raster_px) {
  quads();
  raster_px = raster_px > 0 ? std::min(raster_px, MAX_RASTER) : std::max(font_size, 1);
  if (!picture_current_ || picture_raster_ != raster_px) {
    picture_raster_ = raster_px;
    if (raster_px == std::max(font_size, 1)) {
      compose_picture(*laid_font_, quads_, pixel_size);
    } else {
      // The same text at another raster size, as large in the plane: the outline scales with it.
      const float scale = float(raster_px) / float(std::max(font_size, 1));
      const int outline = outline_size > 0 ? std::max(int(std::lround(float(outline_size) * scale)), 1) : 0;
      glm::vec2 half;
      lay_out(*laid_font_, raster_px, outline, pixel_size / scale, picture_quads_, half);
      compose_picture(*laid_font_, picture_quads_, pixel_size / scale);
    }
    picture_current_ = true;
  }
  return picture_;
}

glm::vec2 Label3D::half_extent() {
  quads();
  return half_extent_;
}

void Label3D::lay_out(Font& f, int size, int outline, float metres_per_px, std::vector<Quad>& out,
                      glm::vec2& half) {
  out.clear();
  size = std::max(size, 1);
  outline = std::max(outline, 0);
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
      add_line(f, line, size, pen, block_half, pass == 0 ? outline : 0, out);
      start = end + 1;
    }
  }
  for (Quad& q : out) {
    reach = glm::max(reach, glm::max(glm::abs(q.min), glm::abs(q.max)));
    q.min *= metres_per_px;
    q.max *= metres_per_px;
  }
  half = reach * metres_per_px;
}

void Label3D::compose_picture(const Font& f, const std::vector<Quad>& quads, float metres_per_px) {
  // The image is kept from one text to the next, so a changing text reuses its memory and its
  // texture.
  std::shared_ptr<Image> image = std::move(picture_.image);
  picture_ = {};
  if (quads.empty() || !(metres_per_px > 0.0f)) return;
  // Back in pixels of the rasterised font. Every glyph of a line stands on whole pixels from
  // the line's pen, so the picture's grid takes the first glyph's fraction and the rest land
  // on it (a line of another parity moves by at most half a pixel).
  const float to_px = 1.0f / metres_per_px;
  glm::vec2 lo(1e30f), hi(-1e30f);
  for (const Quad& q : quads) {
    lo = glm::min(lo, q.min * to_px);
    hi = glm::max(hi, q.max * to_px);
  }
  const glm::vec2 first = quads.front().min * to_px;
  const glm::vec2 grid = first - glm::floor(first);
  // Empty texels around the text, so bilinear filtering fades it out at its border.
  const glm::vec2 min_px = glm::floor(lo - grid) + grid - float(PICTURE_BORDER);
  const glm::vec2 max_px = glm::ceil(hi - grid) + grid + float(PICTURE_BORDER);
  const glm::ivec2 size = glm::ivec2(glm::round(max_px - min_px));
  if (size.x > MAX_PICTURE || size.y > MAX_PICTURE) return;
  if (image) {
    image->resize(size.x, size.y);
  } else {
    image = std::make_shared<Image>(size.x, size.y, ImageFormat::RGBA8);
    // Drawn near its own size: the renderer filters a shrunken picture itself.
    image->mipmaps = false;
    image->filter = true;
  }
  uint8_t* out = image->data();
  for (const Quad& q : quads) {
    const Image* page = f.atlas().page(q.page);
    if (!page) continue;
    const glm::ivec2 from = glm::ivec2(glm::round(q.uv_min * float(GlyphAtlas::PAGE_SIZE)));
    const glm::ivec2 extent = glm::ivec2(glm::round((q.max - q.min) * to_px));
    // Pictures run top row first; the plane runs +y up.
    const glm::ivec2 at(int(std::lround(q.min.x * to_px - min_px.x)),
                        int(std::lround(max_px.y - q.max.y * to_px)));
    const size_t channel = q.outline ? 1 : 0;
    // The part of the glyph that lies on the picture (all of it, but for rounding).
    const int x0 = std::max(0, -at.x), x1 = std::min(extent.x, size.x - at.x);
    const int y0 = std::max(0, -at.y), y1 = std::min(extent.y, size.y - at.y);
    for (int y = y0; y < y1; ++y) {
      const uint8_t* src = page->data() + size_t(from.y + y) * size_t(page->width()) + size_t(from.x);
      uint8_t* dst = out + (size_t(at.y + y) * size_t(size.x) + size_t(at.x)) * 4 + channel;
      for (int x = x0; x < x1; ++x) {
        const int a = src[x], c = dst[size_t(x) * 4];
        // The union of overlapping coverages, as one blended over the other.
        if (a) dst[size_t(x) * 4] = uint8_t(c + a - (c * a + 127) / 255);
      }
    }
  }
  picture_.min = min_px * metres_per_px;
  picture_.max = max_px * metres_per_px;
  picture_.image = std::move(image);
}

void Label3D::add_line(Font& f, std::string_view line, int size, glm::vec2 pen, glm::vec2 block_half,
                       int outline, std::vector<Quad>& out) {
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
      out.push_back(q);
    }
    pen.x += fill.advance;
    prev = &fill;
  }
}
