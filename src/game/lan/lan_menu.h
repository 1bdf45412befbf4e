#pragma once
#include <string>

#include "game/lan/lan_mode.h"
#include "platform/scene/signal.h"
#include "platform/ui/vbox_container.h"

class Button;
class Label;

/// Stand-in for the LAN page of the main menu: it shows the reason the last LAN session ended
/// (if any) and "BACK".
class LanMenu : public VBoxContainer {
 public:
  static constexpr float STATUS_SIZE = 16;
  /// The status line's warm warning colour.
  static constexpr glm::vec4 STATUS_COLOR{1.0f, 0.62f, 0.4f, 1.0f};
  static constexpr const char* TITLE = "LAN";
  static constexpr const char* SUBTITLE = "G A M E S   O N   T H E   N E T W O R K";
  static constexpr const char* BACK = "BACK";

  /// Built hidden.
  LanMenu();

  Signal<> closed;
  /// A match is starting, as its host or as a client.
  Signal<LanMode> start_match;

  /// Shows the page; its status line takes (and clears) the last LAN error.
  void open();
  /// Leaves the LAN session, hides and raises `closed`; nothing when hidden.
  void close();
  /// False when hidden; otherwise closes and says so.
  bool handle_cancel();

  Label* status_line() const { return _status; }
  Button* back_button() const { return _back; }

 private:
  Label* _status = nullptr;
  Button* _back = nullptr;
};
