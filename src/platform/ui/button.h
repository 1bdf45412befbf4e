#pragma once
#include <memory>
#include <string>

#include "platform/ui/control.h"

class ButtonGroup;
class StyleBox;

/// A push button or, in toggle mode, a button that stays down until pressed again (or until
/// another member of its group is pressed). A click counts when the left button goes down and
/// comes up over it; "ui_accept" presses the focused button. Each state draws its own style box
/// ("normal", "hover", "pressed", "hover_pressed", "disabled"), with "focus" drawn over it while
/// it has focus, and its own text colour ("font_color", "font_hover_color",
/// "font_focus_color", "font_pressed_color", "font_hover_pressed_color",
/// "font_disabled_color"). The text sits inside the style's content margins.
class Button : public Control {
 public:
  enum class DrawMode { NORMAL, HOVER, PRESSED, HOVER_PRESSED, DISABLED };

  explicit Button(std::string text = "", std::string name = "");
  ~Button() override;

  void set_text(std::string text) { text_ = std::move(text); }
  const std::string& text() const { return text_; }
  /// A flat button draws no state boxes (only the focus box).
  void set_flat(bool on) { flat_ = on; }
  void set_text_alignment(HAlign a) { align_ = a; }
  /// Cuts the text at the content rectangle instead of widening the button.
  void set_clip_text(bool on) { clip_text_ = on; }
  void set_toggle_mode(bool on) { toggle_mode_ = on; }
  bool toggle_mode() const { return toggle_mode_; }
  /// Presses or releases a toggle button from code; raises `toggled` on a change.
  void set_pressed(bool on);
  /// Like set_pressed, without signals and without releasing the group's other members.
  void set_pressed_no_signal(bool on) { toggled_on_ = toggle_mode_ && on; }
  /// Down: toggled on, or held by the pointer over it.
  bool is_pressed() const { return toggled_on_ || (held_ && held_inside_); }
  void set_disabled(bool on);
  bool is_disabled() const { return disabled_; }
  void set_button_group(std::shared_ptr<ButtonGroup> group);
  ButtonGroup* button_group() const { return group_.get(); }
  /// Acts as a completed click: toggles in toggle mode, then raises `pressed`.
  void press();
  DrawMode draw_mode() const;

  Signal<> pressed;
  /// Raised when a toggle button goes down (true) or up (false).
  Signal<bool> toggled;
  Signal<> button_down;
  Signal<> button_up;

  bool can_take_focus() const override { return !disabled_; }
  void gui_input(InputEvent& event) override;
  void draw(Canvas& canvas) override;

 protected:
  glm::vec2 minimum_size() const override;
  /// Runs on every press before the signals.
  virtual void on_pressed() {}
  /// The style box of a state, with the built-in default when there is no override.
  const StyleBox& state_style(DrawMode mode) const;
  glm::vec4 state_font_color(DrawMode mode) const;
  /// Room the text leaves on the right, for subclasses that draw beside it.
  virtual float trailing_space() const { return 0; }

 private:
  std::string text_;
  HAlign align_ = HAlign::CENTER;
  bool flat_ = false;
  bool clip_text_ = false;
  bool toggle_mode_ = false;
  bool toggled_on_ = false;
  bool disabled_ = false;
  bool held_ = false;
  bool held_inside_ = false;
  std::shared_ptr<ButtonGroup> group_;
};
