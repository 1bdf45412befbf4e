#pragma once
#include "platform/ui/canvas_layer.h"

class InputEvent;

/// Stand-in for the map editor, the root of the view "scenes/map_editor": a titled screen whose
/// "BACK" (or the cancel action) returns to the main menu.
class MapEditor : public CanvasLayer {
 public:
  static constexpr const char* TITLE = "MAP EDITOR";
  static constexpr const char* BACK = "BACK";

  /// The session is a test run started from the map editor.
  inline static bool testing = false;

  MapEditor();

  /// Leaves for the main menu: time scale 1, every blood mark gone.
  void exit_to_menu();

  void unhandled_input(InputEvent& event) override;

 protected:
  void on_enter_tree() override;

 private:
  bool _built = false;
  bool _leaving = false;
};
