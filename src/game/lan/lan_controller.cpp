#include "game/lan/lan_controller.h"

#include "game/lan/lan_session.h"
#include "game/shell/main.h"
#include "platform/scene/scene.h"

void LanController::leave() {
  Main::lan_mode = LanMode::SOLO;
  if (Scene* s = scene())
    if (LanSession* session = LanSession::find(*s)) session->leave();
}
