/*
 * Edits one line of UTF-8 text with a caret, a selection, clipboard keys and horizontal scrolling.
 * The state is text_ plus two byte offsets, caret_ and anchor_, which are equal when nothing is
 * selected; public positions are converted from and to characters. Keys, typed text and pointer
 * events enter through gui_input and end in move_caret or in the editing methods, which change
 * text and offsets first and then call edited to emit text_changed. draw updates scroll_x_, which
 * x_of_byte and byte_at_x use to map between text and pixels.
 */
#include "platform/ui/line_edit.h"

#include <algorithm>
#include <cctype>
#include <cmath>

#include "platform/input/input_event.h"
#include "platform/render/font.h"
#include "platform/render/font_utf8.h"
#include "platform/system/system.h"
#include "platform/ui/canvas.h"
#include "platform/ui/style_box.h"

namespace {
constexpr glm::vec4 FONT_COLOR{1, 1, 1, 0.9f};
constexpr glm::vec4 PLACEHOLDER_COLOR{1, 1, 1, 0.35f};
constexpr glm::vec4 CARET_COLOR{1, 1, 1, 0.95f};
constexpr glm::vec4 SELECTION_COLOR{0.95f, 0.38f, 0.1f, 0.45f};
constexpr float CARET_WIDTH = 1;
/// The field is at least this many "M"s wide.
constexpr int MIN_CHARS = 4;

StyleBox make_box(glm::vec4 bg, glm::vec4 border) {
  StyleBox b;
  b.bg_color = bg;
  b.border_color = border;
  b.border_width = glm::vec4(1);
  b.content_margin = {6, 4, 6, 4};
  return b;
}

// Indexed 0 normal, 1 focus, 2 read-only. The boxes are static, so a returned reference stays
// valid.
const StyleBox& default_box(int which) {
  static const StyleBox boxes[] = {
      make_box({0, 0, 0, 0.35f}, {1, 1, 1, 0.25f}),  // normal
      make_box(glm::vec4(0), {1, 1, 1, 0.7f}),       // focus
      make_box({0, 0, 0, 0.2f}, {1, 1, 1, 0.1f}),    // read_only
  };
  return boxes[which];
}

bool is_word_char(char c) {
  // The cast matters because std::isalnum is undefined for negative values, which a plain char may
  // hold. Bytes from 0x80 up count as word bytes, so a jump cannot stop inside a multi-byte
  // character.
  return static_cast<unsigned char>(c) >= 0x80 || std::isalnum(static_cast<unsigned char>(c)) || c == '_';
}

// Text as typed or pasted, without line breaks and control characters (a single line).
std::string printable(std::string_view in) {
  std::string out;
  out.reserve(in.size());
  for (size_t i = 0; i < in.size();) {
    const char32_t cp = FontUtf8::next(in, i);
    // Control characters are dropped, not replaced by spaces: "a\nb" becomes "ab".
    if (cp < 0x20 || cp == 0x7F) continue;
    FontUtf8::append(out, cp);
  }
  return out;
}
}  // namespace

LineEdit::LineEdit(std::string name) : Control(std::move(name)) {
  set_focus_mode(FocusMode::ALL);
}

// ---- text and caret -----------------------------------------------------------------------

void LineEdit::set_text(std::string text) {
  text_ = printable(text);
  // The limit counts characters, so it is turned into a byte offset first; cutting at the bare
  // number could split a character.
  if (max_length_ > 0) text_.resize(FontUtf8::byte_offset(text_, max_length_));
  caret_ = anchor_ = text_.size();
}

void LineEdit::set_max_length(size_t chars) {
  max_length_ = chars;
  if (chars > 0 && length() > chars) {
    text_.resize(FontUtf8::byte_offset(text_, chars));
    // An offset before the cut stays where it was, and one beyond it moves to the new end.
    caret_ = std::min(caret_, text_.size());
    anchor_ = std::min(anchor_, text_.size());
  }
}

size_t LineEdit::length() const {
  return FontUtf8::length(text_);
}

size_t LineEdit::caret_column() const {
  // In "aé" the caret after the last character is at byte 3 but column 2.
  return FontUtf8::length(std::string_view(text_).substr(0, caret_));
}

