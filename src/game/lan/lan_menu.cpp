#include "game/lan/lan_menu.h"

#include "game/core/ui_style.h"
#include "game/lan/lan_session.h"
#include "platform/scene/scene.h"
#include "platform/ui/button.h"
#include "platform/ui/label.h"

LanMenu::LanMenu() : VBoxContainer("LanMenu") {
  set_mouse_filter(MouseFilter::IGNORE);
  UiStyle::heading(this, TITLE, SUBTITLE);
  _status = add_child(UiStyle::label("", STATUS_SIZE, STATUS_COLOR));
  _back = add_child(UiStyle::button(BACK, [this] { close(); }));
  hide();
}

void LanMenu::open() {
  _status->set_text(LanSession::last_error);
  LanSession::last_error.clear();
  show();
  UiStyle::focus_quietly(_back);
}

void LanMenu::close() {
  if (!is_visible()) return;
  hide();
  if (scene())
    if (LanSession* s = LanSession::find(*scene())) s->leave();
  closed.emit();
}

bool LanMenu::handle_cancel() {
  if (!is_visible()) return false;
  close();
  return true;
}
