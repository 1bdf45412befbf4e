// The frame in which a grenade explodes among standing bodies, against the frames before it.
//
// BM_BlastFrame/K: the sandbox session in the default hall at the first-run video settings
// (render_session.h), 20 standing ragdolls in two rings round a frag grenade 12 m ahead of the
// player (8 at 2.5 m, 12 at 4.5 m), driven at a fixed 20 frames a second of game time (six
// ticks a frame, the software rasteriser's pace), frames handed over and shown one iteration
// late as the game shows them. K = 0: the program's first blast, in a fresh session (run it
// first, or alone: --benchmark_filter=BM_BlastFrame). K = 1: a later blast in that session,
// among 20 new bodies after the first blast's dead were cleared. Counters, wall time in ms:
// `before_ms` the median frame of the second before the blast, `blast_ms` the frame whose ticks
// explode it, `shown_ms` the next one (which finishes and shows it), `ratio` the larger of the
// two over the median, and `after_ms` the longest frame of the second after that (what the
// blast left to the frames that follow: its blood, its gibs), `after_ratio` that over the median.
#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "game/ragdoll/active_ragdoll.h"
#include "game/health/blood.h"
#include "game/weapons/grenade.h"
#include "render_session.h"

namespace {
using namespace render_session;

constexpr double kFrame = 1.0 / 20.0;
constexpr glm::vec3 kCentre{0.0f, 0.0f, 5.0f};  // 12 m ahead of the player's spawn
constexpr int kInner = 8, kOuter = 12;
constexpr float kInnerR = 2.5f, kOuterR = 4.5f;
constexpr int kSettleFrames = 30;  // the bodies on their feet
constexpr int kBeforeFrames = 20;  // the median's second
constexpr int kAfterFrames = 20;   // the second after the shown frame

void ring(Main& main, int n, float r) {
  for (int i = 0; i < n; ++i) {
    const float a = float(i) * 6.2831853f / float(n);
    const glm::vec3 at = kCentre + glm::vec3(std::sin(a), 0.0f, std::cos(a)) * r;
    main.spawn_npc(at, a);  // facing the centre
  }
}

double timed_frame(Session& s) {
  const auto t0 = std::chrono::steady_clock::now();
  s.scene->iterate(kFrame);
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
}

struct Blast {
  double before_ms = 0, blast_ms = 0, shown_ms = 0, after_ms = 0;
};

// Spawns the rings, lets them settle, drops a grenade at the centre and times the frames.
Blast blast(Session& s, Main& main) {
  ring(main, kInner, kInnerR);
  ring(main, kOuter, kOuterR);
  for (int i = 0; i < kSettleFrames; ++i) s.scene->iterate(kFrame);
  auto g = std::make_unique<Grenade>();
  g->set_position(kCentre + glm::vec3(0.0f, 0.1f, 0.0f));
  Grenade* grenade = main.add_child(std::move(g));
  bool exploded = false;
  grenade->exploded.connect(&main, [&exploded](const BlastReport&) { exploded = true; });
  std::vector<double> frames;
  Blast out;
  for (int i = 0; i < 200 && !exploded; ++i) {
    const double ms = timed_frame(s);
    if (exploded) {
      out.blast_ms = ms;
    } else {
      frames.push_back(ms);
    }
  }
  out.shown_ms = timed_frame(s);
  for (int i = 0; i < kAfterFrames; ++i) out.after_ms = std::max(out.after_ms, timed_frame(s));
  if (frames.size() > size_t(kBeforeFrames)) frames.erase(frames.begin(), frames.end() - kBeforeFrames);
  std::sort(frames.begin(), frames.end());
  out.before_ms = frames.empty() ? 0.0 : frames[frames.size() / 2];
  return out;
}

void BM_BlastFrame(benchmark::State& state) {
  std::string dir = (std::filesystem::temp_directory_path() / "zemro-bench-XXXXXX").string();
  if (mkdtemp(dir.data())) setenv("XDG_DATA_HOME", dir.c_str(), 1);
  Session s;
  const std::string err = s.open(ViewPaths::MAIN, 0, Video::FIRST_RUN);
  Main* main = err.empty() ? dynamic_cast<Main*>(s.scene->current_view()) : nullptr;
  if (!main) {
    state.SkipWithError(err.empty() ? "no session" : err.c_str());
    return;
  }
  Blast b;
  for (auto _ : state) {
    b = blast(s, *main);
    if (state.range(0) == 1) {
      // Two seconds of the aftermath, then the dead and the blood cleared as the C key does.
      for (int i = 0; i < 40; ++i) s.scene->iterate(kFrame);
      for (Node* n : s.scene->nodes_in_group("npc")) n->free_later();
      Blood::get().clear();
      s.scene->iterate(kFrame);
      b = blast(s, *main);
    }
  }
  state.counters["before_ms"] = b.before_ms;
  state.counters["blast_ms"] = b.blast_ms;
  state.counters["shown_ms"] = b.shown_ms;
  state.counters["after_ms"] = b.after_ms;
  state.counters["ratio"] = b.before_ms > 0 ? std::max(b.blast_ms, b.shown_ms) / b.before_ms : 0.0;
  state.counters["after_ratio"] = b.before_ms > 0 ? b.after_ms / b.before_ms : 0.0;
  state.SetLabel(s.renderer->features().renderer);
}
}  // namespace

BENCHMARK(BM_BlastFrame)->Arg(0)->Arg(1)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
