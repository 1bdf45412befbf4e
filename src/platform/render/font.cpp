#include "platform/render/font.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_GLYPH_H
#include FT_STROKER_H

#include <algorithm>
#include <cmath>

#include "platform/render/font_finder.h"
#include "platform/render/font_utf8.h"

namespace {
// Sizes and outline widths outside these bounds are caller mistakes; clamping keeps the glyph
// cache key small and the atlas safe.
constexpr int MAX_SIZE = 512;
constexpr int MAX_OUTLINE = 64;
// Fallback faces are loaded per missing character; a cap keeps a page of exotic text from
// opening dozens of files.
constexpr size_t MAX_FACES = 8;

// One FreeType library for the run. It is never released: fonts live in class-level caches
// whose destruction order at exit is not ours to choose.
FT_Library library() {
  static FT_Library lib = [] {
    FT_Library l = nullptr;
    if (FT_Init_FreeType(&l) != 0) l = nullptr;
    return l;
  }();
  return lib;
}
}  // namespace

Font::Font() = default;

Font::~Font() {
  for (Face& f : faces_)
    if (f.ft) FT_Done_Face(f.ft);
}

int Font::add_face(const std::string& path, bool primary, std::string* error) {
  FT_Library lib = library();
  if (!lib) {
    if (error) *error = "FreeType could not start";
    return -1;
  }
  FT_Face face = nullptr;
  if (FT_New_Face(lib, path.c_str(), 0, &face) != 0 || !face) {
    if (error) *error = "cannot load font file: " + path;
    return -1;
  }
  if (!FT_IS_SCALABLE(face)) {
    FT_Done_Face(face);
    if (error) *error = "not a scalable font: " + path;
    return -1;
  }
  FT_Select_Charmap(face, FT_ENCODING_UNICODE);
  // Monospace faces may carry kerning tables, but their cells are meant to line up.
  const bool kerns = FT_HAS_KERNING(face) && !FT_IS_FIXED_WIDTH(face);
  faces_.push_back({face, path, primary, 0, kerns});
  return int(faces_.size()) - 1;
}

std::string Font::load_file(const std::string& path) {
  if (!faces_.empty()) return "font already loaded";
  std::string error;
  if (add_face(path, true, &error) < 0) return error;
  path_ = path;
  return "";
}

std::string Font::load_system(const std::vector<std::string>& families) {
  const std::string path = FontFinder::first_installed(families);
  if (path.empty()) return "none of the font families is installed";
  return load_file(path);
}

std::string Font::family() const {
  if (!is_loaded() || !faces_[0].ft->family_name) return "";
  return faces_[0].ft->family_name;
}

void Font::set_size(Face& face, int size) {
  if (face.current_size == size) return;
  FT_Set_Pixel_Sizes(face.ft, 0, FT_UInt(size));
  face.current_size = size;
}

const Font::Metrics& Font::metrics(int size) const {
  size = std::clamp(size, 1, MAX_SIZE);
  auto it = metrics_.find(size);
  if (it != metrics_.end()) return it->second;
  Metrics m;
  if (!faces_.empty()) {
    // Line metrics come from the first face, so fallback glyphs sit on the same lines.
    Face& f = const_cast<Face&>(faces_[0]);
    const_cast<Font*>(this)->set_size(f, size);
    const FT_Size_Metrics& sm = f.ft->size->metrics;
    m.ascent = std::ceil(float(sm.ascender) / 64.0f);
    m.descent = std::ceil(float(-sm.descender) / 64.0f);
    m.height = std::max(std::ceil(float(sm.height) / 64.0f), m.ascent + m.descent);
  } else {
    m.ascent = std::ceil(float(size) * 0.8f);
    m.descent = std::ceil(float(size) * 0.2f);
    m.height = m.ascent + m.descent;
  }
  return metrics_.emplace(size, m).first->second;
}

