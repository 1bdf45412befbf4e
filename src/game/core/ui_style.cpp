/*
 * Builds the styled widgets that menu screens are assembled from and hands them to the caller as
 * owning pointers; only the heading is added straight to a parent. Buttons and sliders share one
 * highlight path: pointer entry grabs focus, and the arrival of focus plays the hover sound
 * through Sfx. A metadata mark set just before a focus change silences that sound once. Text
 * widgets share one cached font, chosen on first use. Fullscreen queries and changes go through
 * the hooks in GameSettings.
 */
#include "game/core/ui_style.h"

#include <cstring>
#include <vector>

#include "game/core/game_settings.h"
#include "game/core/sfx.h"
#include "platform/render/font.h"
#include "platform/render/image.h"
#include "platform/system/system.h"
#include "platform/ui/button.h"
#include "platform/ui/color_rect.h"
#include "platform/ui/h_slider.h"
#include "platform/ui/label.h"
#include "platform/ui/style_box.h"

namespace {
constexpr glm::vec4 white(float a) {
  return {1, 1, 1, a};
}

constexpr glm::vec4 BUTTON_TEXT = white(0.72f);
constexpr glm::vec4 BUTTON_LIT = white(0.08f);
constexpr glm::vec4 CAPTION_COLOR = white(0.5f);
constexpr glm::vec4 BUTTON_DISABLED_TEXT = white(0.3f);
constexpr glm::vec4 CHIP_TEXT = white(0.65f);
constexpr glm::vec4 CHIP_NORMAL = white(0.06f);
constexpr glm::vec4 CHIP_HOVER = white(0.14f);
constexpr float CHIP_ON_ALPHA = 0.85f;
constexpr glm::vec4 SLIDER_TRACK = white(0.18f);
constexpr glm::vec4 SLIDER_FILL = white(0.7f);

// The look of a button that is lit (hovered, focused or pressed): a faint white fill and the
// accent bar on its left edge.
std::shared_ptr<StyleBox> lit_box(glm::vec4 margins) {
  auto box = StyleBox::flat(BUTTON_LIT, margins);
  box->border_color = UiStyle::ACCENT;
  box->border_width = {UiStyle::BUTTON_BAR_WIDTH, 0, 0, 0};
  return box;
}

// Fills exactly the rectangle it is drawn in (the slider's filled part).
std::shared_ptr<StyleBox> fill_box(glm::vec4 color) {
  return StyleBox::flat(color);
}
}  // namespace

std::shared_ptr<Font> UiStyle::font() {
  // The choice is made once, so GameSettings::phone has to be set before the first widget with
  // text is built; a later change has no effect.
  if (_font) return *_font;
  auto f = std::make_shared<Font>();
  bool loaded = false;
  // An empty result from the loader counts as success. If the phone's file fails, the system
  // families below are tried as on a desktop.
  if (GameSettings::phone) loaded = f->load_file(System::executable_dir() + "/" + PHONE_FONT).empty();
  if (!loaded) {
    const std::vector<std::string> families(std::begin(FONT_FAMILIES), std::end(FONT_FAMILIES));
    loaded = f->load_system(families).empty();
  }
  // With no monospace face at all the toolkit's own face keeps the interface readable.
  _font = new std::shared_ptr<Font>(loaded ? f : Control::default_font());
  return *_font;
}

std::unique_ptr<Label> UiStyle::label(const std::string& text, float size, glm::vec4 color) {
  auto l = std::make_unique<Label>(text);
  l->set_font_override(font());
  l->set_font_size_override(size);
  l->set_font_color(color);
  l->set_mouse_filter(MouseFilter::IGNORE);
  return l;
}

std::unique_ptr<Label> UiStyle::caption(const std::string& text) {
  return label(text, CAPTION_FONT_SIZE, CAPTION_COLOR);
}

