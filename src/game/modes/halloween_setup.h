#pragma once
#include <string>

#include "game/modes/setup_panel.h"

class HSlider;
class Label;

/// The "HALLOWEEN" panel of the main menu: how many pumpkins are up at once, and as what the
/// player plays the night. The count belongs to the night's rules and is kept in their file.
class HalloweenSetup : public SetupPanel {
 public:
  static constexpr const char* NOTE =
      "PUMPKIN-HEADED ZEMROS WITH KATANAS, OUT TO CUT YOU DOWN - THIS MANY AT ONCE.\n"
      "ONE KILLED, ANOTHER RISES FROM A GRAVE. YOU: A PISTOL (TAB - THE ARSENAL), 2 - YOUR KATANA,\n"
      "A TORCH ON YOUR LOOK.";
  static constexpr float CAPTION_W = 140;
  static constexpr float NUMBER_W = 50;
  static constexpr float TEXT_SIZE = 18;

  /// Reads the saved count first.
  HalloweenSetup();

  HSlider* count_slider() const { return _count; }
  const std::string& count_text() const;

 protected:
  void _on_open() override;
  std::string _save() override;

 private:
  HSlider* _count = nullptr;
  Label* _number = nullptr;
};
