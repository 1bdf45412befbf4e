#pragma once
#include <functional>
#include <glm/glm.hpp>
#include <string>

#include "game/core/layers.h"
#include "game/lan/lan_mode.h"
#include "platform/scene/handle.h"
#include "platform/scene/node.h"
#include "platform/scene/signal.h"

class ActiveRagdoll;
class ArmsBench;
class AudioPlayer;
class BattleSetup;
class Button;
class Camera3D;
class CanvasLayer;
class ColorRect;
class Control;
class HalloweenSetup;
class InputEvent;
class Label;
class LanMenu;
class Main;
class SandboxSetup;
class SettingsMenu;
class Tween;
class VBoxContainer;
class Workbench;

/// The main menu, the root of the view "scenes/menu": the first view of the program and the
/// one every session returns to. It loads what the whole run needs, plays the menu music, runs
/// a passive play session behind its columns as a backdrop, and leads to every other screen:
/// the play modes through their setup panels, the LAN page, the creative tools, the settings,
/// the menu theme, the privacy policy and the end of the program. Before a play session starts
/// it writes the mode into the class-level mode fields of `Main` and replaces itself by the
/// session view.
///
/// The backdrop is a `Main` made passive, its player and HUD hidden, where one ragdoll shot
/// through both thighs crawls along a lane of the arena, followed at its side by the menu's
/// own camera; a black cover hides every new crawler until it is revealed, and every restart
/// (crawl done, stalled, too long, or the crawler dead or fainted) happens behind that cover.
class Menu : public Node {
 public:
  /// The privacy policy that ships with the game, beside the executable; opened unless the
  /// build names a web address instead (`privacy_url`).
  static constexpr const char* PRIVACY_PAGE = "assets/privacy_policy.html";

  // Music.
  static constexpr const char* MUSIC = "assets/music/beneath_a_heavy_sky";
  static constexpr float MUSIC_DB = -6.0f;       ///< playing level
  static constexpr float MUSIC_LOW_DB = -40.0f;  ///< where fades start and end
  static constexpr double MUSIC_IN = 3.0;        ///< s, fade-in on a fresh start
  static constexpr double MUSIC_OUT = 0.6;       ///< s, fade-out before a view change

  // The backdrop. Positions in metres in the arena's frame, +Y up.
  static constexpr glm::vec3 LANE_START{9, 0.02f, 16};
  static constexpr glm::vec3 LANE_END{-12, 0, 16};
  static constexpr glm::vec3 NIGHT_LANE_START{0.5f, 0.02f, 16};
  static constexpr glm::vec3 NIGHT_LANE_END{0.5f, 0, -7};
  /// Where the session's player waits out of the way.
  static constexpr glm::vec3 PLAYER_PARK{12, 0.1f, -20};
  /// s, every fade of the cover.
  static constexpr double FADE = 0.8;
  /// Camera offset in the lane frame (-Z along the lane, +X its right, +Y up): to the lane's
  /// left, a little up and ahead.
  static constexpr glm::vec3 CAM_OFFSET{-4.3f, 0.95f, -0.4f};
  static constexpr glm::vec3 NIGHT_CAM_OFFSET{-3.8f, 0.95f, -0.4f};
  /// Look point in the lane frame, relative to the followed point.
  static constexpr glm::vec3 CAM_LOOK{0, 0.2f, -1};
  static constexpr float CAM_FOV_DEG = 38.0f;
  /// The camera closes this share of its distance per second, as 1 - e^(-rate dt) per frame.
  static constexpr float CAM_FOLLOW_RATE = 2.0f;
  /// Far depth-of-field blur of the menu camera: begins at 7 m, 6 m transition, amount 0.06.
  static constexpr float DOF_FAR_BEGIN = 7.0f;
  static constexpr float DOF_FAR_TRANSITION = 6.0f;
  static constexpr float DOF_AMOUNT = 0.06f;
  /// s of physics time after the crawler is placed when its thighs are shot.
  static constexpr double SHOT_AT = 0.3;
  /// Health the crawler is given just before its shots, so that they cannot kill it.
  static constexpr float CRAWLER_HEALTH = 1000.0f;
  /// m to the crawler's left of each thigh's centre where a round goes in.
  static constexpr float SHOT_SIDE = 0.08f;
  /// The shots, in order.
  static constexpr const char* SHOT_PARTS[] = {"r_thigh", "l_thigh", "r_thigh", "l_thigh"};
  /// Share of the full blood volume the crawler never falls below, so it never bleeds out.
  static constexpr float BLOOD_FLOOR = 0.75f;
  /// s of crawling that reveal the crawler, and the s after placing that reveal it anyway.
  static constexpr float REVEAL_CRAWL = 0.6f;
  static constexpr double REVEAL_LATEST = 8.0;
  /// Every STALL_T s the chest must have moved STALL_MIN m horizontally, or the crawl restarts.
  static constexpr float STALL_T = 8.0f;
  static constexpr float STALL_MIN = 0.4f;
  /// The crawl restarts this far (m) before the lane's end.
  static constexpr float LANE_END_MARGIN = 1.5f;
  /// s after placing at which a crawl restarts however it goes.
  static constexpr double CRAWL_MAX = 120.0;

