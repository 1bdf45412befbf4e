/*
 * Switches a layer's visibility and tells the scene's UiRoot when the layer becomes hidden.
 */
#include "platform/ui/canvas_layer.h"

#include "platform/scene/scene.h"
#include "platform/ui/ui_root.h"

void CanvasLayer::set_visible(bool visible) {
  if (visible_ == visible) return;
  visible_ = visible;
  if (!visible && scene())
    if (UiRoot* root = UiRoot::find(scene())) root->subtree_hidden(this);
}