std::unique_ptr<Button> UiStyle::button(const std::string& text, std::function<void()> on_press,
                                        float font_size, glm::vec2 min_size) {
  auto b = std::make_unique<Button>(text);
  b->set_font_override(font());
  b->set_font_size_override(font_size);
  b->set_custom_minimum_size(min_size);
  b->set_h_size_flags(Control::SIZE_SHRINK_BEGIN);
  b->set_text_alignment(HAlign::LEFT);
  // With an inset of 22 this leaves 22 on the left and 11 on the right. The plain and the lit box
  // get the same margins, so the text stays put when the state changes.
  const glm::vec4 margins{BUTTON_TEXT_INSET, 0, BUTTON_TEXT_INSET * 0.5f, 0};
  const auto plain = StyleBox::empty(margins);
  const auto lit = lit_box(margins);
  // The toolkit draws the focus box over the state box; a focused button instead draws its
  // normal state lit, so hover and focus together still show one fill, not two.
  b->set_stylebox_override("normal", plain);
  b->set_stylebox_override("hover", lit);
  b->set_stylebox_override("pressed", lit);
  b->set_stylebox_override("hover_pressed", lit);
  b->set_stylebox_override("disabled", plain);
  b->set_stylebox_override("focus", StyleBox::empty());
  b->set_color_override("font_color", BUTTON_TEXT);
  b->set_color_override("font_focus_color", WHITE);
  b->set_color_override("font_hover_color", WHITE);
  b->set_color_override("font_pressed_color", ACCENT);
  b->set_color_override("font_hover_pressed_color", ACCENT);
  b->set_color_override("font_disabled_color", BUTTON_DISABLED_TEXT);
  Button* raw = b.get();
  // The handlers hold the raw pointer because ownership leaves with the returned unique_ptr; the
  // button itself does not move. They also keep their style box alive through the captured
  // shared_ptr.
  raw->focus_entered.connect(raw, [raw, lit] { raw->set_stylebox_override("normal", lit); });
  raw->focus_exited.connect(raw, [raw, plain] { raw->set_stylebox_override("normal", plain); });
  // An empty std::function throws when called, so a button without an action gets no connection.
  if (on_press) raw->pressed.connect(raw, std::move(on_press));
  _wire_highlight(raw);
  return b;
}

std::unique_ptr<Button> UiStyle::chip(const std::string& text, std::function<void()> on_press,
                                      glm::vec4 color) {
  auto c = std::make_unique<Button>(text);
  c->set_font_override(font());
  c->set_font_size_override(CHIP_FONT_SIZE);
  c->set_custom_minimum_size({0, CHIP_MIN_HEIGHT});
  c->set_toggle_mode(true);
  c->set_focus_mode(FocusMode::NONE);
  const glm::vec4 margins{CHIP_MARGIN, 0, CHIP_MARGIN, 0};
  // Only the red, green and blue of `color` are used; its alpha gives way to CHIP_ON_ALPHA, so the
  // default ACCENT is drawn at 0.85 instead of 1.
  const auto on = StyleBox::flat({color.x, color.y, color.z, CHIP_ON_ALPHA}, margins);
  c->set_stylebox_override("normal", StyleBox::flat(CHIP_NORMAL, margins));
  c->set_stylebox_override("hover", StyleBox::flat(CHIP_HOVER, margins));
  c->set_stylebox_override("pressed", on);
  c->set_stylebox_override("hover_pressed", on);
  c->set_stylebox_override("disabled", StyleBox::flat(CHIP_NORMAL, margins));
  c->set_color_override("font_color", CHIP_TEXT);
  c->set_color_override("font_hover_color", WHITE);
  c->set_color_override("font_pressed_color", WHITE);
  c->set_color_override("font_hover_pressed_color", WHITE);
  Button* raw = c.get();
  // The callback is not told whether the chip went on or off; an owner that cares has to ask the
  // button.
  if (on_press) raw->pressed.connect(raw, std::move(on_press));
  // The sound hangs on pointer entry here because _wire_highlight() sounds on focus, which a chip
  // never takes.
  raw->mouse_entered.connect(raw, [] { _play_hover(); });
  return c;
}

