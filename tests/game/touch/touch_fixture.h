#pragma once
#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <string>
#include <vector>

#include "game/core/game.h"
#include "game/core/game_settings.h"
#include "game/core/sfx.h"
#include "game/lan/lan_mode.h"
#include "game/player/player.h"
#include "game/shell/input_actions.h"
#include "game/shell/main.h"
#include "game/touch/touch_controls.h"
#include "game/touch/touch_layout.h"
#include "platform/input/input.h"
#include "platform/input/input_event.h"
#include "platform/scene/scene.h"
#include "platform/ui/ui_root.h"
#include "support/temp_dir.h"

// Ticks before everything else of the scene and notes which of its actions are pressed in each
// physics update: what the player reads in that update.
class TickWatch : public Node {
 public:
  explicit TickWatch(std::vector<std::string> actions) : Node("TickWatch"), actions_(std::move(actions)) {
    set_ticking(true);
    set_process_mode(ProcessMode::ALWAYS);
  }
  /// Per update, per watched action: pressed.
  std::vector<std::vector<bool>> seen;
  /// Updates in which `action` was pressed.
  int held_for(const std::string& action) const {
    int n = 0;
    for (size_t i = 0; i < actions_.size(); ++i)
      if (actions_[i] == action)
        for (const auto& row : seen) n += row[i] ? 1 : 0;
    return n;
  }

 protected:
  void tick(double) override {
    std::vector<bool> row;
    for (const std::string& a : actions_) row.push_back(Input::get().actions().is_pressed(a));
    seen.push_back(std::move(row));
  }

 private:
  std::vector<std::string> actions_;
};

// A play session on a phone in a 1600 x 900 interface, with no ragdolls, the touch layout at its
// defaults (no file) and a fresh action map; fingers go through the session's whole input
// handling as the window's loop routes them.
struct TouchSession {
  TempDir data;
  Scene scene;
  UiRoot& ui = UiRoot::of(scene);
  Main* main = nullptr;
  TouchControls* touch = nullptr;
  Player* player = nullptr;
  std::array<glm::vec2, TouchControls::FINGERS> last{};

  explicit TouchSession(LanMode lan = LanMode::SOLO) {
    GameSettings::phone = true;
    GameSettings::mouse_sens = 1.0f;
    TouchLayout::unload();
    Main::lan_mode = lan;
    Input& in = Input::get();
    in.release_all();
    // Press stamps of an earlier test's scene would match this one's ticks.
    in.actions().clear();
    InputActions::bind_interface();
    Game::install(scene);
    Sfx::install(scene);
    ui.set_window_size({1600, 900});
    auto root = std::make_unique<Main>();
    root->initial_specimens = 0;
    main = scene.root()->add_child(std::move(root));
    touch = main->touch;
    player = main->player;
    frame();
  }
  ~TouchSession() {
    Main::lan_mode = LanMode::SOLO;
    Input::get().release_all();
    Input::get().feed_pulses(nullptr);
    GameSettings::phone = false;
    TouchLayout::unload();
  }

  // One physics update and one frame, with the interface laid out as a drawn frame lays it out.
  void frame(int n = 1) {
    for (int i = 0; i < n; ++i) {
      ui.update_layout();
      scene.step();
    }
    ui.update_layout();
  }
  TickWatch* watch(std::vector<std::string> actions) {
    TickWatch* w = scene.root()->add_child(std::make_unique<TickWatch>(std::move(actions)));
    scene.root()->move_child(w, 0);
    return w;
  }
  InputEvent finger(InputEventType type, int f, glm::vec2 at, bool down) {
    InputEvent e;
    e.type = type;
    e.finger = f;
    e.position = at;
    e.pressed = down;
    return e;
  }
  bool down(int f, glm::vec2 at) {
    InputEvent e = finger(InputEventType::TOUCH, f, at, true);
    if (f >= 0 && size_t(f) < last.size()) last[size_t(f)] = at;  // bad indices are the test's own cases
    Input::get().dispatch(e, &scene);
    return e.handled;
  }
  void up(int f) {
    InputEvent e = finger(InputEventType::TOUCH, f, last[size_t(f)], false);
    Input::get().dispatch(e, &scene);
  }
  void drag(int f, glm::vec2 to) {
    InputEvent e = finger(InputEventType::DRAG, f, to, true);
    e.relative = to - last[size_t(f)];
    last[size_t(f)] = to;
    Input::get().dispatch(e, &scene);
  }
  // A tap shorter than a physics update: down and up before the next one runs.
  void tap(glm::vec2 at, int f = 0) {
    down(f, at);
    up(f);
  }
  glm::vec2 at(const std::string& id) const { return touch->spot_of(id)->centre(); }
  static bool pressed(const std::string& action) { return Input::get().actions().is_pressed(action); }
  static float strength(const std::string& action) { return Input::get().actions().strength(action); }
  static std::vector<std::string> pulses() { return Input::get().pending_pulses(); }
  const TouchControls::Drawn* drawn(const std::string& id) {
    for (const TouchControls::Drawn& d : touch->drawn())
      if (d.button >= 0 && TouchControls::BUTTONS[size_t(d.button)].id == id) return &d;
    return nullptr;
  }
  const TouchControls::Drawn& stick() { return touch->drawn()[0]; }
};
