#pragma once
#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>

#include "game/modes/sandbox_setup_record.h"
#include "game/modes/setup_panel.h"

class Button;
class HSlider;
class KitPanel;
class Label;
class MapRow;

/// The SANDBOX panel of the main menu: how many ragdolls stand in the hall, on which map, as
/// what the player plays, and whether the ragdolls are random or all in one chosen kit. The
/// choices live for the whole run and in "sandbox.cfg".
class SandboxSetup : public SetupPanel {
 public:
  static constexpr const char* FILE = "sandbox.cfg";
  static constexpr const char* SECTION = "sandbox";
  static constexpr int DEFAULT_COUNT = 10;
  /// As many as the HUD's specimen limit lets stand at once.
  static constexpr int MAX_COUNT = 40;
  static constexpr const char* COUNT_NOTE = "IN THE HALL AS IT STARTS (N SPAWNS MORE, %d AT MOST)";
  static constexpr const char* RANDOM_NOTE =
      "EACH HIS OWN CHARACTER; SOME IN VESTS, HELMETS, BELTS, BACKPACKS, PADS;\n"
      "NO GUNS - THEY PICK UP THE ONES LYING ABOUT";
  static constexpr const char* PLAY_AS_CAPTION = "PLAY AS";
  static constexpr std::array<const char*, 2> PLAY_AS_TEXTS{"ZEMRO - HIS OWN BODY",
                                                            "ARMS - THE GUN IN FRONT OF THE EYE"};
  static constexpr float CAPTION_W = 120;
  static constexpr float NUMBER_W = 50;
  static constexpr float TEXT_SIZE = 18;

  enum class Loadout { RANDOM, CHOSEN };
  static constexpr std::array<const char*, 2> LOADOUT_TEXTS{"RANDOM", "CHOSEN - ALL ALIKE"};
  static constexpr std::array<const char*, 2> LOADOUT_NAMES{"random", "chosen"};

  SandboxSetup();

  // The choices, kept for the whole run.
  inline static int count = DEFAULT_COUNT;
  inline static Loadout loadout = Loadout::RANDOM;
  /// Map id; "" is the default hall.
  inline static std::string map_id;
  /// The chosen kit as the file keeps it: the parts choice by name, never a build.
  inline static nlohmann::json kit_picks = nlohmann::json::object();

  /// Reads the file once per run; later calls do nothing. A missing file leaves the defaults;
  /// a damaged one gives what could be read of it.
  static void load_saved();
  /// Writes all four choices; "" on success.
  static std::string save();
  /// Back to the start of a run: defaults, nothing read yet (tests).
  static void init();
  /// A stored kit as the panel takes it: each value of the wrong kind or out of range reads
  /// as its default, and a "weapon" that names no gun is dropped.
  static nlohmann::json clean_kit(const nlohmann::json& kit);

  /// The record the session starts from: the kit {} for random ragdolls, else the chosen kit
  /// with its build looked up now.
  SandboxSetupRecord settings() const;

  /// The map chooser row for any panel: `get` gives the current id, `set` takes the next.
  static std::unique_ptr<MapRow> map_row(std::function<std::string()> get,
                                         std::function<void(const std::string&)> set);
  /// The play-as row: each chip sets and saves the game's play-as setting at once.
  static std::unique_ptr<Control> play_as_row();

  KitPanel* kit_panel() const { return _kit; }
  HSlider* count_slider() const { return _count; }
  MapRow* map_chooser() const { return _map; }
  Button* loadout_chip(Loadout l) const { return _loadout[size_t(l)]; }
  const std::string& count_text() const;

 protected:
  /// The workbench may have changed the builds and presets since the panel was last shown.
  void _on_open() override;
  void _before_start() override;
  std::string _save() override { return save(); }

 private:
  void _build_count();
  void _build_loadout();
  void _pick_loadout(Loadout l);
  void _copy_kit();

  HSlider* _count = nullptr;
  Label* _count_text = nullptr;
  MapRow* _map = nullptr;
  std::array<Button*, 2> _loadout{};
  Label* _random_note = nullptr;
  KitPanel* _kit = nullptr;

  inline static bool _loaded = false;
};
