#pragma once
#include <string>

#include "platform/ui/control.h"

class StyleBox;

/// A horizontal slider over [min, max] in steps of `step` (0: continuous). Dragging, a click
/// on the track, "ui_left"/"ui_right" while focused and the wheel change the value; every
/// change of value raises `value_changed` once, set_value_no_signal changes it silently.
/// Looks: the "slider" track box ("track_height" px tall), the filled part left of the grabber
/// ("grabber_area", or "grabber_area_highlight" while highlighted or focused) and the grabber
/// icon ("grabber", "grabber_highlight" while highlighted), else a square of "grabber_size"
/// px in "grabber_color" / "grabber_highlight_color".
class HSlider : public Control {
 public:
  static constexpr float DEFAULT_TRACK_HEIGHT = 4;
  static constexpr float DEFAULT_GRABBER_SIZE = 14;

  explicit HSlider(std::string name = "");

  /// Sets the bounds and clamps the value into them, silently.
  void set_range(double min, double max);
  void set_step(double step);
  double min_value() const { return min_; }
  double max_value() const { return max_; }
  double step() const { return step_; }
  double value() const { return value_; }
  /// The value snapped to a step and clamped to the range; `value_changed` when it changed.
  void set_value(double value);
  void set_value_no_signal(double value) { value_ = snapped(value); }
  /// Where the value lies in the range, 0..1.
  double ratio() const;
  void set_editable(bool on) { editable_ = on; }
  bool is_editable() const { return editable_; }
  /// Whether the wheel over the slider changes its value.
  void set_scrollable(bool on) { scrollable_ = on; }
  bool is_dragging() const { return dragging_; }
  /// Where (local x) the grabber's middle stands at `value`: where a pointer takes it to that value.
  float x_of(double value) const;
  /// The pointer is over it or dragging it.
  bool is_highlighted() const { return dragging_ || is_hovered(); }

  Signal<double> value_changed;
  Signal<> drag_started;
  /// Raised at the end of a drag with whether the value changed during it.
  Signal<bool> drag_ended;

  bool can_take_focus() const override { return editable_; }
  void gui_input(InputEvent& event) override;
  void draw(Canvas& canvas) override;

 protected:
  glm::vec2 minimum_size() const override;

 private:
  double snapped(double value) const;
  /// Step for a key or wheel press (a twentieth of the range when continuous).
  double nudge() const;
  glm::vec2 grabber_size() const;
  void set_from_pointer(float x);

  double min_ = 0;
  double max_ = 100;
  double step_ = 1;
  double value_ = 0;
  bool editable_ = true;
  bool scrollable_ = true;
  bool dragging_ = false;
  double drag_start_value_ = 0;
};