std::unique_ptr<HSlider> UiStyle::slider(double lo, double hi, double step) {
  auto s = std::make_unique<HSlider>();
  s->set_range(lo, hi);
  s->set_step(step);
  s->set_custom_minimum_size(SLIDER_MIN_SIZE);
  s->set_v_size_flags(Control::SIZE_SHRINK_CENTER);
  s->set_stylebox_override("slider", fill_box(SLIDER_TRACK));
  s->set_stylebox_override("grabber_area", fill_box(SLIDER_FILL));
  s->set_stylebox_override("grabber_area_highlight", fill_box(ACCENT));
  s->set_icon_override("grabber", _square(int(GRABBER_SIZE), WHITE));
  s->set_icon_override("grabber_highlight", _square(int(GRABBER_SIZE), ACCENT));
  // Connects focus and sound as for a menu button, so moving between rows feels the same on both.
  _wire_highlight(s.get());
  return s;
}

std::unique_ptr<Control> UiStyle::underline() {
  auto bar = std::make_unique<ColorRect>(ACCENT);
  bar->set_custom_minimum_size(UNDERLINE_SIZE);
  bar->set_h_size_flags(Control::SIZE_SHRINK_BEGIN);
  bar->set_mouse_filter(MouseFilter::IGNORE);
  return bar;
}

UiStyle::Heading UiStyle::heading(Node* column, const std::string& title, const std::string& subtitle,
                                  glm::vec4 title_color) {
  Heading h{};
  // The column owns the labels from here on. The pointers in Heading are plain references and are
  // valid only while those children exist.
  h.title = column->add_child(label(title, HEADING_TITLE_SIZE, title_color));
  h.subtitle = column->add_child(label(subtitle, HEADING_SUBTITLE_SIZE, HEADING_SUBTITLE_COLOR));
  column->add_child(underline());
  column->add_child(Control::spacer({0, HEADING_GAP}));
  return h;
}

void UiStyle::focus_quietly(Control* control) {
  // A null control is allowed. One that already has focus is left alone, as no focus change would
  // follow to use up the mark.
  if (!control || control->has_focus() || !control->can_take_focus()) return;
  // The mark has to be in place before grab_focus(), because the focus_entered handler from
  // _wire_highlight() looks for it.
  control->set_meta(QUIET_META, true);
  control->grab_focus();
  // The mark is for this one focus change only: when the control could not take focus (or has
  // no sounding handler), it must not silence a later, real one.
  control->remove_meta(QUIET_META);
}

bool UiStyle::is_fullscreen() {
  // Without a hook the answer is false, so callers see a window.
  const auto& hook = GameSettings::hooks.is_fullscreen;
  return hook && hook();
}

void UiStyle::toggle_fullscreen() {
  if (GameSettings::hooks.toggle_fullscreen) GameSettings::hooks.toggle_fullscreen();
}

std::shared_ptr<Image> UiStyle::_square(int n, glm::vec4 color) {
  auto img = std::make_shared<Image>(n, n, ImageFormat::RGBA8);
  uint8_t px[4];
  // Adding 0.5 rounds to the nearest byte: 0.38 * 255 = 96.9 becomes 97. The clamp keeps
  // out-of-range colours from overflowing the byte.
  for (int i = 0; i < 4; ++i) px[i] = uint8_t(glm::clamp(color[i], 0.0f, 1.0f) * 255.0f + 0.5f);
  uint8_t* d = img->data();
  for (int i = 0; i < n * n; ++i) std::memcpy(d + size_t(i) * 4, px, 4);
  // Without mipmaps and filtering the square keeps hard edges.
  img->mipmaps = false;
  img->filter = false;
  // The pixels were written directly into the buffer, so the image has to be told that they
  // changed.
  img->mark_changed();
  return img;
}

void UiStyle::_wire_highlight(Control* control) {
  // Pointer entry plays nothing itself. The sound comes from the focus change it causes, so
  // pointer and keyboard share one path and sound once.
  control->mouse_entered.connect(control, [control] {
    if (control->can_take_focus()) control->grab_focus();
  });
  control->focus_entered.connect(control, [control] {
    if (control->has_meta(QUIET_META)) {
      // Using up the mark here limits the silence to a single arrival.
      control->remove_meta(QUIET_META);
      return;
    }
    _play_hover();
  });
}

void UiStyle::_play_hover() {
  // The name has to match an entry in Sfx::UI_SOUNDS, or nothing is heard. The first call also
  // builds the sound service if it does not exist yet.
  Sfx::get().ui(HOVER_SOUND);
}
