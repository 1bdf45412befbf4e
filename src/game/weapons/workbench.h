#pragma once
#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "game/modes/screen_panel.h"
#include "game/weapons/gun_build.h"
#include "game/weapons/gun_preset.h"

class InputEvent;

/// The gun workbench ("V"): for now a titled screen; the part editing comes with the weapons.
class Workbench : public ScreenPanel {
 public:
  /// `in_menu` marks the main menu's own instance (no HUD or pointer changes).
  explicit Workbench(Main* main, bool in_menu = false);

  /// Opens on a gun (-1: the player's current one); nothing when already open.
  void open_on(int gun_index = -1, bool over_arsenal = false);
  void open() override { open_on(); }
  /// Closes without applying the edited builds; nothing when closed.
  void cancel() { close(); }
  /// The gun whose tab is shown.
  int gun_index = 0;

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
};
