#pragma once
#include <string>

#include "platform/scene/signal.h"
#include "platform/ui/vbox_container.h"

class Button;

/// A play mode's setup panel of the main menu: the panel's title and subtitle over "START" and
/// "BACK". The menu places it, opens it from its modes column and listens to `start` and `closed`.
class SetupPanel : public VBoxContainer {
 public:
  static constexpr const char* START = "START";
  static constexpr const char* BACK = "BACK";

  /// Built hidden.
  SetupPanel(std::string name, std::string title, std::string subtitle);

  /// Raised by "START", after the panel saved its choices.
  Signal<> start;
  /// Raised after the panel closed and saved.
  Signal<> closed;

  /// Shows the panel with the focus on "START".
  void open();
  /// Hides, saves and raises `closed`; nothing when hidden.
  void close();
  /// False when hidden; otherwise closes and says so.
  bool handle_cancel();

  Button* start_button() const { return _start; }
  Button* back_button() const { return _back; }
  const std::string& title() const { return _title; }

 protected:
  /// Writes the panel's choices to its file; "" on success, else why it failed.
  virtual std::string _save() { return ""; }

 private:
  void _on_start();
  /// Saves, and reports a failure at once on stderr and in the event log.
  void _save_and_report();

  std::string _title;
  Button* _start = nullptr;
  Button* _back = nullptr;
};
