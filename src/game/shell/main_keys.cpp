// The session keys of the sandbox and the commands behind them.
#include <array>
#include <cmath>
#include <cstdio>

#include "game/ai/ai_debug.h"
#include "game/core/game.h"
#include "game/core/ui_style.h"
#include "game/health/blood.h"
#include "game/modes/level.h"
#include "game/modes/zemro_spawner.h"
#include "game/player/arsenal.h"
#include "game/player/player.h"
#include "game/player/workbench.h"
#include "game/ragdoll/active_ragdoll.h"
#include "game/shell/hud.h"
#include "game/shell/main.h"
#include "game/weapons/melee.h"
#include "platform/input/input_event.h"
#include "platform/physics/rigid_body.h"
#include "platform/render/camera_3d.h"
#include "platform/scene/scene.h"

namespace {
// The commands in the order a press is tested against them: the first that matches acts.
constexpr std::array<const char*, 13> SOLO_COMMANDS{
    "spawn", "workbench",   "arsenal", "slowmo",   "toggle_walk", "toggle_hunt", "drop_test",
    "xray",  "clear_blood", "restart", "ai_debug", "toggle_hint", "fullscreen"};
// What a LAN game leaves of them.
constexpr std::array<const char*, 3> LAN_COMMANDS{"xray", "toggle_hint", "fullscreen"};
}  // namespace

// Turns a fresh press into at most one session command. Releases and key repeats are dropped
// first, so holding a toggle's key does not flip it again and again.
void Main::unhandled_input(InputEvent& event) {
  if (!keys_enabled || event.handled || !event.pressed || event.echo) return;
  if (event.type != InputEventType::KEY && event.type != InputEventType::MOUSE_BUTTON) return;
  auto try_list = [&](const auto& list) {
    for (const char* action : list) {
      if (!event.is_action(action)) continue;
      // The search ends at the first matching action even if the command is refused; a refused
      // press stays unhandled.
      if (session_command(action, event.shift)) event.set_handled();
      return;
    }
  };
  if (lan) {
    try_list(LAN_COMMANDS);
  } else {
    try_list(SOLO_COMMANDS);
  }
}

bool Main::session_command(const std::string& action, bool shift) {
  // The LAN limit is tested again here because this method is public and can be given a name that
  // did not come from LAN_COMMANDS.
  if (lan) {
    if (action != "xray" && action != "toggle_hint" && action != "fullscreen") return false;
  }
  const bool alive = player && !player->dead();
  if (action == "spawn") {
    // The limit counts living ragdolls only, so bodies on the floor do not block a spawn. It is
    // tested for this command and not inside spawn_npc().
    if (living_specimens() >= Hud::MAX_SPECIMENS) {
      char text[64];
      std::snprintf(text, sizeof text, "Specimen limit reached (%d max)", Hud::MAX_SPECIMENS);
      _notice(text);
    } else if (shift) {
      _quick_spawn();
    } else if (spawner) {
      spawner->open();
    }
  } else if (action == "workbench") {
    if (workbench && alive) workbench->open_on();
  } else if (action == "arsenal") {
    if (arsenal && alive) arsenal->open();
  } else if (action == "slowmo") {
    set_slow_motion(!slowmo);
  } else if (action == "toggle_walk") {
    _toggle_walk();
  } else if (action == "toggle_hunt") {
    set_hunt(!npcs_hunt);
    // The flag is read after set_hunt(), so the notice tells the new state.
    _notice(npcs_hunt ? "Zemros are out to kill you" : "Zemros stand down");
  } else if (action == "drop_test") {
    drop_test();
  } else if (action == "xray") {
    Game::get().set_xray(!Game::get().xray);
  } else if (action == "clear_blood") {
    _clear_blood();
  } else if (action == "restart") {
    restart();
  } else if (action == "ai_debug") {
    if (ai_debug) {
      ai_debug->toggle();
      _notice(std::string("AI debug overlay ") + (ai_debug->visible() ? "on" : "off"));
    }
  } else if (action == "toggle_hint") {
    if (hud) hud->toggle_help();
  } else if (action == "fullscreen") {
    UiStyle::toggle_fullscreen();
  } else {
    return false;
  }
  // A known command counts as run even when its part is absent or the player is dead, so the press
  // is still consumed.
  return true;
}

int Main::living_specimens() const {
  if (!scene()) return 0;
  int n = 0;
  for (Node* node : scene()->nodes_in_group("npc")) {
    auto* r = dynamic_cast<ActiveRagdoll*>(node);
    // A ragdoll waiting for deletion can still be in the group and must not count as living.
    if (r && !r->is_dead() && !r->is_queued_for_deletion()) ++n;
  }
  return n;
}

