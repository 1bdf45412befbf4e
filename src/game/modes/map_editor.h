#pragma once
#include <array>
#include <functional>
#include <glm/glm.hpp>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "game/modes/map_entry.h"
#include "game/modes/map_record.h"
#include "platform/scene/handle.h"
#include "platform/scene/spatial_node.h"

class Button;
class Camera3D;
class CanvasLayer;
class Control;
class CustomLevel;
class InputEvent;
class Label;
class LineEdit;
class Material;
class ScrollContainer;
class VBoxContainer;

/// The map editor, the root of the view "scenes/map_editor": a slanted top view of an edit-mode
/// arena built from the map being edited, a green see-through preview of the selected piece
/// under the pointer, and a side panel to pick pieces, the size and the tools, and to name, save,
/// load, delete and test-play maps. Clicks put pieces on the grid, right clicks take them away,
/// drags and the pan keys move the view. The map being edited outlives the view in `draft`, so a
/// test run or a visit to the menu comes back to it.
class MapEditor : public SpatialNode {
 public:
  static constexpr float PITCH_DEG = 55.0f;  ///< camera elevation
  static constexpr float DRAG_PX = 12.0f;    ///< a press that moves farther becomes a drag
  static constexpr size_t UNDO_MAX = 60;     ///< undo steps kept
  static constexpr float PANEL_W = 360.0f;   ///< px, the side panel
  static constexpr float FOV_DEG = 50.0f;
  // The orbit: its distance range, and how it is framed on an arena of half side h.
  static constexpr float MIN_DISTANCE = 6.0f;
  static constexpr float MAX_DISTANCE = 80.0f;
  static constexpr float FRAME_FOCUS_Z = 0.25f;   ///< of h, toward the viewer
  static constexpr float FRAME_DISTANCE = 1.35f;  ///< of h
  /// Focus metres per pointer pixel and metre of distance: the ground follows the pointer.
  static constexpr float PAN_PER_PX = 0.0016f;
  /// The pan keys move the view as a pointer moving this many pixels a second would.
  static constexpr float KEY_PAN_PX = 900.0f;
  static constexpr float WHEEL_ZOOM = 0.88f;       ///< distance factor per wheel step in
  static constexpr float BUTTON_ZOOM = 0.8f;       ///< distance factor of "ZOOM +"
  static constexpr float KEY_TURN_DEG = 45.0f;     ///< Q and E
  static constexpr float BUTTON_TURN_DEG = 90.0f;  ///< "TURN VIEW"
  // Picking.
  static constexpr float RAY_LENGTH = 300.0f;  ///< m
  /// A surface whose normal points up more than this takes pieces (floors, tops, ramp slopes).
  static constexpr float FLAT_UP = 0.7f;
  /// A ray must fall at least this steeply to meet the floor plane.
  static constexpr float DOWN_EPSILON = 0.001f;
  static constexpr float HEIGHT_SNAP = 0.05f;  ///< m
  /// m inside the walls that a spot must keep.
  static constexpr float EDGE_MARGIN = 0.3f;
  static constexpr int START_GUN = 4;  ///< "AK-74"
  static constexpr const char* START_KIND = "wall";

  // Texts.
  static constexpr const char* TITLE = "MAP EDITOR";
  static constexpr const char* SUBTITLE = "F O R   T H E   S A N D B O X   A N D   L A N";
  static constexpr const char* MAPS_TITLE = "MAPS";
  static constexpr const char* MAPS_SUBTITLE = "T H E   G A M E ' S   A N D   Y O U R S";
  static constexpr const char* UNTITLED = "UNTITLED";
  static constexpr const char* BACK = "BACK";
  static constexpr const char* TEST = "TEST";
  static constexpr const char* DEL = "DEL";
  static constexpr const char* SURE = "SURE?";
  static constexpr const char* GAMES = "  (GAME'S)";
  static constexpr const char* FULL = "THE MAP IS FULL (%d PIECES)";
  static constexpr const char* NOTHING_TO_UNDO = "NOTHING TO UNDO";
  static constexpr const char* UNDONE = "UNDONE";
  static constexpr const char* DROPPED = "  -  %d PIECES OUTSIDE THE WALLS GONE (CTRL+Z)";
  static constexpr const char* NEW_DONE = "A NEW MAP";
  static constexpr const char* SAVE_FAILED = "COULDN'T SAVE THE MAP";
  static constexpr const char* SAVED = "SAVED: %s";
  static constexpr const char* LOAD_FAILED = "COULDN'T LOAD THE MAP";
  static constexpr const char* LOADED = "LOADED: %s";
  static constexpr const char* UNSAVED =
      "THE MAP ISN'T SAVED - BACK AGAIN TO LEAVE (IT STAYS HERE TILL NEXT TIME)";

  /// The map being edited when the editor was last left or test-played; kept for the run.
  inline static std::optional<MapRecord> draft;
  /// The session is a test run started from the map editor.
  inline static bool testing = false;
  /// Sets the session root's mode fields for a test run of the map (the shell installs it: the
  /// root lives above this folder).
  inline static std::function<void(const MapRecord&)> start_test;

  enum class Page { MAIN, MAPS };

  MapEditor();
  ~MapEditor() override;

  // ---- editing (map_editor_edits.cpp)
  /// Puts the selected kind at a spot (refused on a full map, nothing outside the walls).
  void place(const glm::vec3& spot);
  /// Takes away the piece of that index of the record.
  void remove_piece(size_t index);
  void undo();
  /// Frees the arena and builds it again from the map, which becomes the cleaned record.
  void rebuild();
  void set_size(int size);
  void new_map();
  void save();
  /// Loads a map of the list by id.
  void load(const std::string& id);
  /// A press on a map's "DEL" (arming it) or "SURE?" (deleting it).
  void press_delete(const std::string& id);
  void test();
  /// BACK: warns once with unsaved work, else leaves for the menu.
  void back();
  /// Leaves for the menu at once, keeping the map in `draft`.
  void exit_to_menu();
  void select(const std::string& kind);
  void turn();
  void toggle_erase();
  void next_gun();
  void open_maps();
  void close_maps();
  /// The name SAVE, TEST and BACK use: the field trimmed, upper case, cut, or "UNTITLED".
  std::string taken_name() const;

