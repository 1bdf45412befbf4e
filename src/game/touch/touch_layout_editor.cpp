#include "game/touch/touch_layout_editor.h"

#include <memory>

#include "platform/scene/scene.h"

TouchLayoutEditor::TouchLayoutEditor(std::string screen)
    : ScreenPanel("TouchLayoutEditor", "TOUCH LAYOUT", nullptr),
      screen_(screen == "battle" ? "battle" : "sandbox") {
  set_layer(LAYER);
  _over_play = false;
}

TouchLayoutEditor* TouchLayoutEditor::open_on(Scene& scene, const std::string& screen) {
  auto* editor = scene.root()->add_child(std::make_unique<TouchLayoutEditor>(screen));
  editor->open();
  // It is made for one use: closing it ends it.
  editor->closed.connect(editor, [editor] { editor->free_later(); });
  return editor;
}