void LineEdit::set_caret_column(size_t column) {
  caret_ = anchor_ = FontUtf8::byte_offset(text_, column);
}

void LineEdit::select(size_t from, size_t to) {
  // The anchor takes the lower end, so the caret ends up on the right whichever order the
  // arguments have.
  anchor_ = FontUtf8::byte_offset(text_, std::min(from, to));
  caret_ = FontUtf8::byte_offset(text_, std::max(from, to));
}

void LineEdit::select_all() {
  anchor_ = 0;
  caret_ = text_.size();
}

void LineEdit::deselect() {
  anchor_ = caret_;
}

size_t LineEdit::selection_from() const {
  return FontUtf8::length(std::string_view(text_).substr(0, std::min(anchor_, caret_)));
}

size_t LineEdit::selection_to() const {
  return FontUtf8::length(std::string_view(text_).substr(0, std::max(anchor_, caret_)));
}

std::string LineEdit::selected_text() const {
  const size_t a = std::min(anchor_, caret_), b = std::max(anchor_, caret_);
  return text_.substr(a, b - a);
}

void LineEdit::move_caret(size_t byte, bool extend) {
  caret_ = std::min(byte, text_.size());
  if (!extend) anchor_ = caret_;
}

// Skips separators first, then the word: in "foo, bar" the jump from byte 8 goes to 5, and from 5
// to 0.
size_t LineEdit::word_left(size_t byte) const {
  while (byte > 0 && !is_word_char(text_[byte - 1])) --byte;
  while (byte > 0 && is_word_char(text_[byte - 1])) --byte;
  // Bytes of multi-byte characters all count as word bytes, so this lands on a boundary.
  return byte;
}

// Mirrors word_left and stops at the end of a word, not at the start of the next: in "foo, bar" it
// goes from byte 3 to 8.
size_t LineEdit::word_right(size_t byte) const {
  while (byte < text_.size() && !is_word_char(text_[byte])) ++byte;
  while (byte < text_.size() && is_word_char(text_[byte])) ++byte;
  return byte;
}

// ---- editing ------------------------------------------------------------------------------

bool LineEdit::erase_selection() {
  if (!has_selection()) return false;
  const size_t a = std::min(anchor_, caret_), b = std::max(anchor_, caret_);
  text_.erase(a, b - a);
  // The caret may have been at the upper end, which can now lie past the text, so both offsets
  // move to the start of the gap.
  caret_ = anchor_ = a;
  return true;
}

void LineEdit::edited() {
  // Callers settle text_, caret_ and anchor_ before this, so a handler sees a consistent field.
  text_changed.emit(text_);
}

void LineEdit::insert_text_at_caret(std::string_view text) {
  std::string clean = printable(text);
  // The selection goes before the room is counted, so replaced characters free their places. With
  // a limit of 5 and "ell" selected in "hello", inserting "ipppy" leaves room for 3: the text
  // becomes "hippo" and "py" is rejected.
  const bool removed = erase_selection();
  std::string rejected;
  if (max_length_ > 0) {
    const size_t have = length();
    // The sizes are unsigned, so a plain subtraction would wrap if the text were ever longer than
    // the limit.
    const size_t room = have >= max_length_ ? 0 : max_length_ - have;
    const size_t cut = FontUtf8::byte_offset(clean, room);
    rejected = clean.substr(cut);
    clean.resize(cut);
  }
  text_.insert(caret_, clean);
  caret_ += clean.size();
  anchor_ = caret_;
  // Removing a selection is an edit even if nothing is inserted, while typing into a full field
  // without a selection only raises the rejection.
  if (removed || !clean.empty()) edited();
  if (!rejected.empty()) text_change_rejected.emit(rejected);
}

void LineEdit::delete_backward() {
  if (!erase_selection()) {
    if (caret_ == 0) return;
    const size_t p = FontUtf8::prev_boundary(text_, caret_);
    text_.erase(p, caret_ - p);
    caret_ = anchor_ = p;
  }
  edited();
}

