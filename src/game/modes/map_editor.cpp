#include "game/modes/map_editor.h"

#include "game/core/ui_style.h"
#include "game/core/view_paths.h"
#include "game/health/blood.h"
#include "platform/input/input_event.h"
#include "platform/scene/scene.h"
#include "platform/ui/button.h"
#include "platform/ui/color_rect.h"
#include "platform/ui/label.h"
#include "platform/ui/vbox_container.h"

namespace {
constexpr glm::vec4 BACKDROP{0.03f, 0.03f, 0.035f, 1.0f};
constexpr float TITLE_SIZE = 46;
constexpr float COLUMN_LEFT = 90;
}  // namespace

MapEditor::MapEditor() : CanvasLayer(1, "MapEditor") {
  set_process_mode(ProcessMode::ALWAYS);
  set_input_handling(true);
}

void MapEditor::on_enter_tree() {
  CanvasLayer::on_enter_tree();
  if (_built) return;
  _built = true;
  make_child<ColorRect>(BACKDROP, "Backdrop")->set_anchors_preset(Control::Preset::FULL_RECT);
  auto* column = make_child<VBoxContainer>("Column");
  column->set_anchors_and_offsets_preset(Control::Preset::CENTER_LEFT, COLUMN_LEFT);
  column->add_child(UiStyle::label(TITLE, TITLE_SIZE));
  column->add_child(UiStyle::underline());
  Button* back = column->add_child(UiStyle::button(BACK, [this] { exit_to_menu(); }));
  UiStyle::focus_quietly(back);
}

void MapEditor::exit_to_menu() {
  if (_leaving || !scene()) return;
  _leaving = true;
  scene()->set_time_scale(1.0);
  Blood::get().clear(false);
  scene()->change_view(ViewPaths::MENU);
}

void MapEditor::unhandled_input(InputEvent& event) {
  if (!event.is_action_pressed("ui_cancel") || event.echo) return;
  event.set_handled();
  exit_to_menu();
}
