#include "game/lan/lan_client.h"

#include "game/lan/lan_calls.h"
#include "game/lan/lan_session.h"
#include "platform/net/net_transport.h"

void LanClient::on_enter_tree() {
  LanController::on_enter_tree();
  LanSession* s = session();
  if (!s) return;
  s->set_match_node(this);
  s->send(NetTransport::SERVER_ID, LanCalls::READY);
}
