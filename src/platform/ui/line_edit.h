#pragma once
#include <cstddef>
#include <string>

#include "platform/ui/control.h"

/// A single-line text field: a caret, a selection (shift with the arrows, or a drag), the
/// clipboard (ctrl+C, ctrl+X, ctrl+V), ctrl+A, word jumps with ctrl, and a maximum length in
/// characters (0: none). Typed text arrives as TEXT events; Enter raises `text_submitted`.
/// Positions are counted in characters (code points), not bytes. Looks: "normal", "focus"
/// and "read_only" boxes, "font_color", "font_placeholder_color", "caret_color",
/// "selection_color".
class LineEdit : public Control {
 public:
  explicit LineEdit(std::string name = "");

  /// Replaces the text (cut to the maximum length); the caret goes to the end. No signal.
  void set_text(std::string text);
  const std::string& text() const { return text_; }
  void set_placeholder(std::string text) { placeholder_ = std::move(text); }
  /// At most this many characters; longer text is cut, typing past it is refused.
  void set_max_length(size_t chars);
  size_t max_length() const { return max_length_; }
  void set_editable(bool on) { editable_ = on; }
  bool is_editable() const { return editable_; }
  size_t length() const;

  size_t caret_column() const;
  void set_caret_column(size_t column);
  /// Selects characters [from, to).
  void select(size_t from, size_t to);
  void select_all();
  void deselect();
  bool has_selection() const { return anchor_ != caret_; }
  size_t selection_from() const;
  size_t selection_to() const;
  std::string selected_text() const;

  /// Types `text` at the caret, replacing the selection; cut to fit the maximum length.
  void insert_text_at_caret(std::string_view text);
  /// Backspace: the selection, else the character before the caret.
  void delete_backward();
  /// Delete: the selection, else the character after the caret.
  void delete_forward();
  void copy() const;
  void cut();
  void paste();

  /// Raised with the new text after every edit by the user (typing, deleting, cut, paste).
  Signal<const std::string&> text_changed;
  Signal<const std::string&> text_submitted;
  /// Raised with the part of typed or pasted text that did not fit the maximum length.
  Signal<const std::string&> text_change_rejected;

  void gui_input(InputEvent& event) override;
  void draw(Canvas& canvas) override;

 protected:
  glm::vec2 minimum_size() const override;

 private:
  /// Byte offsets of word starts and ends for ctrl+arrow jumps.
  size_t word_left(size_t byte) const;
  size_t word_right(size_t byte) const;
  void move_caret(size_t byte, bool extend);
  /// Removes the selected bytes; false when there was no selection.
  bool erase_selection();
  void edited();
  size_t byte_at_x(float local_x) const;
  float x_of_byte(size_t byte) const;
  bool handle_key(const InputEvent& event);
  const StyleBox& box_style() const;

  std::string text_;
  std::string placeholder_;
  size_t max_length_ = 0;
  bool editable_ = true;
  size_t caret_ = 0;   ///< byte offset, on a code point boundary
  size_t anchor_ = 0;  ///< other end of the selection (== caret_: none)
  float scroll_x_ = 0;
  bool dragging_ = false;
};
