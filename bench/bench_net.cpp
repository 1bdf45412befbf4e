#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <span>
#include <vector>

#include "game/core/game.h"
#include "game/lan/lan_entity.h"
#include "game/lan/lan_snapshot_chunk.h"
#include "game/ragdoll/active_ragdoll.h"
#include "platform/net/byte_writer.h"
#include "platform/net/net_transport.h"
#include "platform/net/remote_calls.h"
#include "platform/physics/rigid_body.h"
#include "platform/scene/scene.h"

namespace {
using Json = RemoteCalls::Json;

bool finite(const Json& v) {
  return v.is_number() && std::isfinite(v.get<double>());
}

// `LanInputFrame`: move x, move y, yaw, pitch, held bits, eight tap counters, menu flag.
bool input_frame(const Json& a) {
  if (a.size() != 1 || !a[0].is_array() || a[0].size() != 14) return false;
  const Json& f = a[0];
  for (int i = 0; i < 4; ++i)
    if (!finite(f[size_t(i)])) return false;
  for (int i = 4; i < 13; ++i)
    if (!f[size_t(i)].is_number_unsigned()) return false;
  return f[13].is_boolean();
}

bool snapshot_chunk(const Json& a) {
  return a.size() == 1 && a[0].is_binary() && a[0].get_binary().size() >= 4 &&
         a[0].get_binary().size() <= 1100;
}

// One snapshot chunk of 1,100 bytes: the tick, three whole ragdolls and two players (1,089
// bytes of blocks), the rest padding.
std::vector<uint8_t> snapshot_bytes() {
  ByteWriter w;
  w.put_u32(123456);
  uint32_t id = 1;
  for (int bodies : {16, 16, 16, 2, 2}) {
    w.put_u32(id++);
    w.put_u8(uint8_t(bodies));
    w.put_u32((1u << bodies) - 1);
    for (int b = 0; b < bodies; ++b) {
      w.put_f32(1.25f * b), w.put_f32(0.9f), w.put_f32(-3.5f + b);
      for (int16_t q : {0, 23170, 0, 23170}) w.put_s16(q);
    }
  }
  while (w.size() < 1100) w.put_u8(0);
  return w.take();
}
}  // namespace

