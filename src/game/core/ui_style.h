#pragma once
#include <functional>
#include <glm/glm.hpp>
#include <memory>
#include <string>

class Button;
class Control;
class Font;
class HSlider;
class Image;
class Label;
class Node;

/// The one widget factory of every screen, so the whole game has one look: a monospace font,
/// dim white text that turns full white under the pointer or keyboard focus, and one orange
/// highlight. Menu buttons and sliders share one highlight for pointer and keyboard: the
/// pointer entering them takes focus, and focus arriving plays the "hover" sound unless it was
/// given quietly. Class-level only; the one state it keeps is the cached font.
class UiStyle {
 public:
  UiStyle() = delete;

  /// The highlight colour: focus bars, pressed text, chips that are on, lit sliders, underlines.
  static constexpr glm::vec4 ACCENT{0.95f, 0.38f, 0.1f, 1.0f};
  /// The interface font on phones, beside the executable (TrueType).
  static constexpr const char* PHONE_FONT = "assets/fonts/JetBrainsMono-Regular.ttf";
  /// Desktop font families in order of preference; the first one installed wins.
  static constexpr const char* FONT_FAMILIES[] = {"Consolas", "Cascadia Mono", "Courier New", "monospace"};
  /// Metadata that makes the next focus arrival silent.
  static constexpr const char* QUIET_META = "quiet";
  /// The interface sound of a highlight moving.
  static constexpr const char* HOVER_SOUND = "hover";

  static constexpr glm::vec4 WHITE{1, 1, 1, 1};
  static constexpr float BUTTON_FONT_SIZE = 26;
  static constexpr glm::vec2 BUTTON_MIN_SIZE{380, 54};
  /// Button text sits this far in from the left edge in every state.
  static constexpr float BUTTON_TEXT_INSET = 22;
  static constexpr float BUTTON_BAR_WIDTH = 5;
  static constexpr float CAPTION_FONT_SIZE = 13;
  static constexpr float CHIP_FONT_SIZE = 16;
  static constexpr float CHIP_MIN_HEIGHT = 38;
  static constexpr float CHIP_MARGIN = 14;
  static constexpr glm::vec2 SLIDER_MIN_SIZE{240, 30};
  static constexpr float GRABBER_SIZE = 14;
  static constexpr glm::vec2 UNDERLINE_SIZE{64, 4};
  // The heading of a menu screen.
  static constexpr float HEADING_TITLE_SIZE = 46;
  static constexpr float HEADING_SUBTITLE_SIZE = 16;
  static constexpr glm::vec4 HEADING_SUBTITLE_COLOR{1, 1, 1, 0.6f};
  /// The room between the underline and what follows the heading.
  static constexpr float HEADING_GAP = 36;

  /// The two texts of a heading, for screens that change them later.
  struct Heading {
    Label* title;
    Label* subtitle;
  };

  /// The interface font: built on the first call, the same object for the rest of the run.
  static std::shared_ptr<Font> font();
  /// Text in the interface font at `size` px; the pointer passes through it.
  static std::unique_ptr<Label> label(const std::string& text, float size, glm::vec4 color = WHITE);
  /// The small grey explanatory line under a control.
  static std::unique_ptr<Label> caption(const std::string& text);
  /// A menu button running `on_press` on each press; it does not stretch sideways in its row.
  static std::unique_ptr<Button> button(const std::string& text, std::function<void()> on_press,
                                        float font_size = BUTTON_FONT_SIZE,
                                        glm::vec2 min_size = BUTTON_MIN_SIZE);
  /// A toggle for a choice inside a row: stays pressed until pressed again or released by its
  /// owner, never takes keyboard focus, sounds on every pointer entry; `on_press` on each press.
  static std::unique_ptr<Button> chip(const std::string& text, std::function<void()> on_press,
                                      glm::vec4 color = ACCENT);
  /// A horizontal slider from `lo` to `hi` in steps of `step`, lit in ACCENT while focused.
  static std::unique_ptr<HSlider> slider(double lo, double hi, double step);
  /// The bar under every screen title.
  static std::unique_ptr<Control> underline();
  /// Adds a menu screen's heading to `column`: the title, the subtitle under it, the underline
  /// and the gap before the screen's own rows.
  static Heading heading(Node* column, const std::string& title, const std::string& subtitle,
                         glm::vec4 title_color = WHITE);
  /// Gives `control` keyboard focus without the hover sound; nothing when it has focus already.
  static void focus_quietly(Control* control);
  static bool is_fullscreen();
  /// Fullscreen becomes a window; a window becomes fullscreen.
  static void toggle_fullscreen();
  /// An n x n image of one colour (slider grabbers and the like).
  static std::shared_ptr<Image> _square(int n, glm::vec4 color);

 private:
  /// Pointer entry takes focus; focus arrival sounds unless marked quiet.
  static void _wire_highlight(Control* control);
  static void _play_hover();

  /// The interface font once built. Never destroyed: its glyph pages are registered objects,
  /// and the registry may be gone before class-level members are destroyed at exit.
  static inline std::shared_ptr<Font>* _font = nullptr;
};
