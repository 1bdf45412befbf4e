#pragma once
#include <string>

#include "game/core/layers.h"
#include "platform/scene/signal.h"
#include "platform/ui/canvas_layer.h"

class Label;
class ScreenHost;

/// A full-screen tool screen over play with a title and a "BACK" button: opening it pauses the
/// game, hides the HUD and frees the pointer; closing it undoes all three and raises `closed`.
/// The spawner, the workbench, the weapon chooser and the arm-pose bench are such screens.
class ScreenPanel : public CanvasLayer {
 public:
  static constexpr int LAYER = Layers::C_SCREEN;

  /// `host` may be null (a screen of the main menu has no session around it).
  ScreenPanel(std::string name, std::string title, ScreenHost* host);

  /// Shows the screen; nothing when already open.
  virtual void open();
  /// Hides the screen, restores play and raises `closed`; nothing when closed.
  virtual void close();
  bool is_open() const { return open_; }
  const std::string& title() const { return title_; }

  Signal<> closed;

 protected:
  void on_enter_tree() override;
  /// Whether opening also hides the HUD and frees the pointer (off for a screen of the main
  /// menu, which pauses only its backdrop).
  bool _over_play = true;
  /// The pause state found on opening, restored on closing when `_restore_pause` is set.
  bool _was_paused = false;
  bool _restore_pause = false;
  /// Whether the screen builds the titled stand-in (a screen with a face of its own says no
  /// before it enters the tree).
  bool _titled = true;
  /// For screens that open and close in their own way.
  void _set_open(bool open) { open_ = open; }
  /// The session this screen opens over, or null.
  ScreenHost* _host;

 private:
  void _build();
  std::string title_;
  bool open_ = false;
  bool built_ = false;
};
