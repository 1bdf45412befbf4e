#pragma once
#include <functional>
#include <glm/glm.hpp>
#include <string>

#include "game/core/layers.h"
#include "platform/ui/canvas_layer.h"

class ArmsBench;
class Button;
class Control;
class InputEvent;
class Label;
class Main;
class SettingsMenu;
class VBoxContainer;

/// The overlay that the cancel action opens during play: it stops the game (not in LAN play,
/// where the match goes on) and offers the way back, the settings, the restart, the choice of
/// embodiment, the arm poses, the release of a taken-over battle fighter, the LAN respawn, the
/// way back to the map editor or the main menu, and the end of the program. It is also the one
/// place that decides what the cancel action closes first while playing: the innermost open
/// screen, then the settings, then the menu itself.
class PauseMenu : public CanvasLayer {
 public:
  /// Above the HUD, below the tool screens and editors.
  static constexpr int LAYER = Layers::C_PAUSE;
  static constexpr glm::vec4 TINT{0, 0, 0, 0.72f};
  /// The column's distance from the left edge.
  static constexpr float COLUMN_LEFT = 96;
  /// A respawn wait above this (s) means the wait is not known: the button shows no number.
  static constexpr float RESPAWN_UNKNOWN_S = 900;
  static constexpr const char* CANCEL_ACTION = "ui_cancel";

  static constexpr const char* TITLE = "PAUSED";
  static constexpr const char* LAN_TITLE = "MENU";
  static constexpr const char* SUBTITLE = "T E S T   O N   H O L D";
  static constexpr const char* LAN_SUBTITLE = "T H E   M A T C H   G O E S   O N";
  static constexpr const char* BATTLE_SUBTITLE = "B A T T L E   O N   H O L D";
  static constexpr const char* RESUME = "RESUME";
  static constexpr const char* SETTINGS = "SETTINGS";
  static constexpr const char* TOUCH_LAYOUT = "TOUCH LAYOUT";
  static constexpr const char* RESPAWN = "RESPAWN";
  /// With the seconds left, rounded up.
  static constexpr const char* RESPAWN_WAIT = "RESPAWN  ·  %d s";
  /// With the embodiment the player is in.
  static constexpr const char* PLAY_AS = "PLAY AS: %s";
  static constexpr const char* ARM_POSES = "ARM POSES";
  static constexpr const char* LET_HIM_GO = "LET HIM GO";
  static constexpr const char* RESTART = "RESTART";
  static constexpr const char* BACK_TO_EDITOR = "BACK TO EDITOR";
  static constexpr const char* MAIN_MENU = "MAIN MENU";
  static constexpr const char* LEAVE_MATCH = "LEAVE THE MATCH";
  static constexpr const char* QUIT = "QUIT";

  /// Ends the program; set by the application. Unset, "QUIT" ends the process at once.
  static inline std::function<void()> quit_program;

  explicit PauseMenu(Main* main);
  ~PauseMenu() override;

  /// Opens the menu: pauses (not in LAN play), blocks the player's inputs, hides the HUD and
  /// frees the pointer (in a battle the battle does both), focuses "RESUME" quietly.
  void pause();
  /// `_unpause`, then the pointer is captured again (outside a battle).
  void resume();
  /// Closes the settings, unpauses, hides the menu, unblocks the player, shows the HUD.
  void _unpause();
  /// Leaves for the main menu (leaving the LAN match first).
  void to_main_menu();
  /// Leaves a test run for the map editor.
  void to_editor();
  /// Hides the menu and opens the arm-pose bench on the gun in hand; the menu comes back when
  /// the bench closes.
  void open_arm_poses();
  /// What one press of the cancel action does now (the innermost open screen closes first).
  void cancel();

  /// The menu is shown (paused), its column or a panel of it on screen.
  bool is_shown() const { return is_visible(); }
  /// The session's arm-pose bench, null until first opened.
  ArmsBench* arms_bench = nullptr;

  // The parts, for the session and its tests.
  SettingsMenu* settings() const { return _settings; }
  VBoxContainer* column() const { return _column; }
  Label* title_label() const { return _title; }
  Label* subtitle_label() const { return _subtitle; }
  /// A button of the column by its text ("PLAY AS" and "RESPAWN" by that word alone), or null.
  Button* button(const std::string& text) const;

  void input(InputEvent& event) override;

 protected:
  void on_enter_tree() override;
  void frame_update(double dt) override;

 private:
  void _build();
  Button* _add_button(const std::string& text, std::function<void()> on_press);
  void _open_settings();
  void _open_touch_layout();
  void _switch_play_as();
  void _relabel_play_as();
  void _update_respawn();
  void _respawn();
  void _let_him_go();
  void _restart();
  void _quit();
  /// Leaves the session for another view: unpaused, time scale 1, every blood mark gone.
  void _leave_for(const std::string& view);

  Main* _main;
  bool _built = false;
  bool _lan = false;
  bool _battle = false;
  /// The touch layout editor is open over the hidden column.
  bool _touch_editing = false;
  Control* _backdrop = nullptr;
  VBoxContainer* _column = nullptr;
  Label* _title = nullptr;
  Label* _subtitle = nullptr;
  SettingsMenu* _settings = nullptr;
  Button* _resume = nullptr;
  Button* _settings_button = nullptr;
  Button* _touch_button = nullptr;
  Button* _respawn_button = nullptr;
  Button* _play_as = nullptr;
  Button* _arm_poses = nullptr;
  Button* _let_go = nullptr;
  Button* _restart_button = nullptr;
  Button* _editor_button = nullptr;
  Button* _menu_button = nullptr;
  Button* _quit_button = nullptr;
};
