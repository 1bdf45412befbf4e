#pragma once
#include <string>

#include "platform/scene/node.h"

class Main;

/// What the session root and the pause menu ask of a LAN match controller (host or client).
class LanController : public Node {
 public:
  explicit LanController(Main* main) : Node("LanMatch"), main_(main) {}

  /// Seconds until the local player may respawn: 0 when allowed, very large when unknown.
  virtual float respawn_wait() const = 0;
  /// Asks for a respawn.
  virtual void request_respawn() = 0;
  /// Clears the root's LAN mode and leaves the LAN session.
  virtual void leave();

  Main* main() const { return main_; }

 private:
  Main* main_;
};
