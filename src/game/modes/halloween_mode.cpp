#include "game/modes/halloween_mode.h"

#include <algorithm>
#include <cstdio>

#include "game/modes/level.h"
#include "game/modes/mode_host.h"
#include "platform/scene/scene.h"

void HalloweenMode::on_enter_tree() {
  Node::on_enter_tree();
  if (started_ || !host_) return;
  started_ = true;
  char buf[32];
  std::snprintf(buf, sizeof buf, "PUMPKINS SLAIN  %d", slain);
  host_->show_night_score(buf);
  const Level* level = host_->host_level();
  if (!level) return;
  const auto& graves = level->spawn_points;
  // Raised after the root has finished building, so they join a complete session.
  scene()->call_deferred(
      [this, graves] {
        const size_t n = std::min<size_t>(FIRST_PUMPKINS, graves.size());
        for (size_t i = 0; i < n; ++i) host_->spawn_pumpkin(graves[i], 0.0f);
      },
      this);
}
