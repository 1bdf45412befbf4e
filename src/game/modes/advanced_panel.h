#pragma once
#include <array>
#include <nlohmann/json.hpp>
#include <string>

#include "game/health/ragdoll_physiology.h"
#include "platform/ui/scroll_container.h"

class ActiveRagdoll;
class Button;
class HSlider;
class Label;
class VBoxContainer;

/// The tuning block under "ADVANCED": how much one ragdoll takes, how it tears, bleeds and
/// suffers, and (optionally) whether it thinks. Owners read `adv` and `apply` it to ragdolls.
class AdvancedPanel : public ScrollContainer {
 public:
  /// A slider's low and high end.
  struct Range {
    double lo;
    double hi;
  };
  static constexpr Range HEALTH{10, 2000};
  static constexpr Range TISSUE{0.1, 5.0};
  /// Up to the physiology's own shredding point, so the default is also the most a part holds.
  static constexpr Range SHRED{0, double(RagdollPhysiology::SHRED_AT)};
  static constexpr Range BLEED{0, 3};
  static constexpr Range PAIN{0, 2};
  static constexpr double HEALTH_STEP = 10;
  /// On the logarithmic scale of LIMB TOUGHNESS.
  static constexpr double TISSUE_STEP = 0.01;
  static constexpr double FINE_STEP = 0.05;
  /// Values this close count as the default (white text) and as a slider's top.
  static constexpr double SAME = 1e-6;
  /// px of the caption column: the longest caption at TEXT_SIZE, with the slider and the value
  /// still within the spawn panel's width.
  static constexpr float CAPTION_W = 150;
  static constexpr float VALUE_W = 90;
  static constexpr float TEXT_SIZE = 15;
  static constexpr float NOTE_SIZE = 12;
  static constexpr glm::vec4 DIM{1, 1, 1, 0.5f};
  static constexpr const char* AI_ON = "ON";
  static constexpr const char* AI_OFF = "OFF - A DUMMY";
  static constexpr const char* RESET = "RESET ADVANCED";

  /// The defaults of every value; also the battle's fallback for a fighter lacking one.
  static const nlohmann::json DEFAULTS;

  /// Each key of `DEFAULTS` is taken from `source` where it holds a value of the right kind.
  explicit AdvancedPanel(const nlohmann::json& source = nlohmann::json::object(), bool with_ai = true,
                         bool with_reset = false);

  /// The current values, exactly the keys of `DEFAULTS`.
  const nlohmann::json& adv() const { return _adv; }
  bool with_ai() const { return _with_ai; }

  /// Writes the values onto the ragdoll: maximum health and a full refill, toughness,
  /// shredding, bleeding, pain, and the AI switch only with the AI row.
  void apply(ActiveRagdoll* r) const;
  /// Every value, slider and text back to the defaults, without a change notice.
  void reset();

  /// The value text of a row and whether it shows white (the default).
  const std::string& value_text(const std::string& key) const;
  bool value_white(const std::string& key) const;
  HSlider* slider(const std::string& key) const;
  Button* ai_chip(bool on) const { return on ? _ai_on : _ai_off; }

 private:
  /// One slider row: its key, caption, range and note.
  struct RowPlan {
    const char* key;
    const char* caption;
    Range range;
    double step;
    const char* note;
  };
  static const std::array<RowPlan, 5> ROWS;

  struct Row {
    HSlider* slider;
    Label* value;
  };

  void _add_row(size_t i);
  void _on_slider(size_t i, double position);
  void _show(size_t i);
  void _pick_ai(bool on);
  /// Slider position of a value and back: LIMB TOUGHNESS is logarithmic.
  static double _position(size_t i, double value);
  static double _value(size_t i, double position);
  static std::string _text(size_t i, double value);

  nlohmann::json _adv;
  bool _with_ai;
  VBoxContainer* _column = nullptr;
  std::array<Row, 5> _rows{};
  Button* _ai_on = nullptr;
  Button* _ai_off = nullptr;
};
