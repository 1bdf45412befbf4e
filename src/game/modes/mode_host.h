#pragma once
#include <glm/glm.hpp>
#include <nlohmann/json.hpp>
#include <string>

#include "game/player/player_host.h"

class ActiveRagdoll;
class Level;

/// What a game mode (the battle, the night, a LAN match) needs of the session it runs in: its
/// arena, its player, the HUD's mode lines and the spawning of ragdolls. The session root
/// implements it, so the modes never reach the root itself.
class ModeHost : public PlayerHost {
 public:
  /// The session's arena, null before it is built.
  virtual Level* host_level() const = 0;
  /// Switches the HUD to the night mode's look with the score line `score`.
  virtual void show_night_score(const std::string& score) = 0;
  /// A pumpkin-headed katana fighter that hunts the player, logged as rising from a grave.
  virtual ActiveRagdoll* spawn_pumpkin(const glm::vec3& pos, float yaw) = 0;
  /// One ragdoll in the group "npc" under the session root, dressed and armed by `kit` (a
  /// `KitRecord`; a katana fighter when its "melee" is 0), with random gear when `geared`.
  virtual ActiveRagdoll* spawn_npc(const glm::vec3& pos, float yaw, bool geared, const nlohmann::json& kit,
                                   bool pumpkin) = 0;
  /// Switches the HUD to a LAN match's look, `title` as its subtitle.
  virtual void show_lan_title(const std::string& title) = 0;
  /// The HUD's LAN players list.
  virtual void show_lan_players(const std::string& text) = 0;
  /// Ends the LAN mode the session was opened in, so that a restart plays alone.
  virtual void end_lan_mode() = 0;
  /// A LAN match runs in this session (its controller exists).
  virtual bool in_lan_match() const = 0;
  /// Slow motion is on.
  virtual bool slow_motion() const = 0;
  /// Turns the session's slow motion on or off (the same switch as the T key in play).
  virtual void set_slow_motion(bool on) = 0;
  /// Time scale 1, every blood mark gone, then the session reloads with the same mode.
  virtual void restart() = 0;
  /// The AI debug overlay on or off.
  virtual void toggle_ai_debug() = 0;
  /// Whether the AI debug overlay shows.
  virtual bool ai_debug_shown() const = 0;
  /// The play HUD runs again, shows, and takes the battle's reduced view (no title block, no
  /// top-centre block).
  virtual void show_battle_hud() = 0;
  /// The session's switches for ragdolls following and hunting the player.
  virtual bool npcs_walking() const { return false; }
  virtual bool npcs_hunting() const { return false; }
};
