/*
 * Turns pointer and key input into press signals and paints the button to match. gui_input()
 * tracks a held mouse button and ends in press(), which flips the toggle state through
 * set_pressed() before it emits. draw_mode() boils the flags down to one state, and that state
 * picks the box and the text colour, each taken from an override when there is one and from the
 * built-in looks otherwise. A shared ButtonGroup links toggles, so turning one on asks it to
 * release the others.
 */
#include "platform/ui/button.h"

#include <cmath>

#include "platform/input/input_event.h"
#include "platform/render/font.h"
#include "platform/ui/button_group.h"
#include "platform/ui/canvas.h"
#include "platform/ui/style_box.h"

namespace {
constexpr glm::vec4 MARGINS{10, 4, 10, 4};

StyleBox make_box(glm::vec4 bg, glm::vec4 border = glm::vec4(0), float border_width = 0) {
  StyleBox b;
  b.bg_color = bg;
  b.border_color = border;
  b.border_width = glm::vec4(border_width);
  b.content_margin = MARGINS;
  return b;
}

// Built-in looks, in the order of Button::DrawMode, then the focus frame.
const StyleBox& default_style(int which) {
  static const StyleBox boxes[] = {
      make_box({1, 1, 1, 0.08f}),                  // NORMAL
      make_box({1, 1, 1, 0.14f}),                  // HOVER
      make_box({1, 1, 1, 0.22f}),                  // PRESSED
      make_box({1, 1, 1, 0.26f}),                  // HOVER_PRESSED
      make_box({1, 1, 1, 0.04f}),                  // DISABLED
      make_box(glm::vec4(0), {1, 1, 1, 0.6f}, 1),  // focus
  };
  return boxes[which];
}

// Indexed by int(DrawMode), so the order must match the enum and the first five entries of
// default_style().
constexpr const char* STYLE_NAMES[] = {"normal", "hover", "pressed", "hover_pressed", "disabled"};
constexpr glm::vec4 FONT_COLOR{0.88f, 0.88f, 0.88f, 1};
constexpr glm::vec4 FONT_BRIGHT{1, 1, 1, 1};
constexpr glm::vec4 FONT_DISABLED{1, 1, 1, 0.35f};
}  // namespace

Button::Button(std::string text, std::string name) : Control(std::move(name)), text_(std::move(text)) {
  set_focus_mode(FocusMode::ALL);
}

Button::~Button() {
  // The group was given this raw pointer, so it has to be withdrawn before the button is gone.
  if (group_) group_->remove(this);
}

void Button::set_disabled(bool on) {
  disabled_ = on;
  // Drops a press in progress: a release that arrives after re-enabling finds held_ false and does
  // not call press().
  if (on) held_ = false;
}

void Button::set_button_group(std::shared_ptr<ButtonGroup> group) {
  if (group_) group_->remove(this);
  group_ = std::move(group);
  if (group_) {
    // Joining forces toggle mode, and leaving with a null group does not turn it back off.
    toggle_mode_ = true;
    group_->add(this);
  }
}

void Button::set_pressed(bool on) {
  if (!toggle_mode_ || on == toggled_on_) return;
  // Stored before anyone is told, so a nested call with the same value stops at the check above.
  toggled_on_ = on;
  if (on && group_) group_->release_others(this);
  toggled.emit(on);
}

void Button::press() {
  if (disabled_) return;
  if (toggle_mode_) {
    // In a group without unpressing, the chosen member stays chosen: nothing happens.
    if (toggled_on_ && group_ && !group_->allow_unpress) return;
    set_pressed(!toggled_on_);
  }
  // Runs after the toggle, so handlers see the new state; the order is toggled, on_pressed(),
  // pressed, then the group's signal.
  on_pressed();
  pressed.emit();
  if (group_) group_->pressed.emit(this);
}

Button::DrawMode Button::draw_mode() const {
  if (disabled_) return DrawMode::DISABLED;
  const bool hover = is_hovered();
  if (is_pressed()) return hover ? DrawMode::HOVER_PRESSED : DrawMode::PRESSED;
  return hover ? DrawMode::HOVER : DrawMode::NORMAL;
}

