#include "game/modes/setup_panel.h"

#include "game/shell/ui_style.h"
#include "platform/ui/button.h"
#include "platform/ui/label.h"

SetupPanel::SetupPanel(std::string name, std::string title, std::string subtitle)
    : VBoxContainer(std::move(name)), _title(std::move(title)) {
  set_mouse_filter(MouseFilter::IGNORE);
  add_child(UiStyle::label(_title, TITLE_SIZE));
  add_child(UiStyle::label(subtitle, SUBTITLE_SIZE, SUBTITLE_COLOR));
  add_child(UiStyle::underline());
  add_child(Control::spacer({0, TITLE_GAP}));
  _start = add_child(UiStyle::button(START, [this] { _on_start(); }));
  _back = add_child(UiStyle::button(BACK, [this] { close(); }));
  hide();
}

void SetupPanel::open() {
  show();
  UiStyle::focus_quietly(_start);
}

void SetupPanel::close() {
  if (!is_visible()) return;
  hide();
  _save();
  closed.emit();
}

bool SetupPanel::handle_cancel() {
  if (!is_visible()) return false;
  close();
  return true;
}

void SetupPanel::_on_start() {
  _save();
  start.emit();
}
