/*
 * Lays text out as byte ranges with measured widths, then aligns, clips or shortens each line for
 * drawing. The methods that need lines call break_lines first, which refills the mutable cache
 * only when one of its inputs has changed. Lines hold offsets into text_, not copies, so a text
 * change must raise text_version_ before they are read again. minimum_size and draw compute the
 * block height the same way, and fit and start_of place a single line.
 */
#include "platform/ui/label.h"

#include <algorithm>
#include <cmath>
#include <tuple>

#include "platform/render/font.h"
#include "platform/render/font_utf8.h"
#include "platform/ui/canvas.h"

Label::Label(std::string text, std::string name) : Control(std::move(name)), text_(std::move(text)) {
  set_mouse_filter(MouseFilter::IGNORE);
}

void Label::set_text(std::string_view text) {
  if (text == text_) return;
  text_.assign(text);
  // The counter starts at 1 and the cached one at 0, so the first layout is never skipped.
  ++text_version_;
}

void Label::set_outline(float size, glm::vec4 color) {
  set_constant_override("outline_size", size);
  set_color_override("font_outline_color", color);
}

void Label::break_lines(float width) const {
  Font& f = font();
  const float fs = font_size(), scale = ui_scale();
  if (lines_text_version_ == text_version_ && lines_font_ == &f && lines_size_ == fs &&
      lines_width_ == width && lines_scale_ == scale)
    return;
  lines_text_version_ = text_version_;
  lines_font_ = &f;
  lines_size_ = fs;
  lines_width_ = width;
  lines_scale_ = scale;
  lines_.clear();
  const std::string_view t = text_;
  auto w_of = [&](size_t b, size_t e) { return Canvas::text_width(f, t.substr(b, e - b), fs, scale); };
  size_t start = 0;
  while (true) {
    size_t end = t.find('\n', start);
    if (end == std::string_view::npos) end = t.size();
    // Without autowrap wrap_width passes 0, and a paragraph stays one line.
    if (width <= 0) {
      lines_.push_back({uint32_t(start), uint32_t(end), w_of(start, end)});
    } else {
      // Greedy fill: take words while they fit; a word wider than the line is split by
      // characters so nothing runs past the edge.
      size_t line_start = start;
      while (true) {
        size_t fit_end = line_start, i = line_start, last_space = std::string_view::npos;
        while (i < end) {
          const size_t next = FontUtf8::next_boundary(t, i);
          // The first character is taken even when it is wider than the line; otherwise nothing
          // would be consumed and the loop would not end.
          if (w_of(line_start, next) > width && i > line_start) break;
          if (t[i] == ' ') last_space = i;
          i = next;
          fit_end = i;
        }
        // This also catches an empty paragraph, so blank lines keep their height.
        if (fit_end >= end) {
          lines_.push_back({uint32_t(line_start), uint32_t(end), w_of(line_start, end)});
          break;
        }
        size_t cut = fit_end, resume = fit_end;
        // With room for two equal-width characters, "ab cd" stops at the space, which is dropped.
        // With room for four it stops inside "cd" and goes back to the last space, again giving
        // "ab" and "cd". "abcdef" has no space and splits into "abcd" and "ef".
        if (t[fit_end] == ' ') {
          resume = fit_end + 1;
        } else if (last_space != std::string_view::npos && last_space > line_start) {
          cut = last_space;
          resume = last_space + 1;
        }
        lines_.push_back({uint32_t(line_start), uint32_t(cut), w_of(line_start, cut)});
        line_start = resume;
        while (line_start < end && t[line_start] == ' ') ++line_start;
        // Only spaces were left, and they get no line of their own.
        if (line_start >= end) break;
      }
    }
    // A text ending in a line break goes round once more and adds an empty last line: "a\n" has
    // two lines, and an empty text has one.
    if (end >= t.size()) break;
    start = end + 1;
  }
}

size_t Label::line_count() const {
  break_lines(wrap_width());
  return lines_.size();
}