  /// What happened on the backdrop (for tools and tests).
  enum class BackdropEvent { PLACED, SHOT, REVEAL, RESTART };
  /// Why a reveal or a restart came.
  enum class BackdropWhy { NONE, CRAWLING, LATE, LANE_END, DEAD, FAINTED, STALLED, TIMEOUT };
  static const char* event_name(BackdropEvent e);
  /// "" for NONE; else "crawling", "8 s", "lane end", "dead", "fainted", "stalled", "120 s".
  static const char* why_name(BackdropWhy w);

  // Layout.
  /// Columns and panels stand this far from the left edge, centred vertically.
  static constexpr float COLUMN_LEFT = 90;
  /// The grey line under each mode and tool button.
  static constexpr float LINE_SIZE = 14;
  static constexpr glm::vec4 LINE_COLOR{1, 1, 1, 0.45f};
  static constexpr float PRIVACY_SIZE = 14;
  static constexpr glm::vec2 PRIVACY_BUTTON{380, 44};
  /// The menu's near-black.
  static constexpr glm::vec3 DARK{0.03f, 0.03f, 0.035f};
  /// The band's opacity across its width: offset, alpha.
  static constexpr glm::vec2 BAND_STOPS[] = {
      {0.0f, 0.88f}, {0.35f, 0.78f}, {0.65f, 0.32f}, {0.85f, 0.08f}, {1.0f, 0.0f}};
  static constexpr float BAND_WIDTH = 900;
  /// While a setup panel, the LAN page or the settings are open.
  static constexpr float BAND_WIDE = 1300;
  static constexpr double BAND_TIME = 0.25;  ///< s
  static constexpr float FOOT_SIZE = 11;
  static constexpr glm::vec4 FOOT_COLOR{1, 1, 1, 0.4f};
  /// px of the foot line from the bottom edge.
  static constexpr float FOOT_BOTTOM = 28;
  static constexpr float PLATE_ALPHA = 0.78f;
  static constexpr float PLATE_WIDTH = 200;
  static constexpr float PLATE_RIGHT = 48;
  static constexpr float PLATE_TOP = 36;
  /// px of plate below the theme's name.
  static constexpr float PLATE_PADDING = 8;
  static constexpr float THEME_BUTTON_SIZE = 22;
  static constexpr glm::vec2 THEME_BUTTON{200, 46};
  /// The notice of settings files found damaged, one line each, over the top of the columns.
  static constexpr float NOTICE_SIZE = 15;
  static constexpr float NOTICE_TOP = 36;  ///< px from the top edge
  static constexpr float THEME_NAME_SIZE = 13;
  static constexpr glm::vec4 THEME_NAME_DAY{1, 1, 1, 0.5f};
  /// Interface layers: the cover right over the 3D picture, the menu over it; the benches
  /// and tool screens have layers of their own above.
  static constexpr int COVER_LAYER = Layers::C_MENU_COVER;
  static constexpr int INTERFACE_LAYER = Layers::C_MENU;
  static constexpr const char* CANCEL_ACTION = "ui_cancel";

  // Texts.
  static constexpr const char* TITLE = "ZEMRO SANDBOX";
  static constexpr const char* SUBTITLE = "A C T I V E   R A G D O L L";
  static constexpr const char* START_TEST = "START TEST";
  static constexpr const char* LAN = "LAN";
  static constexpr const char* CREATIVE_SPACE = "CREATIVE SPACE";
  static constexpr const char* SETTINGS = "SETTINGS";
  static constexpr const char* QUIT = "QUIT";
  static constexpr const char* PRIVACY_POLICY = "PRIVACY POLICY";
  static constexpr const char* MODES_SUBTITLE = "C H O O S E   A   M O D E";
  static constexpr const char* SANDBOX = "SANDBOX";
  static constexpr const char* SANDBOX_LINE = "      you, the guns and the Zemros";
  static constexpr const char* BATTLE = "ZEMRO VS ZEMRO";
  static constexpr const char* BATTLE_LINE = "      two teams fight for the point; you watch or join one";
  static constexpr const char* HALLOWEEN = "HALLOWEEN";
  static constexpr const char* HALLOWEEN_LINE = "      the cemetery at night: pumpkin heads with katanas";
  static constexpr const char* BACK = "BACK";
  static constexpr const char* CREATIVE_SUBTITLE = "M A K E   Y O U R   O W N";
  static constexpr const char* WORKBENCH = "WORKBENCH";
  static constexpr const char* WORKBENCH_LINE = "      your guns, built part by part";
  static constexpr const char* MAP_EDITOR = "MAP EDITOR";
  static constexpr const char* MAP_EDITOR_LINE = "      maps for the sandbox, Zemro vs Zemro and LAN";
  static constexpr const char* ARM_POSES = "ARM POSES";
  static constexpr const char* ARM_POSES_LINE = "      how the arms hold the guns (PLAY AS: ARMS)";
  static constexpr const char* FOOT_NIGHT = "SOMETHING CRAWLS AMONG THE GRAVES";
  static constexpr const char* FOOT_DAY = "SPECIMEN UNDER OBSERVATION";
  static constexpr const char* THEME = "THEME";
  /// A damaged settings file, kept aside or left in place: the file's and the copy's names.
  static constexpr const char* FILE_KEPT = "%s WAS DAMAGED: KEPT AS %s";
  static constexpr const char* FILE_LEFT = "%s IS DAMAGED: LEFT AS IT IS";

