#include "platform/render/font.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/render/font_finder.h"
#include "platform/render/font_utf8.h"

namespace {
// Sum of coverage inside a glyph's cell of the atlas.
int coverage(const Font& font, const Glyph& g) {
  const Image* page = font.atlas().page(g.page);
  if (!page) return 0;
  int sum = 0;
  for (int y = 0; y < g.size.y; ++y)
    for (int x = 0; x < g.size.x; ++x)
      sum += page->data()[size_t(g.atlas_pos.y + y) * size_t(page->width()) + size_t(g.atlas_pos.x + x)];
  return sum;
}
}  // namespace

TEST(FontFinder, AFamilyCountsOnlyWhenThatFamilyIsInstalled) {
  // Fontconfig answers every request with something; the finder must see through that.
  EXPECT_FALSE(FontFinder::find_family("DejaVu Sans Mono").empty());
  EXPECT_FALSE(FontFinder::find_family("dejavu sans mono").empty()) << "case does not matter";
  EXPECT_TRUE(FontFinder::find_family("Zemro No Such Face 7").empty());
  // A generic alias always counts.
  EXPECT_TRUE(FontFinder::is_installed("monospace"));
  EXPECT_TRUE(FontFinder::is_generic("Sans-Serif"));
  // The first installed name of a list wins, in list order.
  std::string chosen;
  const std::string path =
      FontFinder::first_installed({"Zemro No Such Face 7", "Another Missing Face", "monospace"}, &chosen);
  EXPECT_EQ(chosen, "monospace");
  EXPECT_FALSE(path.empty());
  FontFinder::first_installed({"JetBrains Mono", "monospace"}, &chosen);
  EXPECT_EQ(chosen, "JetBrains Mono");
  EXPECT_EQ(FontFinder::first_installed({"Zemro No Such Face 7"}, &chosen), "");
  EXPECT_EQ(chosen, "");
}

TEST(Font, LoadsByPathAndSaysWhyItCannot) {
  Font missing;
  EXPECT_NE(missing.load_file("/nonexistent/zemro.ttf"), "");
  EXPECT_FALSE(missing.is_loaded());
  Font jb;
  ASSERT_EQ(jb.load_file(FontFinder::find_family("JetBrains Mono")), "");
  EXPECT_EQ(jb.family(), "JetBrains Mono");
  EXPECT_GT(jb.line_height(26), 26.0f);
  EXPECT_GT(jb.ascent(26), jb.descent(26));
}

TEST(Font, TheInterfaceSignsAllDrawInMonospaceFaces) {
  const char32_t signs[] = {U'·', U'∞', U'→', U'—', U'°', U'▲', U'▼', U'A', U'%'};
  for (const char* family : {"JetBrains Mono", "monospace"}) {
    SCOPED_TRACE(family);
    Font f;
    ASSERT_EQ(f.load_system({family}), "");
    for (char32_t cp : signs) {
      EXPECT_TRUE(f.has_glyph(cp)) << "U+" << std::hex << uint32_t(cp);
      const Glyph& g = f.glyph(cp, 20);
      EXPECT_GT(coverage(f, g), 0) << "U+" << std::hex << uint32_t(cp);
      EXPECT_GT(g.advance, 0);
    }
  }
}

TEST(Font, GlyphsAreMadeOnceAndOutlinesSurroundTheFill) {
  Font f;
  ASSERT_EQ(f.load_system({"DejaVu Sans Mono"}), "");
  const Glyph& fill = f.glyph(U'O', 24);
  const size_t made = f.glyph_count();
  const uint64_t version = f.atlas().page(fill.page)->version();
  EXPECT_EQ(&f.glyph(U'O', 24), &fill);
  EXPECT_EQ(f.glyph_count(), made);
  EXPECT_EQ(f.atlas().page(fill.page)->version(), version) << "a cached glyph does not touch the atlas";
  const Glyph& ring = f.glyph(U'O', 24, 4);
  EXPECT_EQ(f.glyph_count(), made + 1);
  EXPECT_GT(f.atlas().page(ring.page)->version(), version);
  // Half the 4 px stroke reaches past the edge on every side.
  EXPECT_NEAR(ring.size.x - fill.size.x, 4, 1);
  EXPECT_NEAR(ring.size.y - fill.size.y, 4, 1);
  EXPECT_NEAR(ring.offset.x, fill.offset.x - 2, 1);
  EXPECT_EQ(ring.advance, fill.advance);
  // A space has an advance but nothing to draw.
  EXPECT_EQ(f.glyph(U' ', 24).page, -1);
  EXPECT_GT(f.glyph(U' ', 24).advance, 0);
  // Monospace: every line of n characters is n advances wide.
  EXPECT_FLOAT_EQ(f.line_width("HUD", 24), 3 * fill.advance);
  EXPECT_EQ(f.measure("ab\nabcd", 24), glm::vec2(4 * fill.advance, 2 * f.line_height(24)));
  // The carriage return of a "\r\n" break, and other control characters, draw nothing and take
  // no room (not the missing-glyph box).
  EXPECT_EQ(f.glyph(U'\r', 24).page, -1);
  EXPECT_EQ(f.measure("ab\r\nabcd", 24), f.measure("ab\nabcd", 24));
  EXPECT_FLOAT_EQ(f.line_width("H\tU\x01" "D", 24), 3 * fill.advance);
}

TEST(FontUtf8, DecodesValidTextAndReplacesBrokenBytesOneByOne) {
  struct Case {
    std::string bytes;
    std::u32string want;
  };
  const Case cases[] = {
      {"a·b", U"a·b"},
      {"∞→—", U"∞→—"},
      {"\xF0\x9F\x98\x80", U"\U0001F600"},
      {"\xC3", U"\uFFFD"},                      // cut short
      {"\xC0\xAF", U"\uFFFD\uFFFD"},            // overlong
      {"\xED\xA0\x80", U"\uFFFD\uFFFD\uFFFD"},  // a surrogate
      {"a\x80z", U"a\uFFFDz"},                  // a stray continuation byte
  };
  for (const Case& c : cases) {
    std::u32string got;
    for (size_t i = 0; i < c.bytes.size();) got.push_back(FontUtf8::next(c.bytes, i));
    EXPECT_EQ(got, c.want) << c.bytes;
    EXPECT_EQ(FontUtf8::length(c.bytes), c.want.size());
    // Stepping back lands on the same boundaries as stepping forward.
    size_t back = 0;
    for (size_t i = c.bytes.size(); i > 0; i = FontUtf8::prev_boundary(c.bytes, i)) ++back;
    EXPECT_EQ(back, c.want.size()) << c.bytes;
  }
  std::string out;
  for (char32_t cp : std::u32string(U"°▲x")) FontUtf8::append(out, cp);
  EXPECT_EQ(out, "°▲x");
  EXPECT_EQ(FontUtf8::byte_offset("a°b", 2), 3u);
}
