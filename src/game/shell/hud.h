#pragma once
#include <array>
#include <glm/glm.hpp>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "game/core/layers.h"
#include "platform/scene/handle.h"
#include "platform/ui/canvas_layer.h"

class ActiveRagdoll;
class BodyChart;
class ColorRect;
class Control;
class HudCrosshair;
class HudScope;
class Label;
class Main;
class Node;
class PanelContainer;
class Player;
class VBoxContainer;

/// The overlay of a play session: title and frame rate, x-ray legend, key help, the count of
/// living specimens, notices, the event log, the time scale, the telemetry of the ragdoll in
/// view, the weapon panel, health with the pain tint and the death text, the crosshair with
/// the hit marker, the scope and the body chart. It never takes the pointer. It advances with
/// the game and stops while paused, but every timer of it counts real time, so slow motion
/// does not stretch a notice or a log line.
class Hud : public CanvasLayer {
 public:
  /// The most living ragdolls a session holds.
  static constexpr int MAX_SPECIMENS = 40;
  /// The most event-log lines on screen.
  static constexpr int LOG_LINES = 6;
  /// The pause menu draws above this layer.
  static constexpr int LAYER = Layers::C_HUD;

  // Timers, in real seconds.
  static constexpr double NOTICE_S = 2.5;
  static constexpr double LOG_S = 6.0;
  /// A log line fades over its last this many seconds.
  static constexpr double LOG_FADE_S = 1.5;
  static constexpr double HIT_S = 0.25;
  /// The telemetry panel stays this long without a new look or hit.
  static constexpr double FOCUS_S = 6.0;
  /// A hit within this long of now makes its ragdoll the focus.
  static constexpr double FOCUS_HIT_S = 0.1;
  static constexpr float PAIN_MAX = 0.6f;
  static constexpr float PAIN_BASE = 0.15f;
  /// Damage that adds one full unit of pain.
  static constexpr float PAIN_PER = 120.0f;
  /// Pain falls this much per real second.
  static constexpr float PAIN_FALL = 0.8f;
  static constexpr float DEAD_TINT = 0.45f;
  /// Tint opacity at zero health from the wound alone.
  static constexpr float HURT_TINT = 0.18f;
  /// Telemetry ray length (m) and what it sees: the arena, ragdoll parts and props.
  static constexpr float FOCUS_RAY = 80.0f;
  static constexpr uint32_t FOCUS_MASK = Layers::WORLD | Layers::RAGDOLL | Layers::PROPS;
  static constexpr int TELEMETRY_WOUNDS = 5;
  /// Weapon-panel status while scoped names this hold-breath key.
  static constexpr const char* BREATH_KEY = "SHIFT";
  static constexpr const char* BREATH_KEY_PHONE = "RUN";

