#pragma once
#include <cstdint>
#include <glm/glm.hpp>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/render/glyph_atlas.h"

struct FT_FaceRec_;

/// One rasterised glyph: where it sits in the atlas and how it stands on the baseline. All in
/// device pixels at the size it was made for.
struct Glyph {
  int page = -1;            ///< atlas page, -1 when there is nothing to draw (a space)
  glm::ivec2 atlas_pos{0};  ///< top-left of the bitmap on its page
  glm::ivec2 size{0};       ///< bitmap size
  glm::vec2 offset{0};      ///< from the pen on the baseline to the bitmap's top-left (+y down)
  float advance = 0;        ///< pen movement to the next glyph
  uint32_t face = 0;        ///< which face of the font's chain drew it (kerning is per face)
  uint32_t index = 0;       ///< glyph index in that face
};

/// A typeface drawn through FreeType: a primary face loaded from a file or found by family
/// name, plus fallback faces found through fontconfig for characters the primary lacks (so
/// "∞" or "▲" still draw in a font that has no such glyph). Glyphs are rasterised on first
/// use at each pixel size, filled or as an outline ring, into one glyph atlas.
class Font {
 public:
  Font();
  ~Font();
  Font(const Font&) = delete;
  Font& operator=(const Font&) = delete;

  /// Loads a font file (TrueType or OpenType) as the primary face. "" on success.
  std::string load_file(const std::string& path);
  /// Loads the first installed family of `families` (see FontFinder). "" on success.
  std::string load_system(const std::vector<std::string>& families);
  bool is_loaded() const { return !faces_.empty() && faces_[0].primary; }
  /// Family name of the primary face ("" when none is loaded).
  std::string family() const;
  const std::string& file_path() const { return path_; }

  /// Line metrics of a pixel size (device pixels): ascent above and descent below the baseline
  /// (both positive) and the distance between baselines.
  float ascent(int size) const;
  float descent(int size) const;
  float line_height(int size) const;

  /// The glyph of `cp` at `size` px, filled (outline 0) or as the outline ring of that width.
  /// Rasterised on first use.
  const Glyph& glyph(char32_t cp, int size, int outline = 0);
  /// Extra space between two glyphs of the same face (usually negative or 0).
  float kerning(const Glyph& left, const Glyph& right, int size);
  /// Whether any face of the chain has a real glyph for `cp`.
  bool has_glyph(char32_t cp);
  /// Width of one line of UTF-8 text (stops at a line break).
  float line_width(std::string_view text, int size);
  /// Width of the widest line and the height of all lines ('\n' separates lines).
  glm::vec2 measure(std::string_view text, int size);

  const GlyphAtlas& atlas() const { return atlas_; }
  /// Number of glyphs rasterised so far (tests watch it to see caching work).
  size_t glyph_count() const { return glyphs_.size(); }

 private:
  struct Face {
    FT_FaceRec_* ft = nullptr;
    std::string path;
    bool primary = false;
    int current_size = 0;
    bool kerns = false;  ///< has a kerning table and is not fixed-width
  };
  struct CharSlot {
    int face = -1;  ///< -1: no face has it
    uint32_t index = 0;
  };
  struct Metrics {
    float ascent = 0, descent = 0, height = 0;
  };

  /// Finds (or loads) the face that holds `cp`.
  CharSlot slot_for(char32_t cp);
  int add_face(const std::string& path, bool primary, std::string* error);
  void set_size(Face& face, int size);
  Glyph rasterise(const CharSlot& slot, int size, int outline);
  const Metrics& metrics(int size) const;
  static uint64_t glyph_key(const CharSlot& slot, int size, int outline);

  std::vector<Face> faces_;
  std::string path_;
  std::unordered_map<char32_t, CharSlot> chars_;
  std::unordered_map<uint64_t, Glyph> glyphs_;
  /// (character, size, outline) straight to its glyph: one lookup on the drawing path.
  std::unordered_map<uint64_t, const Glyph*> by_char_;
  std::unordered_map<uint64_t, float> kerning_;
  mutable std::unordered_map<int, Metrics> metrics_;
  GlyphAtlas atlas_;
};
