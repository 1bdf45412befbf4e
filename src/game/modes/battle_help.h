/*
 * Holds the battle's key and touch hints as constant texts and joins the desktop setup hint from
 * its parts. Battle picks among them by platform, by phase and by whether a fighter is being
 * played, then hands the choice to its help label. Nothing here keeps state, so a wording can
 * change without touching the code that picks it.
 */
#pragma once
#include <string>

/// The battle's help line texts, each desktop text of two lines.
struct BattleHelp {
  static constexpr const char* SETUP_FIRST =
      "LMB  place a Zemro      RMB click  remove      RMB drag  look round      Z  undo";
  // The leading spaces carry on the line of SETUP_FIRST, since setup() joins the two with nothing
  // between them.
  static constexpr const char* SETUP_POINT = "      P  move the point";
  static constexpr const char* SETUP_SECOND =
      "WASD  fly      Q / E  down / up      SHIFT  faster      TAB  switch team      H  hide help";
  static constexpr const char* FIGHT =
      "LMB on a Zemro  follow him      TAB / SHIFT+TAB  next / previous      F  free camera      C  take him over\n"
      "RMB drag  look round      WHEEL  closer / further      WASD Q E  fly      X  x-ray      T  slow-mo      F3  AI"
      "      ESC  pause";
  static constexpr const char* OVER =
      "ENTER  end the battle      TAB  follow a Zemro      C  take him over      F  free camera      RMB drag  look "
      "round      X  x-ray      T  slow-mo      ESC  pause";
  static constexpr const char* RESULTS =
      "TAB  follow a Zemro      F  free camera      RMB drag  look round      X  x-ray      T  slow-mo      ESC  pause";
  static constexpr const char* PLAY =
      "WASD  move      SHIFT  sprint      CTRL  crouch      SPACE  jump      LMB  fire      RMB  aim      R  reload\n"
      "E  left hand      C  let him go      X  x-ray      T  slow-mo      H  hide help      ESC  pause";
  static constexpr const char* SETUP_PHONE =
      "TAP THE FLOOR  place a Zemro      TAP A ZEMRO  remove      LEFT THUMB  fly      SWIPE  look round";
  static constexpr const char* FIGHT_PHONE =
      "TAP A ZEMRO  follow him      SWIPE  look round      PINCH  closer / further      LEFT THUMB  fly";

  /// The setup help: without its P part in a deathmatch.
  static std::string setup(bool deathmatch, bool phone) {
    if (phone) return SETUP_PHONE;
    // The first part becomes a std::string because two plain character pointers cannot be added.
    // In a deathmatch the first line simply ends after the undo key.
    return std::string(SETUP_FIRST) + (deathmatch ? "" : SETUP_POINT) + "\n" + SETUP_SECOND;
  }
};
