#pragma once
// The scripted player of the player benchmarks: turning a little every frame and aiming on
// and off.
#include "platform/input/input.h"
#include "platform/input/input_event.h"
#include "platform/scene/scene.h"

namespace player_script {

constexpr float TURN_PX = 3.0f;        // pointer motion per frame
constexpr int AIM_TOGGLE_FRAMES = 60;  // aiming on for a second, off for a second

/// One frame's pointer motion of the scripted player.
inline void turn(Scene& scene) {
  Input& in = Input::get();
  in.begin_frame();
  InputEvent e;
  e.type = InputEventType::MOUSE_MOTION;
  e.relative = {TURN_PX, 0.0f};
  in.dispatch(e, &scene);
}

/// One frame of the scripted player: a pointer motion, and the aim pressed or let go.
inline void frame(Scene& scene, int frame) {
  Input& in = Input::get();
  turn(scene);
  if (frame % AIM_TOGGLE_FRAMES == 0) {
    if ((frame / AIM_TOGGLE_FRAMES) % 2 == 0) {
      in.actions().press("aim");
    } else {
      in.actions().release("aim");
    }
  }
}

}  // namespace player_script
