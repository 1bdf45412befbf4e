#pragma once
#include "game/lan/lan_controller.h"

/// The client side of a LAN match. For now it only answers the respawn questions; the replay
/// of the host's world comes with the LAN code.
class LanClient : public LanController {
 public:
  static constexpr float UNKNOWN_WAIT = 999.0f;

  explicit LanClient(Main* main) : LanController(main) {}

  float respawn_wait() const override { return UNKNOWN_WAIT; }
  void request_respawn() override { ++requests; }
  int requests = 0;
};
