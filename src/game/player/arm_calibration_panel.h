#pragma once
#include <array>
#include <string>
#include <vector>

#include "platform/ui/canvas_layer.h"

class HSlider;
class LineEdit;
class ViewArms;

/// The developer panel of the arms' calibration mode: every live field of its rig in the
/// field's group ("Gun at the hip", "Right hand", "Left hand"), a slider for each ranged number
/// and three number fields for each vector. An edit goes into the rig's fields at once, so the
/// hands lie by it the next frame; the panel shows the fields as they stand every frame.
class ArmCalibrationPanel : public CanvasLayer {
 public:
  /// The panel's width and a row's label width (interface pixels), and a number field's width.
  static constexpr float WIDTH = 430.0f;
  static constexpr float LABEL_WIDTH = 150.0f;
  static constexpr float NUMBER_WIDTH = 86.0f;
  /// The right margin from the window's edge.
  static constexpr float MARGIN = 8.0f;
  /// Decimals a number field shows.
  static constexpr int PLACES = 4;

  /// A panel for the rig that owns it (its parent, which outlives it).
  explicit ArmCalibrationPanel(ViewArms& arms);

  /// The widgets of a field: a slider, or three number fields (x, y, z).
  struct Row {
    std::string field;
    HSlider* slider = nullptr;
    std::array<LineEdit*, 3> numbers{};
  };
  const std::vector<Row>& rows() const { return _rows; }
  /// Takes a number field's text into its vector field: only a whole finite number is taken.
  void _submit(size_t row, int axis, const std::string& text);

 protected:
  void frame_update(double dt) override;

 private:
  void _build();
  /// Shows the fields' values in every widget not being edited.
  void _refresh();

  ViewArms& _arms;
  std::vector<Row> _rows;
};
