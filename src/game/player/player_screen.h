#pragma once
#include <string>
#include <utility>

#include "game/core/screen_panel.h"
#include "game/player/player_host.h"

/// A tool screen of the player's (the arsenal, the workbench): a `ScreenPanel` that also reaches
/// the session's player and workbench through its host.
class PlayerScreen : public ScreenPanel {
 public:
  /// `host` may be null (a screen of the main menu has no session around it).
  PlayerScreen(std::string name, std::string title, PlayerHost* host)
      : ScreenPanel(std::move(name), std::move(title), host), _players(host) {}

 protected:
  /// The session's local player, null without a session or before the player exists.
  Player* _player() const { return _players ? _players->host_player() : nullptr; }
  /// The session's workbench, null without one.
  Workbench* _workbench() const { return _players ? _players->host_workbench() : nullptr; }

 private:
  PlayerHost* _players;
};