  // Texts.
  static constexpr const char* TITLE = "ZEMRO SANDBOX";
  static constexpr const char* SUBTITLE = "ACTIVE RAGDOLL";
  static constexpr const char* NIGHT_SUBTITLE = "HALLOWEEN  ·  THE CEMETERY";
  static constexpr const char* DEATH_TEXT = "YOU WERE KILLED";
  static constexpr const char* XRAY_ON = "X-ray on: organs and vessels shown";
  static constexpr const char* XRAY_OFF = "X-ray off";
  static constexpr std::array<const char*, 4> XRAY_LEGEND{
      "GREEN LINE   = THE LATEST ROUND", "WHITE LINES  = EARLIER ROUNDS", "PULSING      = AN OPEN ARTERY",
      "YELLOW→CRIMSON BONE = BROKEN"};
  static constexpr std::array<const char*, 5> HELP_SANDBOX{
      "WASD move · Shift sprint · Ctrl crouch · Space jump", "LMB fire · RMB aim · R reload · Tab arsenal",
      "E left hand (held) · F kick · Q grenade · Z C4 · V workbench",
      "X x-ray · N make a Zemro (Shift+N random) · B drop test · G Zemros follow · K Zemros hunt you · F3 AI "
      "debug",
      "T slow-mo · C clear · F5 restart · F11 fullscreen · H hide help · Esc pause"};
  static constexpr std::array<const char*, 4> HELP_LAN{
      "WASD move · Shift sprint · Ctrl crouch · Space jump",
      "LMB fire · RMB aim · R reload · E left hand (held) · F kick",
      "1 gun · 2 katana (LMB cut across · RMB cut down)",
      "Q grenade · Z C4 (one of each a life) · X x-ray · F11 fullscreen · H hide help · Esc menu"};
  static constexpr std::array<const char*, 6> HELP_NIGHT{
      "WASD move · Shift sprint · Ctrl crouch · Space jump",
      "LMB fire · RMB aim · R reload · Tab arsenal",
      "1 gun · 2 katana (LMB cut across · RMB cut down)",
      "E left hand (held) · F kick · Q grenade · Z C4 · V workbench",
      "X x-ray · N make a Zemro · T slow-mo · C clear · F5 restart",
      "F11 fullscreen · H hide help · Esc pause"};
  /// The key-help wording of the grab key in the ragdoll body and in "ARMS".
  static constexpr const char* HELP_BODY_GRAB = "E left hand (held)";
  static constexpr const char* HELP_ARMS_GRAB = "E grab (LMB throw)";

  // Looks.
  static constexpr glm::vec4 OUTLINE{0, 0, 0, 0.8f};
  static constexpr float OUTLINE_PX = 3;
  static constexpr glm::vec4 PANEL_FILL{0.02f, 0.02f, 0.03f, 0.55f};
  static constexpr glm::vec4 PANEL_BORDER{1, 1, 1, 0.14f};
  static constexpr glm::vec4 SCORE_COLOR{1.0f, 0.62f, 0.25f, 1};
  static constexpr glm::vec4 DEATH_COLOR{1, 0.3f, 0.25f, 1};
  static constexpr glm::vec4 TINT_COLOR{0.7f, 0, 0, 1};
  static constexpr glm::vec3 HEALTH_FULL{0.9f, 0.95f, 0.9f};
  static constexpr glm::vec3 HEALTH_EMPTY{1.0f, 0.2f, 0.15f};
  /// The bar turns red as health falls below 1 / this share.
  static constexpr float HEALTH_REDDEN = 1.6f;
  static constexpr glm::vec2 HEALTH_BAR{220, 6};
  static constexpr float CENTRE_WIDTH = 440;
  static constexpr float TELEMETRY_MIN_WIDTH = 380;
  static constexpr float MARGIN_TOP = 12;
  static constexpr float MARGIN_BOTTOM = 14;
  static constexpr float MARGIN_SIDE = 14;
  static constexpr float SCORE_INSET = 52;
  static constexpr float CHART_GAP = 6;
  /// The least room kept between the title block and the centre block (px).
  static constexpr float BLOCK_GAP = 12;
  /// Between two lines of the centre block (px): at least their outline, in whole pixels of
  /// the window so that every line of the log sits the same distance below the last.
  static constexpr float LINE_GAP = 3;
  // Phone layout: tops of the moved panels, and the chart's corner.
  static constexpr float PHONE_TIME_TOP = 112;
  static constexpr float PHONE_WEAPON_TOP = 160;
  static constexpr float PHONE_TELEMETRY_TOP = 80;
  static constexpr glm::vec2 PHONE_CHART{14, 80};
  static constexpr float PHONE_CHART_GAP = 8;

  /// One line of the event log and its real seconds left.
  struct LogLine {
    std::string text;
    double t = 0;
  };

  explicit Hud(Main* main);
  ~Hud() override;

