// arms_view: a window on the first-person arms holding one model by the hold table (fitted by
// contact, as a gun without a pose or the katana is held), seen from the eye or from a side,
// for looking at how the hands close on it. `arms_view [gun index | katana] [front | right |
// left | below] [seconds]`; it closes by itself after that many seconds when given.
#include <SDL.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "game/core/game.h"
#include "game/core/weapon_record.h"
#include "game/player/view_arms.h"
#include "game/weapons/guns.h"
#include "game/weapons/melee.h"
#include "platform/input/input.h"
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

// Lays the rig on its model every frame, as the first-person view does.
class Holder : public SpatialNode {
 public:
  // Both pointers are borrowed: the scene tree owns the rig and the model as children of this
  // node. build() sets them before the loop runs, which frame_update() relies on since it uses rig
  // without a check.
  ViewArms* rig = nullptr;
  SpatialNode* model = nullptr;
  std::string name;
  Holder() : SpatialNode("Holder") { set_frame_updating(true); }
  void frame_update(double dt) override { rig->pose(model, 0.0f, float(dt), 0.0f, name, nullptr); }
};

// Gives the scene a soft sky, an ambient level and one sun. The environment goes to the world's
// RenderWorld service, the same one the draw hook later hands to the renderer.
void light(Node* root) {
  auto env = std::make_shared<Environment>();
  env->sky_top = {0.62f, 0.68f, 0.76f};
  env->sky_horizon = {0.82f, 0.84f, 0.86f};
  env->ground_horizon = {0.7f, 0.7f, 0.7f};
  env->ground_bottom = {0.4f, 0.4f, 0.4f};
  env->ambient_energy = 0.8f;
  env->tone_map = Environment::ToneMap::FILMIC;
  env->exposure = 0.7f;
  root->world3d()->service<RenderWorld>().set_environment(env);
  auto* sun = root->make_child<DirectionalLight3D>("Sun");
  sun->set_rotation({-0.7f, 0.5f, 0});
  sun->energy = 1.0f;
}

// Fills an empty scene in a fixed order: game state reset, light, rig, model, then the camera,
// which is aimed by where the model ended up.
void build(Scene& scene, const std::string& what, const std::string& from) {
  Game::get().reset();
  light(scene.root());
  auto* holder = scene.root()->make_child<Holder>();
  holder->rig = holder->make_child<ViewArms>();
  if (what == "katana") {
    holder->model = holder->add_child(Melee::build_model(0, true));
    holder->model->set_transform(Melee::idle(Melee::IDLE_ARMS));
    holder->name = "Katana";
  } else {
    // Whatever is not "katana" is read as a gun index by atoi, so "3" gives 3 and a word without
    // leading digits gives 0.
    const WeaponRecord& w = Guns::weapon(std::atoi(what.c_str()), {});
    holder->model = holder->add_child(Guns::build_model(w, true));
    // The gun sits where its record puts it at the hip. A record without a turn gets none, and one
    // without a position gets DEFAULT_HIP.
    holder->model->set_transform(Transform3D(Basis::from_euler({0.0f, w.hip_turn.value_or(0.0f), 0.0f}),
                                             w.hip.value_or(WeaponRecord::DEFAULT_HIP)));
    holder->name = w.name;
  }
  // Read only after the model's transform is set, as the side views are placed relative to this
  // point.
  const glm::vec3 target = holder->model->global_position();
  auto* cam = scene.root()->make_child<Camera3D>("Camera");
  cam->fov_deg = from == "front" ? 70.0f : 40.0f;
  // The side cameras stand about 0.45 from the model and the eye is closer still to the arms, so
  // the near plane must be very small or it would cut into them.
  cam->near = 0.01f;
  // The front view leaves the camera at the origin, which is the eye, since the holder also sits
  // there untransformed. The offsets below are for the other views.
  if (from == "front") return cam->make_current();
  const glm::vec3 off = from == "right"  ? glm::vec3(0.45f, 0.05f, 0.0f)
                        : from == "left" ? glm::vec3(-0.45f, 0.05f, 0.0f)
                                         : glm::vec3(0.05f, -0.45f, 0.02f);
  cam->set_position(target + off);
  // From below the camera looks almost straight up, nearly parallel to +Y, which would leave its
  // roll ill-defined. -Z serves as up there instead.
  cam->look_at(target, from == "below" ? glm::vec3(0, 0, -1) : glm::vec3(0, 1, 0));
  cam->make_current();
}

}  // namespace

int main(int argc, char** argv) {
  const std::string what = argc > 1 ? argv[1] : "katana";
  const std::string from = argc > 2 ? argv[2] : "front";
  // Zero, also what atof gives for text that is no number, means no time limit.
  const double run_s = argc > 3 ? std::atof(argv[3]) : 0.0;
  if (SDL_Init(SDL_INIT_EVENTS) != 0) {
    std::fprintf(stderr, "arms_view: cannot start SDL: %s\n", SDL_GetError());
    return 1;
  }
  Window window;
  std::string err = window.open("arms view", {1280, 720});
  if (err.empty()) {
    // Made after the window opened and destroyed at the end of this block, so the scene and then
    // the renderer are gone before window.close() below.
    GlRenderer renderer;
    err = renderer.init();
    if (err.empty()) {
      Scene scene;
      build(scene, what, from);
      DrawList2D ui;
      // Both hooks capture locals by reference. They are called while the loop below runs, when
      // all of those are still alive.
      scene.poll_hook = [&] { window.pump_input(Input::get(), &scene); };
      scene.draw_hook = [&](double fraction) {
        scene.world().before_draw(fraction);
        renderer.draw(scene.world().find_service<RenderWorld>(), fraction, &ui, window.size());
        window.present();
      };
      const int64_t start = System::ticks_usec();
      int64_t last = start;
      // Time is checked between frames, so with a limit of 5 the loop ends at the first check
      // where the last frame began 5 s or more after the start.
      while (!window.close_requested() && (run_s <= 0.0 || double(last - start) * 1e-6 < run_s)) {
        const int64_t now = System::ticks_usec();
        scene.iterate(double(now - last) * 1e-6);
        last = now;
      }
    }
  }
  if (!err.empty()) std::fprintf(stderr, "arms_view: %s\n", err.c_str());
  window.close();
  SDL_Quit();
  return err.empty() ? 0 : 1;
}
