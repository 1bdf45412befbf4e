/*
 * Builds the panel's backdrop, title and back button once, when it first enters the tree, and
 * switches it between open and closed. The open flag guards both directions, so a repeated call
 * neither overwrites the remembered pause state nor emits the signal twice.
 */
#include "game/core/screen_panel.h"

#include "game/core/screen_host.h"
#include "game/core/ui_style.h"
#include "platform/scene/scene.h"
#include "platform/ui/button.h"
#include "platform/ui/color_rect.h"
#include "platform/ui/label.h"
#include "platform/ui/vbox_container.h"

namespace {
constexpr glm::vec4 BACKDROP{0.02f, 0.02f, 0.03f, 0.82f};
constexpr float TITLE_SIZE = 40;
constexpr float COLUMN_MARGIN = 80;
}  // namespace

ScreenPanel::ScreenPanel(std::string name, std::string title, ScreenHost* host)
    : CanvasLayer(LAYER, std::move(name)), _host(host), title_(std::move(title)) {
  // The screen runs while the game it paused stands still.
  set_process_mode(ProcessMode::ALWAYS);
}

void ScreenPanel::on_enter_tree() {
  CanvasLayer::on_enter_tree();
  if (!built_ && _titled) _build();
  set_visible(open_);
}

void ScreenPanel::_build() {
  built_ = true;
  auto* back = make_child<ColorRect>(BACKDROP, "Backdrop");
  back->set_anchors_preset(Control::Preset::FULL_RECT);
  auto* column = make_child<VBoxContainer>();
  column->set_anchors_and_offsets_preset(Control::Preset::CENTER_LEFT, COLUMN_MARGIN);
  column->add_child(UiStyle::label(title_, TITLE_SIZE));
  column->add_child(UiStyle::underline());
  column->add_child(UiStyle::button("BACK", [this] { close(); }));
}

void ScreenPanel::open() {
  if (open_) return;
  open_ = true;
  set_visible(true);
  Scene* s = scene();
  // Read before pausing; afterwards it would be true every time, and a restoring close would leave
  // the game paused.
  if (s) _was_paused = s->is_paused();
  if (s) s->set_paused(true);
  if (!_over_play) return;
  if (_host) _host->show_hud(false);
  if (_host) _host->capture_pointer(false);
}

void ScreenPanel::close() {
  if (!open_) return;
  open_ = false;
  set_visible(false);
  Scene* s = scene();
  // Without _restore_pause, closing resumes even a scene that was already paused on opening.
  if (s) s->set_paused(_restore_pause ? _was_paused : false);
  if (_over_play) {
    if (_host) _host->show_hud(true);
    if (_host) _host->capture_pointer(true);
  }
  // Emitted last, so listeners find the panel closed and the pause and pointer already handed
  // back.
  closed.emit();
}
