#pragma once
#include "game/lan/lan_controller.h"

/// The host side of a LAN match. For now it only answers the respawn questions; replication
/// and match rules come with the LAN code.
class LanHost : public LanController {
 public:
  explicit LanHost(Main* main) : LanController(main) {}

  float respawn_wait() const override;
  void request_respawn() override;
};
