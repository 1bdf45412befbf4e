#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/ui/control.h"

/// Text in one or more lines ('\n' breaks a line), aligned in its rectangle, optionally
/// wrapped at word boundaries to its width or clipped to it, drawn with an optional outline.
/// Looks: "font_color", "font_outline_color", "outline_size" and "line_spacing". Lets the
/// pointer through by default.
class Label : public Control {
 public:
  static constexpr glm::vec4 DEFAULT_COLOR{1, 1, 1, 1};

  explicit Label(std::string text = "", std::string name = "");

  /// Takes a copy of `text` into the room the old text had.
  void set_text(std::string_view text);
  /// Room for a text of `chars` characters, so that texts up to that long change in place.
  void reserve_text(size_t chars) { text_.reserve(chars); }
  const std::string& text() const { return text_; }
  void set_horizontal_alignment(HAlign a) { h_align_ = a; }
  void set_vertical_alignment(VAlign a) { v_align_ = a; }
  HAlign horizontal_alignment() const { return h_align_; }
  /// Breaks lines at spaces to fit the width (the minimum width then comes from elsewhere).
  void set_autowrap(bool on) { autowrap_ = on; }
  /// Cuts the text at the rectangle instead of growing to fit it; a line wider than the
  /// rectangle starts at its left edge, whatever the alignment, and is cut at its end.
  void set_clip_text(bool on) { clip_text_ = on; }
  /// With clipping: a line wider than the rectangle is cut at a character that leaves room for
  /// an ellipsis ("…") and ends in one, and is then aligned as a line that fits.
  void set_ellipsis(bool on) { ellipsis_ = on; }
  void set_font_color(glm::vec4 c) { set_color_override("font_color", c); }
  void set_outline(float size, glm::vec4 color);

  /// Number of lines as laid out for the current width.
  size_t line_count() const;
  /// Line `i` as it is drawn: its text, cut and ended by an ellipsis where it must be, and its
  /// left edge in the label (px); an empty text past the last line.
  struct ShownLine {
    std::string text;
    float x = 0;
    float width = 0;
  };
  ShownLine shown_line(size_t i) const;
  void draw(Canvas& canvas) override;

 protected:
  glm::vec2 minimum_size() const override;

 private:
  struct Line {
    uint32_t begin, end;  ///< byte range in the text
    float width;
  };

  /// Breaks the text into lines for `width` (<= 0: no wrapping), cached by its inputs.
  void break_lines(float width) const;
  float wrap_width() const { return autowrap_ ? size().x : 0.0f; }
  float spacing() const { return constant("line_spacing", 0); }
  /// The laid-out line `l` fitted into the label's width (see `shown_line`).
  ShownLine fit(const Line& l) const;
  /// Whether line `l` is cut to end in an ellipsis.
  bool ellipsised(const Line& l) const;
  /// Where a line `width` wide starts.
  float start_of(float width) const;

  std::string text_;
  HAlign h_align_ = HAlign::LEFT;
  VAlign v_align_ = VAlign::TOP;
  bool autowrap_ = false;
  bool clip_text_ = false;
  bool ellipsis_ = false;

  mutable std::vector<Line> lines_;
  mutable uint64_t lines_text_version_ = 0;
  mutable const Font* lines_font_ = nullptr;
  mutable float lines_size_ = -1;
  mutable float lines_width_ = -1;
  mutable float lines_scale_ = -1;
  uint64_t text_version_ = 1;
};
