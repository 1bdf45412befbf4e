#pragma once
#include <cstdint>
#include <glm/glm.hpp>
#include <memory>
#include <vector>

#include "platform/render/image.h"

/// Packs glyph bitmaps into R8 coverage pages. Cells are placed on shelves (rows of similar
/// height); a full page is kept and a new one started, so a cell never moves once placed and
/// texture coordinates handed out stay valid for the atlas's life. Every added cell bumps its
/// page's version, which makes the renderer upload the page again.
class GlyphAtlas {
 public:
  static constexpr int PAGE_SIZE = 1024;
  /// Empty pixels around each cell, so bilinear filtering never reads a neighbour.
  static constexpr int PADDING = 1;
  /// Side of the fully covered block at each page's top-left corner.
  static constexpr int SOLID_BLOCK = 4;

  /// Where a cell landed.
  struct Cell {
    int page = -1;
    glm::ivec2 pos{0};
  };

  /// Copies a `size` bitmap (rows `pitch` bytes apart, top row first) into a free cell.
  Cell add(glm::ivec2 size, const uint8_t* pixels, int pitch);
  size_t page_count() const { return pages_.size(); }
  const Image* page(int index) const;
  /// Texture coordinates of a cell corner (pixel position on a page).
  static glm::vec2 uv(glm::ivec2 pixel) { return glm::vec2(pixel) / float(PAGE_SIZE); }
  /// A point of every page inside a block of full coverage: solid shapes drawn between
  /// glyphs sample it, so they join the text's batch instead of breaking it.
  static glm::vec2 solid_uv() { return glm::vec2(SOLID_BLOCK * 0.5f) / float(PAGE_SIZE); }

 private:
  struct Shelf {
    int y = 0;
    int height = 0;
    int x = 0;
  };
  struct Page {
    std::unique_ptr<Image> image;
    std::vector<Shelf> shelves;
    int next_y = 0;
  };

  /// Finds room on the last page (a new shelf if needed); false when it is full.
  bool place(Page& page, glm::ivec2 size, glm::ivec2& pos);
  void new_page();

  std::vector<Page> pages_;
};
