/*
 * Turns pointer, wheel and key input into a number held inside a range, and draws a track, a
 * filled part and a grabber for it. Input reaches set_value, which snaps the number, stores it and
 * emits value_changed only on a real change; the range and step setters snap again in silence. The
 * grabber's middle travels from half its width to the same distance from the right edge, and x_of,
 * set_from_pointer and draw must agree on that mapping.
 */
#include "platform/ui/h_slider.h"

#include <algorithm>
#include <cmath>

#include "platform/input/input_event.h"
#include "platform/render/image.h"
#include "platform/ui/canvas.h"
#include "platform/ui/style_box.h"

namespace {
constexpr glm::vec4 TRACK_COLOR{1, 1, 1, 0.18f};
constexpr glm::vec4 AREA_COLOR{1, 1, 1, 0.7f};
constexpr glm::vec4 AREA_HIGHLIGHT_COLOR{1, 1, 1, 0.9f};
constexpr glm::vec4 GRABBER_COLOR{1, 1, 1, 1};
}  // namespace

HSlider::HSlider(std::string name) : Control(std::move(name)) {
  set_focus_mode(FocusMode::ALL);
}

void HSlider::set_range(double min, double max) {
  min_ = min;
  // A max below min shrinks the range to the single point min, because std::clamp needs ordered
  // bounds.
  max_ = std::max(min, max);
  value_ = snapped(value_);
}

void HSlider::set_step(double step) {
  step_ = std::max(step, 0.0);
  value_ = snapped(value_);
}

double HSlider::snapped(double v) const {
  if (!std::isfinite(v)) v = min_;
  // Steps count from min_, not from zero: with min 1 and step 2, 4.2 becomes 5. Clamping comes
  // last because rounding can overshoot: in 0..10 with step 4, 10 rounds to 12 and returns to 10,
  // so the maximum stays reachable off the grid.
  if (step_ > 0) v = min_ + std::round((v - min_) / step_) * step_;
  return std::clamp(v, min_, max_);
}

void HSlider::set_value(double value) {
  const double v = snapped(value);
  if (v == value_) return;
  value_ = v;
  value_changed.emit(value_);
}

double HSlider::ratio() const {
  return max_ > min_ ? (value_ - min_) / (max_ - min_) : 0.0;
}

double HSlider::nudge() const {
  return step_ > 0 ? step_ : (max_ - min_) / 20.0;
}

glm::vec2 HSlider::grabber_size() const {
  if (const Image* img = icon("grabber")) return {float(img->width()), float(img->height())};
  return glm::vec2(constant("grabber_size", DEFAULT_GRABBER_SIZE));
}

glm::vec2 HSlider::minimum_size() const {
  const glm::vec2 g = grabber_size();
  return {g.x, std::max(g.y, constant("track_height", DEFAULT_TRACK_HEIGHT))};
}

float HSlider::x_of(double value) const {
  const float gw = grabber_size().x;
  const double r = max_ > min_ ? std::clamp((value - min_) / (max_ - min_), 0.0, 1.0) : 0.0;
  return gw * 0.5f + float(r) * (size().x - gw);
}

void HSlider::set_from_pointer(float x) {
  const float gw = grabber_size().x;
  const float travel = size().x - gw;
  // With width 114 and a grabber of 14, x = 57 gives (57 - 7) / 100 = 0.5. A control no wider than
  // its grabber has no travel and yields min_.
  const double r = travel > 0 ? std::clamp((x - gw * 0.5f) / travel, 0.0f, 1.0f) : 0.0;
  set_value(min_ + r * (max_ - min_));
}

void HSlider::gui_input(InputEvent& event) {
  if (!editable_) return;
  switch (event.type) {
    case InputEventType::MOUSE_BUTTON:
      if (event.button != 1) return;
      if (event.pressed) {
        dragging_ = true;
        // Stored before the press moves the value, so a plain click that makes the grabber jump
        // also counts as a change in drag_ended.
        drag_start_value_ = value_;
        drag_started.emit();
        set_from_pointer(local_pointer(event).x);
      } else if (dragging_) {
        dragging_ = false;
        drag_ended.emit(value_ != drag_start_value_);
      }
      accept_event(event);
      break;
    case InputEventType::MOUSE_MOTION:
      if (dragging_) {
        set_from_pointer(local_pointer(event).x);
        accept_event(event);
      }
      break;
    case InputEventType::MOUSE_WHEEL:
      if (scrollable_ && event.wheel.y != 0) {
        // Past either end the clamp in snapped returns the current value, so no signal follows.
        set_value(value_ + (event.wheel.y > 0 ? nudge() : -nudge()));
        accept_event(event);
      }
      break;
    case InputEventType::KEY:
      // Left and right belong to the slider while it has focus, even at its ends, so they
      // never move focus sideways out of a settings row.
      if (event.is_action_pressed("ui_left")) {
        set_value(value_ - nudge());
        accept_event(event);
      } else if (event.is_action_pressed("ui_right")) {
        set_value(value_ + nudge());
        accept_event(event);
      }
      break;
    default:
      break;
  }
}

void HSlider::draw(Canvas& canvas) {
  const glm::vec2 g = grabber_size();
  const float th = constant("track_height", DEFAULT_TRACK_HEIGHT);
  const float mid = std::floor(size().y * 0.5f);
  const Rect2 track({0, std::floor(mid - th * 0.5f)}, {size().x, th});
  const float cx = std::round(g.x * 0.5f + float(ratio()) * (size().x - g.x));
  const bool lit = is_highlighted();

  if (const StyleBox* s = stylebox("slider"))
    s->draw(canvas, track);
  else
    canvas.rect(track, TRACK_COLOR);

  const Rect2 filled(track.position, {cx, th});
  const bool area_lit = lit || has_focus();
  const StyleBox* area = stylebox(area_lit ? "grabber_area_highlight" : "grabber_area");
  if (area)
    area->draw(canvas, filled);
  else
    canvas.rect(filled, area_lit ? AREA_HIGHLIGHT_COLOR : AREA_COLOR);

  const Rect2 grab({cx - std::floor(g.x * 0.5f), std::floor(mid - g.y * 0.5f)}, g);
  // Disabled wins over highlighted, and a variant without an icon falls back to "grabber".
  const Image* img = icon(!editable_ && icon("grabber_disabled") ? "grabber_disabled"
                          : lit && icon("grabber_highlight")     ? "grabber_highlight"
                                                                 : "grabber");
  if (img)
    canvas.texture(*img, grab);
  else
    canvas.rect(grab, color(lit ? "grabber_highlight_color" : "grabber_color", GRABBER_COLOR));
}
