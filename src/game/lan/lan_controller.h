#pragma once
#include <string>

#include "platform/scene/node.h"

class ModeHost;

/// What the session root and the pause menu ask of a LAN match controller (host or client).
class LanController : public Node {
 public:
  explicit LanController(ModeHost* host) : Node("LanMatch"), host_(host) {}

  /// Seconds until the local player may respawn: 0 when allowed, very large when unknown.
  virtual float respawn_wait() const = 0;
  /// Asks for a respawn.
  virtual void request_respawn() = 0;
  /// Clears the root's LAN mode and leaves the LAN session.
  virtual void leave();

  ModeHost* host() const { return host_; }

 private:
  ModeHost* host_;
};
