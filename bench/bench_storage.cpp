// The stores the game reads at start: a settings file, the workbench's store, a JSON object.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "game/player/player.h"
#include "game/weapons/gun_parts.h"
#include "game/weapons/guns.h"
#include "game/player/workbench.h"
#include "platform/storage/atomic_file.h"
#include "platform/storage/config_file.h"
#include "platform/storage/json_file.h"

namespace {
namespace fs = std::filesystem;

// A folder of its own under the system's temporary folder, removed with everything in it.
class Scratch {
 public:
  Scratch() {
    std::string tmpl = (fs::temp_directory_path() / "zemro-bench-XXXXXX").string();
    path_ = ::mkdtemp(tmpl.data()) ? tmpl : fs::temp_directory_path().string();
  }
  ~Scratch() {
    std::error_code ec;
    fs::remove_all(path_, ec);
  }
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

// One section of `keys` numbered keys, as a crafted settings file has them.
std::string one_section(int64_t keys) {
  std::string text = "[video]\n";
  for (int64_t i = 0; i < keys; ++i) text += "k" + std::to_string(i) + "=" + std::to_string(i) + "\n";
  return text;
}

// The build with a part in as many of the gun's slots as go together, found by trying every
// choice from slot `from` on (a gun has at most five slots of at most four parts).
void fullest(const std::string& gun, const GunSlotTable& slots, size_t from, const GunBuild& build,
             GunBuild& best) {
  if (!GunParts::problems(gun, build).empty()) return;
  if (build.size() > best.size()) best = build;
  for (size_t s = from; s < slots.size(); ++s)
    for (const auto& [id, part] : slots[s].second.parts) {
      GunBuild with = build;
      with.set(slots[s].first, id);
      fullest(gun, slots, s + 1, with, best);
    }
}

GunBuild full_build(int gun) {
  const std::string& name = Guns::WEAPONS[size_t(gun)].name;
  GunBuild best;
  fullest(name, GunParts::slots(name), 0, GunBuild(), best);
  return best;
}
}  // namespace

// Loading a file of one section of 160,000 keys (2.2 MB): every line is read and indexed once.
// Budget: within 0.2 s.
static void BM_ConfigLoad(benchmark::State& state) {
  Scratch dir;
  const std::string path = dir.path() + "/settings.cfg";
  AtomicFile::write(path, one_section(state.range(0)));
  for (auto _ : state) {
    ConfigFile cfg;
    // Past the game's own limit, to measure the parse itself.
    benchmark::DoNotOptimize(cfg.load(path, SIZE_MAX));
  }
}
BENCHMARK(BM_ConfigLoad)->Arg(160000)->Unit(benchmark::kMillisecond);

// The workbench's store at its fullest, loaded as the first menu does: every gun's slots
// fitted, and the most presets of every gun, each with every slot fitted. Budget: within 5 ms.
static void BM_WorkbenchLoad(benchmark::State& state) {
  Scratch dir;
  ::setenv("XDG_DATA_HOME", dir.path().c_str(), 1);
  Workbench::presets.clear();
  for (int gun = 0; gun < Guns::COUNT; ++gun) {
    Player::builds[size_t(gun)] = full_build(gun);
    for (int i = 0; i < Workbench::PRESET_MAX; ++i)
      Workbench::presets.push_back(
          {Guns::WEAPONS[size_t(gun)].name, "PRESET " + std::to_string(i), full_build(gun)});
  }
  Workbench::save();
  for (auto _ : state) {
    Workbench::_loaded = false;
    Workbench::load_saved();
    benchmark::DoNotOptimize(Workbench::presets.data());
  }
  state.counters["presets"] = double(Workbench::presets.size());
  size_t fitted = 0, slots = 0;
  for (int gun = 0; gun < Guns::COUNT; ++gun) {
    fitted += Player::builds[size_t(gun)].size();
    slots += GunParts::slots(Guns::WEAPONS[size_t(gun)].name).size();
  }
  state.counters["fitted_slots"] = double(fitted);
  state.counters["slots"] = double(slots);
  Workbench::presets.clear();
  Player::builds.fill(GunBuild());
  Workbench::_loaded = false;
  ::unsetenv("XDG_DATA_HOME");
}
BENCHMARK(BM_WorkbenchLoad)->Unit(benchmark::kMicrosecond);

// One JSON object of 80,000 keys (1 MB, a crafted stored build): each key goes in once.
static void BM_JsonWideObject(benchmark::State& state) {
  std::string text = "{";
  for (int64_t i = 0; i < state.range(0); ++i) text += (i ? ",\"s" : "\"s") + std::to_string(i) + "\":\"\"";
  text += "}";
  for (auto _ : state) benchmark::DoNotOptimize(JsonFile::parse(text));
}
BENCHMARK(BM_JsonWideObject)->Arg(80000)->Unit(benchmark::kMillisecond);
