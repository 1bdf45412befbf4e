// The player controller's cost in a drawn session.
//
// BM_PlayerFrame/10/K: the sandbox session in the default hall with 10 standing ragdolls, drawn
// off-screen at 1280 x 720 by whatever GL the machine has (MSAA, occlusion and indirect light
// off); one iteration is Scene::iterate(1 / 60) and its draw. K = 1: the player walks a circle,
// turning 3 px a frame and aiming on and off every second. K = 0: the same frames with the
// player parked (no updates) while a camera replays the view K = 1 had, so the difference is
// what the controller itself costs a frame. K = 2: as K = 1, holding fire with the M4A1 and
// reloading when the magazine runs dry. K = 3: K = 2's script (gun model, arms, flash, wall
// check). K = 0 to 3 play as "ARMS". K = 4: K = 2's script in the driven body (its drive, its
// tick, the gun held in its hands and fired from its muzzle). K = 5: as K = 0 in the body:
// the body parked while a camera replays the view K = 1's script gave it, which walks the body
// a path of its own through the hall (its pace and the bob of its eye differ from the capsule's).
// Parked, the body is frozen and hidden with its gun, as out of the picture as the parked
// capsule of K = 0, so that /10/4 against /10/5 is what the body costs in its own view.
// Every run also reports the renderer's work a frame (draws, instances, local lights and the
// instances they reach, decals, particles, triangles), so that two kinds compare by what they
// draw as well as by their time.
#include <SDL.h>
#include <benchmark/benchmark.h>
#include <epoxy/gl.h>
#include <stdlib.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "game/core/game.h"
#include "game/core/game_settings.h"
#include "game/core/sfx.h"
#include "game/player/player.h"
#include "game/player/player_body.h"
#include "game/shell/game_views.h"
#include "game/shell/input_actions.h"
#include "game/shell/main.h"
#include "game/weapons/weapon_pickup.h"
#include "platform/input/input.h"
#include "platform/physics/rigid_body.h"
#include "platform/render/camera_3d.h"
#include "platform/render/draw_list_2d.h"
#include "platform/render/environment.h"
#include "platform/render/gl/gl_render_target.h"
#include "platform/render/gl/gl_renderer.h"
#include "platform/render/render_world.h"
#include "platform/scene/scene.h"
#include "platform/ui/ui_root.h"
#include "player_script.h"
#include "render_hall.h"

namespace {

constexpr glm::ivec2 kSize{1280, 720};
constexpr double kFrame = 1.0 / 60.0;
constexpr int kWarmUpFrames = 120;  // shaders built, bodies settled on their feet
// Each kind then plays its own script this many frames untimed: what only the script draws (the
// gun in hand, its flash on every surface it reaches, the first bullet holes, the sparks) builds
// its shaders and grows its pools there, not in the timed frames. K = 0 and 5 play K = 1's.
constexpr int kScriptWarmUpFrames = 120;

// The session as the game runs it, off-screen, with the lighter passes off.
struct Session {
  Window window;
  std::unique_ptr<GlRenderer> renderer;
  std::unique_ptr<GlRenderTarget> target;
  std::unique_ptr<Scene> scene;
  DrawList2D ui;
  Main* main = nullptr;

  std::string open(int specimens, bool in_body) {
    std::string err = render_hall::open_bench_window(window);
    if (!err.empty()) return err;
    renderer = std::make_unique<GlRenderer>();
    err = renderer->init();
    if (!err.empty()) return err;
    target = std::make_unique<GlRenderTarget>();
    err = target->ensure(kSize, GlRenderTarget::Format::RGBA8, false);
    if (!err.empty()) return err;
    scene = std::make_unique<Scene>();
    Game::install(*scene);
    Sfx::install(*scene);
    InputActions::bind_interface();
    GameSettings::init();
    GameSettings::hooks = {};
    GameSettings::hooks.set_msaa = [this](int level) { renderer->set_msaa(level <= 0 ? 0 : 1 << level); };
    GameSettings::reset();
    GameSettings::set_msaa(0);
    GameSettings::play_as = in_body ? 0 : GameSettings::PLAY_AS_ARMS;
    renderer->set_render_scale(1.0f, GlRenderer::Upscaler::BILINEAR);
    GameViews::register_all(*scene);
    Main::sandbox_setup = SandboxSetupRecord{.count = specimens};
    UiRoot& ui_root = UiRoot::of(*scene);
    scene->draw_hook = [this, &ui_root](double fraction) {
      RenderWorld* world = scene->world().find_service<RenderWorld>();
      if (world && world->environment()) {
        world->environment()->ssao_enabled = false;
        world->environment()->ssil_enabled = false;
      }
      scene->world().before_draw(fraction);
      ui_root.set_window_size(glm::vec2(kSize));
      ui_root.draw(ui);
      renderer->draw(world, fraction, &ui, kSize, target->framebuffer());
      glFinish();
    };
    scene->change_view(ViewPaths::MAIN);
    scene->iterate(kFrame);
    main = dynamic_cast<Main*>(scene->current_view());
    if (!main || !main->player) return "no session";
    main->player->capture_mouse();
    Input::get().actions().press("move_forward");
    for (int i = 0; i < kWarmUpFrames; ++i) {
      player_script::frame(*scene, i);
      scene->iterate(kFrame);
    }
    return "";
  }
  ~Session() {
    Input::get().actions().release_all();
    GameSettings::hooks = {};
    GameSettings::init();
    Main::sandbox_setup = std::nullopt;
    scene.reset();
    target.reset();
    renderer.reset();
    window.close();
    SDL_Quit();
  }
};

// Takes a parked body out of the picture: no updates, its parts frozen, it and its gun hidden.
void park_out_of_sight(PlayerBody& body) {
  body.set_process_mode(ProcessMode::DISABLED);
  for (RigidBody* part : body.parts())
    if (part) part->set_frozen(true);
  body.hide();
  if (WeaponPickup* gun = body.gun.get()) gun->hide();
}

// What the renderer did, summed over the timed frames: read per frame to see where two kinds of
// frames differ in work rather than in time alone.
struct FrameWork {
  double draws = 0, scene_draws = 0, shadow_casters = 0, shadow_maps = 0, instances = 0, lights = 0,
         lit_instances = 0, decals = 0, particles = 0, triangles = 0;