float Font::ascent(int size) const {
  return metrics(size).ascent;
}
float Font::descent(int size) const {
  return metrics(size).descent;
}
float Font::line_height(int size) const {
  return metrics(size).height;
}

Font::CharSlot Font::slot_for(char32_t cp) {
  auto it = chars_.find(cp);
  if (it != chars_.end()) return it->second;
  CharSlot slot;
  for (size_t i = 0; i < faces_.size() && slot.face < 0; ++i) {
    if (const FT_UInt gi = FT_Get_Char_Index(faces_[i].ft, FT_ULong(cp))) slot = {int(i), gi};
  }
  if (slot.face < 0 && faces_.size() < MAX_FACES) {
    const std::string path = FontFinder::find_for_char(cp);
    const bool known =
        std::any_of(faces_.begin(), faces_.end(), [&](const Face& f) { return f.path == path; });
    if (!path.empty() && !known) {
      const int fi = add_face(path, false, nullptr);
      if (fi >= 0)
        if (const FT_UInt gi = FT_Get_Char_Index(faces_[size_t(fi)].ft, FT_ULong(cp))) slot = {fi, gi};
    }
  }
  // Nothing has it: the first face's missing-glyph box, so the gap is at least visible.
  if (slot.face < 0 && !faces_.empty()) slot = {0, 0};
  chars_.emplace(cp, slot);
  return slot;
}

bool Font::has_glyph(char32_t cp) {
  const CharSlot s = slot_for(cp);
  return s.face >= 0 && s.index != 0;
}

uint64_t Font::glyph_key(const CharSlot& slot, int size, int outline) {
  return (uint64_t(uint32_t(slot.face + 1) & 0xFF) << 56) | (uint64_t(slot.index & 0xFFFFFF) << 32) |
         (uint64_t(size) << 8) | uint64_t(outline);
}

const Glyph& Font::glyph(char32_t cp, int size, int outline) {
  // A control character (the carriage return of a "\r\n" line break, say) draws nothing and
  // takes no room, where a font would show its missing-glyph box.
  static const Glyph kNothing{};
  if (cp < 0x20 || cp == 0x7F) return kNothing;
  size = std::clamp(size, 1, MAX_SIZE);
  outline = std::clamp(outline, 0, MAX_OUTLINE);
  const uint64_t char_key = (uint64_t(cp) << 24) | (uint64_t(size) << 8) | uint64_t(outline);
  auto fast = by_char_.find(char_key);
  if (fast != by_char_.end()) return *fast->second;
  // Characters that share a glyph (or a missing-glyph box) share its raster.
  const CharSlot slot = slot_for(cp);
  const uint64_t key = glyph_key(slot, size, outline);
  auto it = glyphs_.find(key);
  if (it == glyphs_.end()) it = glyphs_.emplace(key, rasterise(slot, size, outline)).first;
  by_char_.emplace(char_key, &it->second);
  return it->second;
}

