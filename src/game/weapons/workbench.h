#pragma once
#include <array>
#include <glm/glm.hpp>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "game/shell/screen_panel.h"
#include "game/weapons/gun_build.h"
#include "game/weapons/gun_preset.h"
#include "game/weapons/guns.h"

class Button;
class GridContainer;
class InputEvent;
class Label;
class LineEdit;
class VBoxContainer;

/// The gun workbench ("V"): working copies of the player's six builds, edited part by part,
/// with a column on the right that compares the shown gun with the gun as it comes and keeps
/// its named presets. The class-level half is the store of builds and presets. The stage and
/// the slot cards are not built: the screen around the column is a titled stand-in.
class Workbench : public ScreenPanel {
 public:
  /// `in_menu` marks the main menu's own instance (no HUD or pointer changes).
  explicit Workbench(Main* main, bool in_menu = false);

  static constexpr float STATS_W = 380;  ///< width of the right-hand column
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

  /// Opens on a gun (-1: the player's current one) with working copies of the player's
  /// builds; nothing when already open.
  void open_on(int gun_index = -1, bool over_arsenal = false);
  void open() override { open_on(); }
  /// Closes without applying the edited builds; nothing when closed.
  void cancel() { close(); }

  /// The working copies, one per gun index; nothing reaches the player before an apply.
  std::array<GunBuild, Guns::COUNT> builds;
  /// The builds as they were on opening.
  std::array<GunBuild, Guns::COUNT> _base;
  /// The gun whose tab is shown.
  int tab = 0;

  /// Gun i (-1: the shown one) with its working build.
  const WeaponRecord& weapon(int i = -1) const;
  /// Shows gun i's tab.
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
  /// Reads the player's six builds and the presets, once per run; invalid entries are dropped
  /// one by one. A file that cannot be parsed is kept aside as "workbench.cfg.bad".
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
  void input(InputEvent& event) override;

 protected:
  void on_enter_tree() override;

 private:
  void _build_column();
  /// Takes the focus off the preset name field; false when it did not have it.
  bool _leave_name_field();
  /// Rebuilds what shows the working build: the stats and the presets panel.
  void _refresh();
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
};
