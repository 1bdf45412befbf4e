#include <benchmark/benchmark.h>

#include <algorithm>
#include <memory>
#include <nlohmann/json.hpp>
#include <vector>

#include "game/health/blood.h"
#include "game/lan/lan_fx_stream.h"
#include "platform/physics/rigid_body.h"
#include "platform/scene/scene.h"

namespace {

using Json = nlohmann::json;

/// One snapshot interval of a bloody fight: 600 pours of a bleeding body into the film (spread
/// over a few dozen cells), 200 sprays, 100 wound marks on a replicated body and 100 bullet holes
/// in a replicated crate, announced in that mix.
struct Interval {
  Scene scene;
  std::vector<std::pair<std::string, Json>> announcements;

  Interval() {
    auto* body = scene.root()->add_child(std::make_unique<RigidBody>("Chest"));
    body->set_meta("net_id", int64_t(3));
    body->set_global_transform(Transform3D(glm::vec3(1.0f, 1.2f, -2.0f)));
    auto* crate = scene.root()->add_child(std::make_unique<RigidBody>("Crate"));
    crate->set_meta("net_id", int64_t(4));
    const Json on_body = Blood::object_arg(body), on_crate = Blood::object_arg(crate);
    for (int i = 0; i < 1000; ++i) {
      const float f = 0.001f * float(i);
      switch (i % 10) {
        case 0:
        case 1:
          announcements.emplace_back(
              "spray", Json::array({Blood::vec_arg({1.0f, 1.2f + f, -2.0f}),
                                    Blood::vec_arg({0.3f, 0.2f, 0.9f}), 6, 3.5, 0.4, 0.02, true, 0.65}));
          break;
        case 2:
          announcements.emplace_back("wound", Json::array({on_body, Blood::vec_arg({1.1f, 1.3f, -2.0f + f}),
                                                           Blood::vec_arg({0.0f, 0.0f, 1.0f}), 0.09}));
          break;
        case 3:
          announcements.emplace_back("hole", Json::array({Blood::vec_arg({0.2f, 0.5f + f, 0.1f}),
                                                          Blood::vec_arg({0.0f, 0.0f, 1.0f}), on_crate}));
          break;
        default:
          announcements.emplace_back(
              "pour", Json::array({Blood::vec_arg({1.0f + 0.01f * float(i % 50), 0.0f, -2.0f}), 0.5, 0.05}));
          break;
      }
    }
  }
};

}  // namespace

static void BM_FxFlush(benchmark::State& state) {
  Interval interval;
  std::vector<Json> out;
  for (auto _ : state) {
    LanFxStream fx;
    for (const auto& [kind, args] : interval.announcements) fx.announce(kind, args);
    out = fx.flush();
    benchmark::DoNotOptimize(out.data());
  }
  // The slices of the last interval, as the remote calls encode them.
  size_t largest = 0;
  for (const Json& s : out) largest = std::max(largest, 1 + Json::to_msgpack(Json::array({s})).size());
  state.counters["slices"] = double(out.size());
  state.counters["largest_bytes"] = double(largest);
  if (largest > LanFxStream::FX_BYTES) state.SkipWithError("a slice passed its byte bound");
}
BENCHMARK(BM_FxFlush)->Unit(benchmark::kMicrosecond);
