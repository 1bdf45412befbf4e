#pragma once
#include "platform/input/key.h"

/// Turns SDL's key codes into the platform's keys (the window's event translation uses it).
class SdlKeyMap {
 public:
  /// The key at an SDL scancode's position (SDL's scancodes are the USB HID usage ids too).
  static Key from_scancode(int scancode);
  /// The US-layout key that prints what an SDL keycode stands for; UNKNOWN when none does.
  static Key from_keycode(int keycode);
  /// Whether an SDL keycode types a printable ASCII character.
  static bool is_printable(int keycode);
};
