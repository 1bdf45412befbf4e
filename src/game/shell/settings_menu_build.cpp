// Building the settings panel: its rows, top to bottom.
#include "game/core/game_settings.h"
#include "game/core/ui_style.h"
#include "game/shell/settings_menu.h"
#include "platform/ui/button.h"
#include "platform/ui/h_slider.h"
#include "platform/ui/hbox_container.h"
#include "platform/ui/label.h"

namespace {
constexpr float ROW_SEPARATION = 12;

// Row labels and values sit on the row's middle line.
Label* centred(Label* l) {
  l->set_vertical_alignment(VAlign::CENTER);
  return l;
}
}  // namespace

// Row labels double as lookup keys, so renaming one here means changing the matching button() and
// note() calls too.
void SettingsMenu::_build() {
  using GS = GameSettings;
  const bool phone = GS::phone;
  add_child(UiStyle::label("SETTINGS", TITLE_SIZE));
  add_child(UiStyle::underline());

  _section("AUDIO");
  // The bus name becomes the slider key, which _on_slider() later recognises through is_bus().
  for (const BusRow& r : BUS_ROWS) _slider_row(r.label, r.bus, 0, 100, 1);

  _section("VIDEO");
  _button_row("FULLSCREEN", ROW_BUTTON, [this] {
    UiStyle::toggle_fullscreen();
    // Button texts are set only in refresh(), so each callback ends with it.
    refresh();
  });
  _button_row("RESOLUTION", WIDE_ROW_BUTTON, [this] { _next_resolution(); });
  // The limits are in percent, the same unit stored_value() returns for this key.
  _slider_row("RENDER SCALE", KEY_SCALE, GS::RENDER_SCALE_MIN * 100.0, 100, 5);
  // The row has to exist first; its box is null until _slider_row() or _button_row() has made it.
  _note(_rows["RENDER SCALE"].box, FAINT);
  _button_row("VSYNC", ROW_BUTTON, [this] {
    GS::set_vsync(!GS::vsync);
    refresh();
  });
  _button_row("ANTI-ALIASING", ROW_BUTTON, [this] {
    // Steps to the next level and wraps from the last back to 0.
    GS::set_msaa((GS::msaa + 1) % int(GS::MSAA_NAMES.size()));
    refresh();
  });
  _button_row("AMBIENT OCCLUSION", ROW_BUTTON, [this] {
    GS::set_ssao(!GS::ssao);
    refresh();
  });
  _button_row("INDIRECT LIGHT", ROW_BUTTON, [this] {
    GS::set_ssil(!GS::ssil);
    refresh();
  });
  _button_row("BLOOD & DECALS", ROW_BUTTON, [this] {
    GS::set_blood((GS::blood + 1) % int(GS::BLOOD_NAMES.size()));
    refresh();
  });
  _note(_rows["BLOOD & DECALS"].box, FAINT);
  _button_row("GORE", ROW_BUTTON, [this] {
    GS::set_gore((GS::gore + 1) % int(GS::GORE_NAMES.size()));
    refresh();
  });
  _note(_rows["GORE"].box, FAINT);
  _button_row("RENDERER", WIDE_ROW_BUTTON, [this] { _next_renderer(); });
  _note(_rows["RENDERER"].box, AMBER);
  // These rows are hidden, not left out, because refresh() sets the text of their buttons on
  // phones as well.
  if (phone)
    for (const char* row : {"FULLSCREEN", "RESOLUTION", "RENDERER"}) _rows[row].box->hide();

  _section("CONTROLS");
  // Only the label depends on the device. The key stays the same, so slider(KEY_SENS) works on
  // both, while row_label() needs the label in use.
  _slider_row(phone ? "LOOK SENSITIVITY" : "MOUSE SENSITIVITY", KEY_SENS, GS::SENS_MIN, GS::SENS_MAX, 0.05);
  _slider_row("FIELD OF VIEW", KEY_FOV, GS::FOV_MIN, GS::FOV_MAX, 1);
  if (phone) {
    Button* customize = _button_row("TOUCH CONTROLS", WIDE_ROW_BUTTON, [this] { edit_touch(); });
    // Set once here, since refresh() doesn't touch this button.
    customize->set_text("CUSTOMIZE");
  }

  add_child(Control::spacer({0, FOOT_GAP}));
  auto* foot = make_child<HBoxContainer>();
  foot->set_separation(ROW_SEPARATION);
  Button* reset = foot->add_child(UiStyle::button(
      "RESET TO DEFAULTS",
      [this] {
        GS::reset();
        // Brings the sliders to the reset values without passing through _on_slider().
        refresh();
      },
      FOOT_BUTTON_SIZE, RESET_BUTTON));
  Button* back = foot->add_child(UiStyle::button(
      "BACK", [this] { close(); }, FOOT_BUTTON_SIZE, BACK_BUTTON));
  // The foot buttons don't go through _row(), so they are entered by hand; their box, label and
  // note stay null.
  _rows["RESET TO DEFAULTS"].button = reset;
  _rows["BACK"].button = back;
  _status = add_child(UiStyle::label("", NOTE_SIZE, WARNING));
}

void SettingsMenu::_section(const std::string& name) {
  add_child(Control::spacer({0, SECTION_GAP}));
  add_child(UiStyle::label(spaced(name), SECTION_SIZE, FAINT));
}

// The label is used three times: as the box's name, as the visible text and as the key in _rows.
// _note() relies on the name and the key being equal.
HBoxContainer* SettingsMenu::_row(const std::string& label) {
  auto* box = make_child<HBoxContainer>(label);
  box->set_separation(ROW_SEPARATION);
  Label* l = centred(box->add_child(UiStyle::label(label, ROW_LABEL_SIZE, DIM)));
  l->set_custom_minimum_size({LABEL_W, 0});
  // References into a std::map stay valid when later rows are inserted.
  Row& row = _rows[label];
  row.box = box;
  row.label = l;
  return box;
}

void SettingsMenu::_slider_row(const std::string& label, const std::string& key, double lo, double hi,
                               double step) {
  HBoxContainer* box = _row(label);
  HSlider* s = box->add_child(UiStyle::slider(lo, hi, step));
  Label* value = centred(box->add_child(UiStyle::label("", VALUE_SIZE, DIM)));
  value->set_custom_minimum_size({VALUE_W, 0});
  // The key is captured by value because the handler outlives this call and its reference
  // parameter.
  s->value_changed.connect(this, [this, key](double v) { _on_slider(key, v); });
  _highlight_row(s, _rows[label].label);
  _sliders[key] = {s, value};
}

Button* SettingsMenu::_button_row(const std::string& label, glm::vec2 size, std::function<void()> on_press) {
  HBoxContainer* box = _row(label);
  // Starts without text; the caller or the next refresh() fills it in.
  Button* b = box->add_child(UiStyle::button("", std::move(on_press), ROW_BUTTON_SIZE, size));
  _highlight_row(b, _rows[label].label);
  _rows[label].button = b;
  return b;
}

Label* SettingsMenu::_note(HBoxContainer* row, glm::vec4 color) {
  Label* n = centred(row->add_child(UiStyle::label("", NOTE_SIZE, color)));
  // Finds the row through the box's name, so the box must come from _row().
  _rows[row->name()].note = n;
  return n;
}

// The label starts out DIM in _row(), which matches the look restored when focus leaves. The label
// is passed to both connections because the handlers use it.
void SettingsMenu::_highlight_row(Control* control, Label* label) {
  control->focus_entered.connect(label, [label] { label->set_font_color(UiStyle::WHITE); });
  control->focus_exited.connect(label, [label] { label->set_font_color(DIM); });
}
