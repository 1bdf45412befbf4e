#pragma once
#include "platform/scene/node.h"

class ModeHost;

/// Stand-in for the night mode's rules: it sets up the HUD for the night and raises a few
/// pumpkins from the first graves.
class HalloweenMode : public Node {
 public:
  static constexpr int FIRST_PUMPKINS = 3;

  explicit HalloweenMode(ModeHost* host) : Node("Halloween"), host_(host) {}

  int slain = 0;

 protected:
  void on_enter_tree() override;

 private:
  ModeHost* host_;
  bool started_ = false;
};