  // What other parts call.
  /// One short confirmation line for 2.5 s; a new one replaces it and starts over.
  void notice(const std::string& text);
  /// Adds a line to the event log (fed by `logged` of Game).
  void log_event(const std::string& text);
  /// Flashes the hit marker, red when the hit killed.
  void hit(bool killed);
  /// Shows or hides the key help.
  void toggle_help();
  /// The battle's reduced view: no title block, no counter, notice or log.
  void battle_view();
  /// A LAN match: its title as the subtitle, the LAN key help, the player list for the time.
  void lan_mode(const std::string& title);
  /// The night mode: its subtitle and key help, and the score label.
  void halloween_mode();
  /// The night score's text; nothing before `halloween_mode`.
  void set_score(const std::string& text);
  void show() { set_visible(true); }
  void hide() { set_visible(false); }

  /// The LAN player list, written by the LAN controllers; null until `lan_mode`.
  Label* lan_players = nullptr;
  /// The ragdoll whose telemetry is shown, or none.
  Handle<ActiveRagdoll> focus;
  /// While set, the chart shows this body instead of the player's (tools that watch a body).
  Handle<ActiveRagdoll> chart_body;

  // Readouts (the session, its tests and the touch controls look at them).
  const std::vector<LogLine>& log() const { return _log; }
  double notice_time() const { return _notice_t; }
  double focus_time() const { return _focus_t; }
  float pain() const { return _pain_a; }
  const std::string& subtitle() const { return _subtitle; }
  Label* title_label() const { return _title; }
  Label* status_label() const { return _status; }
  Label* legend_label() const { return _legend; }
  Label* help_label() const { return _help; }
  Label* counter_label() const { return _counter; }
  Label* notice_label() const { return _notice; }
  /// The on-screen log line in slot i (oldest first), or null past the last slot.
  Label* log_label(int i) const;
  Label* time_label() const { return _time; }
  Label* score_label() const { return _score; }
  Control* telemetry_panel() const;
  Label* telemetry_label() const { return _telemetry; }
  Label* weapon_name_label() const { return _weapon_name; }
  Label* weapon_count_label() const { return _weapon_count; }
  Label* weapon_detail_label() const { return _weapon_detail; }
  Label* health_label() const { return _health; }
  ColorRect* health_bar() const { return _health_bar; }
  ColorRect* tint() const { return _tint; }
  Label* death_label() const { return _death; }
  HudCrosshair* crosshair() const { return _crosshair; }
  HudScope* scope() const { return _scope; }
  BodyChart* body_chart() const { return _chart; }

  // Texts, given what they show.
  /// "%s  ·  %d FPS%s" with "  ·  X-RAY" while x-ray is on.
  static std::string status_text(const std::string& subtitle, int fps, bool xray);
  static std::string counter_text(int living);
  static std::string time_text(double scale);
  /// The telemetry panel's lines for a `TelemetryRecord` (absent values read as 0 or none); a
  /// `dead` body's ends with its cause of death.
  static std::string telemetry_text(const nlohmann::json& record, bool dead);
  /// As above, for a record as the ragdolls give it.
  static std::string telemetry_text(const nlohmann::ordered_json& record, bool dead);
  /// "  ·  FRAG %s  ·  C4 %s", a negative count (unlimited) shown as "∞".
  static std::string throwables_text(int grenades, int c4s);
  /// The key help lines joined, with the grab key worded for "ARMS" when `arms`.
  template <size_t N>
  static std::string help_text(const std::array<const char*, N>& lines, bool arms);
  /// Every `from` in `text` replaced by `to`.
  static std::string replaced(std::string text, const std::string& from, const std::string& to);
  /// The health bar's colour at health share k.
  static glm::vec4 health_color(float k);

 protected:
  void on_enter_tree() override;
  void frame_update(double dt) override;

 private:
  // Building (hud_build.cpp).
  void _build();
  void _build_title_block();
  void _build_centre_block();
  void _build_time_panel();
  void _build_telemetry_panel();
  void _build_weapon_panel();
  void _build_health();
  void _place_for_phone();
  Label* _label(Node* parent, const std::string& text, float size, glm::vec4 color);
  PanelContainer* _panel(const std::string& name);

