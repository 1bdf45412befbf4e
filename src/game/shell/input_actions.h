#pragma once
#include <array>

#include "platform/input/key.h"

/// The 29 play actions and their keys, bound at every session start, and the interface
/// actions of the menus, bound once at program start. Play code reads only these actions.
class InputActions {
 public:
  struct KeyAction {
    const char* action;
    Key key;  ///< physical key position
  };
  struct ButtonAction {
    const char* action;
    int button;  ///< mouse button (1 left, 3 right)
  };
  struct InterfaceKey {
    const char* action;
    Key key;
    unsigned modifiers;  ///< ActionMap modifier bits that must be held
  };

  /// Shift and Ctrl are either key of the pair.
  static const std::array<KeyAction, 29> KEYS;
  /// "fire" and "aim": created everywhere, bound to the mouse only off phones.
  static const std::array<ButtonAction, 2> BUTTONS;
  static const std::array<InterfaceKey, 11> INTERFACE;

  /// Creates every play action that is missing and adds its key (and, except on `phone`, the
  /// mouse buttons). A binding an action already has is not added again.
  static void bind(bool phone);
  /// The menus' actions: accept, cancel (also the phone's back button), arrows and focus moves.
  static void bind_interface();
};
