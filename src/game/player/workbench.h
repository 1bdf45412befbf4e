#pragma once
#include <array>
#include <glm/glm.hpp>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "game/core/gun_build.h"
#include "game/core/layers.h"
#include "game/player/player_screen.h"
#include "game/weapons/gun_preset.h"
#include "game/weapons/guns.h"

class Button;
class Camera3D;
class Canvas;
class Control;
class Environment;
class GridContainer;
class InputEvent;
class Label;
class LineEdit;
class Material;
class MeshInstance3D;
class OffscreenView;
class PanelContainer;
class SlotCard;
class SpatialNode;
class StageSurface;
class VBoxContainer;

/// The gun workbench ("V"): working copies of the player's six builds, edited part by part on
/// a 3D stage where the shown gun turns, with a card per slot joined by a leader line to that
/// slot on the gun, and a column on the right that compares the gun with the gun as it comes
/// and keeps its named presets. APPLY hands the changed builds to the player and stores them;
/// CANCEL drops them. The class-level half is the store of builds and presets.
class Workbench : public PlayerScreen {
 public:
  /// `in_menu` marks the main menu's own instance (no HUD or pointer changes).
  explicit Workbench(PlayerHost* host, bool in_menu = false);
  ~Workbench() override;

  static constexpr int LAYER = Layers::C_WORKBENCH;  ///< above the arsenal, below the pause menu
  static constexpr glm::vec2 CARD{220, 62};          ///< size of a slot card
  /// Top edge of the upper and of the lower card row, as fractions of the screen's height.
  static constexpr std::array<float, 2> ROW_Y{0.205f, 0.72f};
  /// Left and right limit of the card rows, as fractions of the screen's width.
  static constexpr glm::vec2 ROW_X{0.05f, 0.69f};
  static constexpr float STATS_W = 380;          ///< width of the right-hand column
  static constexpr float TURN = 0.008f;          ///< radians of turn or tilt per interface unit dragged
  static constexpr glm::vec2 ZOOM{0.55f, 1.6f};  ///< limits of the zoom factor
  static constexpr float YAW = 0.42f;            ///< turn shown when a tab opens (rad)
  static constexpr float TILT = -0.12f;          ///< tilt shown when a tab opens (rad)
  /// The stage's background; the arsenal's stages use it too.
  static constexpr glm::vec3 STAGE_BG{0.075f, 0.08f, 0.09f};
  /// Multisampling of the stage and of the arsenal's stages.
  static constexpr int STAGE_MSAA = 4;
  /// A new environment of the stage's look: its background, sky light and tone mapping.
  static std::shared_ptr<Environment> stage_environment();
  /// Adds the stage's key and rim lights ("Key", "Rim") under `view`.
  static void light_stage(Node& view);
  /// Stat colours against the gun as it comes.
  static constexpr glm::vec4 BETTER{0.5f, 0.85f, 0.42f, 1.0f};
  static constexpr glm::vec4 WORSE{0.95f, 0.42f, 0.36f, 1.0f};
  /// How a stat compares with the gun as it comes.
  enum class StatTone { SAME, BETTER, WORSE };
  /// One row of the stats panel.
  struct StatRow {
    std::string name;  ///< "SPREAD" ...
    std::string text;
    StatTone tone = StatTone::SAME;
  };
  /// The nine stat rows of a gun as fitted, against the same gun as it comes.
  static std::vector<StatRow> stat_rows(const WeaponRecord& w);

  /// Opens on a gun (negative: the player's current one) with working copies of the player's
  /// builds, pausing the game; `over` marks an opening above the arsenal, which keeps the
  /// pause, the hidden HUD and the free pointer when the screen closes. Nothing when open.
  void open_on(int gun = -1, bool over = false);
  void open() override { open_on(); }
  /// Hands every changed build to the player, stores and logs them, then closes; nothing when
  /// closed.
  void apply();
  /// Closes without handing anything over; nothing when closed.
  void cancel() { close(); }
  void close() override;
  /// The shown gun's working build becomes the gun as it comes.
  void as_it_comes();

