// Projected decals in the hall of BM_DrawHall/640, off-screen at 1280x720 on whatever GL the
// machine has (llvmpipe on machines without a GPU): N marks of 0.1 to 0.4 m, nine tenths on
// the visible floor and the rest on the figures, which turn a little every frame.
#include <SDL.h>
#include <benchmark/benchmark.h>
#include <epoxy/gl.h>

#include <memory>
#include <vector>

#include "platform/render/gl/gl_render_target.h"
#include "platform/render/gl/gl_renderer.h"
#include "platform/render/projected_decal.h"
#include "platform/scene/scene.h"
#include "platform/system/window.h"
#include "render_hall.h"

namespace {
constexpr glm::ivec2 kSize{1280, 720};
constexpr int kBlocks = 640;
constexpr int kImages = 6;

// A dark red blot with a soft edge, as the blood marks look.
std::shared_ptr<Image> blot(Rng& rng) {
  constexpr int N = 128;
  auto img = std::make_shared<Image>(N, N, ImageFormat::RGBA8);
  const float r = rng.randf_range(0.3f, 0.45f) * N;
  for (int y = 0; y < N; ++y)
    for (int x = 0; x < N; ++x) {
      const float d = glm::length(glm::vec2(float(x) - N / 2, float(y) - N / 2)) / r;
      uint8_t* p = img->data() + (y * N + x) * 4;
      p[0] = 140, p[1] = 5, p[2] = 8;
      p[3] = uint8_t(std::clamp((1.0f - d) * 4.0f, 0.0f, 1.0f) * 240.0f);
    }
  return img;
}

ProjectedDecal* add_mark(Node* parent, Rng& rng, const std::shared_ptr<Image>& image, uint32_t mask) {
  auto* d = parent->make_child<ProjectedDecal>("Mark");
  const float s = rng.randf_range(0.1f, 0.4f);
  d->size = {s, 0.25f, s};
  d->texture = image;
  d->cull_mask = mask;
  d->normal_fade = 0.6f;
  d->upper_fade = d->lower_fade = 0.2f;
  return d;
}

// N decals: nine tenths on the floor the camera sees (in front of it, within its sides), the
// rest on the front faces of the figures' blocks, children of the figures.
void add_decals(Node* root, const std::vector<SpatialNode*>& bodies, int n) {
  Rng rng(11);
  std::vector<std::shared_ptr<Image>> images;
  for (int i = 0; i < kImages; ++i) images.push_back(blot(rng));
  const int on_floor = n - n / 10;
  for (int i = 0; i < on_floor; ++i) {
    ProjectedDecal* d = add_mark(root, rng, images[size_t(i % kImages)], 1);
    const float z = rng.randf_range(-22.0f, 15.0f);
    const float half_width = std::min(22.0f, (17.0f - z) * 1.35f);
    d->set_position({rng.randf_range(-half_width, half_width), 0.0f, z});
    d->set_rotation({0, rng.randf_range(0.0f, kTau), 0});
  }
  for (int i = on_floor; i < n; ++i) {
    SpatialNode* body = bodies[size_t(rng.randi_range(0, int(bodies.size()) - 1))];
    auto* part = static_cast<MeshInstance3D*>(body->children()[size_t(rng.randi_range(0, 15))].get());
    ProjectedDecal* d = add_mark(body, rng, images[size_t(i % kImages)], 2);
    const glm::vec3 half = part->mesh()->aabb().size * 0.5f;
    d->set_position(part->position() + glm::vec3(rng.randf_range(-half.x, half.x) * 0.6f,
                                                 rng.randf_range(-half.y, half.y) * 0.6f, half.z));
    d->set_rotation({kHalfPi, 0, 0});  // projecting along the figure's +Z, onto the block's face
  }
}
}  // namespace

static void BM_Decals(benchmark::State& state) {
  {
    render_hall::BenchGl gl;
    if (!gl.open_or_skip(state, kSize)) return;
    auto& renderer = gl.renderer;
    auto& target = gl.target;
    auto scene = std::make_unique<Scene>();
    render_hall::build_hall(scene->root(), kBlocks);
    std::vector<SpatialNode*> bodies;
    for (const auto& child : scene->root()->children())
      if (child->name() == "Body") {
        auto* body = static_cast<SpatialNode*>(child.get());
        bodies.push_back(body);
        for (const auto& part : body->children()) static_cast<MeshInstance3D*>(part.get())->set_layers(2);
      }
    add_decals(scene->root(), bodies, int(state.range(0)));
    RenderWorld& world = scene->world().service<RenderWorld>();
    auto turn = [&] {
      for (SpatialNode* b : bodies) b->set_rotation(b->rotation() + glm::vec3(0, 0.01f, 0));
    };
    gl.time_frames(state, world, kSize, 0.0, turn);
    const RenderStats& s = renderer->stats();
    state.counters["decals_in_view"] = s.decals;
    state.counters["scene_draws"] = s.scene_draw_calls;
    scene.reset();
    target.reset();
    renderer.reset();
  }
  SDL_Quit();
}
BENCHMARK(BM_Decals)->Arg(0)->Arg(1000)->Arg(3000)->Unit(benchmark::kMillisecond)->UseRealTime();
