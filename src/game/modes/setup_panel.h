#pragma once
#include <string>

#include "game/core/ui_style.h"
#include "platform/scene/signal.h"
#include "platform/ui/vbox_container.h"

class Button;

/// A play mode's setup panel of the main menu: the panel's title and subtitle, its own rows,
/// then "START" and "BACK". The menu places it, opens it from its modes column and listens to `start` and
/// `closed`.
class SetupPanel : public VBoxContainer {
 public:
  static constexpr const char* START = "START";
  static constexpr const char* BACK = "BACK";
  /// Room between the rows of a panel.
  static constexpr float ROW_GAP = 4;
  /// The small dim notes under the rows.
  static constexpr float NOTE_SIZE = 13;
  static constexpr glm::vec4 NOTE_COLOR{1, 1, 1, 0.5f};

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
  /// Saves, and reports a failure at once on stderr and in the event log.
  void _save_and_report();
  /// Where a panel adds its rows: between the heading and "START".
  VBoxContainer* rows() const { return _rows; }
  UiStyle::Heading heading() const { return _heading; }
  /// Runs as the panel opens, before it shows.
  virtual void _on_open() {}
  /// Runs first when "START" is pressed, before the choices are saved.
  virtual void _before_start() {}
  /// Writes the panel's choices to its file; "" on success, else why it failed.
  virtual std::string _save() { return ""; }

 private:
  void _on_start();

  std::string _title;
  UiStyle::Heading _heading{};
  VBoxContainer* _rows = nullptr;
  Button* _start = nullptr;
  Button* _back = nullptr;
};
