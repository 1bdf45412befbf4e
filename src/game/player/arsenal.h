#pragma once
#include <array>
#include <glm/glm.hpp>
#include <memory>
#include <string>

#include "game/core/layers.h"
#include "game/player/player_screen.h"
#include "game/weapons/guns.h"
#include "game/weapons/melee.h"

class Button;
class Camera3D;
class Environment;
class InputEvent;
class Label;
class OffscreenView;
class PanelContainer;
class SpatialNode;
class StyleBox;

/// The weapon chooser of solo play ("Tab"): an overlay that pauses the game and shows a tile
/// for each gun with a slowly swaying preview of the gun as the player's build fits it, and a
/// row of melee tiles under them. SELECT takes a weapon in hand and returns to the game;
/// MODIFY opens the workbench on that gun above the chooser, which comes back when the
/// workbench closes.
class Arsenal : public PlayerScreen {
 public:
  explicit Arsenal(PlayerHost* host);
  ~Arsenal() override;

  static constexpr int LAYER = Layers::C_ARSENAL;  ///< below the workbench
  static constexpr float STAGE_H = 170;            ///< height of a preview, interface units
  static constexpr float TILE_W = 170;             ///< least width of a tile
  static constexpr float YAW = 0.3f;               ///< middle of a preview's turn about the vertical (rad)
  static constexpr float SWAY = 0.45f;             ///< amplitude of the sway about `YAW` (rad)
  static constexpr float SWAY_RATE = 0.7f;         ///< rad per second
  static constexpr float TILT = -0.12f;            ///< tilt of every preview (rad)
  static constexpr float FOV = 40;                 ///< horizontal field of view of a preview camera, degrees
  static constexpr float FILL = 0.88f;             ///< share of a preview's width the weapon's length fills
  static constexpr float MIN_LENGTH = 0.3f;        ///< m: the shortest length a preview is framed for
  /// The colour laid over the whole screen.
  static constexpr glm::vec4 DIM{0.03f, 0.03f, 0.035f, 0.78f};
  static constexpr int MELEE_COUNT = int(Melee::WEAPONS.size());
  /// Previews: the guns by gun index, then the melee weapons.
  static constexpr int PREVIEWS = Guns::COUNT + MELEE_COUNT;

  /// Pauses the game, hides the HUD, frees the pointer and shows the chooser; nothing when shown.
  void open() override;
  /// Hides the chooser and returns to the game; nothing when hidden.
  void close() override;
  /// Takes gun i in hand (logged unless it is in hand already) and closes; nothing when hidden
  /// or for an index outside the catalogue.
  void select(int i);
  /// Takes melee weapon i in hand (logged unless in hand already) and closes.
  void select_melee(int i);
  /// Opens the workbench on gun i above the chooser, which waits hidden until it closes.
  void modify(int i);

  /// What a tile shows.
  struct TileText {
    std::string name;
    std::string line;
    bool in_hand = false;  ///< the "IN HAND" tag shows
    bool lit = false;      ///< the tile has the lit look
    std::string chip;      ///< the select chip's text
  };
  TileText tile(int i) const;
  TileText melee_tile(int i) const;
  const std::string& title_text() const;

  Button* select_button(int i) const;
  Button* modify_button(int i) const;
  Button* melee_select_button(int i) const;
  /// Preview i's model (0 to 5 the guns, 6 the katana), null outside that range.
  SpatialNode* gun_model(int i) const;
  OffscreenView* preview(int i) const;
  Camera3D* preview_camera(int i) const;
  /// The turn about the vertical every preview shows now (rad).
  float sway() const;
  /// The line of gun i's tile: calibre, action and magazine of the gun as it comes.
  static std::string line_of(int gun);
  /// The camera's distance that fills `FILL` of the preview's width with `length` (m).
  static float frame_distance(float length);

  /// The chooser opened the workbench and waits for it to close.
  bool _at_bench = false;
  /// The sway clock (s of the game's time while shown); never reset.
  double _t = 0.0;

  /// The "arsenal" action closes the shown chooser.
  void input(InputEvent& event) override;

 protected:
  void on_enter_tree() override;
  void on_exit_tree() override;
  void frame_update(double dt) override;

 private:
  struct Preview {
    OffscreenView* view = nullptr;
    SpatialNode* pivot = nullptr;
    Camera3D* camera = nullptr;
    SpatialNode* model = nullptr;
  };
  struct GunTile {
    PanelContainer* tile = nullptr;
    Label* name = nullptr;
    Label* tag = nullptr;
    Label* line = nullptr;
    Button* select = nullptr;
    Button* modify = nullptr;
    bool lit = false;
  };

  void _build_screen();
  /// A tile's frame with its head line (name and tag), line and preview.
  PanelContainer* _make_tile(Node* row, int preview, const std::string& line, GunTile& out);
  void _show();
  void _hide();
  void _rebuild_gun(int i);
  void _rebuild_melee(int i);
  void _place(Preview& p, SpatialNode* model, const glm::vec3& center, float length);
  void _sway();
  void _bench_closed();
  /// Tells the renderer whether the hall behind stays as it is.
  void _keep_hall_still(bool still);

  std::shared_ptr<Environment> _env;
  std::shared_ptr<StyleBox> _lit, _plain;
  Label* _title = nullptr;
  std::array<GunTile, Guns::COUNT> _guns{};
  std::array<GunTile, MELEE_COUNT> _melee{};
  std::array<Preview, PREVIEWS> _previews{};
};
