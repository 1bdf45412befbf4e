#pragma once
#include "platform/scene/node.h"

class ModeHost;

/// Stand-in for the two-team battle's controller: it owns the state the pause menu reads.
class Battle : public Node {
 public:
  explicit Battle(ModeHost* host) : Node("Battle"), host_(host) {}

  /// The player is playing a battle fighter (taken over).
  bool playing = false;
  bool paused = false;

  /// Hides the battle's own interface while on; while playing it hides or shows the HUD too.
  void set_paused(bool on);
  /// Gives a taken-over fighter back to its AI; nothing unless playing.
  void _release_control();

  ModeHost* host() const { return host_; }

 private:
  ModeHost* host_;
};