  /// The working copies, one per gun index; nothing reaches the player before an apply.
  std::array<GunBuild, Guns::COUNT> builds;
  /// The builds as they were on opening.
  std::array<GunBuild, Guns::COUNT> _base;
  /// The gun whose tab is shown.
  int tab = 0;

  /// Gun i (-1: the shown one) with its working build.
  const WeaponRecord& weapon(int i = -1) const;
  /// Shows gun i's tab (clamped to the catalogue), with the view turned, tilted and zoomed
  /// as a tab opens and the gun framed anew.
  void show_tab(int i);
  /// Fits part `id` ("" the gun's own) into a slot of the shown gun; ignored for a slot or
  /// id the gun lacks.
  void pick(std::string_view slot, std::string_view id);
  /// Saves the shown gun's working build under the name in the field.
  void save_as();
  /// Makes a copy of the shown gun's preset of this name its working build; ignored when the
  /// gun has no such preset.
  void load_preset(std::string_view name);
  /// What the "x" chip of a preset does: deletes it from the store and logs it.
  void delete_shown_preset(std::string_view name);

  /// Where a slot's point of the shown gun lies on the screen (interface units).
  glm::vec2 slot_screen(std::string_view slot) const;
  /// The card of a slot of the shown gun, null for none.
  SlotCard* card(std::string_view slot) const;
  /// The open pop-up's entry for part `id` ("" the stock entry), null without a pop-up.
  Button* pop_button(std::string_view id) const;
  /// The tab chip of gun i.
  Button* tab_chip(int i) const;
  /// The gun name under the heading.
  const std::string& title_text() const;
  /// The shown model, its pivot and the stage's view and camera.
  SpatialNode* model() const { return _model; }
  OffscreenView* stage() const { return _stage; }
  Camera3D* stage_camera() const { return _camera; }
  /// The mesh pieces of the shown model that carry the highlight now.
  std::vector<MeshInstance3D*> lit_meshes() const;
  /// What the stage surface does with a pointer event (interface units).
  void stage_input(InputEvent& event);
  /// Places the cards of both rows for a screen of `size` (run every frame while shown).
  void lay_out_cards(glm::vec2 size);
  /// Card positions for one row: the screen x of each card's slot point, in row order; the
  /// left edges for a screen `width` wide.
  static std::vector<float> row_positions(const std::vector<float>& slot_x, float width);
  /// The screen's size in interface units.
  glm::vec2 screen_size() const;

  // The screen's state.
  /// Opened above the arsenal.
  bool _over = false;
  /// Centre of the shown model's boxes, and the camera's distance from it.
  glm::vec3 _center{0.0f};
  float _dist = 1.0f;
  float _yaw = YAW;
  float _tilt = TILT;
  float _zoom = 1.0f;
  /// The left button is held on the stage.
  bool _drag = false;
  /// Slot id to the slot's point in the model's own space.
  std::vector<std::pair<std::string, glm::vec3>> _points;
  /// The slot whose card the pointer is over, "" for none.
  std::string _hot;
  /// The slot whose pop-up is open, "" for none.
  std::string _pop_slot;
  /// Laid over the pieces of the hovered slot.
  std::shared_ptr<Material> _hl;

  /// A stat row's value text, "" for no such row.
  std::string stat_text(std::string_view row) const;
  StatTone stat_tone(std::string_view row) const;
  LineEdit* name_edit() const { return _name; }
  /// A preset's chip in the panel, null when the shown gun has none of that name.
  Button* preset_chip(std::string_view name) const;
  const std::string& presets_title() const;
  const std::string& note() const;

  // ---- the store of builds and presets ("workbench.cfg"), shared by every view of the run
  static constexpr int PRESET_MAX = 8;  ///< presets per gun
  /// The longest clean name (POSIX claims the plainer name NAME_MAX as a macro).
  static constexpr int NAME_MAX_CHARS = 16;
  /// Names no preset may take: the kit panel's fixed choices beside the presets.
  static constexpr std::array<std::string_view, 2> NAME_TAKEN{"AS IT COMES", "YOURS"};
  /// What a save or delete whose write failed returns (the change stands for the run).
  static constexpr const char* WRITE_FAILED = "COULD NOT WRITE WORKBENCH.CFG";