const StyleBox& Button::state_style(DrawMode mode) const {
  const int i = int(mode);
  if (const StyleBox* s = stylebox(STYLE_NAMES[i])) return *s;
  // Hover-pressed falls back to pressed, so styling the pressed state is enough.
  if (mode == DrawMode::HOVER_PRESSED)
    if (const StyleBox* s = stylebox("pressed")) return *s;
  return default_style(i);
}

glm::vec4 Button::state_font_color(DrawMode mode) const {
  const glm::vec4 normal = color("font_color", FONT_COLOR);
  switch (mode) {
    case DrawMode::NORMAL:
      return has_focus() ? color("font_focus_color", normal) : normal;
    case DrawMode::HOVER:
      return color("font_hover_color", FONT_BRIGHT);
    case DrawMode::PRESSED:
      return color("font_pressed_color", FONT_BRIGHT);
    case DrawMode::HOVER_PRESSED:
      return color("font_hover_pressed_color", color("font_pressed_color", FONT_BRIGHT));
    case DrawMode::DISABLED:
      return color("font_disabled_color", FONT_DISABLED);
  }
  return normal;
}

glm::vec2 Button::minimum_size() const {
  // Sized for the largest state, so the button does not jump when its state changes.
  glm::vec2 margins(0);
  for (int i = 0; i < 5; ++i) margins = glm::max(margins, state_style(DrawMode(i)).minimum_size());
  const float scale = ui_scale();
  const float lh = Canvas::line_height(font(), font_size(), scale);
  // Clipped text asks for no width. Otherwise the width is rounded up, so 40.2 becomes 41 and the
  // text still fits.
  const float tw = clip_text_ ? 0.0f : std::ceil(Canvas::text_width(font(), text_, font_size(), scale));
  return margins + glm::vec2(tw + trailing_space(), lh);
}

void Button::gui_input(InputEvent& event) {
  if (disabled_) return;
  if (event.type == InputEventType::MOUSE_BUTTON && event.button == 1) {
    const bool inside = Rect2({0, 0}, size()).contains(local_pointer(event));
    if (event.pressed) {
      held_ = true;
      held_inside_ = inside;
      button_down.emit();
      accept_event(event);
    } else if (held_) {
      // Cleared before the signals go out. A release outside still emits button_up but does not
      // press, so dragging off cancels the click.
      held_ = false;
      button_up.emit();
      accept_event(event);
      if (inside) press();
    }
  } else if (event.type == InputEventType::MOUSE_MOTION && held_) {
    held_inside_ = Rect2({0, 0}, size()).contains(local_pointer(event));
  } else if (event.type == InputEventType::KEY && event.is_action_pressed("ui_accept") && !event.echo) {
    accept_event(event);
    press();
  }
}

void Button::draw(Canvas& canvas) {
  const DrawMode mode = draw_mode();
  const Rect2 box({0, 0}, size());
  const StyleBox& style = state_style(mode);
  if (!flat_) style.draw(canvas, box);
  if (has_focus()) {
    const StyleBox* focus = stylebox("focus");
    (focus ? *focus : default_style(5)).draw(canvas, box);
  }
  if (text_.empty()) return;
  Rect2 content = style.content_rect(box);
  // The same reserve that minimum_size() adds, clamped so a narrow button does not yield a
  // negative width.
  content.size.x = std::max(content.size.x - trailing_space(), 0.0f);
  Font& f = font();
  const float fs = font_size();
  const float lh = Canvas::line_height(f, fs, canvas.scale());
  const float tw = Canvas::text_width(f, text_, fs, canvas.scale());
  float x = content.position.x;
  // With 100 px of content and 41 px of text, the offset is floor(29.5) = 29. Text wider than the
  // content gives a negative offset, so it overhangs on both sides.
  if (align_ == HAlign::CENTER) x += std::floor((content.size.x - tw) * 0.5f);
  if (align_ == HAlign::RIGHT) x += content.size.x - tw;
  const float y = content.position.y + std::floor((content.size.y - lh) * 0.5f);
  if (clip_text_) canvas.push_clip(content);
  canvas.text(f, {x, y}, text_, fs, state_font_color(mode), constant("outline_size", 0),
              color("font_outline_color", glm::vec4(0, 0, 0, 1)));
  if (clip_text_) canvas.pop_clip();
}
