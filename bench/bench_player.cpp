// The player controller's cost without drawing: BM_PlayerTick is one 120 Hz tick and one frame
// of the controller walking and turning on a bare floor, aiming on and off every second.
#include <benchmark/benchmark.h>

#include <memory>

#include "game/player/player.h"
#include "game/shell/game.h"
#include "game/shell/game_settings.h"
#include "game/shell/input_actions.h"
#include "platform/input/input.h"
#include "platform/physics/box_shape.h"
#include "platform/physics/collision_shape.h"
#include "platform/physics/static_body.h"
#include "platform/scene/scene.h"

namespace {

constexpr float kTurnPx = 3.0f;       // pointer motion per frame
constexpr int kAimToggleFrames = 60;  // aiming on for a second, off for a second

// One frame of the scripted player: a pointer motion, and the aim pressed or let go.
void script_frame(Scene& scene, int frame) {
  Input& in = Input::get();
  in.begin_frame();
  InputEvent e;
  e.type = InputEventType::MOUSE_MOTION;
  e.relative = {kTurnPx, 0.0f};
  in.dispatch(e, &scene);
  if (frame % kAimToggleFrames == 0) {
    if ((frame / kAimToggleFrames) % 2 == 0) {
      in.actions().press("aim");
    } else {
      in.actions().release("aim");
    }
  }
}

void BM_PlayerTick(benchmark::State& state) {
  Scene scene;
  Game::get().reset();
  GameSettings::init();
  InputActions::bind(false);
  auto floor = std::make_unique<StaticBody>("Floor");
  floor->set_position({0, -0.5f, 0});
  floor->make_child<CollisionShape>(std::make_shared<BoxShape>(glm::vec3(400, 1, 400)));
  scene.root()->add_child(std::move(floor));
  Player* p = scene.root()->add_child(std::make_unique<Player>());
  p->place_at({0, 0.01f, 0});
  Input::get().actions().press("move_forward");
  scene.step_many(60);
  int frame = 0;
  for (auto _ : state) {
    script_frame(scene, frame++);
    scene.step();
  }
  Input::get().actions().release_all();
  benchmark::DoNotOptimize(p->yaw);
}

}  // namespace

BENCHMARK(BM_PlayerTick)->Unit(benchmark::kMicrosecond);
