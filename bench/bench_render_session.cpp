// A real play session at 1280 x 720, built and driven the way the game does: the sandbox in the
// default hall with its standing ragdolls, the player and the HUD, drawn off-screen by whatever
// GL the machine has (llvmpipe on machines without a GPU). One iteration is one shown frame: the
// scene's iteration with as many 120 Hz ticks as the wall time since the last frame asks for,
// the frame's scene handed to the rasteriser, then finished (tone mapping, interface) and shown
// (waited for) after the next frame's ticks, once the next frame's shadow maps are handed over.
//
// BM_SessionFrame/N: the video settings a first run gets on this machine (the lighter graphics
// on a software rasteriser). BM_SessionFrameDesktop/N: the desktop defaults (render scale 1,
// MSAA 4X, occlusion and indirect light). BM_MenuFrame: the main menu over its hall backdrop,
// first-run settings. The ...Serial variants wait for each frame right after submitting it and
// draw every pass (the depth pre-pass, both sun cascades every frame), for comparison
// (BM_SessionFrameUnpipelined, BM_SessionFrameDesktopUnpipelined and BM_MenuFrameUnpipelined
// only wait, with their settings' passes);
// BM_SessionFrameBilinear scales the first-run image up bilinearly (whatever upscaler the
// settings chose), BM_SessionFrameFullScale draws it at full resolution.
#include <stdlib.h>

#include <chrono>
#include <cstddef>
#include <filesystem>
#include <new>
#include <string>

#include "render_session.h"

// The main thread's allocations, in two counts: the game's (every form of operator new, which
// the game's code and the standard library's containers go through) and the rest (malloc called
// by the GL driver, Bullet and the C libraries). Each thread counts its own, so the rasteriser's
// threads stay out. Sanitizers bring their own allocator, and under them both counts read 0.
namespace {
thread_local long t_game_allocations = 0;
thread_local long t_other_allocations = 0;
}  // namespace

#if !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
extern "C" void* __libc_malloc(std::size_t n);
extern "C" void* malloc(std::size_t n) {
  ++t_other_allocations;
  return __libc_malloc(n);
}

namespace {
void* game_alloc(std::size_t n, std::size_t align) {
  ++t_game_allocations;
  if (n == 0) n = 1;
  if (align <= alignof(std::max_align_t)) return __libc_malloc(n);
  void* p = nullptr;
  return ::posix_memalign(&p, align, n) == 0 ? p : nullptr;
}
void* game_alloc_or_throw(std::size_t n, std::size_t align) {
  if (void* p = game_alloc(n, align)) return p;
  throw std::bad_alloc();
}
}  // namespace

// Every form replaced together, each pair on the C allocator, so no block is freed by another
// allocator than the one that made it.
void* operator new(std::size_t n) {
  return game_alloc_or_throw(n, 0);
}
void* operator new[](std::size_t n) {
  return game_alloc_or_throw(n, 0);
}
void* operator new(std::size_t n, const std::nothrow_t&) noexcept {
  return game_alloc(n, 0);
}
void* operator new[](std::size_t n, const std::nothrow_t&) noexcept {
  return game_alloc(n, 0);
}
void* operator new(std::size_t n, std::align_val_t a) {
  return game_alloc_or_throw(n, std::size_t(a));
}
void* operator new[](std::size_t n, std::align_val_t a) {
  return game_alloc_or_throw(n, std::size_t(a));
}
void* operator new(std::size_t n, std::align_val_t a, const std::nothrow_t&) noexcept {
  return game_alloc(n, std::size_t(a));
}
void* operator new[](std::size_t n, std::align_val_t a, const std::nothrow_t&) noexcept {
  return game_alloc(n, std::size_t(a));
}
void operator delete(void* p) noexcept {
  free(p);
}
void operator delete[](void* p) noexcept {
  free(p);
}
void operator delete(void* p, std::size_t) noexcept {
  free(p);
}
void operator delete[](void* p, std::size_t) noexcept {
  free(p);
}
void operator delete(void* p, const std::nothrow_t&) noexcept {
  free(p);
}
void operator delete[](void* p, const std::nothrow_t&) noexcept {
  free(p);
}
void operator delete(void* p, std::align_val_t) noexcept {
  free(p);
}
void operator delete[](void* p, std::align_val_t) noexcept {
  free(p);
}
void operator delete(void* p, std::size_t, std::align_val_t) noexcept {
  free(p);
}
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept {
  free(p);
}
void operator delete(void* p, std::align_val_t, const std::nothrow_t&) noexcept {
  free(p);
}
void operator delete[](void* p, std::align_val_t, const std::nothrow_t&) noexcept {
  free(p);
}
#endif

