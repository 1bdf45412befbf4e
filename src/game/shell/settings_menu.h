#pragma once
#include <array>
#include <cstdint>
#include <functional>
#include <glm/glm.hpp>
#include <map>
#include <string>

#include "platform/scene/signal.h"
#include "platform/ui/vbox_container.h"

class Button;
class HBoxContainer;
class HSlider;
class Label;
class Scene;

/// The "SETTINGS" panel: one column of rows that edit GameSettings. Every change takes effect
/// at once; the file is written when the panel closes. The main menu and the pause menu each
/// own one and show it in place of their own column; they place it and call `handle_cancel`
/// first in their cancel chains.
class SettingsMenu : public VBoxContainer {
 public:
  /// Width of every row label.
  static constexpr float LABEL_W = 300;
  /// Row labels without focus and value labels.
  static constexpr glm::vec4 DIM{1, 1, 1, 0.72f};
  static constexpr glm::vec4 FAINT{1, 1, 1, 0.45f};
  /// The renderer note stands out in amber.
  static constexpr glm::vec4 AMBER{1, 0.8f, 0.45f, 0.85f};
  /// The line that reports a failed save.
  static constexpr glm::vec4 WARNING{1, 0.45f, 0.35f, 1};
  static constexpr float TITLE_SIZE = 46;
  static constexpr float SECTION_GAP = 14;
  static constexpr float SECTION_SIZE = 13;
  static constexpr float ROW_LABEL_SIZE = 20;
  static constexpr float VALUE_SIZE = 18;
  static constexpr float VALUE_W = 80;
  static constexpr float NOTE_SIZE = 14;
  static constexpr float ROW_BUTTON_SIZE = 20;
  static constexpr glm::vec2 ROW_BUTTON{120, 32};
  static constexpr glm::vec2 WIDE_ROW_BUTTON{200, 32};
  static constexpr float FOOT_GAP = 18;
  static constexpr float FOOT_BUTTON_SIZE = 22;
  static constexpr glm::vec2 RESET_BUTTON{300, 44};
  static constexpr glm::vec2 BACK_BUTTON{200, 44};

  /// Each previewing bus plays at most one preview in this time.
  static constexpr int64_t PREVIEW_GAP_MS = 200;
  /// The effects bus previews a gunshot at this level.
  static constexpr const char* PREVIEW_SOUND = "pistol";
  static constexpr float PREVIEW_DB = -8.0f;

  /// The buses in the order of their rows, with the row label.
  struct BusRow {
    const char* bus;
    const char* label;
  };
  static constexpr std::array<BusRow, 4> BUS_ROWS{
      {{"Master", "MASTER VOLUME"}, {"Music", "MUSIC"}, {"Sfx", "EFFECTS"}, {"UI", "INTERFACE"}}};
  /// Slider keys beyond the buses.
  static constexpr const char* KEY_SCALE = "scale";
  static constexpr const char* KEY_SENS = "sens";
  static constexpr const char* KEY_FOV = "fov";

  static constexpr std::array<const char*, 3> BLOOD_NOTES{"FEWER DROPS AND CHUNKS, STAINS FADE SOONER", "",
                                                          "THE DEAD AND SEVERED LIMBS BLEED UNTIL EMPTY"};
  static constexpr const char* GORE_NOTE = "LIMBS COME OFF WHOLE: NOT BLOWN TO PIECES, NOT TORN IN TWO";
  static constexpr const char* RENDERER_FIXED_NOTE = "CHOSEN IN THE EXPORTED GAME ONLY";
  static constexpr const char* RENDERER_FAILED_NOTE = "CAN'T WRITE TO THE GAME'S FOLDER";
  /// With the running renderer's name.
  static constexpr const char* RENDERER_RESTART_NOTE = "NOW %s. RESTART THE GAME TO APPLY";
  static constexpr const char* RENDERER_SAFE_NOTE = "SAFE MODE FOR BROKEN GRAPHICS: NO BLOOD ON SURFACES";
  static constexpr const char* SAVE_FAILED_TEXT = "SETTINGS COULD NOT BE SAVED";

