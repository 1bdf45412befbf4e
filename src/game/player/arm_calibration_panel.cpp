/*
 * Builds a column of sliders and number fields from the rig's list of calibration fields and keeps
 * the two in step. Edits travel from a widget's signal straight into the rig by field name; values
 * travel back through a refresh on each frame, which leaves a number field alone while it has
 * focus. The rig holds the values, and the rows hold just field names and widget pointers.
 */
#include "game/player/arm_calibration_panel.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "game/core/layers.h"
#include "game/player/view_arms.h"
#include "platform/ui/h_slider.h"
#include "platform/ui/hbox_container.h"
#include "platform/ui/label.h"
#include "platform/ui/line_edit.h"
#include "platform/ui/panel_container.h"
#include "platform/ui/scroll_container.h"
#include "platform/ui/vbox_container.h"

namespace {
// 0.1 becomes "0.1000"; the refresh compares this text, so a change below the last place shown
// does not rewrite a field.
std::string shown(double v) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.*f", ArmCalibrationPanel::PLACES, v);
  return buf;
}
}  // namespace

ArmCalibrationPanel::ArmCalibrationPanel(ViewArms& arms)
    : CanvasLayer(Layers::C_DEV, "CalibrationPanel"), _arms(arms) {
  _build();
  set_frame_updating(true);
  // Keeps the panel refreshing while the game is paused.
  set_process_mode(ProcessMode::ALWAYS);
}

void ArmCalibrationPanel::_build() {
  auto* panel = make_child<PanelContainer>("Panel");
  panel->set_anchors_and_offsets_preset(Control::Preset::RIGHT_WIDE, MARGIN);
  panel->set_custom_minimum_size({WIDTH, 0.0f});
  auto* scroll = panel->make_child<ScrollContainer>("Scroll");
  auto* column = scroll->make_child<VBoxContainer>("Fields");
  column->set_h_size_flags(Control::SIZE_EXPAND_FILL);
  std::string_view group;
  for (const ViewArms::CalField& f : ViewArms::cal_fields()) {
    // A heading is added when the group differs from the field before, so fields of one group must
    // stand together in the list or their heading repeats.
    if (f.group != group) {
      group = f.group;
      column->make_child<Label>(std::string(group), std::string(group));
    }
    auto* line = column->make_child<HBoxContainer>(f.name);
    line->make_child<Label>(f.name)->set_custom_minimum_size({LABEL_WIDTH, 0.0f});
    Row row{f.name};
    const size_t at = _rows.size();
    if (f.vector) {
      for (int axis = 0; axis < 3; ++axis) {
        auto* n = line->make_child<LineEdit>(std::string(1, "xyz"[axis]));
        n->set_custom_minimum_size({NUMBER_WIDTH, 0.0f});
        // The row is captured by index because push_back may move the rows, which would leave a
        // pointer to one dangling.
        n->text_submitted.connect(this, [this, at, axis](const std::string& t) { _submit(at, axis, t); });
        row.numbers[size_t(axis)] = n;
      }
    } else {
      auto* s = line->make_child<HSlider>("Slider");
      s->set_range(f.lo, f.hi);
      s->set_step(f.step);
      s->set_h_size_flags(Control::SIZE_EXPAND_FILL);
      const std::string name = f.name;
      s->value_changed.connect(this, [this, name](double v) { _arms.set_cal_number(name, v); });
      row.slider = s;
    }
    _rows.push_back(row);
  }
  _refresh();
}

void ArmCalibrationPanel::_submit(size_t row, int axis, const std::string& text) {
  if (row >= _rows.size() || axis < 0 || axis > 2) return;
  const std::string& name = _rows[row].field;
  const auto now = _arms.cal_vector(name);
  if (!now) return;
  char* end = nullptr;
  const double v = std::strtod(text.c_str(), &end);
  // Anything but one whole finite number leaves the field as it was.
  if (end == text.c_str() || *end != '\0' || !std::isfinite(v)) {
    _refresh();
    return;
  }
  // The other two axes come from the rig at full precision, not from their rounded texts.
  glm::dvec3 next = *now;
  next[axis] = v;
  _arms.set_cal_vector(name, next);
}

void ArmCalibrationPanel::frame_update(double dt) {
  (void)dt;
  _refresh();
}

void ArmCalibrationPanel::_refresh() {
  for (const Row& row : _rows) {
    if (row.slider) {
      // Set without the signal, or showing a value could send it back into the rig through
      // value_changed.
      if (const auto v = _arms.cal_number(row.field)) row.slider->set_value_no_signal(*v);
      continue;
    }
    const auto v = _arms.cal_vector(row.field);
    if (!v) continue;
    for (int axis = 0; axis < 3; ++axis) {
      LineEdit* n = row.numbers[size_t(axis)];
      const std::string text = shown((*v)[axis]);
      if (!n->has_focus() && n->text() != text) n->set_text(text);
    }
  }
}
