#include "game/modes/halloween_mode.h"

#include <algorithm>
#include <cstdio>

#include "game/modes/level.h"
#include "game/modes/mode_host.h"
#include "platform/scene/scene.h"
#include "platform/storage/config_file.h"
#include "platform/storage/user_data.h"

void HalloweenMode::load_saved() {
  if (_loaded) return;
  _loaded = true;
  ConfigFile cfg;
  cfg.load(UserData::file(FILE));  // a damaged file still gives what it could read
  const auto* c = cfg.get(SECTION, "count");
  if (!c || !c->is_number()) return;
  // Clamped as the number it is, before any narrowing.
  const double n =
      c->is_number_integer() ? double(cfg.get_int(SECTION, "count", DEFAULT_COUNT)) : c->get<double>();
  count = int(std::clamp(n, 1.0, double(MAX_COUNT)));
}

std::string HalloweenMode::save() {
  const std::string path = UserData::file(FILE);
  ConfigFile cfg;
  cfg.load(path);
  cfg.set(SECTION, "count", count);
  return cfg.save(path);
}

void HalloweenMode::init() {
  count = DEFAULT_COUNT;
  _loaded = false;
}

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
