// The map editor on the largest map: rebuilding its edit-mode arena, and one click placing a
// piece (which builds only that piece: at most 2 % of a rebuild, side by side in one run).
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <filesystem>
#include <memory>
#include <string>

#include "game/core/game_settings.h"
#include "game/modes/custom_level.h"
#include "game/modes/map_editor.h"
#include "game/modes/map_pieces.h"
#include "platform/scene/scene.h"
#include "platform/storage/json_file.h"
#include "platform/ui/ui_root.h"

#ifndef ZEMRO_BENCH_DIR
#define ZEMRO_BENCH_DIR "bench"
#endif

namespace {
// The large map of bench/maps (400 pieces on a LARGE arena), cut to its first `n` pieces.
MapRecord large_map(int n) {
  const JsonFile::Json doc =
      JsonFile::read(std::string(ZEMRO_BENCH_DIR) + "/maps/large_400.json").value_or(JsonFile::Json());
  MapRecord map = MapPieces::clean(nlohmann::json(doc));
  if (map.pieces.size() > size_t(n)) map.pieces.resize(size_t(n));
  return map;
}

// The editor opened on a map in a scene of its own, as the view would be.
struct OpenEditor {
  Scene scene;
  MapEditor* editor = nullptr;
  explicit OpenEditor(const MapRecord& map) {
    GameSettings::init();
    UiRoot::of(scene).set_window_size({1600, 900});
    MapEditor::draft = map;
    editor = scene.root()->add_child(std::make_unique<MapEditor>());
    scene.step();
  }
  ~OpenEditor() { MapEditor::draft.reset(); }
};
}  // namespace

static void BM_EditorRebuild(benchmark::State& state) {
  OpenEditor open(large_map(int(state.range(0))));
  for (auto _ : state) open.editor->rebuild();
  state.counters["pieces"] = double(open.editor->map().pieces.size());
}
BENCHMARK(BM_EditorRebuild)->Arg(400)->Unit(benchmark::kMillisecond)->UseRealTime();

// A piece put on a free spot of a map of n - 1 pieces, taken away again untimed.
static void BM_EditorPlace(benchmark::State& state) {
  OpenEditor open(large_map(int(state.range(0)) - 1));
  open.editor->select("crate");
  const glm::vec3 spot{0.0f, 0.0f, 27.0f};
  for (auto _ : state) {
    open.editor->place(spot);
    state.PauseTiming();
    open.editor->remove_piece(open.editor->map().pieces.size() - 1);
    state.ResumeTiming();
  }
  state.counters["pieces"] = double(open.editor->map().pieces.size() + 1);
}
BENCHMARK(BM_EditorPlace)->Arg(400)->Unit(benchmark::kMillisecond)->UseRealTime();
