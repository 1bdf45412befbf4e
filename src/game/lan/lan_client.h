#pragma once
#include "game/lan/lan_controller.h"

/// Stand-in for the client side of a LAN match: it answers the respawn questions.
class LanClient : public LanController {
 public:
  static constexpr float UNKNOWN_WAIT = 999.0f;

  explicit LanClient(ModeHost* host) : LanController(host) {}

  float respawn_wait() const override { return UNKNOWN_WAIT; }
  void request_respawn() override { ++requests; }
  int requests = 0;
};
