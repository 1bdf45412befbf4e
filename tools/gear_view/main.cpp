// gear_view: a window on a row of ragdolls standing in the default hall in every kind of worn
// gear (the model-file vest and helmet, the procedural kit, a pumpkin head), for looking at the
// gear under real lighting. `gear_view [seconds]` closes by itself after that many seconds.
#include <SDL.h>

#include <cstdio>
#include <cstdlib>
#include <memory>

#include "game/core/game.h"
#include "game/modes/level.h"
#include "game/modes/pumpkin_zemro.h"
#include "game/ragdoll/active_ragdoll.h"
#include "platform/input/input.h"
#include "platform/physics/rigid_body.h"
#include "platform/render/camera_3d.h"
#include "platform/render/directional_light_3d.h"
#include "platform/render/draw_list_2d.h"
#include "platform/render/environment.h"
#include "platform/render/gl/gl_renderer.h"
#include "platform/render/render_world.h"
#include "platform/scene/scene.h"
#include "platform/system/system.h"
#include "platform/system/window.h"

namespace {

// Left to right as the camera sees them.
const Outfit OUTFITS[] = {
    {true, false, true, false, Belt::NONE, false, false, false},   // model vest and helmet
    {true, false, true, false, Belt::FULL, true, true, false},     // the same with belt, backpack, pads
    {false, false, false, false, Belt::NONE, false, false, true},  // pumpkin head
    {true, true, true, true, Belt::LIGHT, true, true, false},      // the procedural kit
    {true, true, true, true, Belt::FULL, false, false, false},
};

void light_the_hall(Node* root) {
  auto env = std::make_shared<Environment>();
  env->sky_top = {0.62f, 0.68f, 0.76f};
  env->sky_horizon = {0.82f, 0.84f, 0.86f};
  env->ground_horizon = {0.7f, 0.7f, 0.7f};
  env->ground_bottom = {0.4f, 0.4f, 0.4f};
  env->ambient_energy = 0.7f;
  env->tone_map = Environment::ToneMap::FILMIC;
  env->exposure = 0.6f;
  root->world3d()->service<RenderWorld>().set_environment(env);
  auto* sun = root->make_child<DirectionalLight3D>("Sun");
  sun->set_rotation({-0.85f, 0.6f, 0});
  sun->color = {1.0f, 0.96f, 0.9f};
  sun->energy = 1.0f;
  sun->shadow_enabled = true;
  sun->shadow_opacity = 0.7f;
  sun->shadow_max_distance = 30.0f;
}

void build(Scene& scene) {
  Game::get().reset();
  scene.root()->add_child(std::make_unique<Level>());
  light_the_hall(scene.root());
  const int n = int(std::size(OUTFITS));
  for (int i = 0; i < n; ++i) {
    const Outfit& o = OUTFITS[i];
    auto body = std::make_unique<ActiveRagdoll>();
    Outfit worn = o;
    if (o.pumpkin) worn.shirt_override = PumpkinZemro::SHIRT;
    body->set_outfit(worn);
    body->set_position({(float(i) - float(n - 1) * 0.5f) * 0.9f, 0.0f, 14.0f});
    body->set_rotation({0, i % 2 ? 0.5f : -0.35f, 0});  // turned a little to show front and side
    ActiveRagdoll* b = scene.root()->add_child(std::move(body));
    b->part(RagdollBody::PELVIS)->set_frozen(true);  // held up: this is a look at the gear
  }
  auto* cam = scene.root()->make_child<Camera3D>("Camera");
  cam->fov_deg = 50.0f;
  cam->set_position({0.0f, 1.55f, 10.6f});
  cam->look_at({0.0f, 1.05f, 14.0f});
  cam->make_current();
}

}  // namespace

int main(int argc, char** argv) {
  const double run_s = argc > 1 ? std::atof(argv[1]) : 0.0;
  if (SDL_Init(SDL_INIT_EVENTS) != 0) {
    std::fprintf(stderr, "gear_view: cannot start SDL: %s\n", SDL_GetError());
    return 1;
  }
  Window window;
  std::string err = window.open("gear view", {1280, 720});
  if (err.empty()) {
    GlRenderer renderer;
    err = renderer.init();
    if (err.empty()) {
      Scene scene;
      build(scene);
      DrawList2D ui;
      scene.poll_hook = [&] { window.pump_input(Input::get(), &scene); };
      scene.draw_hook = [&](double fraction) {
        scene.world().before_draw(fraction);
        renderer.draw(scene.world().find_service<RenderWorld>(), fraction, &ui, window.size());
        window.present();
      };
      const int64_t start = System::ticks_usec();
      int64_t last = start;
      while (!window.close_requested() && (run_s <= 0.0 || double(last - start) * 1e-6 < run_s)) {
        const int64_t now = System::ticks_usec();
        scene.iterate(double(now - last) * 1e-6);
        last = now;
      }
    }
  }
  if (!err.empty()) std::fprintf(stderr, "gear_view: %s\n", err.c_str());
  window.close();
  SDL_Quit();
  return err.empty() ? 0 : 1;
}
