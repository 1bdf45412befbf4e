#include "game/lan/lan_host.h"

#include <limits>

#include "game/player/player.h"
#include "game/shell/main.h"

float LanHost::respawn_wait() const {
  const Player* p = main() ? main()->player : nullptr;
  if (!p || !p->dead) return std::numeric_limits<float>::infinity();
  return p->_respawn_t;
}

void LanHost::request_respawn() {
  Player* p = main() ? main()->player : nullptr;
  if (p && p->dead && respawn_wait() <= 0.0f) p->respawn_now();
}
