#pragma once
#include <glm/glm.hpp>
#include <nlohmann/json.hpp>
#include <string>
#include <utility>

#include "game/core/layers.h"
#include "game/core/screen_panel.h"
#include "platform/scene/handle.h"

class ActiveRagdoll;
class AdvancedPanel;
class InputEvent;
class KitPanel;
class Label;
class ModeHost;
class PhysicsWorld;

/// The spawn panel of a solo session (N): the game pauses, a preview ragdoll stands a few
/// metres ahead of the player facing them in the chosen kit, and SPAWN lets it loose with the
/// chosen tuning; CANCEL, N or the cancel action throw it away. The panel stands along the
/// left edge so that the preview stays in view.
class ZemroSpawner : public ScreenPanel {
 public:
  /// m: the preview's preferred distance ahead of the player, and the room kept before a wall.
  static constexpr float DIST = 3.5f;
  static constexpr float WALL_GAP = 0.6f;
  /// m: the nearest the preview stands.
  static constexpr float NEAREST = 0.8f;
  /// m: the ray ahead starts this high above the player's feet; the floor ray runs from this
  /// high above the spot to FLOOR_DOWN below it; the spot lies SPOT_UP above the floor.
  static constexpr float EYE_UP = 1.0f;
  static constexpr float FLOOR_DOWN = 4.0f;
  static constexpr float SPOT_UP = 0.05f;
  /// Below this length the camera's flat forward is taken as straight up or down, and the
  /// player's own heading is used instead.
  static constexpr float FLAT_MIN = 0.01f;
  /// Units of the 2D overlay: the panel's width, its inner margin, the help line's lift.
  static constexpr float PANEL_W = 540;
  static constexpr float PANEL_MARGIN = 24;
  static constexpr float HELP_UP = 40;
  static constexpr float HELP_SIZE = 16;
  static constexpr glm::vec4 PANEL_COLOR{0.03f, 0.03f, 0.04f, 0.86f};
  static constexpr glm::vec4 HELP_COLOR{1, 1, 1, 0.6f};
  /// Above the HUD, below the pause menu.
  static constexpr int LAYER = Layers::C_SPAWNER;
  static constexpr const char* TITLE = "SPAWN ZEMRO";
  static constexpr const char* SUBTITLE = "S P E C I M E N";
  static constexpr const char* HELP = "ENTER  spawn      N / ESC  cancel";

  /// The picks of the previous closing in this run (tuning values, character, gun, melee,
  /// parts and gear); never saved.
  inline static nlohmann::json last = nlohmann::json::object();

  explicit ZemroSpawner(ModeHost* host);
  ~ZemroSpawner() override;

  /// Chooses the spot, pauses, shows the panel and builds the preview; nothing when open.
  void open() override;
  /// Copies the picks into `last` and restores play; nothing when closed.
  void close() override;
  /// The preview becomes a live ragdoll with the tuning, and the panel closes.
  void confirm();
  /// Throws the preview away and closes; nothing when closed.
  void cancel();

  void input(InputEvent& event) override;

  /// The preview standing at the spot, or null.
  ActiveRagdoll* preview() const;
  const glm::vec3& spot() const { return _spot; }
  float yaw() const { return _yaw; }
  KitPanel* kit() const { return _kit; }
  AdvancedPanel* tuning() const { return _tuning; }
  Label* help_line() const { return _help; }

  /// The spot `DIST` ahead along `forward` (flat) from `feet`, nearer before a wall, on the
  /// floor found under it, and the yaw that faces back along `forward`. Static geometry only.
  static std::pair<glm::vec3, float> spot_ahead(PhysicsWorld& world, const glm::vec3& feet,
                                                glm::vec3 forward);
  /// The log line's list after the tag: character, gun, katana, gear, "NO AI".
  static std::string loadout_words(const ActiveRagdoll& r, const KitPanel& kit, bool ai);

 protected:
  void on_enter_tree() override;

 private:
  void _build_panel();
  void _choose_spot();
  void _build_preview();
  void _remove_preview();
  void _on_kit_changed();
  /// The preview matches the kit in everything but the character.
  bool _preview_fits() const;

  ModeHost* _mode_host;
  Handle<ActiveRagdoll> _preview;
  KitPanel* _kit = nullptr;
  AdvancedPanel* _tuning = nullptr;
  Label* _help = nullptr;
  glm::vec3 _spot{0.0f};
  float _yaw = 0.0f;
};
