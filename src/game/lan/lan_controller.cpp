/*
 * Ends the LAN mode before leaving the session; `leave` only looks a session up, while `session`
 * may create one.
 */
#include "game/lan/lan_controller.h"

#include "game/lan/lan_session.h"
#include "game/modes/mode_host.h"
#include "platform/scene/scene.h"

void LanController::leave() {
  if (host_) host_->end_lan_mode();
  if (Scene* s = scene())
    if (LanSession* session = LanSession::find(*s)) session->leave();
}

LanSession* LanController::session() const {
  Scene* s = scene();
  return s ? &LanSession::get_or_create(*s) : nullptr;
}