void LineEdit::delete_forward() {
  if (!erase_selection()) {
    if (caret_ >= text_.size()) return;
    const size_t n = FontUtf8::next_boundary(text_, caret_);
    text_.erase(caret_, n - caret_);
    anchor_ = caret_;
  }
  edited();
}

void LineEdit::copy() const {
  if (has_selection()) System::set_clipboard(selected_text());
}

void LineEdit::cut() {
  if (!has_selection()) return;
  // The copy must come first, as erasing clears the selection it reads.
  copy();
  erase_selection();
  edited();
}

void LineEdit::paste() {
  insert_text_at_caret(System::clipboard());
}

// ---- input --------------------------------------------------------------------------------

bool LineEdit::handle_key(const InputEvent& event) {
  if (!event.pressed) return false;
  const bool shift = event.shift;
  const size_t sel_a = std::min(anchor_, caret_), sel_b = std::max(anchor_, caret_);
  // Other ctrl combinations fall through to the second switch, where the arrows, Backspace and
  // Delete check ctrl again. Ctrl+X and ctrl+V are consumed even in a read-only field.
  if (event.ctrl) {
    switch (event.symbol) {
      case Key::A:
        select_all();
        return true;
      case Key::C:
        copy();
        return true;
      case Key::X:
        if (editable_) cut();
        return true;
      case Key::V:
        if (editable_) paste();
        return true;
      default:
        break;
    }
  }
  switch (event.symbol) {
    case Key::LEFT:
      // Ctrl jumps by word. Otherwise a selection without shift collapses to its near edge instead
      // of moving one character: with bytes 2 to 5 selected, Left goes to 2 and Right to 5.
      if (event.ctrl)
        move_caret(word_left(caret_), shift);
      else if (has_selection() && !shift)
        move_caret(sel_a, false);
      else
        move_caret(FontUtf8::prev_boundary(text_, caret_), shift);
      return true;
    case Key::RIGHT:
      if (event.ctrl)
        move_caret(word_right(caret_), shift);
      else if (has_selection() && !shift)
        move_caret(sel_b, false);
      else
        move_caret(FontUtf8::next_boundary(text_, caret_), shift);
      return true;
    case Key::HOME:
      move_caret(0, shift);
      return true;
    case Key::END:
      move_caret(text_.size(), shift);
      return true;
    case Key::BACKSPACE:
      if (!editable_) return true;
      // Moving the anchor selects the word, and delete_backward then erases it as a normal
      // selection. At the start of the text both offsets stay equal and nothing happens.
      if (event.ctrl && !has_selection()) anchor_ = word_left(caret_);
      delete_backward();
      return true;
    case Key::DELETE:
      if (!editable_) return true;
      if (event.ctrl && !has_selection()) anchor_ = word_right(caret_);
      delete_forward();
      return true;
    case Key::RETURN:
    case Key::KP_ENTER:
      // Also raised for a read-only field; the text is left as it is.
      text_submitted.emit(text_);
      return true;
    default:
      break;
  }
  // Printable keys type through TEXT events; the key itself must not reach the game's
  // actions (a letter bound to a command) while typing.
  return !event.ctrl && !event.alt && event.printable;
}

void LineEdit::gui_input(InputEvent& event) {
  switch (event.type) {
    case InputEventType::TEXT:
      if (editable_) insert_text_at_caret(event.text);
      // Accepted even when read-only, though the text is then ignored.
      accept_event(event);
      break;
    case InputEventType::KEY:
      if (handle_key(event)) accept_event(event);
      break;
    case InputEventType::MOUSE_BUTTON:
      if (event.button != 1) break;
      if (event.pressed) {
        // A plain press puts both ends here; with shift the old anchor stays and the selection
        // grows to the pointer.
        move_caret(byte_at_x(local_pointer(event).x), event.shift);
        dragging_ = true;
      } else {
        dragging_ = false;
      }
      accept_event(event);
      break;
    case InputEventType::MOUSE_MOTION:
      if (dragging_) {
        // Extending keeps the anchor set by the press, so dragging back across it turns the
        // selection round.
        move_caret(byte_at_x(local_pointer(event).x), true);
        accept_event(event);
      }
      break;
    default:
      break;
  }
}