Glyph Font::rasterise(const CharSlot& slot, int size, int outline) {
  Glyph g;
  g.face = uint32_t(std::max(slot.face, 0));
  g.index = slot.index;
  if (slot.face < 0) {
    g.advance = float(size) * 0.5f;
    return g;
  }
  Face& f = faces_[size_t(slot.face)];
  set_size(f, size);
  FT_Int32 flags = FT_LOAD_TARGET_LIGHT;
  if (outline > 0) flags |= FT_LOAD_NO_BITMAP;
  if (FT_Load_Glyph(f.ft, slot.index, flags) != 0) return g;
  g.advance = float(f.ft->glyph->advance.x) / 64.0f;

  FT_Glyph stroked = nullptr;
  const FT_Bitmap* bitmap = nullptr;
  int left = 0, top = 0;
  if (outline == 0) {
    if (FT_Render_Glyph(f.ft->glyph, FT_RENDER_MODE_NORMAL) != 0) return g;
    bitmap = &f.ft->glyph->bitmap;
    left = f.ft->glyph->bitmap_left;
    top = f.ft->glyph->bitmap_top;
  } else {
    if (FT_Get_Glyph(f.ft->glyph, &stroked) != 0) return g;
    if (stroked->format == FT_GLYPH_FORMAT_OUTLINE) {
      FT_Stroker stroker = nullptr;
      if (FT_Stroker_New(library(), &stroker) == 0) {
        // The stroke is `outline` px wide, centred on the glyph's edge; its outer border,
        // filled, is the glyph grown by half that, drawn under the glyph as its outline.
        FT_Stroker_Set(stroker, FT_Fixed(outline) * 32, FT_STROKER_LINECAP_ROUND, FT_STROKER_LINEJOIN_ROUND,
                       0);
        FT_Glyph_StrokeBorder(&stroked, stroker, false, true);
        FT_Stroker_Done(stroker);
      }
    }
    if (FT_Glyph_To_Bitmap(&stroked, FT_RENDER_MODE_NORMAL, nullptr, true) != 0) {
      FT_Done_Glyph(stroked);
      return g;
    }
    auto* bg = reinterpret_cast<FT_BitmapGlyph>(stroked);
    bitmap = &bg->bitmap;
    left = bg->left;
    top = bg->top;
  }

  if (bitmap->width > 0 && bitmap->rows > 0 && bitmap->pixel_mode == FT_PIXEL_MODE_GRAY) {
    const int pitch = bitmap->pitch;
    // A negative pitch means the rows are stored bottom-up; start from the top row either way.
    const uint8_t* first_row =
        pitch >= 0 ? bitmap->buffer : bitmap->buffer + ptrdiff_t(-pitch) * (bitmap->rows - 1);
    const GlyphAtlas::Cell cell = atlas_.add({int(bitmap->width), int(bitmap->rows)}, first_row, pitch);
    g.page = cell.page;
    g.atlas_pos = cell.pos;
    g.size = {int(bitmap->width), int(bitmap->rows)};
    g.offset = {float(left), float(-top)};
  }
  if (stroked) FT_Done_Glyph(stroked);
  return g;
}

float Font::kerning(const Glyph& left, const Glyph& right, int size) {
  if (left.face != right.face || left.face >= faces_.size()) return 0;
  Face& f = faces_[left.face];
  if (!f.kerns) return 0;
  size = std::clamp(size, 1, MAX_SIZE);
  const uint64_t key = (uint64_t(left.face) << 58) | (uint64_t(left.index & 0xFFFFFF) << 34) |
                       (uint64_t(right.index & 0xFFFFFF) << 10) | uint64_t(size);
  auto it = kerning_.find(key);
  if (it != kerning_.end()) return it->second;
  set_size(f, size);
  FT_Vector delta{0, 0};
  float k = 0;
  if (FT_Get_Kerning(f.ft, left.index, right.index, FT_KERNING_DEFAULT, &delta) == 0)
    k = float(delta.x) / 64.0f;
  kerning_.emplace(key, k);
  return k;
}

float Font::line_width(std::string_view text, int size) {
  float width = 0;
  const Glyph* prev = nullptr;
  for (size_t i = 0; i < text.size();) {
    const char32_t cp = FontUtf8::next(text, i);
    if (cp == '\n') break;
    const Glyph& g = glyph(cp, size);
    if (prev) width += kerning(*prev, g, size);
    width += g.advance;
    prev = &g;
  }
  return width;
}

glm::vec2 Font::measure(std::string_view text, int size) {
  float widest = 0;
  int lines = 0;
  for (size_t start = 0;;) {
    const size_t end = text.find('\n', start);
    widest = std::max(
        widest, line_width(text.substr(start, end == std::string_view::npos ? end : end - start), size));
    ++lines;
    if (end == std::string_view::npos) break;
    start = end + 1;
  }
  return {widest, float(lines) * line_height(size)};
}
