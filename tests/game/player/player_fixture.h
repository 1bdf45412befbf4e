#pragma once
#include <cmath>
#include <memory>
#include <string>

#include "game/core/game.h"
#include "game/core/game_settings.h"
#include "game/player/player.h"
#include "game/player/player_arms.h"
#include "game/player/player_body.h"
#include "game/shell/input_actions.h"
#include "platform/input/input.h"
#include "platform/physics/box_shape.h"
#include "platform/physics/collision_shape.h"
#include "platform/physics/static_body.h"
#include "platform/render/camera_3d.h"
#include "platform/scene/scene.h"

// A player on a wide floor (top at y = 0) with the play actions bound, the default settings,
// the pointer captured and nothing held; `arms` plays as "ARMS", `peer` makes a LAN remote.
struct PlayerRoom {
  Scene scene;
  Player* p = nullptr;
  int shots = 0;

  explicit PlayerRoom(bool arms = false, int peer = 0) {
    Game::get().reset();
    Game::get().test_seed = 1;
    GameSettings::init();
    Input& in = Input::get();
    in.release_all();
    in.forget_pointer_report();
    // A fresh action map: press stamps of an earlier test's scene would match this one's ticks.
    in.actions().clear();
    InputActions::bind(false);
    slab({80, 1, 80}, {0, -0.5f, 0});
    auto player = std::make_unique<Player>();
    player->start_as_arms(arms);
    player->set_net_peer(peer);
    p = scene.root()->add_child(std::move(player));
    p->place_at({0, 0.01f, 0});
    p->fired.connect(&scene, [this](const WeaponRecord&) { ++shots; });
    scene.step_many(12);  // settled on the floor
  }
  ~PlayerRoom() {
    Input::get().release_all();
    Input::get().set_pointer_captured(false);
  }

  StaticBody* slab(const glm::vec3& size, const glm::vec3& centre) {
    auto b = std::make_unique<StaticBody>("Slab");
    b->set_position(centre);
    b->make_child<CollisionShape>(std::make_shared<BoxShape>(size));
    return scene.root()->add_child(std::move(b));
  }
  void run(double seconds) { scene.step_many(int(std::lround(seconds * Scene::TICKS_PER_SECOND))); }
  static void hold(const std::string& action) { Input::get().actions().press(action); }
  static void let_go(const std::string& action) { Input::get().actions().release(action); }
  // A key or mouse button event routed through the action map and the tree.
  void route(InputEvent e) { Input::get().dispatch(e, &scene); }
  void button(int b, bool down) {
    InputEvent e;
    e.type = InputEventType::MOUSE_BUTTON;
    e.button = b;
    e.pressed = down;
    route(e);
  }
  void key(Key k, bool down) {
    InputEvent e;
    e.type = InputEventType::KEY;
    e.key = k;
    e.pressed = down;
    route(e);
  }
  void motion(glm::vec2 rel) {
    InputEvent e;
    e.type = InputEventType::MOUSE_MOTION;
    e.relative = rel;
    route(e);
  }
  // One loop iteration of `dt` s of real time, as the window's loop runs it.
  void frame(double dt) {
    Input::get().begin_frame();
    scene.iterate(dt);
  }
};