// ---- geometry and drawing -----------------------------------------------------------------

const StyleBox& LineEdit::box_style() const {
  const char* name = editable_ ? "normal" : "read_only";
  const StyleBox* s = stylebox(name);
  return s ? *s : default_box(editable_ ? 0 : 2);
}

float LineEdit::x_of_byte(size_t byte) const {
  const float w =
      Canvas::text_width(font(), std::string_view(text_).substr(0, byte), font_size(), ui_scale());
  // With a left margin of 6, a prefix 40 wide and a scroll of 10, the result is 36 in local
  // pixels.
  return box_style().margin_left() + w - scroll_x_;
}

size_t LineEdit::byte_at_x(float local_x) const {
  // The boundary nearest the pointer: past half a character counts as after it.
  size_t best = 0;
  float best_dist = std::fabs(x_of_byte(0) - local_x);
  for (size_t i = 0; i < text_.size();) {
    i = FontUtf8::next_boundary(text_, i);
    const float d = std::fabs(x_of_byte(i) - local_x);
    // On a tie the earlier boundary wins: with boundaries at 6 and 16, a pointer at 11 picks the
    // first and one at 12 the second.
    if (d < best_dist) {
      best = i;
      best_dist = d;
    }
  }
  return best;
}

glm::vec2 LineEdit::minimum_size() const {
  const float scale = ui_scale();
  const float w = Canvas::text_width(font(), "M", font_size(), scale) * MIN_CHARS;
  return box_style().minimum_size() +
         glm::vec2(std::ceil(w), Canvas::line_height(font(), font_size(), scale));
}

void LineEdit::draw(Canvas& canvas) {
  const Rect2 box({0, 0}, size());
  box_style().draw(canvas, box);
  const bool focused = has_focus();
  if (focused) {
    // Drawn over the normal box, which is why the built-in focus box has a transparent background.
    const StyleBox* f = stylebox("focus");
    (f ? *f : default_box(1)).draw(canvas, box);
  }
  const Rect2 content = box_style().content_rect(box);
  Font& f = font();
  const float fs = font_size(), scale = canvas.scale();
  // Scroll just enough to keep the caret inside the field.
  const float caret_x = Canvas::text_width(f, std::string_view(text_).substr(0, caret_), fs, scale);
  const float total = Canvas::text_width(f, text_, fs, scale);
  // In a field 100 wide with the caret at 130 and no scroll, this scrolls to 31, so the caret
  // fills the last pixel column.
  if (caret_x - scroll_x_ > content.size.x - CARET_WIDTH) scroll_x_ = caret_x - content.size.x + CARET_WIDTH;
  if (caret_x - scroll_x_ < 0) scroll_x_ = caret_x;
  // After a deletion this pulls the text back so no needless gap stays on the right, and text that
  // fits returns to 0. It must run before the x_of_byte calls below, which read scroll_x_.
  scroll_x_ = std::clamp(scroll_x_, 0.0f, std::max(total - content.size.x + CARET_WIDTH, 0.0f));

  const float lh = Canvas::line_height(f, fs, scale);
  const float y = content.position.y + std::floor((content.size.y - lh) * 0.5f);
  canvas.push_clip(content);
  // The selection is painted before the text so that the glyphs stay on top of it.
  if (focused && has_selection()) {
    const float a = x_of_byte(std::min(anchor_, caret_)), b = x_of_byte(std::max(anchor_, caret_));
    canvas.rect({{a, y}, {b - a, lh}}, color("selection_color", SELECTION_COLOR));
  }
  if (text_.empty()) {
    if (!placeholder_.empty())
      canvas.text(f, {content.position.x, y}, placeholder_, fs,
                  color("font_placeholder_color", PLACEHOLDER_COLOR));
  } else {
    canvas.text(f, {content.position.x - scroll_x_, y}, text_, fs, color("font_color", FONT_COLOR));
  }
  if (focused && editable_)
    canvas.rect({{x_of_byte(caret_), y}, {CARET_WIDTH, lh}}, color("caret_color", CARET_COLOR));
  canvas.pop_clip();
}
