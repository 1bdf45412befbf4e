#pragma once
#include <array>
#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "game/body/ragdoll_body.h"
#include "game/core/gun_build.h"
#include "platform/scene/signal.h"
#include "platform/ui/vbox_container.h"

class ActiveRagdoll;
class Button;
class GridContainer;
class Label;
class WeaponPickup;

/// The loadout picker: a character, a gun (with its parts) or the katana, and the worn gear,
/// composed chip by chip into a kit record. The class-level half applies such a record to a
/// ragdoll: `dress` before it enters the scene, `arm` once its body is built.
class KitPanel : public VBoxContainer {
 public:
  using Personality = RagdollBody::Personality;

  /// The parts choice that stands for the player's own build of the picked gun.
  static constexpr const char* YOURS = "YOURS";
  /// The worn gear of a kit, in the order every reader lists it.
  static constexpr std::array<const char*, 7> GEAR_KEYS{"vest", "helmet",   "vest_new", "helmet_new",
                                                        "belt", "backpack", "pads"};
  static constexpr const char* AS_IT_COMES = "AS IT COMES";
  static constexpr const char* NOTE_UNBUILT =
      "YOUR %s IS AS IT COMES: BUILD IT ON THE WORKBENCH (V IN THE SANDBOX)";
  /// The parts note's text strength and the disabled YOURS chip's: a quarter of full white.
  static constexpr float NOTE_SIZE = 13;
  static constexpr glm::vec4 NOTE_COLOR{1, 1, 1, 0.5f};
  static constexpr glm::vec4 UNAVAILABLE_TEXT{1, 1, 1, 0.25f};
  /// Chips per line of the wrapping rows (PARTS, GEAR) at most; fewer where the width the panel
  /// is given (`fit_width`) cannot take that many.
  static constexpr int WRAP_COLUMNS = 4;
  static constexpr float ROW_GAP = 3;

  /// `more` may hold "vest_new", "helmet_new", "belt", "backpack", "pads", "melee" (clamped to
  /// the melee catalogue; 0 or more drops the gun), "random_personality" and "any" (true offers
  /// the RANDOM character chip; random counts only with it).
  explicit KitPanel(Personality personality = Personality::CURIOUS, int weapon = 1, bool vest = false,
                    bool helmet = false, std::string parts = "",
                    const nlohmann::json& more = nlohmann::json::object());

  /// Raised once after every pick, after the chips and the PARTS row are up to date.
  Signal<> changed;

  /// The seven gear keys with their current values.
  nlohmann::json gear() const;
  /// The effective parts choice: "" without a gun, and for a choice that names nothing now.
  std::string given() const;
  /// The build of the effective choice, looked up now.
  GunBuild build() const;
  /// Rebuilds the PARTS row and its note from the current builds and presets.
  void show_parts();
  /// The px of width the panel is given: its wrapping rows take as many chips a line as fit,
  /// at least one. 0 (the default) leaves them at `WRAP_COLUMNS`.
  void fit_width(float width);
  float fitted_width() const { return _width; }
  /// The picks as a file keeps them: gear, character, gun, melee and the raw parts choice.
  nlohmann::json stored() const;
  /// The picks as a session spawns them: gear, character, gun, melee and the build of now.
  nlohmann::json live() const;

  Personality personality() const { return _personality; }
  bool random_personality() const { return _random; }
  int weapon() const { return _weapon; }
  int melee() const { return _melee; }
  const std::string& parts() const { return _parts; }
  const std::string& parts_note() const;
  /// The chip showing `text`, null when the panel has none (tests, the probe).
  Button* chip(const std::string& text) const;

  /// Sets every gear field of the ragdoll from the kit (absent keys: none).
  static void dress(ActiveRagdoll* ragdoll, const nlohmann::json& kit);
  /// Whether the ragdoll wears exactly the kit's gear, both variant flags compared even with
  /// their slot off.
  static bool wears(const ActiveRagdoll* ragdoll, const nlohmann::json& kit);
  /// Creates the world gun beside the ragdoll and puts it in its right hand; null for an
  /// index outside the catalogue or a ragdoll outside the tree. A build that does not suit the
  /// gun (`Guns::check`) gives the gun as it comes.
  static WeaponPickup* arm(ActiveRagdoll* ragdoll, int gun_index, bool quiet,
                           const nlohmann::json& build = nlohmann::json());
  /// The personality of a kit value: its name or its number, else CURIOUS.
  static Personality personality_of(const nlohmann::json& value);

 private:
  /// One of the seven gear chips: the field it stands for and the value that lights it.
  enum class GearChip { VEST, HELMET, PLATE_CARRIER, FAST_HELMET, BATTLE_BELT, BACKPACK, PADS };

  void _build_character(bool any);
  void _build_weapon();
  void _build_gear();
  Label* _section(const std::string& caption);
  Button* _add_chip(Node* row, const std::string& text, std::function<void()> on_press);

  void _pick_character(bool random, Personality p);
  void _pick_gun(int weapon, int melee);
  void _pick_parts(const std::string& choice);
  void _switch_gear(GearChip which);
  void _light();
  void _light_gear();
  bool _gear_lit(GearChip which) const;
  /// The raw choice's build for the picked gun, ignoring whether it is empty.
  const GunBuild& _own_build() const;
  std::string _gun_upper() const;
  void _note_parts();
  /// Sets the chips per line of every wrapping row to what `_width` takes.
  void _fit_rows();

  Personality _personality;
  bool _random = false;
  int _weapon;
  int _melee = -1;
  bool _vest;
  bool _helmet;
  bool _vest_new = false;
  bool _helmet_new = false;
  int _belt = 0;
  bool _backpack = false;
  bool _pads = false;
  std::string _parts;

  Button* _random_chip = nullptr;
  std::array<Button*, 3> _character{};  ///< by `Personality`
  std::array<Button*, 7> _guns{};       ///< NONE, then the gun indices
  Button* _katana = nullptr;
  std::array<Button*, 7> _gear{};  ///< by `GearChip`
  GridContainer* _parts_row = nullptr;
  GridContainer* _gear_row = nullptr;
  float _width = 0.0f;
  Label* _note = nullptr;
  /// The last row's chips, kept one rebuild longer: the chip being pressed rebuilds its own row.
  std::vector<std::unique_ptr<Node>> _trash;
};