void Main::_notice(const std::string& text) {
  if (hud) hud->notice(text);
}

void Main::_quick_spawn() {
  if (!player) return;
  // A camera looks along its negative Z axis, hence the minus sign.
  glm::vec3 fwd = player->cam() ? -player->cam()->global_transform().basis.z() : player->flat_forward();
  fwd.y = 0.0f;
  // Dividing by this length keeps the distance fixed: a view pitched 60 degrees down has a
  // horizontal length of 0.5 and would otherwise place the ragdoll 1.75 m ahead instead of 3.5 m.
  const float len = glm::length(fwd);
  // Looking straight up or down leaves no horizontal direction: the body's yaw gives one.
  fwd = len < FLAT_EPSILON ? player->flat_forward() : fwd / len;
  const glm::vec3 pos = player->global_position() + fwd * QUICK_SPAWN_AHEAD + glm::vec3(0, QUICK_SPAWN_UP, 0);
  // This yaw turns the ragdoll's negative Z axis back towards the player: for a view along -Z,
  // atan2(0, -1) is half a turn.
  spawn_npc(pos, std::atan2(fwd.x, fwd.z), true);
}

void Main::_toggle_walk() {
  npcs_walk = !npcs_walk;
  // Walking and hunting exclude each other; set_hunt() keeps the same rule from its side. Both may
  // be off.
  if (npcs_walk) npcs_hunt = false;
  _apply_walk_and_hunt();
  _notice(npcs_walk ? "Zemros follow you" : "Zemros roam freely");
}

void Main::set_hunt(bool on) {
  npcs_hunt = on;
  if (on) npcs_walk = false;
  _apply_walk_and_hunt();
}

// Brings the ragdolls already in the session in line with the two flags. Later ones copy the flags
// in spawn_npc().
void Main::_apply_walk_and_hunt() {
  if (!scene()) return;
  for (Node* node : scene()->nodes_in_group("npc")) {
    if (auto* r = dynamic_cast<ActiveRagdoll*>(node)) {
      r->hunting = npcs_hunt;
      r->set_walk_enabled(npcs_walk);
    }
  }
}

void Main::_clear_blood() {
  Blood::get().clear();
  if (player && player->melee()) player->melee()->clean();
  const std::vector<Node*> npcs = scene()->nodes_in_group("npc");
  for (Node* node : npcs) {
    auto* r = dynamic_cast<ActiveRagdoll*>(node);
    // Only the dead are removed; living ragdolls stay.
    if (r && r->is_dead()) r->free_later();
  }
}

void Main::restart() {
  Scene* s = scene();
  if (!s) return;
  // The time scale is set on the scene, not on this root, so slow motion is ended there before the
  // view reloads.
  s->set_time_scale(1.0);
  Blood::get().clear(false);
  s->reload_view();
}

void Main::drop_test() {
  if (!level || level->drop_points.empty()) {
    _notice("No drop points on this map (a platform with an open edge makes one)");
    return;
  }
  const auto& points = level->drop_points;
  // The upper bound is inclusive, hence the size minus one; the check for an empty list above
  // keeps the range valid.
  const DropPoint d = points[size_t(Rng::global().randi_range(0, int64_t(points.size()) - 1))];
  // The signs are the reverse of those in _quick_spawn(): here the negative Z axis points along
  // the drop direction, towards the edge.
  ActiveRagdoll* r = spawn_npc(d.pos, std::atan2(-d.dir.x, -d.dir.z), true);
  Game::get().log_event(r->tag() + " placed for a drop test");
  // The ragdoll may be gone before the delay ends, so the callback holds a handle and does nothing
  // if it no longer resolves. The direction is captured by value because the locals are gone by
  // then.
  const Handle<ActiveRagdoll> body(r);
  const glm::vec3 dir = d.dir;
  scene()->after(DROP_SHOVE_DELAY, r, [body, dir] {
    if (ActiveRagdoll* b = body.get()) _shove_off(b, dir);
  });
}

void Main::_shove_off(ActiveRagdoll* r, const glm::vec3& dir) {
  // The ragdoll's own shove: a blunt blow on the chest, so it grunts, is stunned and tips over
  // the edge like any body struck there.
  r->shove_off(dir);
}

void Main::set_slow_motion(bool on) {
  slowmo = on;
  if (scene()) scene()->set_time_scale(slowmo ? SLOWMO_SCALE : 1.0);
}