  /// Set by the first `load_saved` of the run, whether or not the file could be read.
  static bool _loaded;
  /// Every preset of every gun, in the order each gun-and-name pair was first saved.
  static std::vector<GunPreset> presets;

  /// "workbench.cfg" in the user data folder.
  static std::string path();
  /// Reads the player's six builds and the presets, once per run; invalid entries, builds
  /// with more entries than their gun's slots and presets past `PRESET_MAX` of a gun are
  /// dropped one by one. A damaged file is kept aside as "workbench.cfg.bad" and what could
  /// be read of it loads as the store.
  static void load_saved();
  /// Writes the six builds and every preset; whether the file was written.
  static bool save();
  /// The stored presets of a gun, in store order.
  static std::vector<const GunPreset*> presets_for(std::string_view wname);
  /// Whether the gun has a preset of exactly this name (compared as passed).
  static bool has_preset(std::string_view wname, std::string_view name);
  /// The stored build of that preset, or an empty build when there is none.
  static const GunBuild& preset_build(std::string_view wname, std::string_view name);
  /// Saves a copy of the build under the cleaned name (replacing a preset of that name in its
  /// place); "" on success, else the message to show. A failed write keeps the preset for the
  /// run and returns `WRITE_FAILED`.
  static std::string save_preset(std::string_view wname, std::string_view name, const GunBuild& build);
  /// Removes that preset (if any) and writes the file; "" or `WRITE_FAILED`.
  static std::string delete_preset(std::string_view wname, std::string_view name);
  /// A typed name as the store keeps it: upper case, only A-Z, 0-9, space, "-", "." and "#",
  /// single inner spaces, trimmed, at most `NAME_MAX_CHARS` characters.
  static std::string clean_name(std::string_view s);

  /// The main menu's instance closes on the cancel action itself (in play the pause menu
  /// decides what closes first).
  /// The screen's keys while it is shown, before the game's own handling.
  void input(InputEvent& event) override;

 protected:
  void on_enter_tree() override;
  void on_exit_tree() override;
  void frame_update(double dt) override;

 private:
  void _build_screen();
  void _build_stage();
  void _build_column();
  /// Rebuilds everything that shows the working build; `framing` (a tab change) also sets
  /// the camera distance from the model's length.
  void _refresh(bool framing = false);
  void _rebuild_model(bool framing);
  void _place_camera();
  void _make_cards();
  void _draw_leaders(Canvas& canvas);
  /// Lights the pieces of a slot ("" none) with the highlight.
  void _light(const std::string& slot);
  /// Opens the slot's pop-up, or closes it when it is that slot's already.
  void _toggle_pop(const std::string& slot);
  void _close_pop();
  /// Marks the view behind the screen as covered by the stage, or no longer.
  void _cover(bool on);
  /// Keeps a node that was taken out of the screen until no handler of it can be running.
  void _discard(std::unique_ptr<Node> node);
  /// Takes the focus off the preset name field; false when it did not have it.
  bool _leave_name_field();
  /// Rebuilds what shows the working build: the stats and the presets panel.
  void _rebuild_stats();
  void _rebuild_presets();

  std::vector<StatRow> _rows;
  GridContainer* _stats = nullptr;
  Label* _presets_title = nullptr;
  VBoxContainer* _preset_list = nullptr;
  LineEdit* _name = nullptr;
  Label* _note = nullptr;
  /// Preset entries taken out of the list by the last rebuild.
  std::vector<std::unique_ptr<Node>> _old_entries;

  bool _in_menu = false;
  std::shared_ptr<Environment> _env;
  OffscreenView* _stage = nullptr;
  SpatialNode* _pivot = nullptr;
  Camera3D* _camera = nullptr;
  SpatialNode* _model = nullptr;
  StageSurface* _surface = nullptr;
  Control* _card_area = nullptr;
  std::vector<std::pair<std::string, SlotCard*>> _cards;
  PanelContainer* _pop = nullptr;
  std::array<Button*, Guns::COUNT> _tabs{};
  Label* _title = nullptr;
  /// Nodes taken out of the screen, freed at the next frame.
  std::vector<std::unique_ptr<Node>> _trash;
};
