/*
 * Gives the interface tests an 800 by 600 window and a short way to feed it input. The static
 * builders only fill in an event; the sending helpers pass it to the root's handler at once, so
 * its effects can be checked on the next line. Positions come from laid-out rectangles, so a test
 * runs a layout pass before it aims at a control.
 */
#pragma once
#include <initializer_list>
#include <string>
#include <utility>

#include "platform/input/input_event.h"
#include "platform/scene/scene.h"
#include "platform/ui/ui_root.h"

// A scene with its interface and helpers that build input events the way the platform
// delivers them (actions already matched, positions in window pixels).
struct UiScene {
  Scene scene;
  // Bound to the scene above, which must stay declared first because members are initialised in
  // that order.
  UiRoot& ui = UiRoot::of(scene);

  UiScene() { ui.set_window_size({800, 600}); }

  template <class T, class... A>
  T* add(A&&... args) {
    return scene.root()->make_child<T>(std::forward<A>(args)...);
  }

  static InputEvent action(std::initializer_list<const char*> actions, bool pressed = true) {
    InputEvent e;
    e.type = InputEventType::KEY;
    e.pressed = pressed;
    for (const char* a : actions) e.actions.emplace_back(a);
    return e;
  }
  // A key press on a US layout: letters, digits and the space bar type text.
  static InputEvent key(Key k, bool ctrl = false, bool shift = false) {
    InputEvent e;
    e.type = InputEventType::KEY;
    e.pressed = true;
    e.key = k;
    e.symbol = k;
    // The range test depends on the order of the Key values: letters and digits must lie between A
    // and DIGIT_0.
    e.printable = (k >= Key::A && k <= Key::DIGIT_0) || k == Key::SPACE;
    e.ctrl = ctrl;
    e.shift = shift;
    return e;
  }
  static InputEvent text(std::string t) {
    InputEvent e;
    e.type = InputEventType::TEXT;
    e.text = std::move(t);
    return e;
  }
  static InputEvent motion(glm::vec2 at) {
    InputEvent e;
    e.type = InputEventType::MOUSE_MOTION;
    e.position = at;
    return e;
  }
  static InputEvent button(glm::vec2 at, bool pressed, int which = 1) {
    InputEvent e;
    e.type = InputEventType::MOUSE_BUTTON;
    e.position = at;
    e.pressed = pressed;
    e.button = which;
    return e;
  }
  static InputEvent wheel(glm::vec2 at, float steps) {
    InputEvent e;
    e.type = InputEventType::MOUSE_WHEEL;
    e.position = at;
    e.wheel = {0, steps};
    return e;
  }

  // The result tells whether the interface used the event.
  bool send(InputEvent e) { return ui.handle_event(e); }
  bool press(std::initializer_list<const char*> actions) { return send(action(actions)); }
  void move_to(glm::vec2 at) { send(motion(at)); }
  void click(glm::vec2 at) {
    // The motion comes first so that hover is up to date before the button goes down.
    send(motion(at));
    send(button(at, true));
    send(button(at, false));
  }
};
