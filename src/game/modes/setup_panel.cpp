/*
 * Lays out the heading, the rows and the two buttons, and calls the derived panel's hooks in a
 * fixed order. START runs _before_start, then _save, then raises start; closing hides, saves, then
 * raises closed. A failed save is reported but holds up neither signal.
 */
#include "game/modes/setup_panel.h"

#include <cstdio>

#include "game/core/game.h"
#include "game/core/ui_style.h"
#include "platform/ui/button.h"
#include "platform/ui/label.h"

SetupPanel::SetupPanel(std::string name, std::string title, std::string subtitle)
    : VBoxContainer(std::move(name)), _title(std::move(title)) {
  set_mouse_filter(MouseFilter::IGNORE);
  _heading = UiStyle::heading(this, _title, subtitle);
  _rows = add_child(std::make_unique<VBoxContainer>("Rows"));
  _rows->set_separation(ROW_GAP);
  _start = add_child(UiStyle::button(START, [this] { _on_start(); }));
  _back = add_child(UiStyle::button(BACK, [this] { close(); }));
  hide();
}

void SetupPanel::open() {
  _on_open();
  show();
  UiStyle::focus_quietly(_start);
}

void SetupPanel::close() {
  // Keeps a second close from saving again and raising closed twice.
  if (!is_visible()) return;
  hide();
  _save_and_report();
  closed.emit();
}

bool SetupPanel::handle_cancel() {
  if (!is_visible()) return false;
  close();
  return true;
}

void SetupPanel::_on_start() {
  _before_start();
  _save_and_report();
  start.emit();
}

void SetupPanel::_save_and_report() {
  const std::string why = _save();
  if (why.empty()) return;
  std::fprintf(stderr, "%s: choices not saved: %s\n", name().c_str(), why.c_str());
  Game::get().log_event(_title + " choices could not be saved: " + why);
}
