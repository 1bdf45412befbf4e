// The hall of BM_DrawHall/640 drawn off-screen at 1280x720 with 40 ragdolls standing among the
// figures, and the AI debug overlay hidden (0) or shown (1) over them: every ragdoll walking a
// route of three points, fearing a threat, glancing, and three danger zones. The ragdolls' own
// updates are held, so one iteration is the overlay's frame (when shown) and the drawing; the
// difference between the two is what the overlay costs.
#include <SDL.h>
#include <benchmark/benchmark.h>
#include <epoxy/gl.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "game/ai/ai_debug.h"
#include "game/core/danger_zone.h"
#include "game/core/game.h"
#include "game/ragdoll/active_ragdoll.h"
#include "game/ragdoll/ragdoll_inspector.h"
#include "platform/render/camera_3d.h"
#include "platform/render/gl/gl_render_target.h"
#include "platform/render/gl/gl_renderer.h"
#include "platform/render/label_3d.h"
#include "platform/scene/scene.h"
#include "render_hall.h"

namespace {
constexpr glm::ivec2 kSize{1280, 720};
constexpr int kRagdolls = 40;

void add_ragdolls(Node* root) {
  for (int i = 0; i < kRagdolls; ++i) {
    const glm::vec3 at{-15.0f + float(i % 8) * 4.0f + 1.5f, 0.0f, -12.0f + float(i / 8) * 5.0f + 1.0f};
    auto body = std::make_unique<ActiveRagdoll>();
    body->set_position(at);
    ActiveRagdoll* r = root->add_child(std::move(body));
    r->add_to_group("npc");
    r->set_goal(at + glm::vec3(2, 0, 1));
    r->add_waypoint(at + glm::vec3(3, 0, -1));
    r->add_waypoint(at + glm::vec3(1, 0, -2));
    RagdollInspector::fear(*r) = 0.4f;
    RagdollInspector::alert(*r) = 2.0f;
    RagdollInspector::last_threat_pos(*r) = {0, 1.5f, 15};
    RagdollInspector::threat_memory_t(*r) = 1e6f;
    RagdollInspector::glance_t(*r) = 5.0f;
    RagdollInspector::glance_at(*r) = at + glm::vec3(0, 1, 3);
    r->set_process_mode(ProcessMode::DISABLED);
  }
  for (int z = 0; z < 3; ++z) {
    DangerZone d;
    d.pos = {-8.0f + 8.0f * float(z), 0, 0};
    d.radius = 5.0f;
    d.life = d.max_life = 20.0f;
    Game::get().danger_zones.push_back(d);
  }
}
}  // namespace

static void BM_DrawHallOverlay(benchmark::State& state) {
  {
    render_hall::BenchGl gl;
    if (!gl.open_or_skip(state, kSize)) return;
    Game::get().reset();
    auto scene = std::make_unique<Scene>();
    render_hall::build_hall(scene->root(), int(state.range(0)));
    add_ragdolls(scene->root());
    AiDebug* overlay = scene->root()->make_child<AiDebug>();
    if (state.range(1)) overlay->toggle();
    RenderWorld& world = scene->world().service<RenderWorld>();
    gl.time_frames(state, world, kSize, 0.0, [&] { scene->step(); });
    state.counters["segments"] = overlay->segments();
    state.counters["labels"] = double(overlay->label_count());
    state.counters["draw_calls"] = gl.renderer->stats().draw_calls;
    scene.reset();
    Game::get().reset();
    gl.target.reset();
    gl.renderer.reset();
  }
  SDL_Quit();
}
BENCHMARK(BM_DrawHallOverlay)->Args({640, 0})->Args({640, 1})->Unit(benchmark::kMillisecond)->UseRealTime();

// The overlay's labels alone, 40 of them at the ragdolls' places, four lines each as a living
// ragdoll shows them, over an empty view: what the labels cost to draw, without the hall's
// frame around it. 0: drawn glyph by glyph at their own small size, outline rings then fills;
// 1: as the overlay draws them, grown to a readable size and each put together as one picture;
// 2: as 1, with every text changing every frame, so each picture is made and uploaded again.
static void BM_DrawOverlayLabels(benchmark::State& state) {
  {
    render_hall::BenchGl gl;
    if (!gl.open_or_skip(state, kSize)) return;
    auto scene = std::make_unique<Scene>();
    auto* cam = scene->root()->make_child<Camera3D>("Camera");
    cam->set_position({0, 1.7f, 17});
    cam->look_at({0, 1.2f, 0});
    cam->make_current();
    std::vector<Label3D*> labels;
    auto text = [](int i, int frame) {
      char buf[128];
      std::snprintf(buf, sizeof buf,
                    "#%02d Coward\nSTAND / COVER [Rifle 12]\nfear 40%%  alert %.1f\nbleed 1.2 ml/s  -> #07",
                    10 + i, double(frame % 50) * 0.1);
      return std::string(buf);
    };
    for (int i = 0; i < kRagdolls; ++i) {
      auto* l = scene->root()->make_child<Label3D>(text(i, 0));
      labels.push_back(l);
      l->billboard = l->no_depth_test = l->fixed_size = true;
      l->pixel_size = AiDebug::LABEL_PIXEL_SIZE;
      l->font_size = AiDebug::LABEL_FONT_SIZE;
      l->outline_size = AiDebug::LABEL_OUTLINE_SIZE;
      l->min_screen_font_px = state.range(0) ? AiDebug::LABEL_MIN_SCREEN_PX : 0.0f;
      l->one_picture = state.range(0) != 0;
      l->set_position({-15.0f + float(i % 8) * 4.0f + 1.5f, 2.2f, -12.0f + float(i / 8) * 5.0f + 1.0f});
    }
    RenderWorld& world = scene->world().service<RenderWorld>();
    int frame = 0;
    gl.time_frames(state, world, kSize, 0.0, [&] {
      // Every label's text changes every frame, as a crowd's alert values do while they decay.
      if (state.range(0) < 2) return;
      ++frame;
      for (size_t i = 0; i < labels.size(); ++i) labels[i]->text = text(int(i), frame);
    });
    state.counters["draw_calls"] = gl.renderer->stats().draw_calls;
    scene.reset();
    gl.target.reset();
    gl.renderer.reset();
  }
  SDL_Quit();
}
BENCHMARK(BM_DrawOverlayLabels)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->UseRealTime();
