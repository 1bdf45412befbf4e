#include <benchmark/benchmark.h>

#include "platform/scene/scene.h"

namespace {
class Counter : public Node {
 public:
  Counter() { set_ticking(true); }
  uint64_t n = 0;

 protected:
  void tick(double) override { ++n; }
};
}  // namespace

// One 120 Hz tick over a tree of plain ticking nodes (ten groups of a thousand).
static void BM_SceneTick(benchmark::State& state) {
  Scene scene;
  const int count = int(state.range(0));
  for (int g = 0; g < count / 1000; ++g) {
    Node* group = scene.root()->make_child<Node>("g");
    for (int i = 0; i < 1000; ++i) group->make_child<Counter>();
  }
  scene.step();  // builds the tick list once
  for (auto _ : state) scene.step();
  state.counters["ns_per_node"] = benchmark::Counter(
      double(state.iterations()) * count, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_SceneTick)->Arg(10000);