  // ---- the view (map_editor_camera.cpp)
  /// The floor spot under a pointer position (window pixels), snapped to the grid.
  std::optional<glm::vec3> spot_at(glm::vec2 pointer) const;
  /// The index in the record of the piece under a pointer position.
  std::optional<size_t> piece_at(glm::vec2 pointer) const;
  /// Pans as a pointer motion of (dx, dy) pixels would.
  void pan_by(glm::vec2 px);
  void zoom_by(float factor);
  void turn_view(float deg);
  /// Puts the camera over the arena as on entry.
  void frame_camera();
  /// The window-pixel point where a world point shows.
  glm::vec2 screen_of(const glm::vec3& world) const;
  /// Whether a pointer position lies over the side panel or the view buttons.
  bool over_interface(glm::vec2 pointer) const;

  // ---- state
  const MapRecord& map() const { return map_; }
  CustomLevel* level() const;
  SpatialNode* ghost() const { return ghost_.get(); }
  Camera3D* camera() const { return camera_; }
  const std::string& selected() const { return selected_; }
  int rot() const { return rot_; }
  int gun_kind() const { return gun_kind_; }
  bool erase() const { return erase_; }
  bool dirty() const { return dirty_; }
  size_t undo_steps() const { return undo_.size(); }
  const std::string& status() const { return status_; }
  bool warning() const { return warning_; }
  Page page() const { return page_; }
  glm::vec3 focus() const { return focus_; }
  float distance() const { return distance_; }
  float yaw_deg() const { return yaw_deg_; }
  LineEdit* name_field() const { return name_field_; }
  /// The maps page's rows: each map's chip text, then "DEL"/"SURE?" for a user's map.
  std::vector<std::vector<std::string>> rows() const;
  /// The first visible button or chip showing that text, or null.
  Button* button(const std::string& text) const;
  /// Every text the visible panel shows, top to bottom.
  std::vector<std::string> texts() const;

  void input(InputEvent& event) override;
  void unhandled_input(InputEvent& event) override;

 protected:
  void on_enter_tree() override;
  void frame_update(double dt) override;

 private:
  /// One change as it can be taken back: the record before it, and how much of it comes back.
  struct UndoStep {
    enum class Scope { PIECES, SIZE, WHOLE };
    MapRecord before;
    Scope scope = Scope::PIECES;
  };
  /// A mouse button held down on the scene.
  struct Press {
    glm::vec2 at{0.0f};
    bool drag = false;
    bool held = false;
  };

  // ---- building (map_editor.cpp)
  void _build_environment();
  void _build_panel();
  void _build_main_page(VBoxContainer* column);
  void _build_maps_page(VBoxContainer* column);
  void _build_view_buttons();
  std::unique_ptr<Button> _action_chip(const std::string& text, std::function<void()> act,
                                       glm::vec4 color = {0.95f, 0.38f, 0.1f, 1.0f});
  void _rebuild_list();
  void _show_name_and_size();
  void _show_tools();
  void _say(const std::string& text);

  // ---- editing (map_editor_edits.cpp)
  void _push_undo(UndoStep::Scope scope);
  void _build_ghost();
  void _take_name();
  void _remove_kind(const std::string& kind);

  // ---- the view and input (map_editor_camera.cpp, map_editor_input.cpp)
  void _place_camera();
  void _clamp_focus();
  bool _ray(glm::vec2 pointer, glm::vec3& from, glm::vec3& dir) const;
  void _update_ghost();
  void _key_pan(double real_dt);
  void _mouse_button(InputEvent& event);
  void _mouse_motion(const InputEvent& event);
  void _key(InputEvent& event);
  void _click(int button, glm::vec2 at);
  bool _name_focused() const;

  // Class-level once per run.
  inline static bool _settings_applied = false;

  MapRecord map_;
  Handle<CustomLevel> level_;
  Handle<SpatialNode> ghost_;
  Camera3D* camera_ = nullptr;
  std::shared_ptr<Material> ghost_mat_;
  std::string selected_ = START_KIND;
  int rot_ = 0;
  int gun_kind_ = START_GUN;
  bool erase_ = false;
  bool dirty_ = false;
  std::vector<UndoStep> undo_;
  glm::vec3 focus_{0.0f};
  float distance_ = MIN_DISTANCE;
  float yaw_deg_ = 0.0f;
  std::array<Press, 4> presses_{};  ///< by button number 1..3
  glm::vec2 pointer_{-1.0f};        ///< window pixels, from the last mouse event
  bool warning_ = false;
  std::string armed_;  ///< the map id whose "DEL" was pressed once
  std::string status_;
  Page page_ = Page::MAIN;
  bool built_ = false;
  bool leaving_ = false;
  bool list_pending_ = false;

  CanvasLayer* ui_ = nullptr;
  Control* panel_ = nullptr;
  Control* view_plate_ = nullptr;
  VBoxContainer* main_page_ = nullptr;
  VBoxContainer* maps_page_ = nullptr;
  VBoxContainer* list_ = nullptr;
  LineEdit* name_field_ = nullptr;
  std::vector<Button*> size_chips_;
  std::vector<Button*> kind_chips_;
  Button* gun_chip_ = nullptr;
  Button* erase_chip_ = nullptr;
  Label* status_label_ = nullptr;
};
