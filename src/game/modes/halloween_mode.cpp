#include "game/modes/halloween_mode.h"

#include <algorithm>
#include <cstdio>

#include "game/shell/hud.h"
#include "game/shell/level.h"
#include "game/shell/main.h"
#include "platform/scene/scene.h"

void HalloweenMode::on_enter_tree() {
  Node::on_enter_tree();
  if (started_ || !main_) return;
  started_ = true;
  if (main_->hud) {
    main_->hud->halloween_mode();
    char buf[32];
    std::snprintf(buf, sizeof buf, "PUMPKINS SLAIN  %d", slain);
    main_->hud->set_score(buf);
  }
  if (!main_->level) return;
  const auto& graves = main_->level->spawn_points;
  // Raised after the root has finished building, so they join a complete session.
  scene()->call_deferred(
      [this, graves] {
        const size_t n = std::min<size_t>(FIRST_PUMPKINS, graves.size());
        for (size_t i = 0; i < n; ++i) main_->spawn_pumpkin(graves[i], 0.0f);
      },
      this);
}
