/*
 * Builds the menu panel around one shared number, the static `HalloweenMode::count`: moving the
 * slider writes it, opening the panel shows it again, and saving hands over to the mode's own
 * writer.
 */
#include "game/modes/halloween_setup.h"

#include <cmath>

#include "game/core/ui_style.h"
#include "game/modes/halloween_mode.h"
#include "game/modes/sandbox_setup.h"
#include "platform/ui/h_slider.h"
#include "platform/ui/hbox_container.h"
#include "platform/ui/label.h"

HalloweenSetup::HalloweenSetup()
    : SetupPanel("HalloweenSetup", "HALLOWEEN", "N I G H T   A T   T H E   C E M E T E R Y") {
  // Must come before `_on_open` below, which fills the slider and the number from the count.
  HalloweenMode::load_saved();
  auto* row = rows()->add_child(std::make_unique<HBoxContainer>("Pumpkins"));
  Label* caption = row->add_child(UiStyle::label("PUMPKINS", TEXT_SIZE));
  caption->set_custom_minimum_size({CAPTION_W, 0});
  caption->set_vertical_alignment(VAlign::CENTER);
  _count = row->add_child(UiStyle::slider(1, HalloweenMode::MAX_COUNT, 1));
  _number = row->add_child(UiStyle::label("", TEXT_SIZE));
  _number->set_custom_minimum_size({NUMBER_W, 0});
  _number->set_vertical_alignment(VAlign::CENTER);
  _count->value_changed.connect(this, [this](double v) {
    HalloweenMode::count = int(std::lround(v));
    _number->set_text(std::to_string(HalloweenMode::count));
  });
  rows()->add_child(UiStyle::label(NOTE, NOTE_SIZE, NOTE_COLOR));
  rows()->add_child(SandboxSetup::play_as_row());
  _on_open();
}

void HalloweenSetup::_on_open() {
  // The quiet setter bypasses the handler that writes the label, so the label is set by hand next.
  _count->set_value_no_signal(HalloweenMode::count);
  _number->set_text(std::to_string(HalloweenMode::count));
}

std::string HalloweenSetup::_save() {
  return HalloweenMode::save();
}

const std::string& HalloweenSetup::count_text() const {
  return _number->text();
}
