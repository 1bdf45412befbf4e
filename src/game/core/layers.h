#pragma once
#include <cstdint>

/// Every collision, render and canvas layer of the game, named once. Other classes name their
/// layers and masks from this table.
class Layers {
 public:
  // ---------------------------------------------------------------- collision layers (bits)
  static constexpr uint32_t WORLD = 1;      ///< the arena's static structure
  static constexpr uint32_t PLAYER = 2;     ///< the player's capsule
  static constexpr uint32_t RAGDOLL = 4;    ///< body parts
  static constexpr uint32_t PROPS = 8;      ///< loose props, world guns, grenades, gibs
  static constexpr uint32_t HELD_GUN = 16;  ///< a gun held in a hand: it meets only the arena
  static constexpr uint32_t MARKER = 32;    ///< a map's markers while it is edited: only picked, never met

  // ---------------------------------------------------------------- render layers (bits)
  static constexpr uint32_t R_WORLD = 1;  ///< everything a camera shows by default; cut caps
  static constexpr uint32_t R_BODY = 2;   ///< bodies and what they wear: wound marks project there
  static constexpr uint32_t R_XRAY = 4;   ///< the x-ray overlays of the organs
  static constexpr uint32_t R_FILM = 16;  ///< the blood film's copies of the floor surfaces
  /// What a body hides from its own eye (its head, and its parts the eye is inside of).
  static constexpr uint32_t R_OWN_EYE_HIDDEN = 1u << 12;

  // ---------------------------------------------------------------- canvas layers (order)
  static constexpr int C_HUD = 1;            ///< the HUD over play
  static constexpr int C_MENU_COVER = 1;     ///< the main menu's cover over its backdrop
  static constexpr int C_MENU = 2;           ///< the main menu
  static constexpr int C_BATTLE = 10;        ///< the battle's own interface
  static constexpr int C_ARSENAL = 14;       ///< the arsenal, below the workbench
  static constexpr int C_SPAWNER = 15;       ///< the spawn panel, above the HUD
  static constexpr int C_WORKBENCH = 16;     ///< above the arsenal, below the pause menu's screens
  static constexpr int C_PAUSE = 17;         ///< the pause menu, above the spawner and the battle
  static constexpr int C_SCREEN = 20;        ///< the full-screen tool screens
  static constexpr int C_TOUCH_EDITOR = 30;  ///< the touch layout editor, over the pause menu and the screens
};
