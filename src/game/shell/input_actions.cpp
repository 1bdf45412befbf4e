#include "game/shell/input_actions.h"

#include <SDL_scancode.h>

#include "platform/input/action_map.h"
#include "platform/input/input.h"

namespace {
constexpr int MOUSE_LEFT = 1;
constexpr int MOUSE_RIGHT = 3;
}  // namespace

// clang-format off
const std::array<InputActions::KeyAction, 29> InputActions::KEYS{{
    {"move_forward", SDL_SCANCODE_W},
    {"move_back",    SDL_SCANCODE_S},
    {"move_left",    SDL_SCANCODE_A},
    {"move_right",   SDL_SCANCODE_D},
    {"jump",         SDL_SCANCODE_SPACE},
    {"sprint",       SDL_SCANCODE_LSHIFT},
    {"sprint",       SDL_SCANCODE_RSHIFT},
    {"crouch",       SDL_SCANCODE_LCTRL},
    {"crouch",       SDL_SCANCODE_RCTRL},
    {"reload",       SDL_SCANCODE_R},
    {"grab",         SDL_SCANCODE_E},
    {"kick",         SDL_SCANCODE_F},
    {"arsenal",      SDL_SCANCODE_TAB},
    {"grenade",      SDL_SCANCODE_Q},
    {"c4",           SDL_SCANCODE_Z},
    {"xray",         SDL_SCANCODE_X},
    {"drop_test",    SDL_SCANCODE_B},
    {"spawn",        SDL_SCANCODE_N},
    {"slowmo",       SDL_SCANCODE_T},
    {"toggle_walk",  SDL_SCANCODE_G},
    {"toggle_hunt",  SDL_SCANCODE_K},
    {"clear_blood",  SDL_SCANCODE_C},
    {"restart",      SDL_SCANCODE_F5},
    {"toggle_hint",  SDL_SCANCODE_H},
    {"fullscreen",   SDL_SCANCODE_F11},
    {"ai_debug",     SDL_SCANCODE_F3},
    {"workbench",    SDL_SCANCODE_V},
    {"weapon_1",     SDL_SCANCODE_1},
    {"weapon_2",     SDL_SCANCODE_2},
}};

const std::array<InputActions::ButtonAction, 2> InputActions::BUTTONS{{
    {"fire", MOUSE_LEFT},
    {"aim",  MOUSE_RIGHT},
}};

const std::array<InputActions::InterfaceKey, 11> InputActions::INTERFACE{{
    {"ui_accept",     SDL_SCANCODE_RETURN,   0},
    {"ui_accept",     SDL_SCANCODE_KP_ENTER, 0},
    {"ui_accept",     SDL_SCANCODE_SPACE,    0},
    {"ui_cancel",     SDL_SCANCODE_ESCAPE,   0},
    {"ui_cancel",     SDL_SCANCODE_AC_BACK,  0},
    {"ui_up",         SDL_SCANCODE_UP,       0},
    {"ui_down",       SDL_SCANCODE_DOWN,     0},
    {"ui_left",       SDL_SCANCODE_LEFT,     0},
    {"ui_right",      SDL_SCANCODE_RIGHT,    0},
    {"ui_focus_next", SDL_SCANCODE_TAB,      0},
    {"ui_focus_prev", SDL_SCANCODE_TAB,      ActionMap::SHIFT},
}};
// clang-format on

void InputActions::bind(bool phone) {
  ActionMap& map = Input::get().actions();
  for (const KeyAction& k : KEYS) {
    if (!map.has_action(k.action)) map.add_action(k.action);
    if (!map.has_key(k.action, k.scancode, 0)) map.bind_key(k.action, k.scancode);
  }
  for (const ButtonAction& b : BUTTONS) {
    if (!map.has_action(b.action)) map.add_action(b.action);
    if (!phone && !map.has_mouse_button(b.action, b.button)) map.bind_mouse_button(b.action, b.button);
  }
}

void InputActions::bind_interface() {
  ActionMap& map = Input::get().actions();
  for (const InterfaceKey& k : INTERFACE)
    if (!map.has_key(k.action, k.scancode, k.modifiers)) map.bind_key(k.action, k.scancode, k.modifiers);
}