// Decoding and checking one arriving call, handler included: the 14-entry input frame on the
// host (goal: under 3 µs), and a client's call of 1,100 bytes of snapshot (under 5 µs).
static void BM_CallDecode(benchmark::State& state) {
  const bool snapshot = state.range(0) == 1;
  NetTransport transport;
  // The input frame arrives on a server; a closed transport reads as a client.
  if (!snapshot && !transport.host(0, 1, NetTransport::Settings{}, "127.0.0.1")) {
    state.SkipWithError("no server socket");
    return;
  }
  RemoteCalls calls(transport);
  int64_t now_usec = 0;
  calls.set_clock([&] { return now_usec += 10'000; });  // 100 calls a second: inside the budget
  calls.add({.name = "_c_input",
             .id = 5,
             .transfer = NetTransport::Transfer::UNRELIABLE_ORDERED,
             .channel = 2,
             .check = input_frame,
             .max_bytes = 256},
            [](int, Json& a) { benchmark::DoNotOptimize(a); });
  calls.add({.name = "_s_snap",
             .id = 7,
             .direction = RemoteCalls::Direction::TO_CLIENT,
             .caller = RemoteCalls::Caller::HOST_ONLY,
             .transfer = NetTransport::Transfer::UNRELIABLE,
             .channel = 1,
             .check = snapshot_chunk},
            [](int, Json& a) { benchmark::DoNotOptimize(a); });

  std::vector<uint8_t> packet;
  if (snapshot) {
    calls.encode("_s_snap", Json::array({Json::binary(snapshot_bytes())}), packet);
  } else {
    const Json frame = {0.0f, -1.0f, 2.356f, -0.125f, 5, 12, 3, 0, 41, 7, 0, 2, 1, false};
    calls.encode("_c_input", Json::array({frame}), packet);
  }
  const int sender = snapshot ? NetTransport::SERVER_ID : 2;
  for (auto _ : state) calls.receive(sender, packet);
  if (calls.delivered() != uint64_t(state.iterations())) state.SkipWithError("a call was dropped");
  state.counters["packet_bytes"] = double(packet.size());
}
BENCHMARK(BM_CallDecode)->Arg(0)->Arg(1)->ArgName("snapshot");

namespace {
/// Forty whole ragdolls standing in rows, registered as entities 1 to 40, and the chunk writer.
struct SnapshotCrowd {
  static constexpr int COUNT = 40;
  /// How far every body moves between two snapshots of the moving crowd (m): well past the
  /// threshold, so every ragdoll is written whole in every snapshot.
  static constexpr float STEP = 0.01f;

  Scene scene;
  std::vector<ActiveRagdoll*> bodies;
  std::vector<LanEntity> entities;
  LanSnapshotChunk chunks;
  uint64_t snapshot = 0;

  SnapshotCrowd() {
    Game::get().reset();
    for (int i = 0; i < COUNT; ++i) {
      auto body = std::make_unique<ActiveRagdoll>();
      body->set_position({float(i % 10) - 4.5f, 0.0f, float(i / 10)});
      bodies.push_back(scene.root()->add_child(std::move(body)));
      entities.emplace_back(uint32_t(i + 1), LanEntityType::RAGDOLL, bodies.back());
    }
    write();  // the first snapshot sends everything
  }
  /// Every part 1 cm along x, there and back on alternate snapshots.
  void move() {
    const float dx = snapshot % 2 ? STEP : -STEP;
    for (ActiveRagdoll* b : bodies)
      for (RigidBody* part : b->parts()) part->set_position(part->position() + glm::vec3(dx, 0.0f, 0.0f));
  }
  std::span<const ByteWriter> write() {
    ++snapshot;
    return chunks.write(uint32_t(3 * snapshot), snapshot, entities);
  }
};

void count_chunks(benchmark::State& state, std::span<const ByteWriter> chunks) {
  size_t bytes = 0;
  for (const ByteWriter& c : chunks) bytes += c.size();
  state.counters["bytes"] = double(bytes);
  state.counters["chunks"] = double(chunks.size());
}
}  // namespace

// One snapshot of forty whole ragdolls whose every body moved 1 cm since the last (goal: under
// 0.2 ms, 14 chunks, 13,216 bytes), and of the same crowd standing still, where only the key
// frame that falls due is written (under 0.1 ms, one chunk of 333 bytes). The moving of the
// bodies is not timed.
static void snapshot_encode(benchmark::State& state, bool still) {
  SnapshotCrowd crowd;
  std::span<const ByteWriter> chunks;
  for (auto _ : state) {
    if (!still) {
      state.PauseTiming();
      crowd.move();
      state.ResumeTiming();
    }
    chunks = crowd.write();
    benchmark::DoNotOptimize(chunks.data());
  }
  count_chunks(state, chunks);
}
static void BM_SnapshotEncode(benchmark::State& state) {
  snapshot_encode(state, false);
}
BENCHMARK(BM_SnapshotEncode)->Arg(SnapshotCrowd::COUNT)->Unit(benchmark::kMicrosecond);
static const auto* const still_encode =
    benchmark::RegisterBenchmark("BM_SnapshotEncode/40/still", [](benchmark::State& state) {
      snapshot_encode(state, true);
    }) -> Unit(benchmark::kMicrosecond);

// The reader over the fourteen chunks of one snapshot of the moving crowd (goal: under 0.05 ms).
static void BM_SnapshotDecode(benchmark::State& state) {
  SnapshotCrowd crowd;
  crowd.move();
  std::vector<std::vector<uint8_t>> chunks;
  for (const ByteWriter& c : crowd.write()) chunks.push_back(c.bytes());
  LanSnapshotChunk::Read read;
  LanSnapshotChunk::Dropped dropped;
  size_t blocks = 0;
  for (auto _ : state) {
    blocks = 0;
    for (const auto& c : chunks) {
      LanSnapshotChunk::read(c, read, dropped);
      blocks += read.blocks.size();
    }
    benchmark::DoNotOptimize(blocks);
  }
  state.counters["chunks"] = double(chunks.size());
  state.counters["blocks"] = double(blocks);
}
BENCHMARK(BM_SnapshotDecode)->Arg(SnapshotCrowd::COUNT)->Unit(benchmark::kMicrosecond);
