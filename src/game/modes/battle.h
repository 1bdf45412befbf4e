#pragma once
#include "platform/scene/node.h"

class Main;

/// Stand-in for the two-team battle's controller: it owns the state the pause menu reads.
class Battle : public Node {
 public:
  /// Magazines a fighter carries, the one in the gun included.
  static constexpr int BATTLE_AMMO = 10;

  explicit Battle(Main* main) : Node("Battle"), main_(main) {}

  /// The player is playing a battle fighter (taken over).
  bool playing = false;
  bool paused = false;

  /// Hides the battle's own interface while on; while playing it hides or shows the HUD too.
  void set_paused(bool on);
  /// Gives a taken-over fighter back to its AI; nothing unless playing.
  void _release_control();

  Main* main() const { return main_; }

 private:
  Main* main_;
};
