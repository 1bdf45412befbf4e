// Custom maps: cleaning a record, listing the maps folder and building an arena from a map.
//
// The large map (bench/maps/large_400.json, 400 pieces on a LARGE arena: 24 platforms each
// climbed by a ramp, pillars, low walls, blocks, crates and barrels among them, two lines of
// walls and doorways, and every kind of marker) is the most a map can hold.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <filesystem>
#include <memory>
#include <string>

#include "game/modes/custom_level.h"
#include "game/modes/map_pieces.h"
#include "game/modes/map_store.h"
#include "platform/scene/scene.h"
#include "platform/storage/json_file.h"

#ifndef ZEMRO_BENCH_DIR
#define ZEMRO_BENCH_DIR "bench"
#endif

namespace {
const JsonFile::Json& large_json() {
  static const JsonFile::Json doc =
      JsonFile::read(std::string(ZEMRO_BENCH_DIR) + "/maps/large_400.json").value_or(JsonFile::Json());
  return doc;
}

// Every map folder of these benchmarks lies in a temporary user data folder, never the user's.
std::string temporary_user_data() {
  static std::string dir;
  if (dir.empty()) {
    dir = (std::filesystem::temp_directory_path() / "zemro-bench-maps-XXXXXX").string();
    if (!mkdtemp(dir.data())) dir.clear();
    if (!dir.empty()) setenv("XDG_DATA_HOME", dir.c_str(), 1);
  }
  return dir;
}

// The first `n` pieces of the large map, as a file or a peer would hand them over.
nlohmann::json first_pieces(int n) {
  nlohmann::json doc(large_json());
  if (doc.contains("pieces") && doc["pieces"].size() > size_t(n))
    doc["pieces"].erase(doc["pieces"].begin() + n, doc["pieces"].end());
  return doc;
}

MapRecord map_of(int which) {
  if (which == 0) return *MapStore::load_map("builtin:arena");
  if (which == 1) return *MapStore::load_map("builtin:warehouse");
  return MapPieces::clean(large_json());
}
}  // namespace

// Cleaning a record of n pieces (under 2 ms for 400).
static void BM_MapClean(benchmark::State& state) {
  const nlohmann::json doc = first_pieces(int(state.range(0)));
  if (!doc.contains("pieces")) return state.SkipWithError("bench/maps/large_400.json did not load");
  size_t kept = 0;
  for (auto _ : state) {
    const MapRecord m = MapPieces::clean(doc);
    kept = m.pieces.size();
    benchmark::DoNotOptimize(kept);
  }
  state.counters["pieces"] = double(kept);
}
BENCHMARK(BM_MapClean)->Arg(400)->Unit(benchmark::kMillisecond);

// The map list over a folder of n files of 400 pieces each, read afresh every call (at most 4 ms
// a file).
static void BM_MapList(benchmark::State& state) {
  if (temporary_user_data().empty()) return state.SkipWithError("no temporary folder");
  const int files = int(state.range(0));
  MapRecord m = MapPieces::clean(large_json());
  if (m.pieces.size() != 400) return state.SkipWithError("bench/maps/large_400.json did not load");
  for (int i = 0; i < files; ++i) {
    m.name = "LARGE " + std::to_string(i);
    if (MapStore::save_map(m).empty()) return state.SkipWithError("cannot write the maps");
  }
  size_t listed = 0;
  for (auto _ : state) {
    listed = MapStore::list().size();
    benchmark::DoNotOptimize(listed);
  }
  state.counters["listed"] = double(listed);
  // Files read a second: the time a file is its inverse.
  state.SetItemsProcessed(int64_t(state.iterations()) * files);
  std::error_code ec;
  std::filesystem::remove_all(temporary_user_data(), ec);
}
BENCHMARK(BM_MapList)->Arg(50)->Unit(benchmark::kMillisecond);

// A whole play-mode build: shell, pieces, points, guns, cover, both navigation bakes, merged
// looks and the blood film. 0 ARENA, 1 WAREHOUSE, 2 the large map (at most 2.5 times
// BM_BakeHall of bench_nav in the same run).
static void BM_CustomLevelBuild(benchmark::State& state) {
  const MapRecord map = map_of(int(state.range(0)));
  size_t children = 0;
  for (auto _ : state) {
    state.PauseTiming();
    auto scene = std::make_unique<Scene>();
    auto level = std::make_unique<CustomLevel>(map);
    state.ResumeTiming();
    CustomLevel* built = scene->root()->add_child(std::move(level));
    children = built->child_count();
    state.PauseTiming();
    scene.reset();
    state.ResumeTiming();
  }
  state.counters["pieces"] = double(map.pieces.size());
  state.counters["children"] = double(children);
}
BENCHMARK(BM_CustomLevelBuild)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->UseRealTime();