  // Each frame (hud.cpp).
  void _update_help_wording();
  void _update_readouts(double real_dt);
  void _update_notice_and_log(double real_dt);
  void _update_marks(double real_dt);
  void _update_weapon_panel();
  void _update_health(double real_dt);
  void _update_chart();
  void _on_xray(bool on);
  void _on_damaged(float amount);
  void _set_help(const std::string& text);
  /// Wraps the key help into the room left of the centre block at this interface size, and
  /// keeps the centre block's line gap a whole number of window pixels at this scale.
  void _fit_text(glm::vec2 view, float scale);

  // Telemetry (hud_telemetry.cpp).
  void _update_focus(double real_dt);
  ActiveRagdoll* _looked_at() const;
  /// The `TelemetryRecord` of a ragdoll.

  Main* _main;
  std::string _subtitle = SUBTITLE;
  std::string _help_text;
  bool _arms_help = false;
  double _notice_t = 0;
  std::vector<LogLine> _log;
  std::vector<std::string> _log_room;  ///< texts of lines gone, kept for their room
  double _hit_t = 0;
  bool _hit_killed = false;
  float _pain_a = 0;
  double _focus_t = 0;
  bool _connected = false;
  // Frame-rate readout: frames counted over a short real-time window.
  int _fps = 0;
  int _fps_frames = 0;
  double _fps_t = 0;
  // What the readouts show now: their texts are rebuilt only when one of these changes, so a
  // steady frame builds no strings.
  struct ReadoutValues {
    int living = -1;
    double time_scale = -1;
    int fps = -1;
    bool xray = false;
    std::string subtitle;
  };
  struct WeaponPanelValues {
    const void* weapon = nullptr;  // the record shown, with the fields of it the panel reads
    std::string name;
    int mag = -1;
    int action = -1;
    const void* cal = nullptr;
    bool phone = false;
    bool melee = false;
    int melee_index = -1;
    int rounds = -1;
    bool reloading = false;
    bool scoped = false;
    int breath = -1;
    int grenades = 0;
    int c4s = 0;
  };
  ReadoutValues _shown_readouts;
  WeaponPanelValues _shown_weapon_panel;
  bool _weapon_panel_shown = false;
  void _show_weapon_panel(const Player& p);

  Control* _title_block = nullptr;
  Label* _title = nullptr;
  Label* _status = nullptr;
  Label* _legend = nullptr;
  Label* _help = nullptr;
  VBoxContainer* _centre_block = nullptr;
  Label* _counter = nullptr;
  Label* _notice = nullptr;
  std::array<Label*, LOG_LINES> _log_labels{};
  PanelContainer* _time_panel = nullptr;
  Label* _time = nullptr;
  Label* _score = nullptr;
  PanelContainer* _telemetry_panel = nullptr;
  Label* _telemetry = nullptr;
  // The telemetry panel's text as last written, its storage kept from frame to frame.
  std::string _telemetry_text;
  /// The followed ragdoll's readout, rewritten in place each frame.
  nlohmann::ordered_json _telemetry_record;
  PanelContainer* _weapon_panel = nullptr;
  Label* _weapon_name = nullptr;
  Label* _weapon_count = nullptr;
  Label* _weapon_detail = nullptr;
  BodyChart* _chart = nullptr;
  Control* _health_block = nullptr;
  Label* _health = nullptr;
  ColorRect* _health_bar = nullptr;
  Label* _death = nullptr;
  ColorRect* _tint = nullptr;
  HudScope* _scope = nullptr;
  HudCrosshair* _crosshair = nullptr;
};

template <size_t N>
std::string Hud::help_text(const std::array<const char*, N>& lines, bool arms) {
  std::string out;
  for (size_t i = 0; i < N; ++i) {
    if (i) out += '\n';
    out += lines[i];
  }
  return arms ? replaced(out, HELP_BODY_GRAB, HELP_ARMS_GRAB) : out;
}
