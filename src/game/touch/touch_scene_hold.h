#pragma once
#include "platform/input/input.h"
#include "platform/scene/scene.h"

/// What a touch layer holds of the scene while it is in it: the back request kept from quitting
/// (its binding presses "ui_cancel", which opens the pause menu; quitting on it would end the
/// game under the user's thumb), and the taps pulsed during a frame fed in at the frame's end.
class TouchSceneHold {
 public:
  void take(Scene* scene) {
    if (!holding_back_) Input::get().hold_back_quit();
    holding_back_ = true;
    if (scene) scene->frame_end_hook = [scene] { Input::get().feed_pulses(scene); };
  }
  void release(Scene* scene) {
    if (holding_back_) Input::get().release_back_quit();
    holding_back_ = false;
    if (scene) scene->frame_end_hook = nullptr;
  }

 private:
  bool holding_back_ = false;
};
