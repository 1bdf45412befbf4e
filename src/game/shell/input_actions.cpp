/*
 * Fills the shared ActionMap from three fixed tables, so that other code can ask for actions by
 * name instead of by key. bind() serves the two play tables and bind_interface() the menu table;
 * both write to the map held by Input and keep no state of their own. Each binding is looked up
 * before it is added, so a repeated call does not double it.
 */
#include "game/shell/input_actions.h"

#include "platform/input/action_map.h"
#include "platform/input/input.h"

namespace {
constexpr int MOUSE_LEFT = 1;
constexpr int MOUSE_RIGHT = 3;
}  // namespace

// clang-format off
const std::array<InputActions::KeyAction, 29> InputActions::KEYS{{
    {"move_forward", Key::W},
    {"move_back",    Key::S},
    {"move_left",    Key::A},
    {"move_right",   Key::D},
    {"jump",         Key::SPACE},
    {"sprint",       Key::LSHIFT},
    {"sprint",       Key::RSHIFT},
    {"crouch",       Key::LCTRL},
    {"crouch",       Key::RCTRL},
    {"reload",       Key::R},
    {"grab",         Key::E},
    {"kick",         Key::F},
    {"arsenal",      Key::TAB},
    {"grenade",      Key::Q},
    {"c4",           Key::Z},
    {"xray",         Key::X},
    {"drop_test",    Key::B},
    {"spawn",        Key::N},
    {"slowmo",       Key::T},
    {"toggle_walk",  Key::G},
    {"toggle_hunt",  Key::K},
    {"clear_blood",  Key::C},
    {"restart",      Key::F5},
    {"toggle_hint",  Key::H},
    {"fullscreen",   Key::F11},
    {"ai_debug",     Key::F3},
    {"workbench",    Key::V},
    {"weapon_1",     Key::DIGIT_1},
    {"weapon_2",     Key::DIGIT_2},
}};

const std::array<InputActions::ButtonAction, 2> InputActions::BUTTONS{{
    {"fire", MOUSE_LEFT},
    {"aim",  MOUSE_RIGHT},
}};

// Space and Tab also stand in KEYS, as jump and arsenal. Bindings are kept per action, so one key
// can serve several.
const std::array<InputActions::InterfaceKey, 11> InputActions::INTERFACE{{
    {"ui_accept",     Key::RETURN,   0},
    {"ui_accept",     Key::KP_ENTER, 0},
    {"ui_accept",     Key::SPACE,    0},
    {"ui_cancel",     Key::ESCAPE,   0},
    {"ui_cancel",     Key::AC_BACK,  0},
    {"ui_up",         Key::UP,       0},
    {"ui_down",       Key::DOWN,     0},
    {"ui_left",       Key::LEFT,     0},
    {"ui_right",      Key::RIGHT,    0},
    {"ui_focus_next", Key::TAB,      0},
    {"ui_focus_prev", Key::TAB,      ActionMap::SHIFT},
}};
// clang-format on

void InputActions::bind(bool phone) {
  ActionMap& map = Input::get().actions();
  // An action with two keys has two rows: the first "sprint" row creates the action, the second
  // finds it and adds only the right Shift.
  for (const KeyAction& k : KEYS) {
    if (!map.has_action(k.action)) map.add_action(k.action);
    if (!map.has_key(k.action, k.key, 0)) map.bind_key(k.action, k.key);
  }
  for (const ButtonAction& b : BUTTONS) {
    if (!map.has_action(b.action)) map.add_action(b.action);
    // On a phone "fire" and "aim" still exist by name, just without a mouse button.
    if (!phone && !map.has_mouse_button(b.action, b.button)) map.bind_mouse_button(b.action, b.button);
  }
}

void InputActions::bind_interface() {
  ActionMap& map = Input::get().actions();
  for (const InterfaceKey& k : INTERFACE)
    if (!map.has_key(k.action, k.key, k.modifiers)) map.bind_key(k.action, k.key, k.modifiers);
}