  // Class-level: survives a reload of the menu view.
  /// Music position (s) to resume at after a theme switch, or -1 for none.
  static inline double _music_at = -1;
  /// The map editor was entered from the creative column: the next menu opens that column.
  static inline bool creative_on_return = false;
  /// Ends the program; set by the application. Unset, "QUIT" ends the process at once.
  static inline std::function<void()> quit_program;
  /// Opens a page shipped with the game in the system browser ("" on success); tests replace it.
  static std::function<std::string(const std::string&)> open_local_page;
  /// Opens a web address in the system browser ("" on success); tests replace it.
  static std::function<std::string(const std::string&)> open_web_page;
  /// The build's web address of the privacy policy; empty means the page shipped with the game.
  static const char* privacy_url();

  Menu();
  ~Menu() override;

  /// The backdrop's session root.
  Main* main = nullptr;
  /// The menu's own camera over the backdrop.
  Camera3D* cam = nullptr;
  /// The current crawler (gone once freed by anything).
  Handle<ActiveRagdoll> zemro;
  /// Raised when a crawler is placed, shot, revealed, or a restart begins.
  Signal<BackdropEvent, BackdropWhy> backdrop_event;

  /// Starts a play session: writes the mode fields, stops the backdrop, fades the music out
  /// and then changes to the session view. Ignored once a start, a theme switch or the map
  /// editor has begun.
  void _on_start(bool battle, LanMode lan, bool spooky);
  /// "THEME": the next menu theme, saved; the backdrop fades to black and the menu reloads with
  /// the music going on.
  void _next_theme();
  /// "MAP EDITOR": leaves for the map editor after the music fade.
  void _open_map_editor();
  /// What one press of the cancel action does now; true when something acted.
  bool cancel();

  /// A start, a theme switch or the map editor has begun; never cleared.
  bool starting() const { return _starting; }
  bool night() const { return _night; }
  /// The backdrop is revealed (its cover lifted or lifting).
  bool revealed() const { return _shown; }
  /// The backdrop's per-tick rules run.
  bool rules_running() const { return _rules; }

  // The parts, for tests and those who drive the menu.
  /// A button of the menu's interface (columns, panels, theme plate) by its text, the first
  /// in tree order; or null.
  Button* button(const std::string& text) const;
  VBoxContainer* main_column() const { return _main_column; }
  VBoxContainer* modes_column() const { return _modes_column; }
  VBoxContainer* creative_column() const { return _creative_column; }
  Label* title_label() const { return _title; }
  Label* subtitle_label() const { return _subtitle; }
  Label* foot_line() const { return _foot; }
  Label* theme_name() const { return _theme_name; }
  /// The damaged-file notice: one line per file reported since the last menu; null when none was.
  Label* notice() const { return _notice; }
  /// The notice's line for one damaged file ("SETTINGS.CFG WAS DAMAGED: KEPT AS SETTINGS.CFG.BAD").
  static std::string notice_line(const std::string& path, const std::string& kept_as);
  Control* band() const { return _band; }
  ColorRect* cover() const { return _cover; }
  AudioPlayer* music() const { return _music; }
  SettingsMenu* settings_menu() const { return _settings; }
  SandboxSetup* sandbox_setup() const { return _sandbox; }
  BattleSetup* battle_setup() const { return _battle; }
  HalloweenSetup* halloween_setup() const { return _halloween; }
  LanMenu* lan_menu() const { return _lan; }
  Workbench* workbench() const { return _workbench; }
  ArmsBench* arms_bench() const { return _arms; }

  void unhandled_input(InputEvent& event) override;

