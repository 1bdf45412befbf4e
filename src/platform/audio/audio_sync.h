#pragma once
#include "platform/scene/world3d.h"

/// Keeps the audio server in step with a scene: updates it after every tick (paused or not, so
/// players notice the pause) and before every drawn frame. Players create it in their scene's
/// main world on entering the tree.
class AudioSync : public WorldService {
 public:
  void after_tick(double dt) override;
  void before_draw(double fraction) override;
};