  void add(const RenderStats& s) {
    draws += s.draw_calls;
    scene_draws += s.scene_draw_calls;
    shadow_casters += s.shadow_casters;
    shadow_maps += s.shadow_maps;
    instances += s.instances;
    lights += s.lights;
    lit_instances += s.lit_instances;
    decals += s.decals;
    particles += s.particles;
    triangles += double(s.triangles);
  }

  void report(benchmark::State& state) const {
    const double n = std::max(double(state.iterations()), 1.0);
    state.counters["draws"] = draws / n;
    state.counters["scene_draws"] = scene_draws / n;
    state.counters["shadow_casters"] = shadow_casters / n;
    state.counters["shadow_maps"] = shadow_maps / n;
    state.counters["instances"] = instances / n;
    state.counters["lights"] = lights / n;
    state.counters["lit_instances"] = lit_instances / n;
    state.counters["decals"] = decals / n;
    state.counters["particles"] = particles / n;
    state.counters["ktriangles"] = triangles / n * 1e-3;
  }
};

// With ZEMRO_BENCH_SHOT set, the last frame of each run is written beside that stem as a binary
// PPM, to compare pictures before and after a change.
void save_shot(const GlRenderTarget& target, int kind) {
  const char* stem = std::getenv("ZEMRO_BENCH_SHOT");
  if (!stem || !*stem) return;
  const std::vector<uint8_t> rgba = target.read_rgba8();
  if (rgba.size() < size_t(kSize.x) * kSize.y * 4) return;
  FILE* f = std::fopen((std::string(stem) + "_player_" + std::to_string(kind) + ".ppm").c_str(), "wb");
  if (!f) return;
  std::fprintf(f, "P6\n%d %d\n255\n", kSize.x, kSize.y);
  for (int y = 0; y < kSize.y; ++y)
    for (int x = 0; x < kSize.x; ++x) std::fwrite(&rgba[(size_t(y) * kSize.x + x) * 4], 1, 3, f);
  std::fclose(f);
}

struct ViewFrame {
  Transform3D xf;
  float fov = 0.0f;
};

void BM_PlayerFrame(benchmark::State& state) {
  std::string dir = (std::filesystem::temp_directory_path() / "zemro-bench-XXXXXX").string();
  if (mkdtemp(dir.data())) setenv("XDG_DATA_HOME", dir.c_str(), 1);
  const int kind = int(state.range(1));
  const bool scripted = kind >= 1 && kind <= 4;
  Session s;
  const std::string err = s.open(int(state.range(0)), kind >= 4);
  if (!err.empty()) {
    state.SkipWithError(err.c_str());
    return;
  }
  Player* p = s.main->player;
  if (scripted && kind >= 2) {
    p->equip(Gun::M4A1);  // an empty magazine clicks and reloads by itself
    Input::get().actions().press("fire");
  }
  for (int i = 0; i < kScriptWarmUpFrames; ++i) {
    player_script::frame(*s.scene, kWarmUpFrames + i);
    s.scene->iterate(kFrame);
  }
  constexpr int kFirstTimed = kWarmUpFrames + kScriptWarmUpFrames;
  // K = 0 and 5 then play the script untimed to record the view it gives, and park the player.
  std::vector<ViewFrame> path;
  Camera3D* replay = nullptr;
  if (!scripted) {
    for (int i = 0; i < int(state.max_iterations); ++i) {
      player_script::frame(*s.scene, kFirstTimed + i);
      s.scene->iterate(kFrame);
      path.push_back({p->cam()->global_transform(), p->cam()->fov_deg});
    }
    Input::get().actions().release_all();
    p->set_process_mode(ProcessMode::DISABLED);
    if (PlayerBody* body = p->body()) park_out_of_sight(*body);
    replay = s.main->make_child<Camera3D>("Replay");
    replay->near = p->cam()->near;
    replay->cull_mask = p->cam()->cull_mask;
    replay->make_current();
  }
  size_t i = 0;
  FrameWork work;
  const double cpu_start = render_hall::process_cpu_ms();
  const double main_start = render_hall::thread_cpu_ms();
  for (auto _ : state) {
    if (scripted) {
      player_script::frame(*s.scene, kFirstTimed + int(i));
    } else {
      const ViewFrame& v = path[i % path.size()];
      replay->set_global_transform(v.xf);
      replay->fov_deg = v.fov;
    }
    s.scene->iterate(kFrame);
    work.add(s.renderer->stats());
    ++i;
  }
  // All threads, the rasteriser's included: steadier than wall time on a shared machine.
  state.counters["cpu_ms_per_frame"] =
      (render_hall::process_cpu_ms() - cpu_start) / double(state.iterations());
  state.counters["main_cpu_ms"] = (render_hall::thread_cpu_ms() - main_start) / double(state.iterations());
  work.report(state);
  save_shot(*s.target, kind);
  state.SetLabel(s.renderer->features().renderer);
}

}  // namespace

BENCHMARK(BM_PlayerFrame)
    ->Args({10, 1})
    ->Args({10, 0})
    ->Args({10, 2})
    ->Args({10, 3})
    ->Args({10, 4})
    ->Args({10, 5})
    ->Iterations(120)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
