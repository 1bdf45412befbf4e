#include <benchmark/benchmark.h>

#include <memory>
#include <nlohmann/json.hpp>
#include <vector>

#include "game/body/ragdoll_body.h"
#include "game/core/game.h"
#include "game/lan/lan_client.h"
#include "game/lan/lan_host.h"
#include "game/lan/lan_snapshot_chunk.h"
#include "platform/scene/scene.h"

namespace {

/// A client with N puppets of sixteen parts standing in rows, their spawn records taken and two
/// snapshots received, its clock in the bench's hand.
struct ClientCrowd {
  Scene scene;
  LanClient* client = nullptr;
  double clock_s = 10.0;
  std::vector<std::vector<uint8_t>> chunks;  // the chunks of the last snapshot written
  uint32_t tick = 1200;

  explicit ClientCrowd(int count) {
    Game::get().reset();
    LanClient::set_clock([this] { return clock_s; });
    client = scene.root()->add_child(std::make_unique<LanClient>(nullptr));
    nlohmann::json records = nlohmann::json::array();
    for (int i = 0; i < count; ++i) {
      std::vector<float> xf;
      std::vector<std::string> names;
      for (int p = 0; p < RagdollBody::PART_COUNT; ++p) {
        xf.insert(xf.end(), {float(i % 10), 0.1f * float(p), float(i / 10), 0.0f, 0.0f, 0.0f, 1.0f});
        names.push_back(RagdollBody::PART_NAMES[size_t(p)]);
      }
      records.push_back({{"t", "rd"}, {"id", i + 1}, {"xf", xf}, {"mask", 0xFFFF}, {"names", names}});
    }
    client->on_spawn(records);
    write(count, 0.0f);
  }
  ~ClientCrowd() { LanClient::set_clock({}); }

  /// The next snapshot (three ticks on), every part moved `dx` along x, cut into chunks.
  void write(int count, float dx) {
    LanSnapshotChunk w;
    w.begin(tick);
    for (int i = 0; i < count; ++i) {
      std::vector<float> xf;
      for (int p = 0; p < RagdollBody::PART_COUNT; ++p)
        xf.insert(xf.end(), {float(i % 10) + dx, 0.1f * float(p), float(i / 10), 0.0f, 0.0f, 0.0f, 1.0f});
      w.add(uint32_t(i + 1), 0xFFFF, xf);
    }
    chunks.clear();
    for (const ByteWriter& c : w.chunks()) chunks.push_back(c.bytes());
    tick += LanHost::SNAP_TICKS;
  }
  void receive() {
    for (const auto& c : chunks) client->on_snap(c);
    clock_s += double(LanHost::SNAP_TICKS) / 120.0;
  }
};

}  // namespace

// One frame's placing of N puppets (16 N bodies), every one between two samples (goal for 40:
// under 0.25 ms).
static void BM_ClientPlace(benchmark::State& state) {
  const int count = int(state.range(0));
  ClientCrowd crowd(count);
  crowd.receive();
  crowd.write(count, 0.05f);
  crowd.receive();
  // Halfway between the two snapshots, the delay behind.
  const double now = crowd.client->newest_time() - 0.0125 - crowd.client->offset() + crowd.client->delay();
  for (auto _ : state) crowd.client->place(now);
  if (crowd.client->starving()) state.SkipWithError("the frame starved: nothing was interpolated");
  state.counters["bodies"] = double(count * RagdollBody::PART_COUNT);
}
BENCHMARK(BM_ClientPlace)->Arg(40)->Unit(benchmark::kMicrosecond);

// `on_snap` of every chunk of one snapshot of N whole ragdolls (14 chunks for 40; goal: under
// 0.1 ms).
static void BM_ClientSnap(benchmark::State& state) {
  const int count = int(state.range(0));
  ClientCrowd crowd(count);
  crowd.receive();
  float dx = 0.0f;
  for (auto _ : state) {
    state.PauseTiming();
    dx = dx > 0.0f ? 0.0f : 0.01f;
    crowd.write(count, dx);
    state.ResumeTiming();
    crowd.receive();
  }
  state.counters["chunks"] = double(crowd.chunks.size());
}
BENCHMARK(BM_ClientSnap)->Arg(40)->Unit(benchmark::kMicrosecond);