 protected:
  void on_enter_tree() override;
  void on_exit_tree() override;
  void tick(double dt) override;
  void frame_update(double dt) override;

 private:
  // Start-up and leaving (menu.cpp).
  void _start_music();
  /// The music's rise from its low level, timed from the first frame the menu is shown: the
  /// frame that built the menu can be long, and must not count as fade time.
  void _fade_music_in();
  void _quit();
  void _open_privacy_policy();
  /// Time scale 1, every blood mark gone (living wounds too), then the view at `path`.
  void _leave_for(const std::string& path);
  /// The music falls to its low level over MUSIC_OUT, then `then` runs.
  void _fade_music_out(std::function<void()> then);
  void _start_sandbox();
  void _start_battle();

  // The interface (menu_build.cpp).
  void _build_interface();
  VBoxContainer* _column(const std::string& name, const std::string& title, const std::string& subtitle,
                         bool night_title);
  Button* _add_button(VBoxContainer* column, const std::string& text, std::function<void()> on_press);
  void _add_line(VBoxContainer* column, const std::string& text);
  void _build_band();
  void _build_theme_plate();
  /// The notice of the files reported damaged since the last menu, when there are any.
  void _build_notice();
  void _build_panels();
  void _place_left(Control* control);

  // Moving between the columns and panels (menu_build.cpp).
  void _show_main(Button* focus);
  void _show_modes(Button* focus);
  void _show_creative(Button* focus);
  void _open_setup(SandboxSetup* sandbox, BattleSetup* battle, HalloweenSetup* night);
  void _open_lan();
  void _open_settings();
  void _open_workbench();
  void _open_arm_poses();
  void _widen_band(bool wide);

  // The backdrop (menu_backdrop.cpp).
  void _build_backdrop();
  /// Frees the old crawler and places a new one at the lane's start (behind the cover).
  void _next_zemro();
  /// The four rounds through the thighs.
  void _shoot_thighs(ActiveRagdoll* z);
  /// Whether the crawl is over, and why (NONE while it goes on).
  BackdropWhy _end_check(ActiveRagdoll* z, double dt);
  void _restart_scene(BackdropWhy why);
  void _reveal(ActiveRagdoll* z, BackdropWhy why);
  /// Moves the cover's opacity to `alpha` over FADE, then runs `then`.
  void _fade_to(float alpha, std::function<void()> then = nullptr);
  void _update_camera(double dt);

  bool _built = false;
  bool _starting = false;
  bool _night = false;
  bool _rules = false;

  // Backdrop state.
  glm::vec3 _lane_start{0};
  glm::vec3 _lane_end{0};
  glm::mat3 _lane{1};
  glm::vec3 _cam_offset{0};
  /// s of physics time since the crawler was placed.
  double _t = 0;
  bool _shown = false;
  bool _cam_set = false;
  bool _fading = false;
  /// Chest position at the last stall check, and s since it.
  glm::vec3 _crawl_from{0};
  float _stall_t = 0;
  /// A crawler has been placed: once it is gone without the rules freeing it, the backdrop stands still.
  bool _placed = false;
  Handle<Tween> _fade_tween;
  Handle<Tween> _music_tween;
  /// The music's rise waits for the first shown frame (WAITING), then for the end of that
  /// frame's updates (QUEUED) before it starts.
  enum class FadeIn { NONE, WAITING, QUEUED };
  FadeIn _fade_in = FadeIn::NONE;
  Handle<Tween> _band_tween;

  // The interface.
  CanvasLayer* _cover_layer = nullptr;
  ColorRect* _cover = nullptr;
  CanvasLayer* _ui = nullptr;
  Control* _band = nullptr;
  AudioPlayer* _music = nullptr;
  VBoxContainer* _main_column = nullptr;
  VBoxContainer* _modes_column = nullptr;
  VBoxContainer* _creative_column = nullptr;
  Label* _title = nullptr;
  Label* _subtitle = nullptr;
  Label* _foot = nullptr;
  Label* _theme_name = nullptr;
  Label* _notice = nullptr;
  Button* _start_test = nullptr;
  Button* _lan_button = nullptr;
  Button* _creative_button = nullptr;
  Button* _settings_button = nullptr;
  Button* _theme_button = nullptr;
  Button* _sandbox_button = nullptr;
  Button* _battle_button = nullptr;
  Button* _halloween_button = nullptr;
  Button* _workbench_button = nullptr;
  Button* _map_editor_button = nullptr;
  Button* _arm_poses_button = nullptr;
  SettingsMenu* _settings = nullptr;
  SandboxSetup* _sandbox = nullptr;
  BattleSetup* _battle = nullptr;
  HalloweenSetup* _halloween = nullptr;
  LanMenu* _lan = nullptr;
  Workbench* _workbench = nullptr;
  ArmsBench* _arms = nullptr;
};
