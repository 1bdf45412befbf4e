#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "platform/net/byte_writer.h"
#include "platform/net/net_transport.h"
#include "platform/net/remote_calls.h"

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