namespace {
using namespace render_session;

// How a benchmark draws: its video settings, whether frames overlap the next ticks, and what
// the renderer may leave out.
struct Setup {
  const char* view;
  Video video;
  bool pipelined = true;
  bool all_passes = false;  // the depth pre-pass and both sun cascades every frame
  bool bilinear = false;    // the bilinear upscaler below scale 1, whatever the settings chose
  float scale = 0.0f;       // a render scale in place of the settings' (0: theirs)
};

void run(benchmark::State& state, const Setup& setup) {
  // The session reads and writes its files in a folder of its own, not the user's.
  std::string dir = (std::filesystem::temp_directory_path() / "zemro-bench-XXXXXX").string();
  if (mkdtemp(dir.data())) setenv("XDG_DATA_HOME", dir.c_str(), 1);
  Session s;
  s.pipelined = setup.pipelined;
  s.configure = [&setup](GlRenderer& r) {
    if (setup.all_passes) {
      r.depth_prepass = true;
      r.far_cascade_interval = 1;
    }
    if (setup.scale > 0.0f || setup.bilinear)
      r.set_render_scale(setup.scale > 0.0f ? setup.scale : r.render_scale(), GlRenderer::Upscaler::BILINEAR);
  };
  const std::string err = s.open(setup.view, int(state.range(0)), setup.video);
  if (!err.empty()) {
    state.SkipWithError(err.c_str());
    return;
  }
  const uint64_t ticks_before = s.scene->ticks_done();
  const double cpu_before = process_cpu_ms();
  const double main_cpu_before = thread_cpu_ms();
  const double draw_cpu_before = s.draw_cpu_ms;
  const double precise_before = thread_cpu_ms_precise();
  const long game_allocs_before = t_game_allocations, other_allocs_before = t_other_allocations;
  const auto start = std::chrono::steady_clock::now();
  // Triangles summed over every shown frame: the shadow maps are not all drawn every frame.
  double triangles = 0.0, shadow_triangles = 0.0;
  for (auto _ : state) {
    s.frame();
    triangles += double(s.renderer->stats().triangles);
    shadow_triangles += double(s.renderer->stats().shadow_triangles);
  }
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  // All threads: the main thread plus the rasteriser's (less noisy than wall time on a busy machine).
  state.counters["cpu_ms_per_frame"] =
      (process_cpu_ms() - cpu_before) / double(std::max<int64_t>(state.iterations(), 1));
  state.counters["main_cpu_ms_per_frame"] =
      (thread_cpu_ms() - main_cpu_before) / double(std::max<int64_t>(state.iterations(), 1));
  // The main thread's frame split in two: handing the frame to the driver and showing it, and
  // the rest (the ticks the frame's wall time asked for, the frame's own updates), per tick.
  const double frames = double(std::max<int64_t>(state.iterations(), 1));
  const double ticks = double(s.scene->ticks_done() - ticks_before);
  const double draw_ms = s.draw_cpu_ms - draw_cpu_before;
  state.counters["main_draw_cpu_ms_per_frame"] = draw_ms / frames;
  state.counters["game_allocs_per_frame"] = double(t_game_allocations - game_allocs_before) / frames;
  state.counters["other_allocs_per_frame"] = double(t_other_allocations - other_allocs_before) / frames;
  state.counters["main_cpu_ms_per_tick"] =
      ticks > 0 ? (thread_cpu_ms_precise() - precise_before - draw_ms) / ticks : 0.0;
  state.counters["fps"] = seconds > 0 ? double(state.iterations()) / seconds : 0.0;
  state.counters["ticks_per_frame"] =
      double(s.scene->ticks_done() - ticks_before) / double(std::max<int64_t>(state.iterations(), 1));
  // What the last shown frame handed to the driver: on a software rasteriser the vertex work of
  // every draw runs on the calling thread.
  const RenderStats& drawn = s.renderer->stats();
  state.counters["draw_calls"] = drawn.draw_calls;
  state.counters["shadow_draw_calls"] = drawn.shadow_draw_calls;
  state.counters["instances"] = drawn.instances;
  state.counters["shadow_casters"] = drawn.shadow_casters;
  state.counters["ktriangles"] = double(drawn.triangles) * 1e-3;
  state.counters["ktriangles_per_frame"] = triangles * 1e-3 / frames;
  state.counters["shadow_ktriangles_per_frame"] = shadow_triangles * 1e-3 / frames;
  state.counters["render_scale"] = s.renderer->render_scale();
  state.counters["msaa"] = s.renderer->msaa();
  state.counters["edge_adaptive"] =
      s.renderer->upscaler_in_use() == GlRenderer::Upscaler::EDGE_ADAPTIVE ? 1 : 0;
  const Environment* env = shown_environment(*s.scene);
  state.SetLabel(s.renderer->features().renderer + (env && env->ssao_enabled ? ", ssao on" : ", ssao off"));
}

void BM_SessionFrame(benchmark::State& state) {
  run(state, {ViewPaths::MAIN, Video::FIRST_RUN});
}
void BM_SessionFrameDesktop(benchmark::State& state) {
  run(state, {ViewPaths::MAIN, Video::DESKTOP});
}
void BM_MenuFrame(benchmark::State& state) {
  run(state, {ViewPaths::MENU, Video::FIRST_RUN});
}
// For comparison: each frame waited for as soon as it is submitted, with every pass.
void BM_SessionFrameSerial(benchmark::State& state) {
  run(state, {ViewPaths::MAIN, Video::FIRST_RUN, false, true});
}
void BM_SessionFrameDesktopSerial(benchmark::State& state) {
  run(state, {ViewPaths::MAIN, Video::DESKTOP, false, true});
}
void BM_MenuFrameDesktopSerial(benchmark::State& state) {
  run(state, {ViewPaths::MENU, Video::DESKTOP, false, true});
}
// The first-run settings and passes, each frame waited for as soon as it is submitted.
void BM_SessionFrameUnpipelined(benchmark::State& state) {
  run(state, {ViewPaths::MAIN, Video::FIRST_RUN, false});
}
// The desktop defaults and passes, each frame waited for as soon as it is submitted.
void BM_SessionFrameDesktopUnpipelined(benchmark::State& state) {
  run(state, {ViewPaths::MAIN, Video::DESKTOP, false});
}
void BM_MenuFrameUnpipelined(benchmark::State& state) {
  run(state, {ViewPaths::MENU, Video::FIRST_RUN, false});
}
// The first-run settings scaled up bilinearly, whatever upscaler they chose.
void BM_SessionFrameBilinear(benchmark::State& state) {
  run(state, {ViewPaths::MAIN, Video::FIRST_RUN, true, false, true});
}
// The first-run settings at full resolution: what the lower scale saves.
void BM_SessionFrameFullScale(benchmark::State& state) {
  run(state, {ViewPaths::MAIN, Video::FIRST_RUN, true, false, false, 1.0f});
}
}  // namespace

BENCHMARK(BM_SessionFrame)->Arg(10)->Arg(30)->Iterations(150)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_SessionFrameDesktop)->Arg(10)->Iterations(60)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_MenuFrame)->Arg(0)->Iterations(150)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_SessionFrameSerial)->Arg(10)->Iterations(150)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_SessionFrameDesktopSerial)
    ->Arg(10)
    ->Iterations(60)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(BM_MenuFrameDesktopSerial)->Arg(0)->Iterations(60)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_SessionFrameBilinear)->Arg(10)->Iterations(150)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_SessionFrameFullScale)->Arg(10)->Iterations(150)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_SessionFrameUnpipelined)->Arg(10)->Iterations(150)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_SessionFrameDesktopUnpipelined)
    ->Arg(10)
    ->Iterations(60)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(BM_MenuFrameUnpipelined)->Arg(0)->Iterations(150)->Unit(benchmark::kMillisecond)->UseRealTime();