  /// Opens the touch layout editor on a touch screen over everything and hands back its
  /// `closed` signal; it opens the touch layout editor. Unset, the panel comes straight back.
  using TouchEditorOpener = std::function<Signal<>*(Scene& scene, const std::string& screen)>;
  static TouchEditorOpener open_touch_editor;

  /// Built hidden.
  SettingsMenu();

  /// Raised after the panel has closed and saved.
  Signal<> closed;
  /// Which touch layout "CUSTOMIZE" edits: "sandbox" or "battle".
  std::string touch_screen = "sandbox";
  /// The millisecond clock that spaces the previews (tests drive their own).
  std::function<int64_t()> clock;

  /// Refreshes every row, shows the panel and focuses "MASTER VOLUME" quietly.
  void open();
  /// Saves, hides and raises `closed`; nothing when hidden.
  void close();
  /// False when hidden; otherwise closes and says so.
  bool handle_cancel();
  /// Hides the panel (without `closed`) for the touch layout editor; it comes back refreshed
  /// with the focus on "CUSTOMIZE" when the editor closes.
  void edit_touch();
  /// Sets every control, value, button text and note from GameSettings without counting as a
  /// change.
  void refresh();

  // The controls, for owners and for those who drive the panel.
  /// The slider of a key (a bus name, KEY_SCALE, KEY_SENS or KEY_FOV); null for others.
  HSlider* slider(const std::string& key) const;
  /// The value label beside a key's slider.
  Label* value_label(const std::string& key) const;
  /// The button of a row by its label ("FULLSCREEN", ..., "TOUCH CONTROLS", "RESET TO
  /// DEFAULTS", "BACK"); null for others.
  Button* button(const std::string& row) const;
  /// The label of a row.
  Label* row_label(const std::string& row) const;
  /// The notes beside "RENDER SCALE", "BLOOD & DECALS", "GORE" and "RENDERER".
  Label* note(const std::string& row) const;
  /// The bottom line that reports a failed save ("" while the last save worked).
  Label* status_line() const { return _status; }

  /// "%d%%" and the other value texts, by key.
  static std::string value_text(const std::string& key, double value);
  /// "AUTO" for the automatic size, else "%dx%d".
  static std::string resolution_text(glm::ivec2 r);
  /// The note beside "RENDERER" for the current choice.
  static std::string renderer_note(bool failed);
  /// "AUDIO" -> "A U D I O".
  static std::string spaced(const std::string& text);

 protected:
  void frame_update(double dt) override;

 private:
  struct SliderRow {
    HSlider* slider = nullptr;
    Label* value = nullptr;
  };
  struct Row {
    HBoxContainer* box = nullptr;
    Label* label = nullptr;
    Button* button = nullptr;
    Label* note = nullptr;
  };
  /// What the panel shows that can change behind its back.
  struct Watched {
    glm::vec2 window{0};
    bool fullscreen = false;
    glm::ivec2 render_size{0};
    bool save_failed = false;
    bool operator==(const Watched&) const = default;
  };

  // Building (settings_menu_build.cpp).
  void _build();
  void _section(const std::string& name);
  HBoxContainer* _row(const std::string& label);
  void _slider_row(const std::string& label, const std::string& key, double lo, double hi, double step);
  Button* _button_row(const std::string& label, glm::vec2 size, std::function<void()> on_press);
  Label* _note(HBoxContainer* row, glm::vec4 color);
  void _highlight_row(Control* control, Label* label);

  // Reacting.
  void _on_slider(const std::string& key, double value);
  void _preview(const std::string& bus);
  void _play_preview_shot();
  void _next_resolution();
  void _next_renderer();
  void _back_from_touch();
  Watched _watched() const;

  std::map<std::string, SliderRow> _sliders;
  std::map<std::string, Row> _rows;
  Label* _status = nullptr;
  Watched _last_watched;
  bool _renderer_failed = false;
  /// Per bus, the clock time of its last preview.
  std::map<std::string, int64_t> _preview_t;
};
