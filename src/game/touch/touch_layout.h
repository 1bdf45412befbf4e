#pragma once
#include <array>
#include <cstdint>
#include <functional>
#include <glm/glm.hpp>
#include <limits>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

#include "game/touch/touch_item_spec.h"
#include "game/touch/touch_spot.h"
#include "platform/ui/rect2.h"

class Canvas;
class Control;
class Font;

/// The class-level store of the touch layout: the four global options, the user's override of
/// every item of every layout screen, the change counter, and the rules every touch screen
/// shares (where an item lands in a usable area, how a touch finds an item, the stick dead zone,
/// the usable area, the drawing of buttons, labels and the stick). It is read from
/// "touch_layout.cfg" on its first use and written by `save` alone. Positions are interface
/// units, y downwards.
class TouchLayout {
 public:
  static constexpr double SCALE_MIN = 0.6;  ///< smallest global size of all buttons
  static constexpr double SCALE_MAX = 1.6;
  static constexpr double ITEM_SCALE_MIN = 0.5;  ///< smallest size of one item
  static constexpr double ITEM_SCALE_MAX = 2.0;
  static constexpr double OPACITY_MIN = 0.2;    ///< lowest opacity, global and per item
  static constexpr double DEAD_ZONE_MAX = 0.4;  ///< share of the stick radius
  /// Every touch target is hit as if it were at least this wide (px).
  static constexpr float MIN_HIT = 100.0f;
  static constexpr const char* FILE_NAME = "touch_layout.cfg";
  /// The section of the four globals.
  static constexpr const char* ALL = "all";

  /// One layout screen: its tab title and its controls' items for an area.
  struct Screen {
    std::string_view key;
    std::string_view title;
    TouchItems (*layout_items)(const Rect2& area);
  };
  /// The layout screens in the editor's tab order.
  static const std::array<Screen, 2>& screens();
  /// The screen of that key, or null.
  static const Screen* screen(std::string_view key);

  // The global options (reading one loads the file on first use).
  static float scale();
  static float opacity();
  static float dead_zone();
  static bool stick_fixed();
  /// Raised by every change and by a successful load; never reset.
  static uint64_t version();

  /// Where the item lands in `area`, or nothing when it is hidden and `show_hidden` is false.
  static std::optional<TouchSpot> place(std::string_view screen, std::string_view id, const TouchSpot& def,
                                        const Rect2& area, bool show_hidden = false);
  /// The item's size factor: the global size times its own, within 0.3..3.2.
  static float size_of(std::string_view screen, std::string_view id);
  /// The item's opacity: the global opacity times its own.
  static float alpha(std::string_view screen, std::string_view id);
  /// A stick vector (offset over the stick radius) after the dead zone.
  static glm::vec2 dead(glm::vec2 v);
  /// The item's override ({"pos", "scale", "opacity", "hidden"}), an empty object when none.
  static nlohmann::json item(std::string_view screen, std::string_view id);
  /// Sets one key of the item's override, then checks the whole override.
  static void set_item(std::string_view screen, std::string_view id, std::string_view key,
                       const nlohmann::json& value);
  /// Stores the item's position as its nearest anchor and an offset from it.
  static void move(std::string_view screen, std::string_view id, glm::vec2 centre, const Rect2& area);
  static void reset_item(std::string_view screen, std::string_view id);
  static void reset_screen(std::string_view screen);
  /// Sets "scale", "opacity", "dead_zone" or "stick_fixed", clamped; any other key changes nothing.
  static void set_global(std::string_view key, const nlohmann::json& value);
  /// Size 1, opacity 1, no dead zone, a floating stick.
  static void reset_globals();
  /// Writes the file anew; "" on success, else the reason (memory is left as it is).
  static std::string save();
  /// The usable rectangle of a full-screen element in its own coordinates.
  static Rect2 safe_area(const Control& element);
  /// The hit score of point `p` on `spot`, lower is better; infinite for a miss.
  static float reach(const TouchSpot& spot, glm::vec2 p);

  static void draw_button(Canvas& canvas, Font& font, const TouchSpot& spot, std::string_view text, bool lit,
                          float opacity, float font_size);
  /// A label centred on `centre`, shrunk to fit `room` (down to size 10).
  static void draw_label(Canvas& canvas, Font& font, glm::vec2 centre, std::string_view text, float opacity,
                         float font_size, float room = std::numeric_limits<float>::infinity());
  static void draw_stick(Canvas& canvas, glm::vec2 centre, float radius, glm::vec2 knob, bool active,
                         float opacity);
  /// The font size `draw_label` uses for a text `width` px wide at `font_size` in `room`.
  static float fitted_size(float width, float font_size, float room);

  /// Forgets what was loaded and changed: the next use reads the file again (tests).
  static void unload();
  /// The file: `path` when set, else in the user data folder.
  static std::string file_path();
  inline static std::string path;

 private:
  /// The override check: keeps only well-formed keys, clamped into range.
  static nlohmann::json _checked(const nlohmann::json& item);
  static void _ensure_loaded();
  static void _changed() { ++_version; }
  /// 0, 0.5 or 1 per axis: the third of the area the point lies in.
  static glm::vec2 _anchor(glm::vec2 p, const Rect2& area);

  inline static bool _loaded = false;
  inline static float _scale = 1.0f;
  inline static float _opacity = 1.0f;
  inline static float _dead_zone = 0.0f;
  inline static bool _stick_fixed = false;
  inline static uint64_t _version = 0;
  /// Screen key to item id to override.
  inline static std::map<std::string, std::map<std::string, nlohmann::json, std::less<>>, std::less<>>
      _overrides;
};
