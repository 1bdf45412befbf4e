/*
 * Packs glyph bitmaps into pages, trying only the last page, so gaps on earlier pages are never
 * filled. `add` asks `place` for a spot, starts a new page when there is none, then copies the
 * rows in and bumps the page's version.
 */
#include "platform/render/glyph_atlas.h"

#include <algorithm>
#include <cstring>

const Image* GlyphAtlas::page(int index) const {
  return index >= 0 && size_t(index) < pages_.size() ? pages_[size_t(index)].image.get() : nullptr;
}

void GlyphAtlas::new_page() {
  Page p;
  p.image = std::make_unique<Image>(PAGE_SIZE, PAGE_SIZE, ImageFormat::R8);
  // Mipmaps would blend neighbouring glyphs; text is drawn near 1:1 anyway.
  p.image->mipmaps = false;
  p.image->filter = true;
  // `solid_uv` points at pixel 2 of this 4-wide block, so bilinear filtering blends only texels 1
  // and 2, both 255.
  for (int y = 0; y < SOLID_BLOCK; ++y)
    for (int x = 0; x < SOLID_BLOCK; ++x) p.image->data()[y * PAGE_SIZE + x] = 255;
  p.next_y = SOLID_BLOCK + PADDING;
  pages_.push_back(std::move(p));
}

bool GlyphAtlas::place(Page& page, glm::ivec2 size, glm::ivec2& pos) {
  const glm::ivec2 cell = size + 2 * PADDING;
  // A shelf fits when the cell is no taller and not much shorter (which would waste the row).
  for (Shelf& s : page.shelves) {
    // A shelf 20 high takes cells 15 to 20 high (15 * 4 = 20 * 3); one 14 high (56 < 60) looks
    // further or opens a shelf of its own.
    if (cell.y <= s.height && cell.y * 4 >= s.height * 3 && s.x + cell.x <= PAGE_SIZE) {
      pos = {s.x + PADDING, s.y + PADDING};
      s.x += cell.x;
      return true;
    }
  }
  if (page.next_y + cell.y > PAGE_SIZE || cell.x > PAGE_SIZE) return false;
  page.shelves.push_back({page.next_y, cell.y, cell.x});
  pos = {PADDING, page.next_y + PADDING};
  page.next_y += cell.y;
  return true;
}

GlyphAtlas::Cell GlyphAtlas::add(glm::ivec2 size, const uint8_t* pixels, int pitch) {
  size = glm::clamp(size, glm::ivec2(0), glm::ivec2(PAGE_SIZE - 2 * PADDING));
  if (pages_.empty()) new_page();
  glm::ivec2 pos;
  if (!place(pages_.back(), size, pos)) {
    new_page();
    place(pages_.back(), size, pos);
  }
  Image& img = *pages_.back().image;
  for (int row = 0; row < size.y; ++row)
    std::memcpy(img.data() + size_t(pos.y + row) * PAGE_SIZE + size_t(pos.x), pixels + ptrdiff_t(row) * pitch,
                size_t(size.x));
  img.mark_changed();
  return {int(pages_.size()) - 1, pos};
}
