#pragma once
#include "game/lan/lan_controller.h"

/// Stand-in for the client side of a LAN match: it answers the respawn questions, takes the
/// host's traffic from the moment it enters the scene and then tells the host it is ready.
class LanClient : public LanController {
 public:
  static constexpr float UNKNOWN_WAIT = 999.0f;

  explicit LanClient(ModeHost* host) : LanController(host) {}

  float respawn_wait() const override { return UNKNOWN_WAIT; }
  void request_respawn() override { ++requests; }
  int requests = 0;

 protected:
  void on_enter_tree() override;
};
