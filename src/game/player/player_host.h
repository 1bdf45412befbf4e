#pragma once
#include "game/core/screen_host.h"

class Player;
class Workbench;

/// What the player's screens (the arsenal, the workbench, the arm-pose bench) need of the play
/// session: its local player and its workbench. The session root implements it.
class PlayerHost : public ScreenHost {
 public:
  /// The session's local player, null before it exists.
  virtual Player* host_player() const = 0;
  /// The session's workbench, null where the session has none.
  virtual Workbench* host_workbench() const = 0;
};
