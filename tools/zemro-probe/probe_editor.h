#pragma once
#include <glm/glm.hpp>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

class ProbeSession;

/// The map editor in the probe: the game's views headless at 1600 x 900 opened on the editor,
/// the pointer, buttons, wheel and keys through the game's whole input handling, presses of
/// buttons by their text in whatever view is current, and the views followed as they change.
class ProbeEditor {
 public:
  /// The window size the editor steps work in (interface units = window pixels here).
  static constexpr glm::vec2 VIEW{1600.0f, 900.0f};

  /// Builds the views and opens the editor; "" or why it could not.
  static std::string open(ProbeSession& s);

  /// {"editor": {"at": [x, y, z]} | {"pointer": [px, py]} | {"click": button} |
  /// {"drag": {"by": [dx, dy], "button"}} | {"wheel": n} | {"key": name, "hold": s} |
  /// {"type": text}} or {"editor": "read"}.
  struct EditorStep {
    enum class Do { AT, POINTER, CLICK, DRAG, WHEEL, KEY, TYPE, READ };
    Do what = Do::READ;
    glm::vec3 at{0.0f};
    glm::vec2 px{0.0f};
    int button = 1;
    float wheel = 0.0f;
    std::string key;
    double hold = 0.0;
    std::string text;
    static std::string parse(const nlohmann::json& v, EditorStep& out);
    template <class Context>
    static std::string read(const nlohmann::json& v, Context&, EditorStep& out) {
      return parse(v, out);
    }
    void run(ProbeSession& s) const;
  };
  /// {"press": {"text"}}: presses the first visible button or chip of the current view with
  /// that text (the step fails when there is none).
  struct PressStep {
    std::string text;
    static std::string parse(const nlohmann::json& v, PressStep& out);
    template <class Context>
    static std::string read(const nlohmann::json& v, Context&, PressStep& out) {
      return parse(v, out);
    }
    void run(ProbeSession& s) const;
  };
};