glm::vec2 Label::minimum_size() const {
  break_lines(wrap_width());
  const float lh = Canvas::line_height(font(), font_size(), ui_scale());
  const float n = float(lines_.size());
  const float height = n * lh + std::max(n - 1, 0.0f) * spacing();
  // Wrapped or clipped text asks for no width, so its own length cannot keep the label from
  // shrinking.
  if (autowrap_ || clip_text_) return {0, height};
  float widest = 0;
  for (const Line& l : lines_) widest = std::max(widest, l.width);
  return {std::ceil(widest), height};
}

void Label::draw(Canvas& canvas) {
  if (text_.empty()) return;
  break_lines(wrap_width());
  Font& f = font();
  const float fs = font_size();
  const float lh = Canvas::line_height(f, fs, canvas.scale());
  const float n = float(lines_.size());
  const float block = n * lh + std::max(n - 1, 0.0f) * spacing();
  float y = 0;
  // A block taller than the label gets a negative y and sticks out at both ends.
  if (v_align_ == VAlign::CENTER) y = std::floor((size().y - block) * 0.5f);
  if (v_align_ == VAlign::BOTTOM) y = size().y - block;
  const glm::vec4 color = this->color("font_color", DEFAULT_COLOR);
  const float outline = constant("outline_size", 0);
  const glm::vec4 outline_color = this->color("font_outline_color", glm::vec4(0, 0, 0, 1));
  if (clip_text_) canvas.push_clip({{0, 0}, size()});
  for (const Line& l : lines_) {
    // A line that fits is drawn straight from the text, without a copy of its own each frame.
    if (ellipsised(l)) {
      const ShownLine shown = fit(l);
      canvas.text(f, {shown.x, y}, shown.text, fs, color, outline, outline_color);
    } else {
      const std::string_view t = std::string_view(text_).substr(l.begin, l.end - l.begin);
      canvas.text(f, {start_of(l.width), y}, t, fs, color, outline, outline_color);
    }
    y += lh + spacing();
  }
  if (clip_text_) canvas.pop_clip();
}

Label::ShownLine Label::shown_line(size_t i) const {
  break_lines(wrap_width());
  return i < lines_.size() ? fit(lines_[i]) : ShownLine{};
}

Label::ShownLine Label::fit(const Line& l) const {
  static constexpr std::string_view ELLIPSIS = "\u2026";
  const std::string_view t = std::string_view(text_).substr(l.begin, l.end - l.begin);
  const float room = size().x;
  ShownLine out{std::string(t), 0.0f, l.width};
  if (ellipsised(l)) {
    Font& f = font();
    const float fs = font_size(), scale = ui_scale();
    auto width_of = [&](size_t end) {
      // Trailing spaces go before the ellipsis is added, so it sits right against the last word.
      std::string cut(t.substr(0, end));
      while (!cut.empty() && cut.back() == ' ') cut.pop_back();
      cut += ELLIPSIS;
      return std::make_pair(Canvas::text_width(f, cut, fs, scale), cut);
    };
    // The longest run of whole characters that fits with its ellipsis: widths grow with the run.
    std::vector<size_t> ends{0};
    for (size_t i = 0; i < t.size();) ends.push_back(i = FontUtf8::next_boundary(t, i));
    size_t lo = 0, hi = ends.size() - 1;
    while (lo < hi) {
      // Rounding up lets the search finish: with lo 0 and hi 1, mid must be 1, or lo = mid would
      // repeat forever. Entry 0 is never measured, so a very narrow label shows the ellipsis
      // alone, even if that is too wide.
      const size_t mid = (lo + hi + 1) / 2;
      if (width_of(ends[mid]).first <= room) {
        lo = mid;
      } else {
        hi = mid - 1;
      }
    }
    std::tie(out.width, out.text) = width_of(ends[lo]);
  }
  // Alignment uses the shortened width, not that of the full line.
  out.x = start_of(out.width);
  return out;
}

bool Label::ellipsised(const Line& l) const {
  return clip_text_ && ellipsis_ && l.width > size().x;
}

float Label::start_of(float width) const {
  const float room = size().x;
  float x = 0.0f;
  if (h_align_ == HAlign::CENTER) x = std::floor((room - width) * 0.5f);
  if (h_align_ == HAlign::RIGHT) x = room - width;
  // Clipped, a line never starts before the left edge: what is cut is its end.
  if (clip_text_) x = std::max(x, 0.0f);
  return x;
}
