#pragma once
#include <cstdint>

/// A key by its position on the keyboard, named for what a US layout prints on it. The values are
/// the USB HID keyboard usage ids; a key without a name here still has its id.
// clang-format off
enum class Key : uint16_t {
  UNKNOWN = 0,
  A = 4, B, C, D, E, F, G, H, I, J, K, L, M, N, O, P, Q, R, S, T, U, V, W, X, Y, Z,
  DIGIT_1 = 30, DIGIT_2, DIGIT_3, DIGIT_4, DIGIT_5, DIGIT_6, DIGIT_7, DIGIT_8, DIGIT_9, DIGIT_0,
  RETURN = 40, ESCAPE, BACKSPACE, TAB, SPACE,
  MINUS = 45, EQUALS, LEFT_BRACKET, RIGHT_BRACKET, BACKSLASH,
  SEMICOLON = 51, APOSTROPHE, GRAVE, COMMA, PERIOD, SLASH, CAPS_LOCK,
  F1 = 58, F2, F3, F4, F5, F6, F7, F8, F9, F10, F11, F12,
  PRINT_SCREEN = 70, SCROLL_LOCK, PAUSE, INSERT, HOME, PAGE_UP, DELETE, END, PAGE_DOWN,
  RIGHT = 79, LEFT, DOWN, UP,
  KP_ENTER = 88,
  LCTRL = 224, LSHIFT, LALT, LGUI, RCTRL, RSHIFT, RALT, RGUI,
  AC_BACK = 270,  ///< the back button of phones (outside the keyboard page)
};
// clang-format on
