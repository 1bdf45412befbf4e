#pragma once
#include "platform/scene/node.h"

class Main;

/// Stand-in for the night mode's rules: it sets up the HUD for the night and raises a few
/// pumpkins from the first graves.
class HalloweenMode : public Node {
 public:
  static constexpr int FIRST_PUMPKINS = 3;

  explicit HalloweenMode(Main* main) : Node("Halloween"), main_(main) {}

  int slain = 0;

 protected:
  void on_enter_tree() override;

 private:
  Main* main_;
  bool started_ = false;
};
