// BM_TouchFrame: one frame of the first-person touch controls on a phone in a 1600 x 900
// interface with the MORE panel open and a thumb on the stick: the layout (as after a change of
// the layout store) and the drawing of the stick, the thirteen buttons, the panel and its five.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <memory>

#include "game/core/game.h"
#include "game/core/game_settings.h"
#include "game/core/sfx.h"
#include "game/shell/main.h"
#include "game/touch/touch_controls.h"
#include "game/touch/touch_layout.h"
#include "platform/input/input.h"
#include "platform/input/input_event.h"
#include "platform/render/draw_list_2d.h"
#include "platform/scene/scene.h"
#include "platform/ui/canvas.h"
#include "platform/ui/ui_root.h"

namespace {

void finger(Scene& scene, int f, glm::vec2 at, bool down) {
  InputEvent e;
  e.type = InputEventType::TOUCH;
  e.finger = f;
  e.position = at;
  e.pressed = down;
  Input::get().dispatch(e, &scene);
}

void BM_TouchFrame(benchmark::State& state) {
  GameSettings::phone = true;
  // The layout store at its defaults: a file that is not there is read as none.
  TouchLayout::path = (std::filesystem::temp_directory_path() / "zemro-bench-no-touch-layout.cfg").string();
  TouchLayout::unload();
  Scene scene;
  Game::install(scene);
  Sfx::install(scene);
  UiRoot& ui = UiRoot::of(scene);
  ui.set_window_size({1600, 900});
  auto root = std::make_unique<Main>();
  root->initial_specimens = 0;
  Main* main = scene.root()->add_child(std::move(root));
  ui.update_layout();
  scene.step();
  TouchControls* touch = main->touch;
  if (!touch) {
    state.SkipWithError("no touch controls");
    return;
  }
  // The thumb first: any touch beside the open panel would close it.
  finger(scene, 1, {300, 600}, true);
  const glm::vec2 more = touch->spot_of("more")->centre();
  finger(scene, 0, more, true);
  finger(scene, 0, more, false);
  DrawList2D list;
  Canvas canvas;
  for (auto _ : state) {
    touch->relayout();
    list.clear();
    canvas.begin(list, 1.0f);
    touch->draw(canvas);
    benchmark::DoNotOptimize(list.vertices.data());
  }
  state.counters["vertices"] = double(list.vertices.size());
  state.counters["panel_open"] = touch->more_open() ? 1.0 : 0.0;
  finger(scene, 1, {300, 600}, false);
  GameSettings::phone = false;
  TouchLayout::path.clear();
  TouchLayout::unload();
}

}  // namespace

BENCHMARK(BM_TouchFrame)->Unit(benchmark::kMicrosecond);
