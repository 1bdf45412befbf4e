#pragma once
#include <string>

#include "platform/scene/node.h"

/// A layer of the interface: the controls below it are drawn and take input as one sheet,
/// ordered against other layers by `layer` (higher on top). Controls outside any layer belong
/// to layer 0. The game stacks the HUD below the pause menu below the editors this way.
class CanvasLayer : public Node {
 public:
  explicit CanvasLayer(int layer = 1, std::string name = "") : Node(std::move(name)), layer_(layer) {}

  int layer() const { return layer_; }
  void set_layer(int layer) { layer_ = layer; }
  bool is_visible() const { return visible_; }
  /// Hides or shows every control of the layer (a hidden layer takes no input and loses focus).
  void set_visible(bool visible);

 private:
  int layer_;
  bool visible_ = true;
};
