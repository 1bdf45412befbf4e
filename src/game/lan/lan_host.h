#pragma once
#include "game/lan/lan_controller.h"

/// Stand-in for the host side of a LAN match: it answers the respawn questions and takes the
/// LAN session's match traffic from the moment it enters the scene.
class LanHost : public LanController {
 public:
  explicit LanHost(ModeHost* host) : LanController(host) {}

  float respawn_wait() const override;
  void request_respawn() override;

 protected:
  void on_enter_tree() override;
};
